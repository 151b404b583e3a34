// List windows (listview.h) as windows of our own class: the table the
// common controls' list view in report mode, virtual (LVS_OWNERDATA: each
// row's text asked for as it is drawn), the filter a drop-down list above
// it, the note a STATIC, and a close button. The message loop gives these
// windows the dialog's keys (IsDialogMessage): Tab, Escape, Enter.
#include "platform/ui/listview.h"

#include <algorithm>
#include <utility>

#include "platform/ui/application.h"
#include "platform/ui/win32/accessible.h"
#include "platform/ui/win32/listview_win32.h"
#include "platform/ui/win32/win32.h"

// clang-format off
#include <commctrl.h>
// clang-format on

namespace win {

namespace {

constexpr wchar_t kWindowClass[] = L"SodrelListWindow";
constexpr int kFilter = 101, kTable = 102, kSort = 103, kDescending = 104;

LRESULT CALLBACK WindowProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterClasses() {
    static const bool registered = [] {
        WNDCLASSEXW window{};
        window.cbSize = sizeof window;
        window.lpfnWndProc = WindowProc;
        window.hInstance = ::GetModuleHandleW(nullptr);
        window.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.hIcon = ::LoadIconW(window.hInstance, MAKEINTRESOURCEW(1));
        window.lpszClassName = kWindowClass;
        ::RegisterClassExW(&window);
        return true;
    }();
    (void)registered;
}

}  // namespace

// The window's parts, and what a screen reader reads of the table: a list
// named by the window's caption, a row an item named by its first cell and
// described by every other ("状态: 已应答Ping, ..."), the headers' words.
struct TListWindow::TImpl : TAccessibleModel {
    TListWindow* Owner = nullptr;
    ::HWND Top = nullptr, FilterLabel = nullptr, Filter = nullptr, SortLabel = nullptr, Sort = nullptr,
           Descending = nullptr, Table = nullptr, Note = nullptr, Close = nullptr;
    HFONT Font = nullptr;
    std::wstring Text;  // the cell a list view asked for last, kept while it reads it
    ::HWND LastFocus = nullptr;
    std::unique_ptr<TAccessibleServer> Accessible;

    ~TImpl() override {
        Accessible.reset();
        if (Top) ::DestroyWindow(Top);
        if (Font) ::DeleteObject(Font);
    }

    ::HWND Window() const override { return Table; }
    long ChildCount() const override { return static_cast<long>(Owner->shown_.size()); }
    std::wstring Name(long child) const override {
        if (child == CHILDID_SELF) return Wide(Owner->source_->Caption());
        const TListRow& row = Owner->shown_[static_cast<std::size_t>(child - 1)];
        return row.Cells.empty() ? L"" : Wide(row.Cells.front());
    }
    // Each other cell under its header, as the system's own list view tells.
    std::wstring Description(long child) const override {
        const std::vector<std::string> columns = Owner->source_->Columns();
        std::string text;
        if (child == CHILDID_SELF) {
            for (const std::string& c : columns) text += (text.empty() ? "" : ", ") + c;
            return Wide(text);
        }
        const TListRow& row = Owner->shown_[static_cast<std::size_t>(child - 1)];
        for (std::size_t c = 1; c < row.Cells.size() && c < columns.size(); ++c)
            if (!row.Cells[c].empty()) text += (text.empty() ? "" : ", ") + columns[c] + ": " + row.Cells[c];
        return Wide(text);
    }
    long Role(long child) const override { return child == CHILDID_SELF ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM; }
    long State(long child) const override {
        if (child == CHILDID_SELF) return STATE_SYSTEM_FOCUSABLE | (::GetFocus() == Table ? STATE_SYSTEM_FOCUSED : 0);
        const auto item = static_cast<int>(child - 1);
        const UINT s = static_cast<UINT>(
            ::SendMessageW(Table, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED | LVIS_FOCUSED));
        long state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
        if (s & LVIS_SELECTED) state |= STATE_SYSTEM_SELECTED;
        if ((s & LVIS_FOCUSED) && ::GetFocus() == Table) state |= STATE_SYSTEM_FOCUSED;
        return state;
    }
    long Focus() const override {
        if (::GetFocus() != Table) return -1;
        const auto item =
            static_cast<int>(::SendMessageW(Table, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        return item < 0 ? 0 : item + 1;
    }
    bool Location(long child, RECT& screen) const override {
        if (child == CHILDID_SELF) return TAccessibleModel::Location(child, screen);
        RECT r{};
        r.left = LVIR_BOUNDS;
        if (!::SendMessageW(Table, LVM_GETITEMRECT, static_cast<WPARAM>(child - 1), reinterpret_cast<LPARAM>(&r)))
            return false;
        ::MapWindowPoints(Table, nullptr, reinterpret_cast<POINT*>(&r), 2);
        screen = r;
        return true;
    }

    double Scale() const { return WindowDpi(Top) / 96.0; }
    int Scaled(int pixels) const { return static_cast<int>(pixels * Scale() + 0.5); }

    // The key of the list view's row `item`; 0 for none.
    int KeyOf(int item) const {
        return item >= 0 && item < static_cast<int>(Owner->shown_.size())
                   ? Owner->shown_[static_cast<std::size_t>(item)].Key
                   : 0;
    }
    int FocusedItem() const {
        return static_cast<int>(::SendMessageW(Table, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }

    // The selection as the list view holds it, handed to the window.
    void ReadSelection() const {
        std::set<int> keys;
        for (int item = -1; (item = static_cast<int>(::SendMessageW(Table, LVM_GETNEXTITEM, static_cast<WPARAM>(item),
                                                                    LVNI_SELECTED))) >= 0;)
            keys.insert(KeyOf(item));
        Owner->Select(keys);
    }

    // Every part in its place in the window's client area.
    void Lay() {
        RECT client{};
        ::GetClientRect(Top, &client);
        const int margin = Scaled(8), row = Scaled(24), note = Scaled(48), button = Scaled(26), buttonW = Scaled(96);
        const int w = client.right - 2 * margin;
        ::MoveWindow(FilterLabel, margin, margin + Scaled(4), Scaled(40), Scaled(20), TRUE);
        ::MoveWindow(Filter, margin + Scaled(40), margin, Scaled(160), Scaled(200), TRUE);
        const int sortAt = margin + Scaled(40 + 160 + 16);
        ::MoveWindow(SortLabel, sortAt, margin + Scaled(4), Scaled(40), Scaled(20), TRUE);
        ::MoveWindow(Sort, sortAt + Scaled(40), margin, Scaled(120), Scaled(240), TRUE);
        ::MoveWindow(Descending, sortAt + Scaled(40 + 120 + 8), margin + Scaled(2), Scaled(72), Scaled(20), TRUE);
        const int top = margin + row + margin / 2;
        const int bottom = client.bottom - margin - button - margin - note - margin / 2;
        ::MoveWindow(Table, margin, top, w, std::max(row, bottom - top), TRUE);
        ::MoveWindow(Note, margin, bottom + margin / 2, w, note, TRUE);
        ::MoveWindow(Close, client.right - margin - buttonW, client.bottom - margin - button, buttonW, button, TRUE);
    }

    // The menu of the focused row, at its place (the context-menu key).
    void MenuFromKeyboard() {
        const int item = FocusedItem();
        if (item < 0) return;
        RECT r{};
        r.left = LVIR_LABEL;
        ::SendMessageW(Table, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ::ClientToScreen(Table, &at);
        const int key = KeyOf(item);
        Guarded([&] { Owner->MenuOf(key, at.x, at.y); });
    }
};

TListParts PartsOf(const TListWindow::TImpl& impl) {
    return {impl.Top, impl.Filter, impl.Sort, impl.Descending, impl.Table, impl.Note};
}

namespace {

TListWindow::TImpl* ImplOf(::HWND hwnd) {
    return reinterpret_cast<TListWindow::TImpl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The list view answers screen readers with the window's own model, so its
// rows and headers read the same on every system (Wine's oleacc has no
// list view of its own to offer).
LRESULT CALLBACK TableProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* impl = reinterpret_cast<TListWindow::TImpl*>(data);
    switch (msg) {
        case WM_GETOBJECT: {
            LRESULT result = 0;
            if (impl->Accessible && impl->Accessible->Answer(wParam, lParam, result)) return result;
            break;
        }
        case WM_KEYDOWN:
            if (wParam == 'C' && (::GetKeyState(VK_CONTROL) & 0x8000)) {
                Guarded([impl] { impl->Owner->CopySelected(); });
                return 0;
            }
            if (wParam == VK_APPS || (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000))) {
                impl->MenuFromKeyboard();
                return 0;
            }
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
                impl->MenuFromKeyboard();
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            // From the keyboard (-1, -1): the focused row's; by the pointer,
            // the row under it.
            if (lParam == -1) {
                impl->MenuFromKeyboard();
                return 0;
            }
            break;
        default: break;
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK WindowProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TListWindow::TImpl* impl = ImplOf(hwnd);
    if (!impl) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    TListWindow& window = *impl->Owner;
    switch (msg) {
        case WM_SIZE: impl->Lay(); return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kFilter && HIWORD(wParam) == CBN_SELCHANGE) {
                const int filter = static_cast<int>(::SendMessageW(impl->Filter, CB_GETCURSEL, 0, 0));
                Guarded([&] { window.SetFilter(filter); });
                return 0;
            }
            // The sort from the keyboard: a column, and the other way.
            if ((LOWORD(wParam) == kSort && HIWORD(wParam) == CBN_SELCHANGE) ||
                (LOWORD(wParam) == kDescending && HIWORD(wParam) == BN_CLICKED)) {
                const int column = static_cast<int>(::SendMessageW(impl->Sort, CB_GETCURSEL, 0, 0));
                const bool descending = ::SendMessageW(impl->Descending, BM_GETCHECK, 0, 0) == BST_CHECKED;
                Guarded([&] { window.SortBy(column, descending); });
                return 0;
            }
            // Enter: on a row, what Enter on it does; elsewhere nothing.
            if (LOWORD(wParam) == IDOK) {
                if (::GetFocus() == impl->Table && impl->FocusedItem() >= 0) {
                    const int key = impl->KeyOf(impl->FocusedItem());
                    Guarded([&] { window.Source().Activate(key); });
                }
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                ::ShowWindow(hwnd, SW_HIDE);
                return 0;
            }
            break;
        case WM_CLOSE: ::ShowWindow(hwnd, SW_HIDE); return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                impl->LastFocus = ::GetFocus();
            } else {
                ::SetFocus(impl->LastFocus && ::IsChild(hwnd, impl->LastFocus) ? impl->LastFocus : impl->Table);
                return 0;
            }
            break;
        case WM_NOTIFY: {
            auto* head = reinterpret_cast<NMHDR*>(lParam);
            if (head->hwndFrom != impl->Table) break;
            switch (head->code) {
                case LVN_GETDISPINFOW: {
                    auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
                    if (!(info->item.mask & LVIF_TEXT)) return 0;
                    const auto item = static_cast<std::size_t>(info->item.iItem);
                    const auto column = static_cast<std::size_t>(info->item.iSubItem);
                    impl->Text.clear();
                    const std::vector<TListRow>& shown = window.Shown();
                    if (item < shown.size() && column < shown[item].Cells.size())
                        impl->Text = Wide(shown[item].Cells[column]);
                    info->item.pszText = impl->Text.data();
                    return 0;
                }
                case LVN_COLUMNCLICK: {
                    const int column = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
                    Guarded([&] { window.SortBy(column); });
                    return 0;
                }
                case LVN_ITEMACTIVATE: {
                    const int key = impl->KeyOf(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
                    if (key) Guarded([&] { window.Source().Activate(key); });
                    return 0;
                }
                case NM_RCLICK: {
                    const int item = reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem;
                    if (item < 0) return 0;
                    POINT at{};
                    ::GetCursorPos(&at);
                    const int key = impl->KeyOf(item);
                    Guarded([&] { window.MenuOf(key, at.x, at.y); });
                    return 0;
                }
                case LVN_ITEMCHANGED:
                case LVN_ODSTATECHANGED: impl->ReadSelection(); return 0;
                default: break;
            }
            break;
        }
        default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool ListWindowMessage(MSG& m) {
    ::HWND root = m.hwnd ? ::GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    wchar_t name[32] = {};
    if (!root || !::GetClassNameW(root, name, 32) || std::wstring(name) != kWindowClass) return false;
    // The table's own keys first: Ctrl+C and the context-menu key.
    if (m.message == WM_KEYDOWN && ImplOf(root) && m.hwnd == ImplOf(root)->Table &&
        ((m.wParam == 'C' && (::GetKeyState(VK_CONTROL) & 0x8000)) || m.wParam == VK_APPS))
        return false;
    return ::IsDialogMessageW(root, &m) != 0;
}

TListWindow::TListWindow(TForm& owner, std::unique_ptr<TListSource> source)
    : owner_(owner), source_(std::move(source)), impl_(std::make_unique<TImpl>()) {
    RegisterClasses();
    TImpl& impl = *impl_;
    impl.Owner = this;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    impl.Top = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Wide(source_->Caption()).c_str(),
                                 WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, reinterpret_cast<::HWND>(owner_.Handle()),
                                 nullptr, instance, nullptr);
    ::SetWindowLongPtrW(impl.Top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl));
    impl.Font = MessageFont(WindowDpi(impl.Top));
    impl.FilterLabel = ::CreateWindowExW(0, L"STATIC", L"显示:", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 1,
                                         1, impl.Top, nullptr, instance, nullptr);
    impl.Filter =
        ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0,
                          1, 1, impl.Top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFilter)), instance, nullptr);
    for (const std::string& f : source_->Filters())
        ::SendMessageW(impl.Filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(f).c_str()));
    impl.SortLabel = ::CreateWindowExW(0, L"STATIC", L"排序:", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 1,
                                       1, impl.Top, nullptr, instance, nullptr);
    impl.Sort =
        ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0,
                          1, 1, impl.Top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSort)), instance, nullptr);
    for (const std::string& c : source_->Columns())
        ::SendMessageW(impl.Sort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(c).c_str()));
    impl.Descending =
        ::CreateWindowExW(0, L"BUTTON", L"倒序", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 1, 1,
                          impl.Top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDescending)), instance, nullptr);
    impl.Table =
        ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, Wide(source_->Caption()).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0, 1,
                          1, impl.Top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTable)), instance, nullptr);
    ::SendMessageW(impl.Table, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    const std::vector<std::string> columns = source_->Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::wstring title = Wide(columns[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = title.data();
        column.cx = impl.Scaled(c == 0 ? 100 : 90);
        column.iSubItem = static_cast<int>(c);
        ::SendMessageW(impl.Table, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    impl.Note =
        ::CreateWindowExW(0, L"STATIC", Wide(source_->Note()).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
                          0, 1, 1, impl.Top, nullptr, instance, nullptr);
    impl.Close =
        ::CreateWindowExW(0, L"BUTTON", L"关闭", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 1, 1,
                          impl.Top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
    for (::HWND part :
         {impl.FilterLabel, impl.Filter, impl.SortLabel, impl.Sort, impl.Descending, impl.Table, impl.Note, impl.Close})
        ::SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(impl.Font), FALSE);
    ::SetWindowSubclass(impl.Table, TableProc, 1, reinterpret_cast<DWORD_PTR>(&impl));
    impl.Accessible = std::make_unique<TAccessibleServer>(&impl);
    // Room for its columns and some twenty rows, within the monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(impl.Top, MONITOR_DEFAULTTONEAREST), &monitor);
    const int w = std::min<int>(impl.Scaled(100 + 90 * static_cast<int>(columns.size() - 1) + 60),
                                (monitor.rcWork.right - monitor.rcWork.left) * 9 / 10);
    const int h = std::min<int>(impl.Scaled(560), (monitor.rcWork.bottom - monitor.rcWork.top) * 9 / 10);
    ::SetWindowPos(impl.Top, nullptr, monitor.rcWork.left + impl.Scaled(40), monitor.rcWork.top + impl.Scaled(40), w, h,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    Refresh();
}

TListWindow::~TListWindow() = default;

void TListWindow::Show() {
    ::ShowWindow(impl_->Top, SW_SHOW);
    ::SetForegroundWindow(impl_->Top);
    ::SetActiveWindow(impl_->Top);
    ::SetFocus(impl_->Table);
}

bool TListWindow::Visible() const { return ::IsWindowVisible(impl_->Top) != 0; }

void TListWindow::Redraw() {
    TImpl& impl = *impl_;
    const int focusedKey = impl.KeyOf(impl.FocusedItem());
    ::SendMessageW(impl.Table, LVM_SETITEMCOUNT, shown_.size(), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    // The selection and the focused row back where their rows are now.
    const std::set<int> selected = selected_;
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(impl.Table, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = (selected.count(shown_[i].Key) ? LVIS_SELECTED : 0u) |
                     (shown_[i].Key == focusedKey && focusedKey ? LVIS_FOCUSED : 0u);
        if (item.state) ::SendMessageW(impl.Table, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    }
    selected_ = selected;
    ::InvalidateRect(impl.Table, nullptr, FALSE);
    // The sort shown on its header.
    ::HWND header = reinterpret_cast<::HWND>(::SendMessageW(impl.Table, LVM_GETHEADER, 0, 0));
    const int count = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < count; ++c) {
        HDITEMW h{};
        h.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&h));
        h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == sortColumn_) h.fmt |= descending_ ? HDF_SORTDOWN : HDF_SORTUP;
        ::SendMessageW(header, HDM_SETITEMW, c, reinterpret_cast<LPARAM>(&h));
    }
    ::SendMessageW(impl.Filter, CB_SETCURSEL, static_cast<WPARAM>(filter_), 0);
    ::SendMessageW(impl.Sort, CB_SETCURSEL, static_cast<WPARAM>(sortColumn_), 0);
    ::SendMessageW(impl.Descending, BM_SETCHECK, descending_ ? BST_CHECKED : BST_UNCHECKED, 0);
    if (impl.Accessible) impl.Accessible->Tell(EVENT_OBJECT_REORDER, 0);
}

}  // namespace win
