// Inside the Windows back-end: the system's headers, after all of ours (they
// define names that ours declare), and UTF-8 <-> UTF-16 for its wide calls
// (services/win32/utf16.h, which brings windows.h in first).
#pragma once

// clang-format off
#include "platform/services/win32/utf16.h"
#include <commctrl.h>
// clang-format on
