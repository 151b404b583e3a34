// platform/services/win32: the services of platform/services on Windows.
//
// The Windows services of windows.h, on Windows: the system's own, with the
// tests' seams (seams.h) in front of the loader and the ticks.
#include "platform/services/windows.h"

#include "platform/services/seams.h"

// After our own headers: the system's defines names that ours declare.
#include <windows.h>
#undef LoadLibrary

namespace win {

DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD code) { ::SetLastError(code); }

std::string LibraryPathFor(const char* name) {
    std::string file = name ? name : "";
    if (const std::string* only = seams::LibraryDirectory()) return *only + "\\" + file;
    char system[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system, n < MAX_PATH ? n : 0) + "\\" + file;
}

HMODULE LoadLibrary(const char* name) {
    if (!name || !*name) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // System libraries from the system directory only: never one planted in
    // the program's or the current directory, nor one found through PATH.
    if (!seams::LibraryDirectory()) return ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return ::LoadLibraryExA(LibraryPathFor(name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    return reinterpret_cast<FARPROC>(::GetProcAddress(static_cast<::HMODULE>(module), name));
}

BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(static_cast<::HMODULE>(module)); }

DWORD GetTickCount() { return static_cast<DWORD>(::GetTickCount() + seams::TickOffset()); }

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

}  // namespace win
