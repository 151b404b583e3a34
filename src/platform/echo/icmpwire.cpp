#include "platform/echo/icmpwire.h"

#include <cstring>

namespace icmpwire {

namespace {
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t GetAddr(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // kept in network order, as it lies in memory
}

// Length of a plausible IPv4 header at p, or 0.
std::size_t IpHeaderLength(const std::uint8_t* p, std::size_t n) {
    if (n < 20 || (p[0] >> 4) != 4) return 0;
    std::size_t ihl = static_cast<std::size_t>(p[0] & 0x0F) * 4;
    if (ihl < 20 || ihl > n) return 0;
    return ihl;
}

bool IsErrorType(std::uint8_t type) {
    return type == kDestUnreachable || type == kSourceQuench || type == kTimeExceeded || type == kParamProblem;
}

bool QuotesOurRequest(const std::uint8_t* p, std::size_t n, const Expect& want, bool checkIdent) {
    // Quoted IP header of our request, then at least its 8-byte ICMP header.
    std::size_t ihl = IpHeaderLength(p, n);
    if (ihl == 0 || n - ihl < kHeaderSize) return false;
    if (p[9] != 1 /* ICMP */ || GetAddr(p + 16) != want.destination) return false;
    const std::uint8_t* icmp = p + ihl;
    if (icmp[0] != kEchoRequest) return false;
    if (checkIdent && Get16(icmp + 4) != want.ident) return false;
    return Get16(icmp + 6) == want.sequence;
}
}  // namespace

std::uint16_t Checksum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (; n > 1; p += 2, n -= 2) sum += Get16(p);
    if (n) sum += static_cast<std::uint32_t>(*p) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t ident, std::uint16_t sequence, const void* data,
                                           std::size_t size) {
    std::vector<std::uint8_t> pkt(kHeaderSize + size, 0);
    pkt[0] = kEchoRequest;
    pkt[4] = static_cast<std::uint8_t>(ident >> 8);
    pkt[5] = static_cast<std::uint8_t>(ident);
    pkt[6] = static_cast<std::uint8_t>(sequence >> 8);
    pkt[7] = static_cast<std::uint8_t>(sequence);
    if (size) std::memcpy(pkt.data() + kHeaderSize, data, size);
    std::uint16_t sum = Checksum(pkt.data(), pkt.size());
    pkt[2] = static_cast<std::uint8_t>(sum >> 8);
    pkt[3] = static_cast<std::uint8_t>(sum);
    return pkt;
}

Answer ParseRawPacket(const std::uint8_t* p, std::size_t n, const Expect& want) {
    Answer a;
    std::size_t ihl = IpHeaderLength(p, n);
    if (ihl == 0 || p[9] != 1) return a;
    // Never trust the header's total length beyond what was received.
    std::size_t total = Get16(p + 2);
    if (total < ihl || total > n) total = n;
    if (total - ihl < kHeaderSize) return a;
    const std::uint8_t* icmp = p + ihl;
    std::size_t icmpLen = total - ihl;
    std::uint32_t src = GetAddr(p + 12);
    if (icmp[0] == kEchoReply) {
        if (src != want.destination || Get16(icmp + 4) != want.ident || Get16(icmp + 6) != want.sequence) return a;
        a.kind = Answer::Echo;
        a.data = icmp + kHeaderSize;
        a.dataSize = icmpLen - kHeaderSize;
    } else if (IsErrorType(icmp[0])) {
        if (!QuotesOurRequest(icmp + kHeaderSize, icmpLen - kHeaderSize, want, true)) return a;
        a.kind = Answer::Error;
    } else {
        return a;
    }
    a.from = src;
    a.type = icmp[0];
    a.code = icmp[1];
    a.ttl = p[8];
    return a;
}

Answer ParseDatagram(const std::uint8_t* p, std::size_t n, std::uint32_t from, const Expect& want) {
    Answer a;
    if (n < kHeaderSize || p[0] != kEchoReply || from != want.destination) return a;
    if (Get16(p + 4) != want.ident || Get16(p + 6) != want.sequence) return a;
    a.kind = Answer::Echo;
    a.from = from;
    a.type = p[0];
    a.code = p[1];
    a.data = p + kHeaderSize;
    a.dataSize = n - kHeaderSize;
    return a;
}

bool IsOurRequest(const std::uint8_t* p, std::size_t n, const Expect& want) {
    return n >= kHeaderSize && p[0] == kEchoRequest && Get16(p + 4) == want.ident && Get16(p + 6) == want.sequence;
}

}  // namespace icmpwire
