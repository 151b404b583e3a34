// Inside the Windows back-end: the system's headers, after all of ours (they
// define names that ours declare), and UTF-8 <-> UTF-16 for its wide calls
// (services/win32/utf16.h, which brings windows.h in first).
#pragma once

// clang-format off
#include "platform/services/win32/utf16.h"
#include <commctrl.h>
// clang-format on

namespace win {

// The DPI the system gives a DPI-aware program for the primary monitor,
// which its system metrics (the message font among them) are measured in.
int SystemDpi();
// The DPI of the monitor a window is on: GetDpiForWindow where the system
// has it (Windows 10 1607 on, looked up at run time so older systems still
// start), else the system's.
int WindowDpi(::HWND hwnd);
// A 32-bit picture of w by h pixels, top row first, as a DIB section or
// SetDIBitsToDevice takes it: each pixel 0x00RRGGBB.
inline BITMAPINFO TopDownBitmap(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}
// The system's message font at `dpi`, in a face with the Chinese texts'
// glyphs where the system's own face may lack them (Windows links fonts for
// that itself; other hosts of Win32 programs may not). The caller deletes it.
HFONT MessageFont(int dpi);

}  // namespace win
