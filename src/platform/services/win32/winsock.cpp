// The sockets services of winsock.h, on Windows: Winsock itself, with the
// tests' seams (seams.h) in front of it.
#include "platform/services/winsock.h"

#include <atomic>
#include <cstring>

#include "platform/services/hoststorage.h"
#include "platform/services/inetaddr.h"
#include "platform/services/seams.h"

// After our own headers: the system's define names that ours declare.
#include <winsock2.h>

namespace win {

namespace {
std::atomic<int> g_startups{0};
thread_local HostStorage t_host;
}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    if (seams::StartupFails()) return static_cast<int>(WSASYSNOTREADY);
    ::WSADATA real{};
    int rc = ::WSAStartup(version, &real);
    if (rc != 0) return rc;
    if (data) {
        data->wVersion = real.wVersion;
        data->wHighVersion = real.wHighVersion;
        std::size_t n = strnlen(real.szDescription, sizeof data->szDescription - 1);
        std::memcpy(data->szDescription, real.szDescription, n);
        data->szDescription[n] = '\0';
    }
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int rc = ::WSACleanup();
    if (rc == 0) g_startups.fetch_sub(1);
    return rc;
}

int WSAStartupCount() { return g_startups.load(); }

// Windows reports socket errors in its own numbers already; errno values
// reach the platform layer only on Linux.
DWORD WSAErrorFromErrno(int error) { return error == 0 ? 0 : WSASYSCALLFAILURE; }

int gethostname(char* name, int length) {
    if (const auto* seam = seams::HostName()) {
        const auto& fake = *seam;
        if (!fake || !name || fake->size() + 1 > static_cast<size_t>(length)) {
            ::WSASetLastError(WSASYSNOTREADY);
            return SOCKET_ERROR;
        }
        std::memcpy(name, fake->c_str(), fake->size() + 1);
        return 0;
    }
    return ::gethostname(name, length);
}

hostent* gethostbyname(const char* name) {
    if (name) {
        if (const auto* fake = seams::HostAddresses(name)) {
            std::vector<DWORD> addrs;
            for (const auto& text : *fake) addrs.push_back(inet_addr(text.c_str()));
            return t_host.Fill(name, std::move(addrs));
        }
    }
    // Winsock keeps the entry in storage of the calling thread.
    ::hostent* real = ::gethostbyname(name);  // NOLINT(concurrency-mt-unsafe)
    if (!real) return nullptr;
    // Copied at once: the caller may keep it while Winsock reuses its own.
    std::vector<DWORD> addrs;
    if (real->h_addrtype == AF_INET && real->h_length == 4)
        for (char** p = real->h_addr_list; p && *p; ++p) {
            DWORD a;
            std::memcpy(&a, *p, 4);
            addrs.push_back(a);
        }
    return t_host.Fill(real->h_name ? real->h_name : name, std::move(addrs));
}

DWORD inet_addr(const char* text) {
    if (!text) return INADDR_NONE_VALUE;
    if (seams::AddressRefused(text)) return INADDR_NONE_VALUE;
    // Our own parser, not the system's: Winsock's stops at a blank and takes
    // "192.0.2.7 x" for 192.0.2.7; the same text must give the same result
    // on every system.
    return ParseIPv4(text);
}

char* inet_ntoa(in_addr address) {
    ::in_addr a{};
    std::memcpy(&a, &address, sizeof a);  // both 4 bytes in network order; s_addr is a macro here
    return ::inet_ntoa(a);  // NOLINT(concurrency-mt-unsafe): storage of the calling thread, as Winsock keeps it
}

// Every Windows user may send echo requests through icmp.dll.
std::string WhyEchoRefused(DWORD) { return {}; }

}  // namespace win
