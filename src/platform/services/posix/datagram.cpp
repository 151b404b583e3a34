// One UDP question and its answer (datagram.h) on Linux: a connected
// datagram socket, so the kernel hands us only what the host's port sends,
// and reports that port's refusal as ECONNREFUSED.
#include "platform/services/datagram.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "platform/services/posix/errnotext.h"
#include "platform/services/posix/fd.h"

namespace win {

std::optional<std::vector<std::uint8_t>> ExchangeDatagramWithSystem(
    DWORD address, WORD port, const std::vector<std::uint8_t>& question, DWORD timeoutMs,
    const std::function<bool(const std::uint8_t* reply, std::size_t size)>& fits) {
    TFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.Fd() < 0) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return std::nullopt;
    std::array<std::uint8_t, 65536> buffer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::send(s.Fd(), question.data(), question.size(), 0) < 0) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{s.Fd(), POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            const ssize_t n = ::recv(s.Fd(), buffer.data(), buffer.size(), 0);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return std::nullopt;  // refused (nothing listens), or the network says no
            }
            if (fits(buffer.data(), static_cast<std::size_t>(n)))
                return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n);
        }
    }
    return std::nullopt;
}

bool SendBroadcast(DWORD to, WORD port, const std::vector<std::uint8_t>& payload, DWORD from, std::string* why) {
    auto failed = [why](int error) {
        if (why) *why = ErrnoText(error);
        return false;
    };
    TFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.Fd() < 0) return failed(errno);
    const int on = 1;
    if (::setsockopt(s.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return failed(errno);
    if (from != 0) {
        // The kernel sends a limited broadcast out of the link whose
        // address the socket is bound to.
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = from;
        if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0) return failed(errno);
    }
    sockaddr_in there{};
    there.sin_family = AF_INET;
    there.sin_port = htons(port);
    there.sin_addr.s_addr = to;
    if (::sendto(s.Fd(), payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&there), sizeof there) <
        0)
        return failed(errno);
    return true;
}

DWORD LocalAddressTowards(DWORD address) {
    TFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.Fd() < 0) return 0;
    sockaddr_in there{};
    there.sin_family = AF_INET;
    there.sin_port = htons(9);
    there.sin_addr.s_addr = address;
    // A datagram socket's connect only looks the route up.
    if (::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&there), sizeof there) != 0) return 0;
    sockaddr_in here{};
    socklen_t size = sizeof here;
    if (::getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&here), &size) != 0) return 0;
    return here.sin_addr.s_addr;
}

}  // namespace win
