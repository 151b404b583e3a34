// ICMP packets on the wire: building echo requests and deciding whether a
// received packet answers one particular request. Pure functions over byte
// buffers, so they can be fed any bytes at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace icmpwire {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestUnreachable = 3;
constexpr std::uint8_t kSourceQuench = 4;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::uint8_t kParamProblem = 12;
constexpr std::size_t kHeaderSize = 8;

// What the answer to our request must look like. Addresses in network order.
struct Expect {
    std::uint32_t destination = 0;
    std::uint16_t ident = 0;  // network order on the wire; held here in host order
    std::uint16_t sequence = 0;
};

struct Answer {
    enum Kind { None, Echo, Error } kind = None;
    std::uint32_t from = 0;  // who sent it (network order)
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint8_t ttl = 0;                // only known for raw packets
    const std::uint8_t* data = nullptr;  // echoed bytes (Echo only)
    std::size_t dataSize = 0;
};

std::uint16_t Checksum(const std::uint8_t* p, std::size_t n);

// An echo request: 8-byte header and `size` data bytes. The checksum is
// filled in; a datagram socket recomputes it after replacing the identifier.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t ident, std::uint16_t sequence, const void* data,
                                           std::size_t size);

// A whole IPv4 packet as a raw ICMP socket delivers it. Matches an echo reply
// from the destination with our identifier and sequence, or an ICMP error
// whose quoted packet is our request to the destination.
Answer ParseRawPacket(const std::uint8_t* p, std::size_t n, const Expect& want);

// An ICMP message (no IP header) as a datagram ICMP socket delivers it, with
// the sender's address from the socket. The kernel already matched the
// identifier; identifier, sequence and source are checked again here.
Answer ParseDatagram(const std::uint8_t* p, std::size_t n, std::uint32_t from, const Expect& want);

// The payload the error queue returns with an ICMP error: the request we
// sent, starting at its ICMP header. True when it is our request.
bool IsOurRequest(const std::uint8_t* p, std::size_t n, const Expect& want);

}  // namespace icmpwire
