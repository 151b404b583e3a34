#include "platform/services/posix/netlink.h"

#include <linux/neighbour.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/services/hostinfo.h"
#include "platform/services/posix/fd.h"

namespace win::netlink {

bool Ask(const void* request, std::size_t size, const std::function<bool(const nlmsghdr&)>& each) {
    TFd link(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (link.Fd() < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link.Fd(), request, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return false;
    const bool dump = (static_cast<const nlmsghdr*>(request)->nlmsg_flags & NLM_F_DUMP) != 0;
    alignas(nlmsghdr) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t n = ::recv(link.Fd(), buffer.data(), buffer.size(), 0);
        if (n <= 0) return false;
        auto left = static_cast<unsigned>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) return false;
            if (!each(*h)) return true;
            // A question about one thing has one answer.
            if (!dump) return true;
        }
    }
}

void Attributes(const nlmsghdr& h, std::size_t fixed,
                const std::function<bool(unsigned short type, const unsigned char* data, std::size_t size)>& each) {
    if (h.nlmsg_len < NLMSG_LENGTH(fixed)) return;
    int left = static_cast<int>(h.nlmsg_len - NLMSG_LENGTH(fixed));
    const auto* start = reinterpret_cast<const char*>(NLMSG_DATA(&h)) + NLMSG_ALIGN(fixed);
    for (auto* a = reinterpret_cast<const rtattr*>(start); RTA_OK(a, left); a = RTA_NEXT(a, left))
        if (!each(a->rta_type, static_cast<const unsigned char*>(RTA_DATA(a)), RTA_PAYLOAD(a))) return;
}

bool Neighbours(const std::function<bool(const TNeighbourRow&)>& each) {
    struct {
        nlmsghdr header;
        ndmsg neighbour;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.neighbour.ndm_family = AF_INET;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return Ask(&request, sizeof request, [&](const nlmsghdr& h) {
        if (h.nlmsg_type != RTM_NEWNEIGH || h.nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return true;
        const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(&h));
        if (entry->ndm_family != AF_INET) return true;
        TNeighbourRow row;
        row.Interface = entry->ndm_ifindex;
        row.State = entry->ndm_state;
        bool addressed = false;
        Attributes(h, sizeof(ndmsg), [&](unsigned short type, const unsigned char* data, std::size_t size) {
            if (type == NDA_DST && size == 4) {
                std::memcpy(&row.Address, data, 4);
                addressed = true;
            }
            if (type == NDA_LLADDR && size > 0) row.Hardware = HardwareText(data, size);
            if (type == NDA_CACHEINFO && size >= sizeof(nda_cacheinfo) && ticks > 0) {
                nda_cacheinfo info{};
                std::memcpy(&info, data, sizeof info);
                row.ConfirmedAgoMs = static_cast<long long>(info.ndm_confirmed) * 1000 / ticks;
            }
            return true;
        });
        return !addressed || each(row);
    });
}

}  // namespace win::netlink
