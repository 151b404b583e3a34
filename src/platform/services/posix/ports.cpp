// The TCP probe (ports.h) on Linux: non-blocking sockets, one poll over all
// of them, the outcome of each connect from SO_ERROR.
#include "platform/services/ports.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "platform/services/posix/fd.h"

namespace win {

namespace {
constexpr std::size_t kMost = 32;  // ports of one probe: one bit each
}

std::uint32_t ProbePorts(DWORD address, std::span<const std::uint16_t> ports, DWORD deadlineMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    // Every socket closes when the probe ends: an accepted connection with
    // its FIN, one still waiting for its answer without a packet.
    std::array<TFd, kMost> sockets{};
    std::array<pollfd, kMost> waiting{};
    std::array<std::size_t, kMost> index{};  // of the port each entry of `waiting` is for
    std::size_t count = 0;
    std::uint32_t open = 0;
    for (std::size_t i = 0; i < ports.size() && i < kMost; ++i) {
        sockets[i] = TFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int fd = sockets[i].Fd();
        if (fd < 0) continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(ports[i]);
        to.sin_addr.s_addr = address;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            open |= 1u << i;  // at once (a port of this machine)
        } else if (errno == EINPROGRESS) {
            waiting[count] = {fd, POLLOUT, 0};
            index[count++] = i;
        }
        // Anything else (refused at once, no route): closed.
    }
    while (count != 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int ready = ::poll(waiting.data(), count, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (std::size_t k = count; k-- > 0;) {
            if (waiting[k].revents == 0) continue;
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(waiting[k].fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                open |= 1u << index[k];
            // The last entry takes its place.
            waiting[k] = waiting[--count];
            index[k] = index[count];
        }
    }
    return open;
}

}  // namespace win
