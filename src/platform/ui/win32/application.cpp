// The application object on Windows: the message loop of the UI thread.
#include "platform/ui/application.h"
#include "controls_impl.h"
#include "platform/ui/win32/listview_win32.h"
#include "platform/ui/win32/pictureview_win32.h"
#include "platform/ui/win32/win32.h"

namespace win {

namespace {
// One message of the UI thread. Return in a form presses its button (Enter);
// Tab and the arrow keys move between its controls.
void Handle(MSG& m) {
    if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN)
        if (TForm* form = TBackEnd::FormOf(reinterpret_cast<HWND>(m.hwnd))) {
            Guarded([form] { TBackEnd::Enter(*form); });
            return;
        }
    if (TForm* form = TBackEnd::FormOf(reinterpret_cast<HWND>(m.hwnd)))
        if (::IsDialogMessageW(reinterpret_cast<::HWND>(form->Handle()), &m)) return;
    if (PictureWindowMessage(m) || ListWindowMessage(m)) return;
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
}
}  // namespace

std::string ApplicationTitle() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path, n);
    file = file.substr(file.find_last_of(L"\\/") + 1);
    return Utf8(file.substr(0, file.rfind(L'.')));
}

TForm* ActiveForm() { return TBackEnd::FormOf(reinterpret_cast<HWND>(::GetActiveWindow())); }

// The common controls are set up by the first form (controls.cpp).
TApplication::TApplication(int& /*argc*/, char** /*argv*/) {}

int TApplication::Run() {
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) Handle(m);
    return static_cast<int>(m.wParam);
}

bool HasDisplay(int, char**) { return true; }

void ProcessMessages() {
    // Those waiting now, not those that keep arriving meanwhile: a running
    // sweep posts faster than a caller could ever catch up.
    const DWORD start = ::GetTickCount();
    MSG m;
    while (::GetTickCount() - start < 10 && ::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(m.wParam));  // for the loop that waits for it
            return;
        }
        Handle(m);
    }
}

}  // namespace win
