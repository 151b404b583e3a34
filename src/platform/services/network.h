// Which way a packet to an address leaves this machine, and who answers
// there: the route the system would choose, the router of an interface's
// default route, and the card of a neighbour proven by an exchange made
// now (never by what a cache remembers). For the watch, which must tell the
// network it was set up on from another that uses the same addresses.
// Errors: none are thrown; what cannot be learnt is empty, and a proof that
// fails says why (TProofFault).
#pragma once

#include <functional>
#include <string>

#include "platform/services/windows.h"

namespace win {

// The route to an address: the interface the system would send it through,
// and the router it would go to (0: the address is on that interface's own
// link). Interface 0: no route at all. Linux: netlink's RTM_GETROUTE (the
// kernel's own choice, policy rules included); Windows: GetBestRoute.
struct TRoute {
    unsigned Interface = 0;
    DWORD Gateway = 0;  // network order
};
SODREL_API TRoute RouteTo(DWORD address);

// The router of the default route through `link` (network order), the
// one of lowest metric where there are several; 0 where it has none. Read
// from the routing table; nothing is sent.
SODREL_API DWORD DefaultGatewayOn(unsigned link);

// Why a neighbour's card could not be proven.
enum class TProofFault {
    None,
    // The interface resolves no cards (a tunnel, loopback, point-to-point).
    NoCards,
    // Nobody answered for the address in the exchange.
    NoAnswer,
    // The system offers no way to ask (Wine: no neighbour resolution).
    CannotAsk,
};

struct TNeighbourProof {
    std::string Card;  // "aa:bb:cc:dd:ee:ff", lower case; empty unless proven
    TProofFault Fault = TProofFault::None;
};

// The card that answers for `address` on `link` now. Linux: `exchange`
// is called once to send one request to the address (an echo) and returns
// whether it was answered; the neighbour table must then name a card that
// this exchange confirmed: the kernel's own resolution of the address in it
// (asked by broadcast, or the unicast probe of a cached card), or an answer
// that came back through the card the table named before and after. A card
// the table only remembers proves nothing. It waits at most as long as the
// kernel's probes of a cached card take (some 8 s by default). Windows:
// ResolveIpNetEntry2, which drops the cached entry and asks by ARP;
// `exchange` is not called. Blocks: not for a UI thread.
SODREL_API TNeighbourProof ProveNeighbour(DWORD address, unsigned link, const std::function<bool()>& exchange);

}  // namespace win
