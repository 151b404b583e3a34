// Routes and a neighbour's proof (network.h) on Linux: the kernel's own
// route lookup and tables over netlink, and its neighbour state machine.
#include "platform/services/network.h"

#include <linux/neighbour.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/services/posix/fd.h"
#include "platform/services/posix/netlink.h"

namespace win {

namespace {

// The states of an entry whose card the kernel holds, whatever its age.
constexpr unsigned kCarded = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;
// The states in which the kernel is still finding out (asking by broadcast,
// or about to probe the cached card, or probing it).
constexpr unsigned kAsking = NUD_INCOMPLETE | NUD_DELAY | NUD_PROBE;
// How long a proof waits for the kernel: its first probe of a cached card
// comes 5 s after the exchange (delay_first_probe_time), then three
// unicast probes a second apart (ucast_solicit, retrans_time).
constexpr auto kProofWait = std::chrono::seconds(10);
constexpr auto kProofPoll = std::chrono::milliseconds(20);

// The route's attributes of interest.
void ReadRoute(const nlmsghdr& h, unsigned& link, DWORD& gateway, unsigned& priority) {
    netlink::Attributes(h, sizeof(rtmsg), [&](unsigned short type, const unsigned char* data, std::size_t size) {
        if (type == RTA_OIF && size == 4) std::memcpy(&link, data, 4);
        if (type == RTA_GATEWAY && size == 4) std::memcpy(&gateway, data, 4);
        if (type == RTA_PRIORITY && size == 4) std::memcpy(&priority, data, 4);
        return true;
    });
}

// Whether `link` is up and asks its neighbours for their cards.
bool ResolvesCards(unsigned link) {
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(link, name)) return false;
    TFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.Fd() < 0) return false;
    ifreq request{};
    std::memcpy(request.ifr_name, name, sizeof name);
    if (::ioctl(s.Fd(), SIOCGIFFLAGS, &request) != 0) return false;
    const auto flags = static_cast<unsigned short>(request.ifr_flags);
    return (flags & IFF_UP) && !(flags & (IFF_LOOPBACK | IFF_POINTOPOINT | IFF_NOARP));
}

// The table's entry for `address` on `link` (State 0: none).
netlink::TNeighbourRow EntryOf(DWORD address, unsigned link) {
    netlink::TNeighbourRow found;
    netlink::Neighbours([&](const netlink::TNeighbourRow& row) {
        if (row.Address != address || row.Interface != static_cast<int>(link)) return true;
        found = row;
        return false;
    });
    return found;
}

}  // namespace

TRoute RouteTo(DWORD address) {
    struct {
        nlmsghdr header;
        rtmsg route;
        rtattr destination;
        DWORD address;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    request.destination.rta_type = RTA_DST;
    request.destination.rta_len = RTA_LENGTH(sizeof(DWORD));
    request.address = address;
    TRoute route;
    netlink::Ask(&request, sizeof request, [&](const nlmsghdr& h) {
        if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return true;
        // Only a route that sends: not the machine's own address, nor a
        // broadcast, nor a route that refuses.
        if (static_cast<const rtmsg*>(NLMSG_DATA(&h))->rtm_type != RTN_UNICAST) return false;
        unsigned priority = 0;
        ReadRoute(h, route.Interface, route.Gateway, priority);
        return false;
    });
    if (route.Interface == 0) route.Gateway = 0;
    return route;
}

DWORD DefaultGatewayOn(unsigned link) {
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    DWORD best = 0;
    unsigned bestPriority = 0;
    netlink::Ask(&request, sizeof request, [&](const nlmsghdr& h) {
        if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return true;
        const auto* r = static_cast<const rtmsg*>(NLMSG_DATA(&h));
        if (r->rtm_family != AF_INET || r->rtm_dst_len != 0 || r->rtm_type != RTN_UNICAST ||
            r->rtm_table != RT_TABLE_MAIN)
            return true;
        unsigned through = 0, priority = 0;
        DWORD gateway = 0;
        ReadRoute(h, through, gateway, priority);
        if (through != link || gateway == 0) return true;
        if (best == 0 || priority < bestPriority) {
            best = gateway;
            bestPriority = priority;
        }
        return true;
    });
    return best;
}

TNeighbourProof ProveNeighbour(DWORD address, unsigned link, const std::function<bool()>& exchange) {
    TNeighbourProof proof;
    if (!ResolvesCards(link)) {
        proof.Fault = TProofFault::NoCards;
        return proof;
    }
    const netlink::TNeighbourRow before = EntryOf(address, link);
    const auto start = std::chrono::steady_clock::now();
    const bool answered = exchange();
    for (;;) {
        const netlink::TNeighbourRow now = EntryOf(address, link);
        // Rounded up: the kernel tells its age in clock ticks (10 ms), rounded
        // down, so a confirmation at most a tick before the exchange counts.
        const auto elapsed =
            std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const bool carded = (now.State & kCarded) && !now.Hardware.empty();
        // Confirmed since the exchange began: the kernel asked, and this
        // card answered (by broadcast, or to a probe of the cached card).
        if (carded && (now.State & NUD_REACHABLE) && now.ConfirmedAgoMs >= 0 && now.ConfirmedAgoMs <= elapsed) {
            proof.Card = now.Hardware;
            return proof;
        }
        // The request went to the card the table named, and was answered:
        // that card is there (it still names it, so nothing answered for
        // the address in between).
        if (answered && carded && (before.State & kCarded) && before.Hardware == now.Hardware) {
            proof.Card = now.Hardware;
            return proof;
        }
        // Nothing more is coming: the kernel asks no more (the card failed
        // to answer, or an entry it would not ask about before it ages).
        if (!(now.State & kAsking) || std::chrono::steady_clock::now() - start > kProofWait) break;
        std::this_thread::sleep_for(kProofPoll);
    }
    proof.Fault = TProofFault::NoAnswer;
    return proof;
}

}  // namespace win
