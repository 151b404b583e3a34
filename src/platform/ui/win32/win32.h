// Inside the Windows back-end: the system's headers, after all of ours (they
// define names that ours declare), and UTF-8 <-> UTF-16 for its wide calls
// (services/win32/utf16.h).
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

#include "platform/services/win32/utf16.h"
