#include "win32_probe.h"

#include <windows.h>

#include <cstdint>

namespace win32_probe {

std::string SystemDirectory() {
    char dir[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryA(dir, MAX_PATH);
    return n < MAX_PATH ? std::string(dir, n) : std::string();
}

int TransparentGlyphPixels(void* hwnd) {
    auto icon = reinterpret_cast<HICON>(::SendMessageW(static_cast<HWND>(hwnd), BM_GETIMAGE, IMAGE_ICON, 0));
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return -1;
    std::uint8_t bits[32] = {};  // 16 x 16, one bit a pixel
    const LONG read = ::GetBitmapBits(info.hbmMask, sizeof bits, bits);
    ::DeleteObject(info.hbmMask);
    ::DeleteObject(info.hbmColor);
    if (read != sizeof bits) return -1;
    int transparent = 0;
    for (std::uint8_t b : bits)
        for (int i = 0; i < 8; ++i) transparent += (b >> i) & 1;
    return transparent;
}

int WindowDpi(void* hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpi ? static_cast<int>(getDpi(static_cast<HWND>(hwnd))) : -1;
}

Box ClientBox(void* hwnd) {
    RECT r{};
    ::GetClientRect(static_cast<HWND>(hwnd), &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Box ChildBox(void* hwnd) {
    RECT r{};
    ::GetWindowRect(static_cast<HWND>(hwnd), &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(static_cast<HWND>(hwnd)), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace win32_probe
