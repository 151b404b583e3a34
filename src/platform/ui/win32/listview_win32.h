// Inside the Windows back-end: what the message loop and the tests' probe
// ask of list windows (listview.cpp).
#pragma once

#include "platform/ui/listview.h"
#include "platform/ui/win32/win32.h"

namespace win {

// Gives a message for a list window (or a part of it) the dialog's keys;
// true where it took it.
bool ListWindowMessage(MSG& m);

// A list window's own windows.
struct TListParts {
    ::HWND Top = nullptr, Filter = nullptr, Sort = nullptr, Descending = nullptr, Table = nullptr, Note = nullptr;
};
TListParts PartsOf(const TListWindow::TImpl& impl);

}  // namespace win
