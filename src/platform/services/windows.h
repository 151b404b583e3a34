// platform/services: the system services unit1 and icmp use, as contracts.
//
// The small slice of the Windows API that Sodrel is written against:
// provided on Linux, and passed through to the system on Windows. Everything lives in namespace `win` so nothing
// collides with the C library's functions of the same names (gethostname, inet_addr, ...).
//
// Errors, in this whole room, as Windows reports them: a return value that
// says failure and the calling thread's last error (GetLastError,
// WSAGetLastError); no service throws, except thread creation (EThread), as
// the thread class the program is written against does.
//
// Handles and pointers take the platform's natural size: on x86-64 a HANDLE
// or HMODULE is 8 bytes, not the 4 bytes of a 32-bit Windows build.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
// On Windows the platform layer is a static library over the system's own
// services; nothing is exported. Entry points of system libraries use the
// system's calling convention (the same as the default on x86-64).
#define SODREL_API
#define SODREL_WINAPI __stdcall
#else
#define SODREL_API __attribute__((visibility("default")))
#define SODREL_WINAPI
#endif

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;
using HANDLE = void*;
using HMODULE = void*;
using FARPROC = void (*)();

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// Per-thread last error. Shared by the program and the echo library (both
// link this library), so a value set inside IcmpSendEcho is what the caller's
// GetLastError sees, and no other thread's calls can change it.
SODREL_API DWORD GetLastError();
SODREL_API void SetLastError(DWORD code);

// Dynamic loading by name. A name ending in ".dll" maps to the Linux file
// name "lib<stem>.so" (so "icmp.dll" loads libicmp.so). Libraries are looked
// for in the directory of the running program, then in the package's private
// library directory (../lib/<multiarch>/sodrel from an installed program,
// fixed at build time); never through LD_LIBRARY_PATH or the system paths,
// so the environment cannot substitute a different echo library.
SODREL_API HMODULE LoadLibrary(const char* name);
SODREL_API FARPROC GetProcAddress(HMODULE module, const char* name);
SODREL_API BOOL FreeLibrary(HMODULE module);
// The file LoadLibrary(name) would open, for diagnostics and tests.
SODREL_API std::string LibraryPathFor(const char* name);

// Milliseconds since an arbitrary start, as an unsigned 32-bit value that
// wraps about every 49.7 days. Elapsed time is always `now - then` in DWORD.
SODREL_API DWORD GetTickCount();
SODREL_API void Sleep(DWORD milliseconds);

}  // namespace win
