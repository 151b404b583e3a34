// The name protocols' packet code against real replies (recorded from
// Debian's avahi-daemon and Samba's nmbd in the test network) and hostile
// ones: whatever the bytes, a reply parses to the name it carries or to
// nothing, and what is shown is clean.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/names/namewire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Addr(const char* text) { return ::inet_addr(text); }

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// A name as labels on the wire, ending in the root.
Bytes Name(const std::string& dotted) {
    Bytes b;
    std::size_t start = 0;
    while (start < dotted.size()) {
        std::size_t dot = dotted.find('.', start);
        if (dot == std::string::npos) dot = dotted.size();
        b.push_back(static_cast<std::uint8_t>(dot - start));
        b.insert(b.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    b.push_back(0);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes Header(unsigned id, unsigned flags, unsigned questions, unsigned answers) {
    Bytes b;
    Put16(b, id);
    Put16(b, flags);
    Put16(b, questions);
    Put16(b, answers);
    Put16(b, 0);
    Put16(b, 0);
    return b;
}

// A record: owner (wire bytes), type, class, TTL 120, data.
Bytes Record(const Bytes& owner, unsigned type, unsigned klass, const Bytes& data) {
    Bytes b = owner;
    Put16(b, type);
    Put16(b, klass);
    Put16(b, 0);
    Put16(b, 120);
    Put16(b, static_cast<unsigned>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

constexpr unsigned kId = 0x1234;
const char* const kHost = "198.18.7.21";
const std::string kReverse = "21.7.18.198.in-addr.arpa";

Bytes Question(const std::string& name) {
    Bytes b = Name(name);
    Put16(b, 12);
    Put16(b, 1);
    return b;
}

// The answer a unicast DNS server gives: our question, then the PTR.
Bytes PtrReply(const Bytes& target, unsigned flags = 0x8400, unsigned id = kId) {
    return Cat({Header(id, flags, 1, 1), Question(kReverse), Record({0xC0, 12}, 12, 0x8001, target)});
}

// Recorded in the test network: avahi-daemon 0.8 (host name cam-21) asked
// for 21.7.18.198.in-addr.arpa PTR by a one-shot unicast query with id
// 0x1234.
const Bytes kAvahiReply = {
    0x12, 0x34, 0x84, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x32, 0x31, 0x01, 0x37,
    0x02, 0x31, 0x38, 0x03, 0x31, 0x39, 0x38, 0x07, 0x69, 0x6e, 0x2d, 0x61, 0x64, 0x64, 0x72, 0x04, 0x61,
    0x72, 0x70, 0x61, 0x00, 0x00, 0x0c, 0x00, 0x01, 0xc0, 0x0c, 0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x0a, 0x00, 0x0e, 0x06, 0x63, 0x61, 0x6d, 0x2d, 0x32, 0x31, 0x05, 0x6c, 0x6f, 0x63, 0x61, 0x6c, 0x00,
};

std::optional<std::string> ParseMdns(const Bytes& b, unsigned id = kId, const char* host = kHost) {
    return namewire::ParseMdnsAnswer(b.data(), b.size(), static_cast<std::uint16_t>(id), Addr(host));
}

TEST(NameWire, MdnsQueryAsksThePtrOfTheReverseName) {
    EXPECT_EQ(namewire::ReverseName(Addr(kHost)), kReverse);
    const Bytes q = namewire::BuildMdnsQuery(kId, Addr(kHost));
    EXPECT_EQ(q, Cat({Header(kId, 0, 1, 0), Question(kReverse)}));
}

TEST(NameWire, MdnsRepliesGiveTheirNameOrNothing) {
    Bytes label63(1, 63), label64(1, 64);
    label63.insert(label63.end(), 63, 'a');
    label64.insert(label64.end(), 64, 'a');
    label63.push_back(0);
    label64.push_back(0);
    // 127 one-letter labels: 254 bytes and the root, the largest name.
    Bytes longest, tooLong;
    for (int i = 0; i < 127; ++i) longest.insert(longest.end(), {1, 'x'});
    tooLong = longest;
    tooLong.insert(tooLong.end(), {1, 'x'});
    longest.push_back(0);
    tooLong.push_back(0);
    std::string longestText;
    for (int i = 0; i < 127; ++i) longestText += i ? ".x" : "x";

    struct Case {
        const char* what;
        Bytes reply;
        std::optional<std::string> name;
        unsigned id = kId;
    };
    const Case cases[] = {
        {"avahi's reply", kAvahiReply, "cam-21.local"},
        {"a reply built the same way", PtrReply(Name("cam-21.local")), "cam-21.local"},
        {"the owner in capitals",
         Cat({Header(kId, 0x8400, 0, 1), Record(Name("21.7.18.198.IN-ADDR.ARPA"), 12, 1, Name("cam-21.local"))}),
         "cam-21.local"},
        {"another id", PtrReply(Name("cam-21.local")), std::nullopt, 0x4321},
        {"a query, not a response", PtrReply(Name("cam-21.local"), 0x0000), std::nullopt},
        {"an error code", PtrReply(Name("cam-21.local"), 0x8403), std::nullopt},
        {"another opcode", PtrReply(Name("cam-21.local"), 0x8400 | (2 << 11)), std::nullopt},
        {"another address's PTR",
         Cat({Header(kId, 0x8400, 0, 1), Record(Name("22.7.18.198.in-addr.arpa"), 12, 1, Name("x.local"))}),
         std::nullopt},
        {"an A record only", Cat({Header(kId, 0x8400, 0, 1), Record(Name(kReverse), 1, 1, {198, 18, 7, 21})}),
         std::nullopt},
        {"class CH", Cat({Header(kId, 0x8400, 0, 1), Record(Name(kReverse), 12, 3, Name("x.local"))}), std::nullopt},
        {"an empty target", PtrReply({0}), std::nullopt},
        {"a label of 63", PtrReply(label63), std::string(63, 'a')},
        {"a label of 64", PtrReply(label64), std::nullopt},
        {"a name of 255 bytes", PtrReply(longest), longestText},
        {"a name of 257 bytes", PtrReply(tooLong), std::nullopt},
        {"a target compressed three hops deep",
         [] {
             // Earlier records' owners "local", "lab21.local" and
             // "x.lab21.local", each pointing to the one before; the
             // target points to the last.
             Bytes m = Cat({Header(kId, 0x8400, 1, 4), Question(kReverse)});
             const auto at = [&m] { return static_cast<std::uint8_t>(m.size()); };
             const std::uint8_t local = at();
             m = Cat({m, Record(Name("local"), 1, 1, {192, 0, 2, 1})});
             const std::uint8_t lab = at();
             m = Cat({m, Record({5, 'l', 'a', 'b', '2', '1', 0xC0, local}, 1, 1, {192, 0, 2, 2})});
             const std::uint8_t x = at();
             m = Cat({m, Record({1, 'x', 0xC0, lab}, 1, 1, {192, 0, 2, 3})});
             return Cat({m, Record({0xC0, 12}, 12, 1, {3, 'c', 'a', 'm', 0xC0, x})});
         }(),
         "cam.x.lab21.local"},
        {"a pointer to itself", PtrReply({0xC0, 54}), std::nullopt},
        {"a pointer past the end", PtrReply({0xC0, 0xFF}), std::nullopt},
        {"a pointer into the header", PtrReply({0xC0, 0}), std::nullopt},
        {"two pointers to each other",
         Cat({Header(kId, 0x8400, 1, 1), Question(kReverse), Record({0xC0, 12}, 12, 1, {1, 'a', 0xC0, 54})}),
         std::nullopt},
        {"a pointer cut in half", PtrReply({0xC0}), std::nullopt},
        {"a label kind that does not exist", PtrReply({0x41, 'a', 0}), std::nullopt},
        {"a target longer than its record",
         Cat({Header(kId, 0x8400, 1, 1),
              Question(kReverse),
              Record({0xC0, 12}, 12, 1, {5, 'a'}),
              {'b', 'c', 'd', 'e', 0}}),
         std::nullopt},
        {"a name, then fewer answers than counted",
         Cat({Header(kId, 0x8400, 1, 2), Question(kReverse), Record({0xC0, 12}, 12, 1, Name("cam-21.local"))}),
         std::nullopt},
        {"a name after an answer of another kind",
         Cat({Header(kId, 0x8400, 1, 2), Question(kReverse), Record({0xC0, 12}, 1, 1, {198, 18, 7, 21}),
              Record({0xC0, 12}, 12, 1, Name("cam-21.local"))}),
         "cam-21.local"},
        {"more answers than there are",
         Cat({Header(kId, 0x8400, 1, 5), Question(kReverse), Record({0xC0, 12}, 1, 1, {198, 18, 7, 21})}),
         std::nullopt},
        {"more questions than there are", Cat({Header(kId, 0x8400, 3, 0), Question(kReverse)}), std::nullopt},
        {"a header alone", Header(kId, 0x8400, 0, 0), std::nullopt},
        {"nothing", {}, std::nullopt},
        {"bytes that are not shown as they are", PtrReply(Name(std::string("c\x1b[2Jm\xff") + ".local")),
         std::string("c\x1b[2Jm\xff.local")},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMdns(c.reply, c.id), c.name) << c.what;
}

TEST(NameWire, EveryTruncatedMdnsReplyGivesNothing) {
    for (std::size_t n = 0; n < kAvahiReply.size(); ++n) {
        const Bytes cut(kAvahiReply.begin(), kAvahiReply.begin() + static_cast<long>(n));
        EXPECT_EQ(ParseMdns(cut), std::nullopt) << n << " bytes";
    }
}

// NetBIOS: one node status entry (15 name bytes, suffix, flags).
Bytes Entry(const std::string& name, std::uint8_t suffix, unsigned flags) {
    Bytes b(name.begin(), name.end());
    b.resize(15, ' ');
    b.push_back(suffix);
    Put16(b, flags);
    return b;
}

constexpr unsigned kGroup = 0x8000, kActive = 0x0400;

Bytes NodeStatusReply(unsigned count, const std::vector<Bytes>& entries, unsigned id = kId, unsigned type = 0x21,
                      int dataExtra = 6) {
    Bytes data{static_cast<std::uint8_t>(count)};
    for (const Bytes& e : entries) data.insert(data.end(), e.begin(), e.end());
    data.resize(data.size() + static_cast<std::size_t>(dataExtra), 0);  // the statistics (card address...)
    Bytes owner = {32};
    owner.push_back('C');
    owner.push_back('K');
    owner.insert(owner.end(), 30, 'A');
    owner.push_back(0);
    return Cat({Header(id, 0x8400, 0, 1), Record(owner, type, 1, data)});
}

// Recorded in the test network: Samba 4.17's nmbd (netbios name WINPC-22,
// workgroup WORKGROUP) asked for the node status of "*" with id 0x1234:
// five names (WINPC-22 <00> <03> <20>, the group WORKGROUP <00> <1e>).
const Bytes kNmbdReply = {
    0x12, 0x34, 0x84, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20, 0x43, 0x4b, 0x41, 0x41, 0x41,
    0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
    0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x00, 0x00, 0x21, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x89, 0x05, 0x57, 0x49, 0x4e, 0x50, 0x43, 0x2d, 0x32, 0x32, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x00, 0x04, 0x00, 0x57, 0x49, 0x4e, 0x50, 0x43, 0x2d, 0x32, 0x32, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x03, 0x04, 0x00, 0x57, 0x49, 0x4e, 0x50, 0x43, 0x2d, 0x32, 0x32, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x04, 0x00, 0x57, 0x4f, 0x52, 0x4b, 0x47, 0x52, 0x4f, 0x55, 0x50, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x00, 0x84, 0x00, 0x57, 0x4f, 0x52, 0x4b, 0x47, 0x52, 0x4f, 0x55, 0x50, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x1e, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

std::optional<namewire::NodeStatus> ParseNodeStatus(const Bytes& b, unsigned id = kId) {
    return namewire::ParseNodeStatus(b.data(), b.size(), static_cast<std::uint16_t>(id));
}

TEST(NameWire, NodeStatusQueryAsksForStar) {
    const Bytes q = namewire::BuildNodeStatusQuery(kId);
    Bytes star = {32, 'C', 'K'};
    star.insert(star.end(), 30, 'A');
    star.push_back(0);
    Bytes question = Cat({Header(kId, 0, 1, 0), star});
    Put16(question, 0x21);
    Put16(question, 1);
    EXPECT_EQ(q, question);
}

TEST(NameWire, NodeStatusRepliesGiveTheMachineAndItsGroupOrNothing) {
    const Bytes machine = Entry("WINPC-22", 0x00, kActive);
    const Bytes server = Entry("FILES", 0x20, kActive);
    const Bytes group = Entry("WORKGROUP", 0x00, kActive | kGroup);
    struct Case {
        const char* what;
        Bytes reply;
        std::optional<std::string> name, group;
        unsigned id = kId;
    };
    const Case cases[] = {
        {"nmbd's reply", kNmbdReply, "WINPC-22", "WORKGROUP"},
        {"machine and group", NodeStatusReply(2, {group, machine}), "WINPC-22", "WORKGROUP"},
        {"a machine alone", NodeStatusReply(1, {machine}), "WINPC-22", ""},
        {"a file server's name alone", NodeStatusReply(2, {server, group}), "FILES", "WORKGROUP"},
        {"a group alone", NodeStatusReply(1, {group}), std::nullopt, std::nullopt},
        {"no names", NodeStatusReply(0, {}), std::nullopt, std::nullopt},
        {"a blank name", NodeStatusReply(1, {Entry("", 0x00, kActive)}), std::nullopt, std::nullopt},
        {"another id", NodeStatusReply(1, {machine}), std::nullopt, std::nullopt, 0x4321},
        {"another record type", NodeStatusReply(1, {machine}, kId, 0x20), std::nullopt, std::nullopt},
        {"more names than the packet holds", NodeStatusReply(200, {machine}), std::nullopt, std::nullopt},
        {"one name more than the record holds", NodeStatusReply(2, {machine}, kId, 0x21, 17), std::nullopt,
         std::nullopt},
        {"a name of every byte", NodeStatusReply(1, {Entry("\x01\x7f\xff\xfe", 0x00, kActive)}), "\x01\x7f\xff\xfe",
         ""},
    };
    for (const Case& c : cases) {
        const std::optional<namewire::NodeStatus> got = ParseNodeStatus(c.reply, c.id);
        EXPECT_EQ(got.has_value(), c.name.has_value()) << c.what;
        if (got && c.name) {
            EXPECT_EQ(got->name, *c.name) << c.what;
            EXPECT_EQ(got->group, *c.group) << c.what;
        }
    }
}

TEST(NameWire, EveryTruncatedNodeStatusReplyGivesNothing) {
    // The statistics after the names are not needed; everything up to the
    // last name is.
    const std::size_t needed = 57 + 5 * 18;
    for (std::size_t n = 0; n < needed; ++n) {
        Bytes cut(kNmbdReply.begin(), kNmbdReply.begin() + static_cast<long>(n));
        EXPECT_FALSE(ParseNodeStatus(cut).has_value()) << n << " bytes";
    }
}

TEST(NameWire, CleanNamesAreValidPrintableAndShort) {
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    const std::string sixtyFour(64, 'n');
    struct Case {
        const char* what;
        std::string raw, shown;
    };
    const Case cases[] = {
        {"a plain name", "cam-21.local", "cam-21.local"},
        {"Chinese", "打印机-3楼", "打印机-3楼"},
        {"blanks at either end", "  WINPC-22  ", "WINPC-22"},
        {"blanks only", "   ", ""},
        {"a byte that is no UTF-8",
         "a\xff"
         "b",
         "a" + bad + "b"},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         "a" + bad + bad + "b"},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"a sequence cut short", "ab\xE6\x89", "ab" + bad + bad},
        {"a terminal escape", "\x1b[2Jx", bad + "[2Jx"},
        {"a line break", "a\r\nb", "a" + bad + bad + "b"},
        {"a C1 control",
         "a\xC2\x85"
         "b",
         "a" + bad + "b"},
        {"a right-to-left override",
         "abc\xE2\x80\xAE"
         "gpj.exe",
         "abc" + bad + "gpj.exe"},
        {"a zero-width space",
         "a\xE2\x80\x8B"
         "b",
         "a" + bad + "b"},
        {"an Arabic letter mark (bidirectional)",
         "a\xD8\x9C"
         "b",
         "a" + bad + "b"},
        {"a Mongolian vowel separator",
         "a\xE1\xA0\x8E"
         "b",
         "a" + bad + "b"},
        {"a tag character", "a\xF3\xA0\x81\x81", "a" + bad},
        {"private use", "\xEE\x80\x80x", bad + "x"},
        {"ideographic spaces at either end", "\xE3\x80\x80打印机\xE3\x80\x80", "打印机"},
        {"64 characters and a blank", sixtyFour + " ", sixtyFour},
        {"a blank where the cut falls", std::string(62, 'n') + " xyz", std::string(62, 'n') + "\xE2\x80\xA6"},
        {"64 characters", sixtyFour, sixtyFour},
        {"65 characters", sixtyFour + "x", std::string(63, 'n') + "\xE2\x80\xA6"},
        {"65 Chinese characters",
         std::string() +
             [] {
                 std::string s;
                 for (int i = 0; i < 65; ++i) s += "名";
                 return s;
             }(),
         [] {
             std::string s;
             for (int i = 0; i < 63; ++i) s += "名";
             return s + "\xE2\x80\xA6";
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(namewire::CleanName(c.raw), c.shown) << c.what;
}

}  // namespace
