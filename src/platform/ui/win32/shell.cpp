// Boxes, menus, the save dialog, the clipboard and notifications on
// Windows: MessageBox, TrackPopupMenu, GetSaveFileName, the clipboard's
// Unicode text, and a notification-area icon's balloon.
#include "platform/ui/shell.h"

#include <cstring>
#include <set>
#include <vector>

#include "controls_impl.h"
#include "platform/ui/application.h"
#include "platform/ui/win32/win32.h"

// clang-format off
#include <commdlg.h>
#include <shellapi.h>
// clang-format on

namespace win {

int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text) {
    ::HWND owner = parent ? reinterpret_cast<::HWND>(parent->Handle()) : nullptr;
    UINT type = kind == TBoxKind::Message    ? MB_OK | MB_ICONINFORMATION
                : kind == TBoxKind::Question ? MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2
                                             : MB_OKCANCEL | MB_ICONERROR;
    int pressed = ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type | MB_TASKMODAL);
    return pressed == IDCANCEL ? IDCANCEL : IDOK;  // the system's values are ours
}

namespace {
::HWND Owner(TForm* parent) { return parent ? reinterpret_cast<::HWND>(parent->Handle()) : nullptr; }
}  // namespace

namespace {
// Fills `menu` with `items`, submenus included; each command gets the next
// number of `commands`, from 1.
void AddItems(HMENU menu, const std::vector<TMenuItem>& items, std::vector<const TMenuItem*>& commands) {
    for (const TMenuItem& item : items) {
        if (item.Separator()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring caption = Wide(item.Caption);
        if (!item.Items.empty()) {
            HMENU sub = ::CreatePopupMenu();
            if (!sub) continue;
            AddItems(sub, item.Items, commands);
            // The menu owns its submenu from here on, and destroys it with itself.
            ::AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
            continue;
        }
        commands.push_back(&item);
        // The system's menus show a key after a tab, right-aligned.
        const std::wstring shown = item.Shortcut.empty() ? caption : caption + L"\t" + Wide(item.Shortcut);
        ::AppendMenuW(menu, MF_STRING | (item.Checked ? MF_CHECKED : MF_UNCHECKED), commands.size(), shown.c_str());
    }
}
}  // namespace

const TMenuItem* SystemMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y) {
    ::HMENU menu = ::CreatePopupMenu();
    if (!menu) return nullptr;
    std::vector<const TMenuItem*> commands;
    AddItems(menu, items, commands);
    ::HWND owner = Owner(parent);
    // Without the owner in front, the menu would not go when the user
    // clicks elsewhere.
    if (owner) ::SetForegroundWindow(owner);
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    ::DestroyMenu(menu);
    return chosen >= 1 && static_cast<std::size_t>(chosen) <= commands.size() ? commands[chosen - 1] : nullptr;
}

namespace {
// The window's one notification-area icon.
constexpr UINT kNotifierId = 1;

NOTIFYICONDATAW NotifierData(::HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = kNotifierId;
    return data;
}

// Copies `text` into a fixed field of the system's, cut to fit.
template <std::size_t N>
void Fill(wchar_t (&field)[N], const std::string& text) {
    const std::wstring wide = Wide(text);
    const std::size_t n = std::min(wide.size(), N - 1);
    std::wmemcpy(field, wide.c_str(), n);
    field[n] = L'\0';
}

// The windows whose icon is in the notification area now.
std::set<::HWND>& Notifiers() {
    static std::set<::HWND> shown;
    return shown;
}
}  // namespace

void SystemNotifier(TForm* parent, bool on, const std::string& tip) {
    ::HWND owner = Owner(parent);
    if (!owner) return;
    NOTIFYICONDATAW data = NotifierData(owner);
    if (!on) {
        if (Notifiers().erase(owner)) ::Shell_NotifyIconW(NIM_DELETE, &data);
        return;
    }
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));  // the program's icon resource
    Fill(data.szTip, tip);
    if (Notifiers().count(owner)) {
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
    } else if (::Shell_NotifyIconW(NIM_ADD, &data)) {
        Notifiers().insert(owner);
    }
}

bool SystemNotify(TForm* parent, const std::string& title, const std::string& text) {
    ::HWND owner = Owner(parent);
    // A balloon comes from the icon; without one (no notification area)
    // there is nothing to show it from.
    if (!owner || !Notifiers().count(owner)) return false;
    NOTIFYICONDATAW data = NotifierData(owner);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    Fill(data.szInfoTitle, title);
    Fill(data.szInfo, text);
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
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

namespace {

// A dialog template built in memory (DLGTEMPLATE and its items, WORD by
// WORD, each item on a DWORD boundary): the box that asks for a line of
// text needs no resource file.
class TDialogTemplate {
public:
    TDialogTemplate(DWORD style, int items, short cx, short cy, const std::wstring& title) {
        Dword(style | DS_SETFONT | DS_MODALFRAME | DS_CENTER);
        Dword(0);
        words_.push_back(static_cast<WORD>(items));
        for (short v : {short{0}, short{0}, cx, cy}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the dialog class
        Text(title);
        words_.push_back(9);
        Text(L"MS Shell Dlg");
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const std::wstring& text) {
        if (words_.size() % 2) words_.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(id);
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        Text(text);
        words_.push_back(0);  // no creation data
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void Text(const std::wstring& t) {
        words_.insert(words_.end(), t.begin(), t.end());
        words_.push_back(0);
    }
    std::vector<WORD> words_;
};

constexpr WORD kPromptId = 100, kTextId = 101, kChoiceId = 102;
constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085;

// What a box asks: Init fills the box, Take keeps what the user gave it.
struct TTextAsked {
    std::wstring Prompt, Text;
    void Init(::HWND dialog) const {
        ::SetDlgItemTextW(dialog, kPromptId, Prompt.c_str());
        ::SetDlgItemTextW(dialog, kTextId, Text.c_str());
        ::SendDlgItemMessageW(dialog, kTextId, EM_SETSEL, 0, -1);
        ::SetFocus(::GetDlgItem(dialog, kTextId));
    }
    void Take(::HWND dialog) {
        const int length = ::GetWindowTextLengthW(::GetDlgItem(dialog, kTextId));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        ::GetDlgItemTextW(dialog, kTextId, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        Text = text;
    }
};

struct TChoiceAsked {
    std::wstring Text;
    std::vector<std::wstring> Choices;
    int Chosen = 0;
    void Init(::HWND dialog) const {
        ::SetDlgItemTextW(dialog, kPromptId, Text.c_str());
        for (const std::wstring& c : Choices)
            ::SendDlgItemMessageW(dialog, kChoiceId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
        ::SendDlgItemMessageW(dialog, kChoiceId, CB_SETCURSEL, static_cast<WPARAM>(Chosen), 0);
        ::SetFocus(::GetDlgItem(dialog, kChoiceId));
    }
    void Take(::HWND dialog) {
        Chosen = static_cast<int>(::SendDlgItemMessageW(dialog, kChoiceId, CB_GETCURSEL, 0, 0));
    }
};

// The procedure of a box asking what `TAsked` holds (its pointer the
// dialog's parameter): OK keeps the answer, OK and Cancel close the box.
template <class TAsked>
INT_PTR CALLBACK AskingDialogProc(::HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            reinterpret_cast<const TAsked*>(lParam)->Init(dialog);
            return FALSE;  // the focus is set
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) reinterpret_cast<TAsked*>(::GetWindowLongPtrW(dialog, DWLP_USER))->Take(dialog);
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        default: break;
    }
    return FALSE;
}

}  // namespace

std::optional<int> SystemAskChoice(TForm* parent, const std::string& text, const std::vector<std::string>& choices,
                                   int current) {
    // The text's lines above the list, as many as it has.
    short lines = 1;
    for (char c : text) lines = static_cast<short>(lines + (c == '\n'));
    const short textHeight = static_cast<short>(10 * lines);
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, 220, static_cast<short>(textHeight + 52),
                      Wide(ApplicationTitle()));
    t.Item(SS_LEFT, 7, 7, 206, textHeight, kPromptId, kStatic, L"");
    t.Item(WS_BORDER | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 7, static_cast<short>(textHeight + 12), 206, 80,
           kChoiceId, kComboBox, L"");
    t.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 109, static_cast<short>(textHeight + 31), 50, 14, IDOK, kButton, L"确定");
    t.Item(WS_TABSTOP | BS_PUSHBUTTON, 163, static_cast<short>(textHeight + 31), 50, 14, IDCANCEL, kButton, L"取消");
    TChoiceAsked asked;
    std::wstring wide;
    for (wchar_t c : Wide(text)) {
        if (c == L'\n') wide += L'\r';
        wide += c;
    }
    asked.Text = wide;
    for (const std::string& c : choices) asked.Choices.push_back(Wide(c));
    asked.Chosen = current;
    const INT_PTR pressed = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), Owner(parent),
                                                      AskingDialogProc<TChoiceAsked>, reinterpret_cast<LPARAM>(&asked));
    if (pressed != IDOK || asked.Chosen < 0 || asked.Chosen >= static_cast<int>(choices.size())) return std::nullopt;
    return asked.Chosen;
}

std::optional<std::string> SystemAskText(TForm* parent, const std::string& prompt, const std::string& initial) {
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, 220, 70, Wide(ApplicationTitle()));
    t.Item(SS_LEFT, 7, 7, 206, 18, kPromptId, kStatic, L"");
    t.Item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 28, 206, 14, kTextId, kEdit, L"");
    t.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 109, 49, 50, 14, IDOK, kButton, L"确定");
    t.Item(WS_TABSTOP | BS_PUSHBUTTON, 163, 49, 50, 14, IDCANCEL, kButton, L"取消");
    TTextAsked asked{Wide(prompt), Wide(initial)};
    const INT_PTR pressed = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), Owner(parent),
                                                      AskingDialogProc<TTextAsked>, reinterpret_cast<LPARAM>(&asked));
    if (pressed != IDOK) return std::nullopt;
    return Utf8(asked.Text);
}

}  // namespace win
