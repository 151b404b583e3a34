// What the Windows tests need of the system beyond the probe (probe.h),
// behind plain declarations.
#pragma once

#include <string>

#include "controls_impl.h"

namespace win32_probe {

// The system directory (System32), as GetSystemDirectory gives it.
std::string SystemDirectory();

// Pixels of the 16 x 16 glyph icon of the button `name` of `form` that its
// mask makes transparent; -1 when it has no icon or it cannot be read.
int TransparentGlyphPixels(const win::TForm& form, const std::string& name);

}  // namespace win32_probe
