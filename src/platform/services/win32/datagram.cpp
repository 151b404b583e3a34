// One UDP question and its answer (datagram.h) on Windows: a connected
// Winsock datagram socket, so only what the host's port sends arrives, and
// that port's refusal comes back as WSAECONNRESET.
#include "platform/services/datagram.h"

#include <chrono>
#include <string>

#include "platform/services/win32/socket.h"
#include "platform/services/win32/utf16.h"

namespace win {

std::optional<std::vector<std::uint8_t>> ExchangeDatagramWithSystem(
    DWORD address, WORD port, const std::vector<std::uint8_t>& question, DWORD timeoutMs,
    const std::function<bool(const std::uint8_t* reply, std::size_t size)>& fits) {
    TWinsock winsock;
    if (!winsock.Ok()) return std::nullopt;
    TSocket s(SOCK_DGRAM, IPPROTO_UDP);
    if (s.Get() == INVALID_SOCKET) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ::htons(port);
    to.sin_addr.s_addr = address;
    if (::connect(s.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return std::nullopt;
    std::vector<char> buffer(65536);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::send(s.Get(), reinterpret_cast<const char*>(question.data()), static_cast<int>(question.size()), 0) ==
            SOCKET_ERROR)
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s.Get(), &readable);
            timeval wait{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
            if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) break;
            const int n = ::recv(s.Get(), buffer.data(), static_cast<int>(buffer.size()), 0);
            // WSAECONNRESET: the port was refused; WSAEMSGSIZE: a datagram
            // larger than any answer of ours, dropped.
            if (n == SOCKET_ERROR) {
                if (::WSAGetLastError() == WSAEMSGSIZE) continue;
                return std::nullopt;
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
            if (fits(bytes, static_cast<std::size_t>(n))) return std::vector<std::uint8_t>(bytes, bytes + n);
        }
    }
    return std::nullopt;
}

bool SendBroadcast(DWORD to, WORD port, const std::vector<std::uint8_t>& payload, DWORD from, std::string* why) {
    auto failed = [why](int error) {
        if (why) *why = SystemErrorText(static_cast<::DWORD>(error));
        return false;
    };
    TWinsock winsock;
    if (!winsock.Ok()) return failed(WSASYSNOTREADY);
    TSocket s(SOCK_DGRAM, IPPROTO_UDP);
    if (s.Get() == INVALID_SOCKET) return failed(::WSAGetLastError());
    const BOOL on = TRUE;
    if (::setsockopt(s.Get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return failed(::WSAGetLastError());
    if (from != 0) {
        // The limited broadcast leaves by the interface the socket is bound to.
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = from;
        if (::bind(s.Get(), reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0)
            return failed(::WSAGetLastError());
    }
    sockaddr_in there{};
    there.sin_family = AF_INET;
    there.sin_port = ::htons(port);
    there.sin_addr.s_addr = to;
    if (::sendto(s.Get(), reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()), 0,
                 reinterpret_cast<const sockaddr*>(&there), sizeof there) == SOCKET_ERROR)
        return failed(::WSAGetLastError());
    return true;
}

DWORD LocalAddressTowards(DWORD address) {
    TWinsock winsock;
    if (!winsock.Ok()) return 0;
    TSocket s(SOCK_DGRAM, IPPROTO_UDP);
    if (s.Get() == INVALID_SOCKET) return 0;
    sockaddr_in there{};
    there.sin_family = AF_INET;
    there.sin_port = ::htons(9);
    there.sin_addr.s_addr = address;
    // A datagram socket's connect only looks the route up.
    if (::connect(s.Get(), reinterpret_cast<const sockaddr*>(&there), sizeof there) != 0) return 0;
    sockaddr_in here{};
    int size = sizeof here;
    if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&here), &size) != 0) return 0;
    return here.sin_addr.s_addr;
}

}  // namespace win
