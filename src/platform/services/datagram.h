// One question and its answer over UDP, to one port of one host: how the
// name lookups ask a LAN's own responders (multicast DNS, NetBIOS). Blocks
// the calling thread for at most twice the time-out; any thread may call it.
// Errors: none are reported; no answer is an empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

}  // namespace win
