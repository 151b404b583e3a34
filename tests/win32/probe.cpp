// The tests' probe of the Win32 back-end: the system's own view of the
// windows.
#include "probe.h"

#include <algorithm>
#include <map>

#include "platform/ui/application.h"
#include "platform/ui/win32/accessible.h"
#include "platform/ui/win32/listview_win32.h"
#include "platform/ui/win32/pictureview_win32.h"
#include "platform/ui/win32/win32.h"

namespace win {

namespace {
::HWND H(HWND h) { return reinterpret_cast<::HWND>(h); }

// A window's rectangle in its parent's client coordinates.
TBox ChildBox(HWND window) {
    RECT r{};
    ::GetWindowRect(H(window), &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(H(window)), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

unsigned long StyleOf(HWND window) { return static_cast<unsigned long>(::GetWindowLongPtrW(H(window), GWL_STYLE)); }
}  // namespace

template <class Form>
auto TProbe::Named(const Form& form, const std::string& name) {
    TControl* found = nullptr;
    for (const auto& c : form.controls_)
        if (c->Name() == name) found = c.get();
    return found;
}

int TProbe::Dpi(const TForm& form) {
    using GetDpiForWindowFn = UINT(WINAPI*)(::HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpi ? static_cast<int>(getDpi(H(form.Handle()))) : form.Dpi();
}

TBox TProbe::Client(const TForm& form) {
    RECT r{};
    ::GetClientRect(H(form.Handle()), &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TBox TProbe::Place(const TForm& form, const std::string& name) {
    TControl* c = Named(form, name);
    return c ? ChildBox(c->Handle()) : TBox{};
}

std::string TProbe::Caption(const TForm& form, const std::string& name) {
    TControl* c = Named(form, name);
    if (!c) return {};
    wchar_t text[1024] = {};
    const int n = ::GetWindowTextW(H(c->Handle()), text, 256);
    return Utf8(std::wstring(text, static_cast<std::size_t>(std::max(n, 0))));
}

std::vector<std::string> TProbe::TabOrder(const TForm& form) {
    // The order the dialog manager walks: the tab stops among the window's
    // children, in z-order (disabled ones too: their place is kept).
    std::vector<std::string> names;
    for (::HWND w = ::GetWindow(H(form.Handle()), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (!(::GetWindowLongPtrW(w, GWL_STYLE) & WS_TABSTOP)) continue;
        for (const auto& c : form.controls_)
            if (H(c->Handle()) == w) names.push_back(c->Name());
    }
    return names;
}

bool TProbe::Framed(const TTileHost& host) {
    return (StyleOf(host.Handle()) & WS_BORDER) != 0 ||
           (::GetWindowLongPtrW(H(host.Handle()), GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) != 0;
}

TTrackLook TProbe::Look(const TTrackBar& bar) {
    const ::HWND h = H(bar.Handle());
    const unsigned long style = StyleOf(bar.Handle());
    return {(style & TBS_VERT) == 0, (style & (TBS_NOTICKS | TBS_TOP | TBS_BOTH)) == 0 && (style & TBS_AUTOTICKS),
            static_cast<int>(::SendMessageW(h, TBM_GETRANGEMIN, 0, 0)),
            static_cast<int>(::SendMessageW(h, TBM_GETPAGESIZE, 0, 0)),
            // A tick every n positions: the distance of the first two.
            static_cast<int>(::SendMessageW(h, TBM_GETTIC, 1, 0) - ::SendMessageW(h, TBM_GETTIC, 0, 0))};
}

std::vector<TPanelSpec> TProbe::Panels(const TStatusBar& bar) { return bar.panels_; }

std::string TProbe::PanelHint(TStatusBar& bar, std::size_t panel) {
    if (!bar.tooltips_) return {};
    RECT part{};
    ::SendMessageW(H(bar.Handle()), SB_GETRECT, panel, reinterpret_cast<LPARAM>(&part));
    const POINT middle{(part.left + part.right) / 2, (part.top + part.bottom) / 2};
    // The tool whose place holds the point: the one the tooltip shows there.
    const auto count = static_cast<UINT>(::SendMessageW(H(bar.tooltips_), TTM_GETTOOLCOUNT, 0, 0));
    for (UINT i = 0; i < count; ++i) {
        wchar_t text[2048] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.lpszText = text;
        if (!::SendMessageW(H(bar.tooltips_), TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool))) continue;
        if (tool.hwnd != H(bar.Handle()) || !::PtInRect(&tool.rect, middle)) continue;
        return Utf8(text);
    }
    return {};
}

std::string TProbe::PanelDescription(const TStatusBar& bar, std::size_t panel) {
    // As a screen reader asks: the bar's accessible object, the child that
    // is the panel's labelled value.
    std::vector<std::string> texts;
    for (const TPanelSpec& p : bar.panels_) texts.push_back(p.Text);
    const std::vector<TLabelledValue> values = LabelledValues(texts);
    long child = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].Panel == panel) child = static_cast<long>(i + 1);
    IAccessible* accessible = nullptr;
    if (!child || FAILED(::AccessibleObjectFromWindow(H(bar.Handle()), static_cast<DWORD>(OBJID_CLIENT), kIIDAccessible,
                                                      reinterpret_cast<void**>(&accessible))))
        return {};
    VARIANT id;
    ::VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    BSTR text = nullptr;
    std::string description;
    if (SUCCEEDED(accessible->get_accDescription(id, &text)) && text) {
        description = Utf8(std::wstring(text, ::SysStringLen(text)));
        ::SysFreeString(text);
    }
    accessible->Release();
    return description;
}

namespace {
// A window as it paints itself (WM_PRINTCLIENT), in device pixels.
TPicture PictureOf(::HWND h) {
    RECT r{};
    ::GetClientRect(h, &r);
    TPicture picture{r.right, r.bottom, {}};
    BITMAPINFO info = TopDownBitmap(r.right, r.bottom);
    HDC screen = ::GetDC(h), dc = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        ::SendMessageW(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        ::GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);  // blue, green, red, unused
        picture.Pixels.assign(pixels, pixels + static_cast<std::size_t>(r.right) * static_cast<std::size_t>(r.bottom));
        for (std::uint32_t& p : picture.Pixels) p &= 0xFFFFFFu;
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(dc);
    ::ReleaseDC(h, screen);
    return picture;
}
}  // namespace

TPicture TProbe::Picture(const TPanel& tile) { return PictureOf(H(tile.handle_)); }

std::string TProbe::Hint(const TPanel& tile) {
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = H(tile.host_->Handle());
    tool.uId = reinterpret_cast<UINT_PTR>(H(tile.handle_));
    tool.lpszText = text;
    ::SendMessageW(H(tile.host_->Tooltips()), TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return Utf8(text);
}

TBox TProbe::Place(const TPanel& tile) { return ChildBox(tile.handle_); }

bool TProbe::TakesFocus(const TPanel& tile) { return (StyleOf(tile.handle_) & WS_TABSTOP) != 0; }

void TProbe::DoubleClick(TPanel& tile) {
    ::SendMessageW(H(tile.handle_), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(H(tile.handle_), WM_LBUTTONUP, 0, 0);
    ::SendMessageW(H(tile.handle_), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    ::SendMessageW(H(tile.handle_), WM_LBUTTONUP, 0, 0);
}

void TProbe::RightClick(TPanel& tile) {
    RECT r;
    ::GetWindowRect(H(tile.handle_), &r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // What the system sends a window the user right-clicks.
    ::SendMessageW(H(tile.handle_), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(H(tile.handle_)), at);
}

std::string TProbe::ClipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return {};
    if (::HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = p;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    std::wstring lines;
    for (wchar_t c : text)
        if (c != L'\r') lines += c;
    return Utf8(lines);
}

void TProbe::Click(TPanel& tile) {
    ::SendMessageW(H(tile.handle_), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(H(tile.handle_), WM_LBUTTONUP, 0, 0);
}

namespace {
// `key` to `window` through the message loop, as a key press arrives, Ctrl
// held for the keys that go with it.
void Type(::HWND window, TKey key) {
    static const std::map<TKey, WPARAM> keys = {
        {TKey::Left, VK_LEFT},   {TKey::Right, VK_RIGHT}, {TKey::Up, VK_UP},         {TKey::Down, VK_DOWN},
        {TKey::Home, VK_HOME},   {TKey::End, VK_END},     {TKey::PageUp, VK_PRIOR},  {TKey::PageDown, VK_NEXT},
        {TKey::Space, VK_SPACE}, {TKey::Menu, VK_APPS},   {TKey::Return, VK_RETURN}, {TKey::Escape, VK_ESCAPE},
        {TKey::List, 'L'},       {TKey::Copy, 'C'}};
    const bool control = key == TKey::List || key == TKey::Copy;
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    const BYTE was = state[VK_CONTROL];
    if (control) {
        state[VK_CONTROL] |= 0x80;
        ::SetKeyboardState(state);
    }
    ::PostMessageW(window, WM_KEYDOWN, keys.at(key), 1);
    ::PostMessageW(window, WM_KEYUP, keys.at(key), 0xC0000001);
    ProcessMessages();
    if (control) {
        ::GetKeyboardState(state);
        state[VK_CONTROL] = was;
        ::SetKeyboardState(state);
    }
}
}  // namespace

void TProbe::PressKey(TForm& form, const std::string& name, TKey key) {
    TControl* c = Named(form, name);
    ::SetFocus(H(c->Handle()));
    Type(H(c->Handle()), key);
}

namespace {
std::string TextOf(::HWND h);
}  // namespace

TListLook TProbe::Look(const TListWindow& window) {
    TListLook look;
    const TListParts impl = PartsOf(*window.impl_);
    look.Visible = ::IsWindowVisible(impl.Top) != 0;
    look.Caption = TextOf(impl.Top);
    look.Note = TextOf(impl.Note);
    ::HWND header = reinterpret_cast<::HWND>(::SendMessageW(impl.Table, LVM_GETHEADER, 0, 0));
    const int columns = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < columns; ++c) {
        wchar_t text[256] = {};
        HDITEMW h{};
        h.mask = HDI_TEXT | HDI_FORMAT;
        h.pszText = text;
        h.cchTextMax = 256;
        ::SendMessageW(header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&h));
        look.Headers.push_back(Utf8(text));
        if (h.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            look.SortColumn = c;
            look.Descending = (h.fmt & HDF_SORTDOWN) != 0;
        }
    }
    // The rows as the list view shows them: each cell asked of it.
    const int rows = static_cast<int>(::SendMessageW(impl.Table, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = 512;
            ::SendMessageW(impl.Table, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
            cells.push_back(Utf8(text));
        }
        look.Rows.push_back(std::move(cells));
    }
    look.Filter = static_cast<int>(::SendMessageW(impl.Filter, CB_GETCURSEL, 0, 0));
    look.SortChoice = static_cast<int>(::SendMessageW(impl.Sort, CB_GETCURSEL, 0, 0));
    look.DescendingChecked = ::SendMessageW(impl.Descending, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return look;
}

HWND TProbe::Handle(const TListWindow& window) { return reinterpret_cast<HWND>(PartsOf(*window.impl_).Table); }

void TProbe::ClickHeader(TListWindow& window, int column) {
    // As the header tells the list view of a click on it.
    const TListParts impl = PartsOf(*window.impl_);
    NMLISTVIEW click{};
    click.hdr.hwndFrom = impl.Table;
    click.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(impl.Table));
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    ::SendMessageW(impl.Top, WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

void TProbe::PickFilter(TListWindow& window, int filter) {
    const TListParts impl = PartsOf(*window.impl_);
    ::SendMessageW(impl.Filter, CB_SETCURSEL, static_cast<WPARAM>(filter), 0);
    ::SendMessageW(impl.Top, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(impl.Filter), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(impl.Filter));
}

void TProbe::PickSort(TListWindow& window, int column) {
    const TListParts impl = PartsOf(*window.impl_);
    ::SendMessageW(impl.Sort, CB_SETCURSEL, static_cast<WPARAM>(column), 0);
    ::SendMessageW(impl.Top, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(impl.Sort), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(impl.Sort));
}

void TProbe::ClickDescending(TListWindow& window) {
    // As a click or Space on the check box: it toggles and tells its parent.
    ::SendMessageW(PartsOf(*window.impl_).Descending, BM_CLICK, 0, 0);
}

void TProbe::SelectRows(TListWindow& window, const std::vector<int>& rows) {
    const TListParts impl = PartsOf(*window.impl_);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    ::SendMessageW(impl.Table, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    for (int r : rows) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        ::SendMessageW(impl.Table, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    }
}

void TProbe::PressKey(TListWindow& window, int row, TKey key) {
    const TListParts impl = PartsOf(*window.impl_);
    ::SetFocus(impl.Table);
    LVITEMW item{};
    item.stateMask = LVIS_FOCUSED;
    item.state = LVIS_FOCUSED;
    ::SendMessageW(impl.Table, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    Type(impl.Table, key);
}

bool TProbe::Focused(const TForm& form, const std::string& name) {
    TControl* c = Named(form, name);
    return c && ::GetFocus() == H(c->Handle());
}

std::string TProbe::AccessibleName(const TPanel& tile) {
    // The name the grid's accessible object gives the tile's item, as a
    // screen reader asks it.
    static const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
    IAccessible* a = nullptr;
    const HRESULT found = ::AccessibleObjectFromWindow(H(tile.host_->Handle()), static_cast<DWORD>(OBJID_CLIENT),
                                                       kIIDAccessible, reinterpret_cast<void**>(&a));
    if (FAILED(found) || !a) return {};
    VARIANT item;
    ::VariantInit(&item);
    item.vt = VT_I4;
    item.lVal = tile.host_->ChildId(&tile);
    BSTR name = nullptr;
    std::string text;
    if (SUCCEEDED(a->get_accName(item, &name)) && name) {
        text = Utf8(std::wstring(name, ::SysStringLen(name)));
        ::SysFreeString(name);
    }
    a->Release();
    return text;
}

void TProbe::PressReturn(TForm& form, const std::string& name) {
    TControl* c = Named(form, name);
    ::SetFocus(H(c->Handle()));
    // Through the message loop, as a key press arrives.
    ::PostMessageW(H(c->Handle()), WM_KEYDOWN, VK_RETURN, 1);
    ::PostMessageW(H(c->Handle()), WM_KEYUP, VK_RETURN, 0xC0000001);
    ProcessMessages();
}

HWND TProbe::Handle(const TForm& form, const std::string& name) {
    TControl* c = Named(form, name);
    return c ? c->Handle() : 0;
}

HWND TProbe::Handle(const TPanel& tile) { return tile.handle_; }

namespace {
std::string TextOf(::HWND h) {
    const int length = ::GetWindowTextLengthW(h);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(h, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    std::wstring lines;
    for (wchar_t c : text)
        if (c != L'\r') lines += c;
    return Utf8(lines);
}

std::string Said(BSTR text) {
    if (!text) return {};
    std::string said = Utf8(std::wstring(text, ::SysStringLen(text)));
    ::SysFreeString(text);
    return said;
}
}  // namespace

TPictureLook TProbe::Look(const TPictureWindow& window) {
    const TPictureWindow::TImpl& impl = *window.impl_;
    TPictureLook look;
    look.Visible = ::IsWindowVisible(impl.Top) != 0;
    look.Caption = TextOf(impl.Top);
    look.CursorLine = TextOf(impl.CursorLine);
    look.Figures = TextOf(impl.Figures);
    look.PictureFocused = ::GetFocus() == impl.Picture;
    // As a screen reader asks it: the control's name, and its value.
    static const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
    IAccessible* a = nullptr;
    if (SUCCEEDED(::AccessibleObjectFromWindow(impl.Picture, static_cast<DWORD>(OBJID_CLIENT), kIIDAccessible,
                                               reinterpret_cast<void**>(&a))) &&
        a) {
        VARIANT self;
        ::VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(a->get_accName(self, &name))) look.AccessibleName = Said(name);
        if (SUCCEEDED(a->get_accValue(self, &value))) look.AccessibleDescription = Said(value);
        a->Release();
    }
    return look;
}

TPicture TProbe::Picture(const TPictureWindow& window) { return PictureOf(window.impl_->Picture); }

HWND TProbe::Handle(const TPictureWindow& window) { return reinterpret_cast<HWND>(window.impl_->Picture); }

std::vector<TPictureChoice> TProbe::Choices(const TPictureWindow& window) {
    std::vector<TPictureChoice> choices;
    const TPictureWindow::TImpl& impl = *window.impl_;
    for (std::size_t i = 0; i < impl.ChoiceBoxes.size(); ++i) {
        TPictureChoice c;
        c.Label = TextOf(impl.ChoiceLabels[i]);
        if (!c.Label.empty() && c.Label.back() == ':') c.Label.pop_back();
        const auto count = static_cast<int>(::SendMessageW(impl.ChoiceBoxes[i], CB_GETCOUNT, 0, 0));
        for (int o = 0; o < count; ++o) {
            wchar_t text[256] = {};
            ::SendMessageW(impl.ChoiceBoxes[i], CB_GETLBTEXT, static_cast<WPARAM>(o), reinterpret_cast<LPARAM>(text));
            c.Options.push_back(Utf8(text));
        }
        c.Current = static_cast<int>(::SendMessageW(impl.ChoiceBoxes[i], CB_GETCURSEL, 0, 0));
        choices.push_back(std::move(c));
    }
    return choices;
}

void TProbe::Pick(TPictureWindow& window, std::size_t choice, int option) {
    const TPictureWindow::TImpl& impl = *window.impl_;
    if (choice >= impl.ChoiceBoxes.size()) return;
    ::HWND box = impl.ChoiceBoxes[choice];
    // As the list tells its window when the user picks.
    ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(option), 0);
    ::SendMessageW(impl.Top, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(box), CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

TBox TProbe::Frame(const TPictureWindow& window) {
    RECT r{};
    ::GetWindowRect(window.impl_->Top, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TBox TProbe::ScreenArea(const TPictureWindow& window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window.impl_->Top, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& r = monitor.rcWork;
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TProbe::ClickButton(TPictureWindow& window, const std::string& caption) {
    for (::HWND button : window.impl_->Buttons)
        if (TextOf(button) == caption) {
            // As a click arrives: through the message loop.
            ::PostMessageW(button, BM_CLICK, 0, 0);
            ProcessMessages();
        }
}

void TProbe::PressKey(TPictureWindow& window, TKey key) {
    static const std::map<TKey, WPARAM> keys = {
        {TKey::Left, VK_LEFT},     {TKey::Right, VK_RIGHT},  {TKey::Up, VK_UP},        {TKey::Down, VK_DOWN},
        {TKey::Home, VK_HOME},     {TKey::End, VK_END},      {TKey::PageUp, VK_PRIOR}, {TKey::PageDown, VK_NEXT},
        {TKey::Return, VK_RETURN}, {TKey::Escape, VK_ESCAPE}};
    ::HWND picture = window.impl_->Picture;
    ::SetFocus(picture);
    // Through the message loop, as a key press arrives.
    ::PostMessageW(picture, WM_KEYDOWN, keys.at(key), 1);
    ::PostMessageW(picture, WM_KEYUP, keys.at(key), 0xC0000001);
    ProcessMessages();
}

std::string TProbe::HintAt(TPictureWindow& window, int x, int y) {
    ::SendMessageW(window.impl_->Picture, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    return Utf8(window.impl_->Hint);
}

void TProbe::Click(TPictureWindow& window, int x, int y) {
    ::SendMessageW(window.impl_->Picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(window.impl_->Picture, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

}  // namespace win
