// Which received packets answer our request, for both socket kinds.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/echo/icmpwire.h"

using namespace icmpwire;

namespace {

const std::uint32_t kDst = ::inet_addr("198.51.100.7");
const std::uint32_t kOther = ::inet_addr("198.51.100.8");
const Expect kWant{kDst, 0x1234, 7};

std::vector<std::uint8_t> Ip(std::uint32_t src, std::uint32_t dst, const std::vector<std::uint8_t>& icmp) {
    std::vector<std::uint8_t> p(20 + icmp.size(), 0);
    p[0] = 0x45;
    p[2] = static_cast<std::uint8_t>((20 + icmp.size()) >> 8);
    p[3] = static_cast<std::uint8_t>(20 + icmp.size());
    p[8] = 61;
    p[9] = 1;
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    std::copy(icmp.begin(), icmp.end(), p.begin() + 20);
    return p;
}

std::vector<std::uint8_t> Reply(std::uint16_t id, std::uint16_t seq, std::uint8_t type = kEchoReply) {
    const char data[] = "abcd";
    auto m = BuildEchoRequest(id, seq, data, 4);
    m[0] = type;
    return m;
}

// An ICMP error from `router` quoting a request to `dst`.
std::vector<std::uint8_t> Error(std::uint8_t type, std::uint8_t code, std::uint32_t dst, std::uint16_t id,
                                std::uint16_t seq) {
    auto quoted = Ip(::inet_addr("198.51.100.255"), dst, BuildEchoRequest(id, seq, nullptr, 0));
    std::vector<std::uint8_t> m(8 + quoted.size(), 0);
    m[0] = type;
    m[1] = code;
    std::copy(quoted.begin(), quoted.end(), m.begin() + 8);
    return Ip(::inet_addr("203.0.113.1"), ::inet_addr("198.51.100.255"), m);
}

struct RawCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> packet;
    Answer::Kind expect;
};

TEST(ParseRawPacket, MatchesOnlyOurAnswer) {
    const RawCase cases[] = {
        {"echo reply", [] { return Ip(kDst, 0, Reply(0x1234, 7)); }, Answer::Echo},
        {"wrong identifier", [] { return Ip(kDst, 0, Reply(0x1235, 7)); }, Answer::None},
        {"earlier sequence (late reply)", [] { return Ip(kDst, 0, Reply(0x1234, 6)); }, Answer::None},
        {"other source", [] { return Ip(kOther, 0, Reply(0x1234, 7)); }, Answer::None},
        {"our own request looped back", [] { return Ip(0, kDst, Reply(0x1234, 7, kEchoRequest)); }, Answer::None},
        {"host unreachable quoting us", [] { return Error(3, 1, kDst, 0x1234, 7); }, Answer::Error},
        {"time exceeded quoting us", [] { return Error(11, 0, kDst, 0x1234, 7); }, Answer::Error},
        {"error quoting another request", [] { return Error(3, 1, kDst, 0x1234, 8); }, Answer::None},
        {"error quoting another host", [] { return Error(3, 1, kOther, 0x1234, 7); }, Answer::None},
        {"error quoting another identifier", [] { return Error(3, 1, kDst, 0x4321, 7); }, Answer::None},
        {"redirect", [] { return Error(5, 1, kDst, 0x1234, 7); }, Answer::None},
        {"ICMP header cut short",
         [] {
             auto p = Ip(kDst, 0, Reply(0x1234, 7));
             p.resize(24);
             return p;
         },
         Answer::None},
        {"error with its quote cut short",
         [] {
             auto p = Error(3, 1, kDst, 0x1234, 7);
             p.resize(20 + 8 + 20 + 4);
             return p;
         },
         Answer::None},
        {"not IPv4",
         [] {
             auto p = Ip(kDst, 0, Reply(0x1234, 7));
             p[0] = 0x65;
             return p;
         },
         Answer::None},
        {"header length beyond the packet",
         [] {
             auto p = Ip(kDst, 0, Reply(0x1234, 7));
             p[0] = 0x4F;
             p.resize(40);
             return p;
         },
         Answer::None},
        {"not ICMP",
         [] {
             auto p = Ip(kDst, 0, Reply(0x1234, 7));
             p[9] = 17;
             return p;
         },
         Answer::None},
        {"empty", [] { return std::vector<std::uint8_t>{}; }, Answer::None},
    };
    for (const auto& c : cases) {
        auto p = c.packet();
        Answer a = ParseRawPacket(p.data(), p.size(), kWant);
        EXPECT_EQ(a.kind, c.expect) << c.name;
        if (a.kind == Answer::Echo) {
            ASSERT_EQ(a.dataSize, 4u) << c.name;
            EXPECT_EQ(std::memcmp(a.data, "abcd", 4), 0);
            EXPECT_EQ(a.ttl, 61);
        }
    }
}

TEST(ParseRawPacket, TotalLengthLongerThanReceivedIsClampedToTheBytesWeHave) {
    auto p = Ip(kDst, 0, Reply(0x1234, 7));
    p[2] = 0xFF;  // claims 65 KB
    p[3] = 0xFF;
    Answer a = ParseRawPacket(p.data(), p.size(), kWant);
    ASSERT_EQ(a.kind, Answer::Echo);
    EXPECT_EQ(a.data + a.dataSize, p.data() + p.size());
}

TEST(ParseDatagram, ChecksIdentifierSequenceAndSource) {
    auto good = Reply(0x1234, 7);
    EXPECT_EQ(ParseDatagram(good.data(), good.size(), kDst, kWant).kind, Answer::Echo);
    EXPECT_EQ(ParseDatagram(good.data(), good.size(), kOther, kWant).kind, Answer::None);
    auto late = Reply(0x1234, 6);
    EXPECT_EQ(ParseDatagram(late.data(), late.size(), kDst, kWant).kind, Answer::None);
    auto wrongId = Reply(0x9999, 7);
    EXPECT_EQ(ParseDatagram(wrongId.data(), wrongId.size(), kDst, kWant).kind, Answer::None);
    EXPECT_EQ(ParseDatagram(good.data(), 7, kDst, kWant).kind, Answer::None);
    auto request = Reply(0x1234, 7, kEchoRequest);
    EXPECT_EQ(ParseDatagram(request.data(), request.size(), kDst, kWant).kind, Answer::None);
}

TEST(BuildEchoRequest, ChecksumVerifies) {
    const char data[] = "odd";
    auto p = BuildEchoRequest(0xBEEF, 0x0102, data, 3);
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(Checksum(p.data(), p.size()), 0);
    EXPECT_EQ(p[6], 0x01);
    EXPECT_EQ(p[7], 0x02);
}

}  // namespace
