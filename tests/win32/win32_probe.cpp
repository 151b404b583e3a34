#include "win32_probe.h"

#include "platform/ui/win32/win32.h"
#include "probe.h"

#include <cstdint>

namespace win32_probe {

std::string SystemDirectory() {
    char dir[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryA(dir, MAX_PATH);
    return n < MAX_PATH ? std::string(dir, n) : std::string();
}

int TransparentGlyphPixels(const win::TForm& form, const std::string& name) {
    const win::HWND button = win::TProbe::Handle(form, name);
    auto icon = reinterpret_cast<HICON>(::SendMessageW(reinterpret_cast<::HWND>(button), BM_GETIMAGE, IMAGE_ICON, 0));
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

}  // namespace win32_probe
