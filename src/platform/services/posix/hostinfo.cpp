// The neighbour table, names and the maker registry (hostinfo.h) on Linux.
#include "platform/services/hostinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/neighbour.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/services/lifetime.h"
#include "platform/services/posix/netlink.h"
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
    // The whole IPv4 table: a single entry can only be asked for on a named
    // interface, and the table of one machine's links is small.
    netlink::Neighbours([&](const netlink::TNeighbourRow& row) {
        if (row.Address != address || !(row.State & kAnswered) || row.Hardware.empty()) return true;
        result.Resolved = true;
        result.HardwareAddress = row.Hardware;
        return false;
    });
    return result;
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
