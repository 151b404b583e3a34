#include "platform/names/namewire.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/names/unicode_tables.h"

namespace namewire {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kTypePtr = 12;
constexpr std::uint16_t kTypeNodeStatus = 0x21;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::size_t kNodeEntrySize = 18;  // 15 name bytes, suffix, 2 flag bytes
constexpr std::uint16_t kNodeGroup = 0x8000;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

struct Header {
    std::uint16_t id, flags, questions, answers;
};

// The header of a response to our `id` that reports no error.
std::optional<Header> ReadResponseHeader(const std::uint8_t* p, std::size_t n, std::uint16_t id) {
    if (n < kHeaderSize) return std::nullopt;
    Header h{Get16(p), Get16(p + 2), Get16(p + 4), Get16(p + 6)};
    const unsigned opcode = (h.flags >> 11) & 0xF;
    const unsigned rcode = h.flags & 0xF;
    if (h.id != id || !(h.flags & kFlagResponse) || opcode != 0 || rcode != 0) return std::nullopt;
    return h;
}

// Reads the name at `at` into `name` (labels joined by dots, bytes as they
// are) and returns where the record goes on after it. Compression pointers
// may only point below every place this name has been read from, so no
// chain of them can loop, and not into the header, where no name is; a label over 63 bytes, a name over 255 bytes on
// the wire, the reserved label kinds and anything past the end fail.
std::optional<std::size_t> ReadName(const std::uint8_t* p, std::size_t n, std::size_t at, std::string* name) {
    std::size_t pos = at;
    std::size_t lowest = at;  // pointers must go below this
    std::optional<std::size_t> after;
    std::size_t wire = 1;  // the final zero
    name->clear();
    for (;;) {
        if (pos >= n) return std::nullopt;
        const std::uint8_t len = p[pos];
        if ((len & 0xC0) == 0xC0) {
            if (pos + 1 >= n) return std::nullopt;
            const std::size_t target = static_cast<std::size_t>(len & 0x3F) << 8 | p[pos + 1];
            if (target < kHeaderSize || target >= lowest) return std::nullopt;
            if (!after) after = pos + 2;
            lowest = target;
            pos = target;
            continue;
        }
        if (len & 0xC0) return std::nullopt;  // 0x40 and 0x80: no such label kinds here
        if (len == 0) return after ? *after : pos + 1;
        wire += 1 + len;
        if (len > kMaxLabel || wire > kMaxNameWire || pos + 1 + len > n) return std::nullopt;
        if (!name->empty()) name->push_back('.');
        name->append(reinterpret_cast<const char*>(p + pos + 1), len);
        pos += 1 + len;
    }
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Skips the question section; where the records begin, if it is whole.
std::optional<std::size_t> SkipQuestions(const std::uint8_t* p, std::size_t n, std::size_t count) {
    std::size_t pos = kHeaderSize;
    std::string ignored;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::size_t> end = ReadName(p, n, pos, &ignored);
        if (!end || *end + 4 > n) return std::nullopt;
        pos = *end + 4;
    }
    return pos;
}

struct Record {
    std::string owner;
    std::uint16_t type = 0, klass = 0;
    std::size_t data = 0, dataSize = 0;  // where its data lies in the message
    std::size_t next = 0;
};

std::optional<Record> ReadRecord(const std::uint8_t* p, std::size_t n, std::size_t at) {
    Record r;
    const std::optional<std::size_t> end = ReadName(p, n, at, &r.owner);
    if (!end || *end + 10 > n) return std::nullopt;
    r.type = Get16(p + *end);
    r.klass = Get16(p + *end + 2) & 0x7FFF;  // without mDNS's cache-flush bit
    r.dataSize = Get16(p + *end + 8);
    r.data = *end + 10;
    if (r.dataSize > n - r.data) return std::nullopt;
    r.next = r.data + r.dataSize;
    return r;
}

// Appends code point `c` as UTF-8.
void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The code point at `i` of valid UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF), advancing `i`; U+FFFD for one byte of anything
// else.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return len == 1 ? b : 0xFFFD;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = c << 6 | (cont & 0x3F);
    }
    static constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return c;
}

// Whether `c` lies in one of `ranges` (sorted, apart).
template <std::size_t N>
bool InRanges(const TCodeRange (&ranges)[N], char32_t c) {
    const TCodeRange* after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                               [](char32_t v, const TCodeRange& r) { return v < r.First; });
    return after != std::begin(ranges) && c <= std::prev(after)->Last;
}

std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

std::string ReverseName(std::uint32_t address) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address);
    return std::to_string(b[3]) + "." + std::to_string(b[2]) + "." + std::to_string(b[1]) + "." + std::to_string(b[0]) +
           ".in-addr.arpa";
}

std::vector<std::uint8_t> BuildMdnsQuery(std::uint16_t id, std::uint32_t address) {
    std::vector<std::uint8_t> out;
    Put16(out, id);
    Put16(out, 0);  // a standard query
    Put16(out, 1);  // one question
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    const std::string name = ReverseName(address);
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        out.push_back(static_cast<std::uint8_t>(dot - start));
        out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                   name.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    Put16(out, kTypePtr);
    Put16(out, kClassIn);
    return out;
}

std::optional<std::string> ParseMdnsAnswer(const std::uint8_t* p, std::size_t n, std::uint16_t id,
                                           std::uint32_t address) {
    const std::optional<Header> h = ReadResponseHeader(p, n, id);
    if (!h) return std::nullopt;
    std::optional<std::size_t> pos = SkipQuestions(p, n, h->questions);
    if (!pos) return std::nullopt;
    // Every record the header counts must be there and whole: a message
    // that claims more than it holds is not an answer, whatever it holds.
    const std::string reverse = ReverseName(address);
    std::optional<std::string> name;
    for (std::size_t i = 0; i < h->answers; ++i) {
        const std::optional<Record> r = ReadRecord(p, n, *pos);
        if (!r) return std::nullopt;
        if (!name && r->type == kTypePtr && r->klass == kClassIn && SameName(r->owner, reverse)) {
            std::string target;
            const std::optional<std::size_t> end = ReadName(p, n, r->data, &target);
            // The name must lie within the record's data (where it starts).
            if (!end || *end > r->next || target.empty()) return std::nullopt;
            name = std::move(target);
        }
        pos = r->next;
    }
    return name;
}

std::vector<std::uint8_t> BuildNodeStatusQuery(std::uint16_t id) {
    std::vector<std::uint8_t> out;
    Put16(out, id);
    Put16(out, 0);  // a query, not broadcast
    Put16(out, 1);  // one question
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    // "*" and fifteen zero bytes, each byte as two letters 'A' + nibble.
    out.push_back(32);
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t b = i == 0 ? '*' : 0;
        out.push_back(static_cast<std::uint8_t>('A' + (b >> 4)));
        out.push_back(static_cast<std::uint8_t>('A' + (b & 0xF)));
    }
    out.push_back(0);
    Put16(out, kTypeNodeStatus);
    Put16(out, kClassIn);
    return out;
}

std::optional<NodeStatus> ParseNodeStatus(const std::uint8_t* p, std::size_t n, std::uint16_t id) {
    const std::optional<Header> h = ReadResponseHeader(p, n, id);
    if (!h || h->answers == 0) return std::nullopt;
    const std::optional<std::size_t> pos = SkipQuestions(p, n, h->questions);
    if (!pos) return std::nullopt;
    const std::optional<Record> r = ReadRecord(p, n, *pos);
    if (!r || r->type != kTypeNodeStatus || r->klass != kClassIn || r->dataSize < 1) return std::nullopt;
    const std::uint8_t* data = p + r->data;
    const std::size_t count = data[0];
    if (1 + count * kNodeEntrySize > r->dataSize) return std::nullopt;
    NodeStatus status;
    std::string server;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 1 + i * kNodeEntrySize;
        const std::string name = TrimBlanks(std::string_view(reinterpret_cast<const char*>(e), 15));
        const std::uint8_t suffix = e[15];
        const bool group = Get16(e + 16) & kNodeGroup;
        if (name.empty()) continue;
        if (!group && suffix == 0x00 && status.name.empty()) status.name = name;
        if (!group && suffix == 0x20 && server.empty()) server = name;
        if (group && suffix == 0x00 && status.group.empty()) status.group = name;
    }
    if (status.name.empty()) status.name = server;
    if (status.name.empty()) return std::nullopt;
    return status;
}

bool Unfit(char32_t c) { return InRanges(kUnfitRanges, c); }

bool Blank(char32_t c) { return InRanges(kBlankRanges, c); }

std::string CleanName(std::string_view raw) {
    std::u32string text;
    for (std::size_t i = 0; i < raw.size();) {
        const char32_t c = NextCodePoint(raw, i);
        text.push_back(Unfit(c) ? 0xFFFD : c);
    }
    auto trim = [&text] {
        while (!text.empty() && Blank(text.back())) text.pop_back();
        std::size_t first = 0;
        while (first < text.size() && Blank(text[first])) ++first;
        text.erase(0, first);
    };
    trim();
    if (text.size() > kMaxShownName) {
        // The last that would show becomes the ellipsis, after no blank.
        text.resize(kMaxShownName - 1);
        trim();
        text.push_back(0x2026);
    }
    std::string out;
    for (char32_t c : text) PutUtf8(out, c);
    return out;
}

}  // namespace namewire
