// The kernel's routing and neighbour tables, asked over netlink as an
// ordinary user may (reads only), for hostinfo.cpp and network.cpp.
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace win::netlink {

// Sends `request` (`size` bytes, a netlink header first) to the kernel's
// routing service and hands each message of its answer to `each`, until
// the answer ends, `each` returns false, or it fails (a reply of
// NLMSG_ERROR ends it too). False where nothing could be asked or read.
bool Ask(const void* request, std::size_t size, const std::function<bool(const nlmsghdr&)>& each);

// Each attribute of the message `h` whose fixed part (ndmsg, rtmsg) is
// `fixed` bytes long, as (type, data, size); `each` returns false to stop.
void Attributes(const nlmsghdr& h, std::size_t fixed,
                const std::function<bool(unsigned short type, const unsigned char* data, std::size_t size)>& each);

// One entry of the IPv4 neighbour table.
struct TNeighbourRow {
    int Interface = 0;
    std::uint32_t Address = 0;  // network order
    unsigned State = 0;         // NUD_*
    std::string Hardware;       // "aa:bb:...", lower case; empty for none
    // How long ago the kernel last confirmed the card (an ARP answer, or
    // progress it was told of), in milliseconds; -1 where it does not say.
    long long ConfirmedAgoMs = -1;
};
// Each entry, until `each` returns false; false where the table cannot be read.
bool Neighbours(const std::function<bool(const TNeighbourRow&)>& each);

}  // namespace win::netlink
