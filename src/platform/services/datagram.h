// One question and its answer over UDP, to one port of one host: how the
// name lookups ask a LAN's own responders (multicast DNS, NetBIOS). Blocks
// the calling thread for at most twice the time-out; any thread may call it.
// Errors: none are reported; no answer is an empty result.
//
// And one datagram to a broadcast address, which waits for nothing (how a
// sleeping machine is woken).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/windows.h"

namespace win {

// Sends `question` to `port` of `address` (network order) from an ordinary
// port of our own, and returns the first datagram back from that address
// and port that `fits` accepts (others are dropped), waiting at most
// `timeoutMs`. With none, sends the question once more and waits as long
// again: at most two datagrams leave. A host that refuses the port (ICMP
// port unreachable: nothing listens there) ends the exchange at once, with
// no second try.
SODREL_API std::optional<std::vector<std::uint8_t>> ExchangeDatagram(
    DWORD address, WORD port, const std::vector<std::uint8_t>& question, DWORD timeoutMs,
    const std::function<bool(const std::uint8_t* reply, std::size_t size)>& fits);

// The same, always through the system's sockets (each system's datagram.cpp);
// ExchangeDatagram asks the test seams first.
std::optional<std::vector<std::uint8_t>> ExchangeDatagramWithSystem(
    DWORD address, WORD port, const std::vector<std::uint8_t>& question, DWORD timeoutMs,
    const std::function<bool(const std::uint8_t* reply, std::size_t size)>& fits);

// Sends `payload` once to `port` of `to` (network order), a broadcast
// address, from our address `from` (network order), which picks the link
// the limited broadcast 255.255.255.255 leaves by; 0 leaves it to the
// routes. False, with the system's reason (UTF-8) in `why`.
SODREL_API bool SendBroadcast(DWORD to, WORD port, const std::vector<std::uint8_t>& payload, DWORD from,
                              std::string* why);

// Our own address that packets to `address` (network order) would leave
// from, as the routes say; nothing is sent. 0 when no route reaches it.
SODREL_API DWORD LocalAddressTowards(DWORD address);

}  // namespace win
