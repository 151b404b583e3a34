// Sockets services: start-up reference count, host name and address lookup,
// and the IPv4 text conversions, with the Winsock contracts the program
// relies on.
#pragma once

#include <string>

#include "platform/services/windows.h"

namespace win {

constexpr DWORD INADDR_NONE_VALUE = 0xFFFFFFFFu;
constexpr int SOCKET_ERROR = -1;

// The last error (GetLastError) holds one number space, Windows' own:
//   0                 no error
//   6, 8, 87          ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY,
//                     ERROR_INVALID_PARAMETER: a call's arguments, memory
//   126, 127          ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND: the loader
//   1400              ERROR_INVALID_WINDOW_HANDLE: window messages
//   10000 to 11004    WSAE* and WSA*: what the sockets layer reports, and
//                     host look-ups (WSAHOST_NOT_FOUND 11001, WSANO_DATA
//                     11004)
//   11000 to 11255    IP_* (ipexport.h): what an echo request came to; only
//                     the echo library sets these
// Only the echo library sets IP_* codes, and only gethostbyname sets 11001
// and 11004, so the two ranges' one overlap never meets in one call.
// No errno value is ever stored as it is: WSAErrorFromErrno maps it.
constexpr DWORD WSAEINTR = 10004;
constexpr DWORD WSAEBADF = 10009;
constexpr DWORD WSAEACCES = 10013;
constexpr DWORD WSAEFAULT = 10014;
constexpr DWORD WSAEINVAL = 10022;
constexpr DWORD WSAEMFILE = 10024;
constexpr DWORD WSAEWOULDBLOCK = 10035;
constexpr DWORD WSAENOTSOCK = 10038;
constexpr DWORD WSAEMSGSIZE = 10040;
constexpr DWORD WSAENOPROTOOPT = 10042;
constexpr DWORD WSAEPROTONOSUPPORT = 10043;
constexpr DWORD WSAESOCKTNOSUPPORT = 10044;
constexpr DWORD WSAEOPNOTSUPP = 10045;
constexpr DWORD WSAEAFNOSUPPORT = 10047;
constexpr DWORD WSAEADDRNOTAVAIL = 10049;
constexpr DWORD WSAENETDOWN = 10050;
constexpr DWORD WSAENETUNREACH = 10051;
constexpr DWORD WSAENOBUFS = 10055;
constexpr DWORD WSAETIMEDOUT = 10060;
constexpr DWORD WSAECONNREFUSED = 10061;
constexpr DWORD WSAEHOSTDOWN = 10064;
constexpr DWORD WSAEHOSTUNREACH = 10065;
constexpr DWORD WSASYSNOTREADY = 10091;
constexpr DWORD WSANOTINITIALISED = 10093;
constexpr DWORD WSASYSCALLFAILURE = 10107;
constexpr DWORD WSAHOST_NOT_FOUND = 11001;
constexpr DWORD WSANO_DATA = 11004;

// The one mapping of a system errno into the last error's number space:
//   EINTR EBADF EACCES EFAULT EINVAL EMFILE EAGAIN ENOTSOCK EMSGSIZE
//   ENOPROTOOPT EPROTONOSUPPORT ESOCKTNOSUPPORT EOPNOTSUPP EAFNOSUPPORT
//   EADDRNOTAVAIL ENETDOWN ENETUNREACH ENOBUFS ETIMEDOUT ECONNREFUSED
//   EHOSTDOWN EHOSTUNREACH    -> the WSAE* code of the same name
//   EPERM                     -> WSAEACCES (Winsock has one "not allowed")
//   ENFILE                    -> WSAEMFILE (no socket could be had: the
//                                system's table is full, not the process's;
//                                Winsock has no separate code)
//   ENOMEM                    -> WSAENOBUFS (no memory for the socket)
//   anything else             -> WSASYSCALLFAILURE
//   0                         -> 0
SODREL_API DWORD WSAErrorFromErrno(int error);

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
    WORD wVersion = 0;
    WORD wHighVersion = 0;
    char szDescription[64] = {};
};

// An IPv4 address in network byte order, as it lies in memory.
struct in_addr {
    DWORD s_addr = 0;
};

// A host entry. The address list holds 4-byte addresses in network order and
// ends with a null entry, as the C interface's does. The entry is storage of
// the calling thread: it stays valid until that thread calls gethostbyname
// again, and no other thread's call changes it.
struct hostent {
    char* h_name = nullptr;
    char** h_addr_list = nullptr;
};

// 0 on success. Every successful call must be matched by one WSACleanup.
SODREL_API int WSAStartup(WORD version, WSADATA* data);
// 0 on success; SOCKET_ERROR with WSANOTINITIALISED when nothing was started.
SODREL_API int WSACleanup();
// Number of successful start-ups not yet cleaned up (diagnostics, tests).
SODREL_API int WSAStartupCount();

// 0 on success, the NUL-terminated name in `name`; SOCKET_ERROR otherwise.
SODREL_API int gethostname(char* name, int length);
// Null on failure (GetLastError then says why).
SODREL_API hostent* gethostbyname(const char* name);
// The address in network order, or INADDR_NONE_VALUE when the text is not an
// address. Accepts the classic forms a, a.b, a.b.c and a.b.c.d, each part
// decimal, octal (leading 0) or hexadecimal (leading 0x), and nothing else:
// no blanks, no trailing text.
SODREL_API DWORD inet_addr(const char* text);
// Dotted decimal text in storage of the calling thread.
SODREL_API char* inet_ntoa(in_addr address);

// Why the system refused this user an ICMP echo socket, as one plain English
// sentence that names the setting, the user's group and the command that
// opens it; empty when `lastError` (the last error after a failed
// IcmpCreateFile) is no such refusal, or the system has nothing to say.
// On Linux that is net.ipv4.ping_group_range leaving out every group of the
// user; Windows gives every user echo requests and always answers empty.
SODREL_API std::string WhyEchoRefused(DWORD lastError);

}  // namespace win
