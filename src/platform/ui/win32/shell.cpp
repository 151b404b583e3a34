// Boxes, menus, the save dialog and the clipboard on Windows: MessageBox,
// TrackPopupMenu, GetSaveFileName and the clipboard's Unicode text.
#include "platform/ui/shell.h"

#include <cstring>
#include <vector>

#include "controls_impl.h"
#include "platform/ui/win32/win32.h"

// clang-format off
#include <commdlg.h>
// clang-format on

namespace win {

int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text) {
    ::HWND owner = parent ? reinterpret_cast<::HWND>(parent->Handle()) : nullptr;
    UINT type = kind == TBoxKind::Message ? MB_OK | MB_ICONINFORMATION : MB_OKCANCEL | MB_ICONERROR;
    int pressed = ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type | MB_TASKMODAL);
    return pressed == IDCANCEL ? IDCANCEL : IDOK;  // the system's values are ours
}

namespace {
::HWND Owner(TForm* parent) { return parent ? reinterpret_cast<::HWND>(parent->Handle()) : nullptr; }
}  // namespace

int SystemMenu(TForm* parent, const std::vector<std::string>& captions, int x, int y) {
    ::HMENU menu = ::CreatePopupMenu();
    if (!menu) return -1;
    for (std::size_t i = 0; i < captions.size(); ++i)
        ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), Wide(captions[i]).c_str());
    ::HWND owner = Owner(parent);
    // Without the owner in front, the menu would not go when the user
    // clicks elsewhere.
    if (owner) ::SetForegroundWindow(owner);
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    ::DestroyMenu(menu);
    return chosen - 1;
}

std::optional<std::string> SystemSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                              const std::string& kind) {
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring name = Wide(suggested);
    std::wmemcpy(file.data(), name.c_str(), std::min(name.size(), file.size() - 1));
    // "Description\0*.ext\0\0", from "Description (*.ext)".
    std::wstring filter = Wide(kind);
    std::wstring pattern = L"*.*";
    if (auto open = filter.rfind(L'('), close = filter.rfind(L')');
        open != std::wstring::npos && close != std::wstring::npos && close > open)
        pattern = filter.substr(open + 1, close - open - 1);
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    const std::wstring caption = Wide(title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Owner(parent);
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<::DWORD>(file.size());
    dialog.lpstrTitle = caption.c_str();
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
    return Utf8(file.data());
}

bool SetClipboardText(TForm* parent, const std::string& text) {
    // Lines end in CR LF on Windows' clipboard.
    std::wstring wide;
    for (wchar_t c : Wide(text)) {
        if (c == L'\n' && (wide.empty() || wide.back() != L'\r')) wide += L'\r';
        wide += c;
    }
    if (!::OpenClipboard(Owner(parent))) return false;
    bool done = false;
    ::EmptyClipboard();
    if (::HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        if (void* p = ::GlobalLock(memory)) {
            std::memcpy(p, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            ::GlobalUnlock(memory);
            // From here on the clipboard owns the memory.
            done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!done) ::GlobalFree(memory);
    }
    ::CloseClipboard();
    return done;
}

}  // namespace win
