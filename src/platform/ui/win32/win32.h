// Inside the Windows back-end: the system's headers, after all of ours (they
// define names that ours declare), and UTF-8 <-> UTF-16 for its wide calls.
#pragma once

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h must come first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
#undef LoadLibrary
#undef PostMessage

namespace win {

inline std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

inline std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace win
