// NetBIOS names (codepage.h) on Linux, through glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/services/codepage.h"

namespace win {

namespace {

// `bytes` from `code` into UTF-8. Without `replace`, nothing when any byte
// does not decode; with it, each such byte becomes U+FFFD. A character cut
// short at the end is dropped.
std::optional<std::string> ToUtf8(std::string_view bytes, const char* code, bool replace) {
    iconv_t converter = ::iconv_open("UTF-8", code);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::vector<char> buffer(bytes.size() * 4 + 4);
    std::string in(bytes);
    char* from = in.data();
    std::size_t left = in.size();
    bool ok = true;
    while (left > 0) {
        char* to = buffer.data();
        std::size_t room = buffer.size();
        const std::size_t done = ::iconv(converter, &from, &left, &to, &room);
        out.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == EINVAL) break;  // cut short at the end
        if (errno != EILSEQ || !replace) {
            ok = false;
            break;
        }
        out += "\xEF\xBF\xBD";
        ++from;
        --left;
    }
    ::iconv_close(converter);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::string NetbiosText(std::string_view bytes) {
    // Valid UTF-8 is taken as it is (a cut one too, less its cut end).
    if (std::optional<std::string> utf8 = ToUtf8(bytes, "UTF-8", false)) return *utf8;
    if (std::optional<std::string> gbk = ToUtf8(bytes, "GBK", true)) return *gbk;
    return std::string(bytes);  // no converter: the cleaning replaces what is not UTF-8
}

}  // namespace win
