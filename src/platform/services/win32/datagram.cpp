// One UDP question and its answer (datagram.h) on Windows: a connected
// Winsock datagram socket, so only what the host's port sends arrives, and
// that port's refusal comes back as WSAECONNRESET.
#include "platform/services/datagram.h"

#include <chrono>

#include "platform/services/winsock.h"

// After our own headers: the system's define names that ours declare.
#include <winsock2.h>

namespace win {

namespace {

// Winsock started for as long as the exchange needs it (the echo clients'
// start-ups may all have ended by then).
class TWinsock {
public:
    TWinsock() : ok_(win::WSAStartup(0x0202, nullptr) == 0) {}
    ~TWinsock() {
        if (ok_) win::WSACleanup();
    }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

class TSocket {
public:
    TSocket() : s_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    ~TSocket() {
        if (s_ != INVALID_SOCKET) ::closesocket(s_);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    SOCKET Get() const { return s_; }

private:
    SOCKET s_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ExchangeDatagramWithSystem(
    DWORD address, WORD port, const std::vector<std::uint8_t>& question, DWORD timeoutMs,
    const std::function<bool(const std::uint8_t* reply, std::size_t size)>& fits) {
    TWinsock winsock;
    if (!winsock.Ok()) return std::nullopt;
    TSocket s;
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

}  // namespace win
