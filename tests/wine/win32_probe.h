// Looks at what the Windows tests need of the system directly, behind plain
// declarations: the tests' own sources keep windows.h, whose macros clash
// with the platform's names, out.
#pragma once

#include <string>

namespace win32_probe {

// The system directory (System32), as GetSystemDirectory gives it.
std::string SystemDirectory();

// Pixels of the 16 x 16 glyph icon of the button `hwnd` (a BUTTON's handle)
// that its mask makes transparent; -1 when it has no icon or it cannot be
// read.
int TransparentGlyphPixels(void* hwnd);

// A window's DPI (GetDpiForWindow), and a window's rectangle in its
// parent's client coordinates (the client area itself for a top-level one).
int WindowDpi(void* hwnd);
struct Box {
    int left, top, width, height;
    bool operator==(const Box&) const = default;
};
Box ClientBox(void* hwnd);
Box ChildBox(void* hwnd);

}  // namespace win32_probe
