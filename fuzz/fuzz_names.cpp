// Any bytes from the network as a multicast-DNS or NetBIOS reply, against
// the name parsers and the cleaning of what they give. The first 6 bytes
// choose the question's id and address, so matches happen as well as
// mismatches; what is shown is always valid UTF-8, with no unfit character,
// no blank at either end, and short. The command line's JSON writes each
// of them, and the raw bytes too, as a line a JSON parser reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commandline/sweepcommand.h"
#include "platform/names/namewire.h"
#include "platform/services/codepage.h"

namespace {

// The code points of `s`, or nothing when it is not strict UTF-8 (shortest
// forms, no surrogates, nothing past U+10FFFF). Written apart from the
// cleaner's own decoder, so that one cannot vouch for itself.
std::optional<std::u32string> StrictUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80                ? 1
                                : b >= 0xC2 && b < 0xE0 ? 2
                                : b >= 0xE0 && b < 0xF0 ? 3
                                : b >= 0xF0 && b < 0xF5 ? 4
                                                        : 0;
        if (len == 0 || i + len > s.size()) return std::nullopt;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        i += len;
    }
    return out;
}

// `shown` as a host's name, `raw` as its group and label, through the
// command line's JSON: one line, which parses, with the name as it was.
void CheckJson(const std::string& shown, const std::string& raw) {
    THosts hosts{};
    THost& host = hosts[1];
    host.State = THostState::Answered;
    host.IP = "192.0.2.1";
    host.Name = shown;
    host.NameSource = TNameSource::Mdns;
    host.Group = raw;
    host.Label = raw;
    const std::string rows = commandline::Rows(hosts, commandline::TFormat::Json);
    if (rows.empty() || rows.back() != '\n' || rows.find('\n') != rows.size() - 1) std::abort();
    if (!StrictUtf8(rows)) std::abort();
    const nlohmann::json row = nlohmann::json::parse(rows.substr(0, rows.size() - 1), nullptr, false);
    if (row.is_discarded() || !row.is_object()) std::abort();
    if (shown.empty() ? !row["name"].is_null() : row["name"] != shown) std::abort();
}

void CheckShown(const std::string& raw) {
    const std::string shown = namewire::CleanName(raw);
    CheckJson(shown, raw);
    const std::optional<std::u32string> text = StrictUtf8(shown);
    if (!text) std::abort();  // not valid UTF-8
    for (char32_t c : *text)
        if (namewire::Unfit(c)) std::abort();  // a control, format, separator or private character shown
    if (!text->empty() && (namewire::Blank(text->front()) || namewire::Blank(text->back()))) std::abort();
    if (text->size() > namewire::kMaxShownName) std::abort();
    // Cleaning what is clean changes nothing.
    if (namewire::CleanName(shown) != shown) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const auto id = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    std::uint32_t address;
    std::memcpy(&address, data + 2, 4);
    // A copy of exactly the received length, so reading past it is caught.
    const std::size_t n = size - 6;
    auto* p = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(p, data + 6, n);
    if (std::optional<std::string> name = namewire::ParseMdnsAnswer(p, n, id, address)) {
        if (name->empty() || name->size() > 253 + 1) std::abort();
        CheckShown(*name);
    }
    if (std::optional<namewire::NodeStatus> status = namewire::ParseNodeStatus(p, n, id)) {
        if (status->name.empty() || status->name.size() > 15 || status->group.size() > 15) std::abort();
        CheckShown(status->name);
        CheckShown(status->group);
        // As the window shows them: in their sender's code page.
        CheckShown(win::NetbiosText(status->name));
        CheckShown(win::NetbiosText(status->group));
    }
    CheckShown(std::string(reinterpret_cast<const char*>(p), n));
    CheckShown(win::NetbiosText(std::string_view(reinterpret_cast<const char*>(p), std::min<std::size_t>(n, 15))));
    std::free(p);
    return 0;
}
