// Routes and a neighbour's proof (network.h) on Windows: the IP helper's
// route choice and table, and its neighbour resolution.
#include "platform/services/network.h"

#include <vector>

#include "platform/services/hostinfo.h"

// After our own headers: the system's define names that ours declare.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

namespace win {

namespace {

using TResolveIpNetEntry2 = NETIO_STATUS(WINAPI*)(MIB_IPNET_ROW2*, const SOCKADDR_INET*);

// ResolveIpNetEntry2 (Vista and later), or null where the system has none:
// Wine 8 exports no such entry, and keeps no neighbour table to resolve in.
TResolveIpNetEntry2 NeighbourResolver() {
    static const TResolveIpNetEntry2 resolver = []() -> TResolveIpNetEntry2 {
        ::HMODULE helper = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!helper) return nullptr;
        return reinterpret_cast<TResolveIpNetEntry2>(
            reinterpret_cast<void*>(::GetProcAddress(helper, "ResolveIpNetEntry2")));
    }();
    return resolver;
}

// Whether `link` asks its neighbours for their cards (Ethernet, Wi-Fi).
bool ResolvesCards(unsigned link) {
    MIB_IF_ROW2 row{};
    row.InterfaceIndex = link;
    if (::GetIfEntry2(&row) != NO_ERROR) return false;
    return row.Type == IF_TYPE_ETHERNET_CSMACD || row.Type == IF_TYPE_IEEE80211;
}

}  // namespace

TRoute RouteTo(DWORD address) {
    TRoute route;
    MIB_IPFORWARDROW row{};
    if (::GetBestRoute(address, 0, &row) != NO_ERROR) return route;
    route.Interface = row.dwForwardIfIndex;
    if (row.dwForwardType == static_cast<::DWORD>(MIB_IPROUTE_TYPE_INDIRECT)) route.Gateway = row.dwForwardNextHop;
    return route;
}

DWORD DefaultGatewayOn(unsigned link) {
    ::ULONG size = 0;
    if (::GetIpForwardTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return 0;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data());
    if (::GetIpForwardTable(table, &size, FALSE) != NO_ERROR) return 0;
    DWORD best = 0;
    ::DWORD bestMetric = 0;
    for (::DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPFORWARDROW& r = table->table[i];
        if (r.dwForwardDest != 0 || r.dwForwardMask != 0 || r.dwForwardIfIndex != link ||
            r.dwForwardType != static_cast<::DWORD>(MIB_IPROUTE_TYPE_INDIRECT) || r.dwForwardNextHop == 0)
            continue;
        if (best == 0 || r.dwForwardMetric1 < bestMetric) {
            best = r.dwForwardNextHop;
            bestMetric = r.dwForwardMetric1;
        }
    }
    return best;
}

TNeighbourProof ProveNeighbour(DWORD address, unsigned link, const std::function<bool()>&) {
    TNeighbourProof proof;
    const TResolveIpNetEntry2 resolve = NeighbourResolver();
    if (!resolve) {
        proof.Fault = TProofFault::CannotAsk;
        return proof;
    }
    if (!ResolvesCards(link)) {
        proof.Fault = TProofFault::NoCards;
        return proof;
    }
    // The cached entry is dropped and the address asked for by ARP: the
    // card that comes back answered now.
    MIB_IPNET_ROW2 row{};
    row.Address.si_family = AF_INET;
    row.Address.Ipv4.sin_family = AF_INET;
    row.Address.Ipv4.sin_addr.s_addr = address;
    row.InterfaceIndex = link;
    if (resolve(&row, nullptr) == NO_ERROR && row.State == NlnsReachable) {
        const ULONG length = row.PhysicalAddressLength < IF_MAX_PHYS_ADDRESS_LENGTH ? row.PhysicalAddressLength
                                                                                    : IF_MAX_PHYS_ADDRESS_LENGTH;
        proof.Card = HardwareText(row.PhysicalAddress, length);
    }
    if (proof.Card.empty()) proof.Fault = TProofFault::NoAnswer;
    return proof;
}

}  // namespace win
