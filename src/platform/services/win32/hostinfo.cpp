// The neighbour table and names (hostinfo.h) on Windows, which keeps no
// maker registry.
#include "platform/services/hostinfo.h"

#include <array>
#include <cstdio>
#include <optional>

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

TNeighbour LookUpNeighbour(DWORD address) {
    if (const TNeighbour* fake = seams::NeighbourOf(address)) return *fake;
    TNeighbour result;
    // The entry lives on the interface the address is reached through.
    ::DWORD index = 0;
    if (::GetBestInterface(address, &index) != NO_ERROR) return result;
    MIB_IPNET_ROW2 row{};
    row.Address.si_family = AF_INET;
    row.Address.Ipv4.sin_family = AF_INET;
    row.Address.Ipv4.sin_addr.s_addr = address;
    row.InterfaceIndex = index;
    if (::GetIpNetEntry2(&row) != NO_ERROR || row.PhysicalAddressLength == 0) return result;
    switch (row.State) {
        case NlnsReachable:
        case NlnsStale:
        case NlnsDelay:
        case NlnsProbe:
        case NlnsPermanent: break;
        default: return result;
    }
    result.Resolved = true;
    for (ULONG i = 0; i < row.PhysicalAddressLength && i < IF_MAX_PHYS_ADDRESS_LENGTH; ++i) {
        std::array<char, 4> part{};
        std::snprintf(part.data(), part.size(), i ? ":%02x" : "%02x", row.PhysicalAddress[i]);
        result.HardwareAddress += part.data();
    }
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
