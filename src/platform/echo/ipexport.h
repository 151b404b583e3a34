// platform/echo: the ICMP echo library (libicmp.so, "icmp.dll" to the program).
//
// The ICMP echo library's interface: reply record, option record, status
// codes and the three entry points, as the program and the library share
// them. Errors as the system's library gives them: a status in each reply,
// and a return value of failure with the last error set; nothing throws
// across the library's edge.
#pragma once

#include <cstddef>

#include "platform/services/windows.h"

namespace win {

using IPAddr = DWORD;  // IPv4 address in network byte order

// Flags of the request options: set "don't fragment" on the request.
constexpr BYTE IP_FLAG_DF = 0x2;

// Request options. On a 32-bit build this is 8 bytes; here OptionsData is a
// natural-size pointer, so the record is 16 bytes on x86-64.
struct TIPOptionInformation {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;
    BYTE* OptionsData;
};

// One reply. 28 bytes on a 32-bit build; with natural-size pointers it is
// 40 bytes on x86-64. Code sizes buffers with sizeof(TIcmpEchoReply).
struct TIcmpEchoReply {
    DWORD Address;  // replying host (for an error: the router that sent it)
    DWORD Status;   // IP_SUCCESS or one of the IP_* codes below
    DWORD RTT;      // round-trip time, milliseconds
    WORD DataSize;  // bytes of echoed data that Data points at
    WORD Reserved;
    void* Data;                    // echoed data, inside the caller's reply buffer
    TIPOptionInformation Options;  // Ttl: the reply's time to live
};

// The sizes the system's icmp.dll lays its records out in on a 32-bit build,
// where our records must match it byte for byte.
static_assert(sizeof(void*) != 4 || sizeof(TIPOptionInformation) == 8, "8-byte options on a 32-bit build");
static_assert(sizeof(void*) != 4 || sizeof(TIcmpEchoReply) == 28, "28-byte reply record on a 32-bit build");
static_assert(offsetof(TIcmpEchoReply, Data) == 16, "Data follows the four 32-bit and two 16-bit fields");

constexpr DWORD IP_SUCCESS = 0;
constexpr DWORD IP_STATUS_BASE = 11000;
constexpr DWORD IP_BUF_TOO_SMALL = 11001;
constexpr DWORD IP_DEST_NET_UNREACHABLE = 11002;
constexpr DWORD IP_DEST_HOST_UNREACHABLE = 11003;
constexpr DWORD IP_DEST_PROT_UNREACHABLE = 11004;
constexpr DWORD IP_DEST_PORT_UNREACHABLE = 11005;
constexpr DWORD IP_NO_RESOURCES = 11006;
constexpr DWORD IP_BAD_OPTION = 11007;
constexpr DWORD IP_HW_ERROR = 11008;
constexpr DWORD IP_PACKET_TOO_BIG = 11009;
constexpr DWORD IP_REQ_TIMED_OUT = 11010;
constexpr DWORD IP_BAD_REQ = 11011;
constexpr DWORD IP_BAD_ROUTE = 11012;
constexpr DWORD IP_TTL_EXPIRED_TRANSIT = 11013;
constexpr DWORD IP_TTL_EXPIRED_REASSEM = 11014;
constexpr DWORD IP_PARAM_PROBLEM = 11015;
constexpr DWORD IP_SOURCE_QUENCH = 11016;
constexpr DWORD IP_OPTION_TOO_BIG = 11017;
constexpr DWORD IP_BAD_DESTINATION = 11018;
constexpr DWORD IP_GENERAL_FAILURE = 11050;
constexpr DWORD IP_PENDING = 11255;

// Entry point types, as resolved by name from the echo library.
using TICMPCreateFile = HANDLE(SODREL_WINAPI*)();
using TICMPCloseHandle = BOOL(SODREL_WINAPI*)(HANDLE);
using TICMPSendEcho = DWORD(SODREL_WINAPI*)(HANDLE icmpHandle, IPAddr destination, void* requestData, WORD requestSize,
                                            TIPOptionInformation* requestOptions, void* replyBuffer, DWORD replySize,
                                            DWORD timeout);

}  // namespace win

// The echo library's exported symbols (defined in libicmp.so on Linux, in
// the system's icmp.dll on Windows; the program reaches them through
// LoadLibrary / GetProcAddress).
extern "C" {
SODREL_API win::HANDLE SODREL_WINAPI IcmpCreateFile();
SODREL_API win::BOOL SODREL_WINAPI IcmpCloseHandle(win::HANDLE handle);
SODREL_API win::DWORD SODREL_WINAPI IcmpSendEcho(win::HANDLE icmpHandle, win::IPAddr destination, void* requestData,
                                                 win::WORD requestSize, win::TIPOptionInformation* requestOptions,
                                                 void* replyBuffer, win::DWORD replySize, win::DWORD timeout);
}
