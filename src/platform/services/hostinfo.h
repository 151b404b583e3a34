// What the system knows about a host beside its echo: the neighbour table
// (did a machine answer ARP for the address, and with which hardware
// address), the resolver's name for it, and the maker of a network card by
// the IEEE registry. Each call blocks only as long as the system does; the
// name lookup can block for as long as a name server keeps it waiting.
// Errors: none are reported; what cannot be learnt is empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/services/windows.h"

namespace win {

struct TNeighbour {
    // A machine answered ARP for the address: its entry is reachable, stale,
    // delayed, probing or permanent, with a hardware address.
    bool Resolved = false;
    // "aa:bb:cc:dd:ee:ff", lower case; empty when the table has none.
    std::string HardwareAddress;
    // The address lies on a directly connected link that resolves addresses
    // (Ethernet, Wi-Fi), and the system has a table to ask: so an address
    // without an entry is one nobody answered ARP for. False for a routed
    // address, a loopback or point-to-point link, and where the system has
    // no table to read.
    bool OnLink = false;
};

// The neighbour table's entry for `address` (network order). Only addresses
// on a directly connected link ever have one. Linux: netlink RTM_GETNEIGH,
// the link from the interfaces' own addresses; Windows: GetIpNetEntry2 on
// the interface the address is reached through, the link from its best
// route (under Wine, which has no table, no entry is ever found, and no
// address is on a link).
SODREL_API TNeighbour LookUpNeighbour(DWORD address);

// One of the machine's own IPv4 addresses, and its interface's mask (both
// network order).
struct TOwnAddress {
    DWORD Address = 0;
    DWORD Mask = 0;
};

// The addresses of the interfaces that are up, loopback ones apart. Linux:
// getifaddrs; Windows: GetIpAddrTable.
SODREL_API std::vector<TOwnAddress> OwnAddresses();

// The host's name from the system's resolver (the hosts file, then the name
// servers, as the system is set up); empty when it has none.
SODREL_API std::string LookUpHostName(DWORD address);

// The registered maker of the card with `hardwareAddress` ("aa:bb:..."), the
// longest registered prefix winning; empty when the address is unknown,
// locally administered, or the system has no registry (Linux: Debian's
// ieee-data; Windows has none).
SODREL_API std::string HardwareMaker(const std::string& hardwareAddress);

// "aa:bb:...", lower case, of the `length` bytes at `bytes`; empty for none,
// and for an address of zeros only (what a table shows for an entry still
// waiting for its answer).
SODREL_API std::string HardwareText(const unsigned char* bytes, std::size_t length);

// The registry's files, most specific first (MA-S, MA-M, MA-L), as this
// system keeps them; none on Windows.
std::vector<std::string> MakerRegistryFiles();

// One line of a registry file ("MA-L,0050C2,Name,Address", the name quoted
// where it holds a comma): the assignment in upper-case hex and the name;
// false for the header and for lines of another shape.
SODREL_API bool ParseRegistryLine(const std::string& line, std::string& assignment, std::string& name);

}  // namespace win
