#include "platform/services/winsock.h"

#include "platform/services/hoststorage.h"
#include "platform/services/inetaddr.h"
#include "platform/services/seams.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace win {

namespace {
std::atomic<int> g_startups{0};

thread_local HostStorage t_host;
thread_local char t_ntoa[16];

// Interfaces that carry a default route in the main routing table, with the
// route's metric (the lowest metric is the route the kernel prefers).
std::map<std::string, long> DefaultRouteInterfaces() {
    std::map<std::string, long> result;
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, mask;
        unsigned flags = 0;
        long refcnt = 0, use = 0, metric = 0;
        if (!(fields >> iface >> destination >> gateway >> std::hex >> flags >> std::dec >> refcnt >> use >> metric >>
              mask))
            continue;
        constexpr unsigned kRouteUp = 0x1;  // RTF_UP
        if (destination != "00000000" || mask != "00000000" || !(flags & kRouteUp)) continue;
        auto it = result.find(iface);
        if (it == result.end() || metric < it->second) result[iface] = metric;
    }
    return result;
}

// The IPv4 addresses of the interfaces that are up, loopback excluded, each
// once, as the machine's own name answers with them.
//
// The order is made for a caller that takes the last address as the
// machine's own: interfaces without a default route first, then those with
// one from the highest route metric to the lowest, so the interface the
// kernel sends default traffic through comes last. Interfaces of equal rank
// go by interface index (the order they were created in), and within one
// interface its addresses go in the kernel's order except that the primary
// address (the first one the kernel lists) is moved to the end, being the
// one that interface sends from.
std::vector<DWORD> InterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    const std::map<std::string, long> defaults = DefaultRouteInterfaces();
    struct Entry {
        long rank;  // LONG_MIN: no default route; else minus the metric
        unsigned index;
        bool primary;
        int position;
        DWORD address;
    };
    std::vector<Entry> entries;
    std::map<std::string, bool> seenInterface;
    int position = 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        DWORD a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(a) >> 24) == 127) continue;
        bool duplicate = std::any_of(entries.begin(), entries.end(), [a](const Entry& e) { return e.address == a; });
        if (duplicate) continue;
        auto route = defaults.find(i->ifa_name);
        bool primary = !seenInterface[i->ifa_name];
        seenInterface[i->ifa_name] = true;
        entries.push_back({route == defaults.end() ? LONG_MIN : -route->second, ::if_nametoindex(i->ifa_name), primary,
                           position++, a});
    }
    ::freeifaddrs(list);
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        return std::tie(x.rank, x.index, x.primary, x.position) < std::tie(y.rank, y.index, y.primary, y.position);
    });
    std::vector<DWORD> result;
    for (const Entry& e : entries) result.push_back(e.address);
    return result;
}

// The name gethostname reports: the seam's while one is set, else the
// system's. Empty when there is none.
std::optional<std::string> LocalHostName() {
    if (const auto* fake = seams::HostName()) return *fake;
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
    return std::string(buf);
}
}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    if (seams::StartupFails()) return static_cast<int>(WSASYSNOTREADY);
    if (data) {
        data->wVersion = version;
        data->wHighVersion = MAKEWORD(2, 2);
        std::snprintf(data->szDescription, sizeof data->szDescription, "Sodrel sockets");
    }
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int n = g_startups.load();
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    if (n <= 0) {
        SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAStartupCount() { return g_startups.load(); }

DWORD WSAErrorFromErrno(int error) {
    switch (error) {
        case 0: return 0;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EPERM:
        case EACCES: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case ENFILE:
        case EMFILE: return WSAEMFILE;
        case EAGAIN: return WSAEWOULDBLOCK;
        case ENOTSOCK: return WSAENOTSOCK;
        case EMSGSIZE: return WSAEMSGSIZE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENOMEM:
        case ENOBUFS: return WSAENOBUFS;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSASYSCALLFAILURE;
    }
}

int gethostname(char* name, int length) {
    if (!name || length <= 0) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::optional<std::string> local = LocalHostName();
    if (!local) {
        SetLastError(WSASYSNOTREADY);
        return SOCKET_ERROR;
    }
    const std::string& result = *local;
    if (result.size() + 1 > static_cast<size_t>(length)) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, result.c_str(), result.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!name) {
        SetLastError(WSAEFAULT);
        return nullptr;
    }
    if (const auto* fake = seams::HostAddresses(name)) {
        std::vector<DWORD> addrs;
        for (const auto& text : *fake) addrs.push_back(inet_addr(text.c_str()));
        return t_host.Fill(name, std::move(addrs));
    }
    // The machine's own name answers with the addresses of its interfaces,
    // as the sockets library of Windows does, and without asking a name
    // server: a hosts file that maps the name to 127.0.1.1 (Debian's
    // installer writes one) does not hide the segment the machine is on, and
    // a slow name server cannot hold up start-up. Only where no interface
    // but loopback has an address does the resolver answer; there is then no
    // network to wait on.
    if (std::optional<std::string> local = LocalHostName(); local && ::strcasecmp(local->c_str(), name) == 0) {
        std::vector<DWORD> own = InterfaceAddresses();
        if (!own.empty()) return t_host.Fill(name, std::move(own));
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0 || !res) {
        SetLastError(rc == EAI_NODATA ? WSANO_DATA : WSAHOST_NOT_FOUND);
        return nullptr;
    }
    std::string canon = res->ai_canonname ? res->ai_canonname : name;
    std::vector<DWORD> addrs;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
        DWORD a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (DWORD b : addrs) seen = seen || b == a;
        if (!seen) addrs.push_back(a);
    }
    ::freeaddrinfo(res);
    return t_host.Fill(std::move(canon), std::move(addrs));
}

DWORD inet_addr(const char* text) {
    if (!text) return INADDR_NONE_VALUE;
    if (seams::AddressRefused(text)) return INADDR_NONE_VALUE;
    return ParseIPv4(text);
}

char* inet_ntoa(in_addr address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
    std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return t_ntoa;
}

std::string WhyEchoRefused(DWORD lastError) {
    if (lastError != WSAEACCES) return {};
    // "low<TAB>high" as the kernel shows it; the kernel's default "1 0"
    // (low above high) lets no group in.
    long low = 1, high = 0;
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    if (!(range >> low >> high)) return {};
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
    int n = ::getgroups(static_cast<int>(groups.size() - 1), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    groups.push_back(::getegid());
    for (gid_t g : groups)
        if (static_cast<long>(g) >= low && static_cast<long>(g) <= high) return {};  // refused for another reason
    return "This system lets none of your groups (your group is " + std::to_string(::getegid()) +
           ") send ICMP echo requests, since net.ipv4.ping_group_range is \"" + std::to_string(low) + " " +
           std::to_string(high) + "\"; open it with: sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"";
}

}  // namespace win
