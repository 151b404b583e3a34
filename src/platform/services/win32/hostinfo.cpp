// The neighbour table and names (hostinfo.h) on Windows, which keeps no
// maker registry.
#include "platform/services/hostinfo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/services/seams.h"
#include "platform/services/winsock.h"

// After our own headers: the system's define names that ours declare.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include "platform/services/win32/utf16.h"

namespace win {

namespace {

using TGetIpNetEntry2 = NETIO_STATUS(WINAPI*)(MIB_IPNET_ROW2*);

// GetIpNetEntry2, or null where the system has none that works: Wine
// exports it as a stub that ends the program when called (Wine 8), so there
// the table is not read at all.
TGetIpNetEntry2 NeighbourEntryReader() {
    static const TGetIpNetEntry2 reader = []() -> TGetIpNetEntry2 {
        ::HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (ntdll && ::GetProcAddress(ntdll, "wine_get_version")) return nullptr;
        ::HMODULE helper = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!helper) return nullptr;
        return reinterpret_cast<TGetIpNetEntry2>(reinterpret_cast<void*>(::GetProcAddress(helper, "GetIpNetEntry2")));
    }();
    return reader;
}

}  // namespace

std::vector<TOwnAddress> OwnAddresses() {
    std::vector<TOwnAddress> own;
    ::ULONG size = 0;
    if (::GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return own;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (::GetIpAddrTable(table, &size, FALSE) != NO_ERROR) return own;
    for (::DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPADDRROW& row = table->table[i];
        if ((ntohl(row.dwAddr) >> 24) == 127 || row.dwAddr == 0) continue;
        own.push_back({row.dwAddr, row.dwMask});
    }
    return own;
}

TNeighbour LookUpNeighbour(DWORD address) {
    if (const TNeighbour* fake = seams::NeighbourOf(address)) return *fake;
    TNeighbour result;
    const TGetIpNetEntry2 getEntry = NeighbourEntryReader();
    if (!getEntry) return result;
    // The entry lives on the interface the address is reached through; the
    // address is on that interface's link when its best route leads there
    // directly, with no router between.
    ::DWORD index = 0;
    if (::GetBestInterface(address, &index) != NO_ERROR) return result;
    MIB_IPFORWARDROW route{};
    result.OnLink = ::GetBestRoute(address, 0, &route) == NO_ERROR &&
                    route.dwForwardType == static_cast<::DWORD>(MIB_IPROUTE_TYPE_DIRECT) &&
                    route.dwForwardIfIndex == index;
    MIB_IPNET_ROW2 row{};
    row.Address.si_family = AF_INET;
    row.Address.Ipv4.sin_family = AF_INET;
    row.Address.Ipv4.sin_addr.s_addr = address;
    row.InterfaceIndex = index;
    if (getEntry(&row) != NO_ERROR) return result;
    switch (row.State) {
        case NlnsReachable:
        case NlnsStale:
        case NlnsDelay:
        case NlnsProbe:
        case NlnsPermanent: break;
        default: return result;
    }
    const ULONG length = std::min<ULONG>(row.PhysicalAddressLength, IF_MAX_PHYS_ADDRESS_LENGTH);
    result.HardwareAddress = HardwareText(row.PhysicalAddress, length);
    result.Resolved = !result.HardwareAddress.empty();
    return result;
}

std::string LookUpHostName(DWORD address) {
    if (std::optional<std::string> fake = seams::HostNameOf(address)) return *fake;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    std::array<wchar_t, NI_MAXHOST> name{};
    std::string result;
    if (::GetNameInfoW(reinterpret_cast<sockaddr*>(&target), sizeof target, name.data(),
                       static_cast<::DWORD>(name.size()), nullptr, 0, NI_NAMEREQD) == 0)
        result = Utf8(name.data());
    WSACleanup();
    return result;
}

std::vector<std::string> MakerRegistryFiles() { return {}; }

}  // namespace win
