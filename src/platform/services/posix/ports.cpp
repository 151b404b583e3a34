// The TCP probe (ports.h) on Linux: non-blocking sockets, one poll over all
// of them, the outcome of each connect from SO_ERROR.
#include "platform/services/ports.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/services/posix/fd.h"

namespace win {

std::uint32_t ProbePorts(DWORD address, std::span<const std::uint16_t> ports, DWORD deadlineMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    std::vector<TFd> sockets;
    sockets.reserve(ports.size());
    std::vector<pollfd> waiting;
    std::vector<std::size_t> index;  // of the port each entry of `waiting` is for
    std::uint32_t open = 0;
    for (std::size_t i = 0; i < ports.size() && i < 32; ++i) {
        sockets.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int fd = sockets.back().Fd();
        if (fd < 0) continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(ports[i]);
        to.sin_addr.s_addr = address;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            open |= 1u << i;  // at once (a port of this machine)
        } else if (errno == EINPROGRESS) {
            waiting.push_back({fd, POLLOUT, 0});
            index.push_back(i);
        }
        // Anything else (refused at once, no route): closed.
    }
    while (!waiting.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (std::size_t k = waiting.size(); k-- > 0;) {
            if (waiting[k].revents == 0) continue;
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(waiting[k].fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                open |= 1u << index[k];
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(k));
            index.erase(index.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    // Every socket closes here: an accepted connection with its FIN, one
    // still waiting for its answer without a packet.
    return open;
}

}  // namespace win
