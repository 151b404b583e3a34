// The neighbour table, names and the maker registry (hostinfo.h) on Linux.
#include "platform/services/hostinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/services/lifetime.h"
#include "platform/services/posix/fd.h"
#include "platform/services/seams.h"

namespace win {

namespace {

// The states in which a machine has answered for the address.
constexpr unsigned kAnswered = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

// The subnets (address & mask, mask) of the interfaces that are up and
// resolve their neighbours by ARP (not loopback, point-to-point or NOARP).
std::vector<std::pair<in_addr_t, in_addr_t>> ResolvingSubnets() {
    std::vector<std::pair<in_addr_t, in_addr_t>> subnets;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return subnets;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        constexpr unsigned kUnresolved = IFF_LOOPBACK | IFF_POINTOPOINT | IFF_NOARP;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & kUnresolved)) continue;
        const in_addr_t own = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const in_addr_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        subnets.emplace_back(own & mask, mask);
    }
    ::freeifaddrs(list);
    return subnets;
}

// Whether `address` lies in one of those subnets. The interfaces are read
// again once a second at most: every host of a sweep asks, from 30 threads.
bool OnResolvingLink(DWORD address) {
    struct TLinks {
        std::mutex Lock;  // guards the fields below
        std::vector<std::pair<in_addr_t, in_addr_t>> Subnets;
        std::chrono::steady_clock::time_point Read;
        bool Known = false;
    };
    // Lookups nobody waits for may ask while the process exits.
    static TNeverDestroyed<TLinks> links;
    std::lock_guard lock(links->Lock);
    const auto now = std::chrono::steady_clock::now();
    if (!links->Known || now - links->Read > std::chrono::seconds(1)) {
        links->Subnets = ResolvingSubnets();
        links->Read = now;
        links->Known = true;
    }
    for (const auto& [subnet, mask] : links->Subnets)
        if ((address & mask) == subnet) return true;
    return false;
}

}  // namespace

TNeighbour LookUpNeighbour(DWORD address) {
    if (const TNeighbour* fake = seams::NeighbourOf(address)) return *fake;
    TNeighbour result;
    result.OnLink = OnResolvingLink(address);
    // Off every link no machine answers ARP for it: no table to read.
    if (!result.OnLink) return result;
    TFd link(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (link.Fd() < 0) return result;
    // The whole IPv4 table: a single entry can only be asked for on a named
    // interface, and the table of one machine's links is small.
    struct {
        nlmsghdr header;
        ndmsg neighbour;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.neighbour.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link.Fd(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return result;

    alignas(nlmsghdr) std::array<char, 16384> buffer{};
    for (;;) {
        ssize_t n = ::recv(link.Fd(), buffer.data(), buffer.size(), 0);
        if (n <= 0) return result;
        auto left = static_cast<unsigned>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) return result;
            if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) continue;
            auto* entry = static_cast<ndmsg*>(NLMSG_DATA(h));
            if (entry->ndm_family != AF_INET) continue;
            bool ours = false;
            std::string hardware;
            int attributes = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
            for (auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(entry) + NLMSG_ALIGN(sizeof(ndmsg)));
                 RTA_OK(a, attributes); a = RTA_NEXT(a, attributes)) {
                const auto* data = static_cast<const unsigned char*>(RTA_DATA(a));
                const std::size_t size = RTA_PAYLOAD(a);
                if (a->rta_type == NDA_DST && size == 4) ours = std::memcmp(data, &address, 4) == 0;
                if (a->rta_type == NDA_LLADDR && size > 0) hardware = HardwareText(data, size);
            }
            if (!ours || result.Resolved || !(entry->ndm_state & kAnswered) || hardware.empty()) continue;
            result.Resolved = true;
            result.HardwareAddress = hardware;
        }
    }
}

std::vector<TOwnAddress> OwnAddresses() {
    std::vector<TOwnAddress> own;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return own;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        own.push_back({reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
                       reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    return own;
}

DWORD DefaultGateway() {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...: the
    // addresses as the kernel holds them, in hex, so read straight into an
    // address in network order.
    std::FILE* routes = std::fopen("/proc/net/route", "re");
    if (!routes) return 0;
    DWORD best = 0;
    unsigned long bestMetric = 0;
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, routes)) {
        if (std::exchange(header, false)) continue;
        char iface[64];
        unsigned destination = 0, gateway = 0, flags = 0, mask = 0;
        unsigned long refcnt = 0, use = 0, metric = 0;
        if (std::sscanf(line, "%63s %x %x %x %lu %lu %lu %x", iface, &destination, &gateway, &flags, &refcnt, &use,
                        &metric, &mask) != 8)
            continue;
        constexpr unsigned kUpThroughGateway = 0x1 | 0x2;  // RTF_UP | RTF_GATEWAY
        if (destination != 0 || mask != 0 || (flags & kUpThroughGateway) != kUpThroughGateway || gateway == 0) continue;
        if (best == 0 || metric < bestMetric) {
            best = gateway;
            bestMetric = metric;
        }
    }
    std::fclose(routes);
    return best;
}

std::string LookUpHostName(DWORD address) {
    if (std::optional<std::string> fake = seams::HostNameOf(address)) return *fake;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    std::array<char, NI_MAXHOST> name{};
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&target), sizeof target, name.data(), name.size(), nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return name.data();
}

std::vector<std::string> MakerRegistryFiles() {
    return {"/usr/share/ieee-data/oui36.csv", "/usr/share/ieee-data/mam.csv", "/usr/share/ieee-data/oui.csv"};
}

}  // namespace win
