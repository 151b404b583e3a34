// Picture windows (pictureview.h) as windows of our own class: the picture
// a control of its own, drawn with GDI (drawing.cpp) and put on the screen
// as it was drawn; the cursor's line a STATIC, the figures a read-only
// EDIT, and three BUTTONs. The message loop gives these windows the
// dialog's keys (IsDialogMessage): Tab between the parts, Escape closes.
#include "platform/ui/pictureview.h"

#include <algorithm>
#include <utility>

#include "platform/ui/application.h"
#include "platform/ui/win32/pictureview_win32.h"

namespace win {

namespace {

constexpr wchar_t kWindowClass[] = L"SodrelPictureWindow";
constexpr wchar_t kFrameClass[] = L"SodrelPictureFrame";
constexpr wchar_t kPictureClass[] = L"SodrelPicture";
constexpr int kSavePicture = 101, kSaveData = 102, kFirstChoice = 200;

LRESULT CALLBACK WindowProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FrameProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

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
        WNDCLASSEXW frame = window;
        frame.lpfnWndProc = FrameProc;
        frame.hIcon = nullptr;
        frame.lpszClassName = kFrameClass;
        ::RegisterClassExW(&frame);
        WNDCLASSEXW picture = window;
        picture.lpfnWndProc = PictureProc;
        picture.hbrBackground = nullptr;
        picture.hIcon = nullptr;
        picture.lpszClassName = kPictureClass;
        ::RegisterClassExW(&picture);
        return true;
    }();
    (void)registered;
}

}  // namespace

namespace {

TPictureWindow::TImpl* ImplOf(::HWND hwnd) {
    return reinterpret_cast<TPictureWindow::TImpl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

const std::pair<WPARAM, TPictureKey> kKeys[] = {
    {VK_LEFT, TPictureKey::Left},    {VK_RIGHT, TPictureKey::Right},   {VK_UP, TPictureKey::Up},
    {VK_DOWN, TPictureKey::Down},    {VK_HOME, TPictureKey::Home},     {VK_END, TPictureKey::End},
    {VK_PRIOR, TPictureKey::PageUp}, {VK_NEXT, TPictureKey::PageDown},
};

// The picture as GDI drew it, at the control's top left.
void PutOnScreen(HDC dc, const TDrawnPixels& drawn) {
    if (drawn.Pixels.empty()) return;
    BITMAPINFO info = TopDownBitmap(drawn.Width, drawn.Height);
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(drawn.Width), static_cast<DWORD>(drawn.Height), 0, 0, 0,
                        static_cast<UINT>(drawn.Height), drawn.Pixels.data(), &info, DIB_RGB_COLORS);
}

// The frame scrolls the picture by its bars and the wheel.
LRESULT CALLBACK FrameProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TPictureWindow::TImpl* impl = ImplOf(::GetAncestor(hwnd, GA_ROOT));
    if (!impl || (msg != WM_VSCROLL && msg != WM_HSCROLL && msg != WM_MOUSEWHEEL))
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    const int which = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ::GetScrollInfo(hwnd, which, &info);
    int pos = info.nPos;
    const int step = impl->Scaled(24), page = static_cast<int>(info.nPage);
    if (msg == WM_MOUSEWHEEL) {
        pos -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * step;
    } else {
        switch (LOWORD(wParam)) {
            case SB_LINEUP: pos -= step; break;
            case SB_LINEDOWN: pos += step; break;
            case SB_PAGEUP: pos -= page; break;
            case SB_PAGEDOWN: pos += page; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: pos = info.nTrackPos; break;
            case SB_TOP: pos = 0; break;
            case SB_BOTTOM: pos = info.nMax; break;
            default: break;
        }
    }
    (which == SB_HORZ ? impl->ScrollX : impl->ScrollY) = pos;
    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    impl->Scroll((style & WS_VSCROLL) != 0, (style & WS_HSCROLL) != 0);
    return 0;
}

LRESULT CALLBACK PictureProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TPictureWindow::TImpl* impl = ImplOf(::GetAncestor(hwnd, GA_ROOT));
    if (!impl) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    TPictureWindow& window = *impl->Owner;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            PutOnScreen(dc, impl->Drawn);
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        // As painted, for a copy of it (a screen reader's magnifier, a test).
        case WM_PRINTCLIENT: PutOnScreen(reinterpret_cast<HDC>(wParam), impl->Drawn); return 0;
        case WM_GETDLGCODE:
            // The arrows move the cursor, Return chooses; Tab and Escape
            // stay the dialog's.
            if (lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
                reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
                return DLGC_WANTARROWS | DLGC_WANTMESSAGE;
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            for (const auto& [vk, key] : kKeys)
                if (wParam == vk) {
                    Guarded([&window, pressed = key] { window.Press(pressed); });
                    return 0;
                }
            if (wParam == VK_RETURN && window.Cursor()) {
                const TPictureSpot spot = *window.Cursor();
                Guarded([&] { window.Source().Choose(spot); });
                return 0;
            }
            break;
        case WM_LBUTTONDOWN: {
            ::SetFocus(hwnd);
            const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            Guarded([&] { window.ChooseAt(x, y); });
            return 0;
        }
        case WM_MOUSEMOVE: {
            const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            std::wstring hint = Wide(window.HintAt(x, y));
            if (hint != impl->Hint) {
                impl->Hint = std::move(hint);
                if (impl->Tip) ::SendMessageW(impl->Tip, TTM_POP, 0, 0);
            }
            if (impl->Tip) {
                MSG relay{hwnd, msg, wParam, lParam, 0, {}};
                ::SendMessageW(impl->Tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
            }
            return 0;
        }
        case WM_MOUSEWHEEL: return ::SendMessageW(impl->Frame, msg, wParam, lParam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (impl->Accessible && msg == WM_SETFOCUS) impl->Accessible->Tell(EVENT_OBJECT_FOCUS, 0);
            return 0;
        case WM_GETOBJECT: {
            LRESULT result = 0;
            if (impl->Accessible && impl->Accessible->Answer(wParam, lParam, result)) return result;
            break;
        }
        default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK WindowProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TPictureWindow::TImpl* impl = ImplOf(hwnd);
    if (!impl) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wParam) >= kFirstChoice && HIWORD(wParam) == CBN_SELCHANGE) {
                const auto choice = static_cast<std::size_t>(LOWORD(wParam) - kFirstChoice);
                const int option =
                    static_cast<int>(::SendMessageW(reinterpret_cast<::HWND>(lParam), CB_GETCURSEL, 0, 0));
                if (option >= 0) Guarded([&] { impl->Owner->Choose(choice, option); });
                return 0;
            }
            switch (LOWORD(wParam)) {
                case kSavePicture: Guarded([&] { impl->Owner->SavePicture(); }); return 0;
                case kSaveData: Guarded([&] { impl->Owner->SaveData(); }); return 0;
                case IDCANCEL: ::ShowWindow(hwnd, SW_HIDE); return 0;
                default: break;
            }
            break;
        case WM_CLOSE: ::ShowWindow(hwnd, SW_HIDE); return 0;
        case WM_ACTIVATE:
            // The focus comes back to where it was, as in a dialog.
            if (LOWORD(wParam) == WA_INACTIVE) {
                impl->LastFocus = ::GetFocus();
            } else {
                ::SetFocus(impl->LastFocus && ::IsChild(hwnd, impl->LastFocus) ? impl->LastFocus : impl->Picture);
                return 0;
            }
            break;
        case WM_NOTIFY: {
            auto* head = reinterpret_cast<NMHDR*>(lParam);
            if (head->hwndFrom == impl->Tip && head->code == TTN_GETDISPINFOW) {
                auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
                info->lpszText = const_cast<wchar_t*>(impl->Hint.c_str());
                return 0;
            }
            break;
        }
        default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool PictureWindowMessage(MSG& m) {
    ::HWND root = m.hwnd ? ::GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    wchar_t name[32] = {};
    if (!root || !::GetClassNameW(root, name, 32) || std::wstring(name) != kWindowClass) return false;
    return ::IsDialogMessageW(root, &m) != 0;
}

TPictureWindow::TPictureWindow(TForm& owner, std::unique_ptr<TPictureSource> source)
    : owner_(owner), source_(std::move(source)), impl_(std::make_unique<TImpl>()) {
    RegisterClasses();
    TImpl& impl = *impl_;
    impl.Owner = this;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Owned by the main window: above it, and gone with it.
    impl.Top = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, reinterpret_cast<::HWND>(owner_.Handle()),
                                 nullptr, instance, nullptr);
    ::SetWindowLongPtrW(impl.Top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&impl));
    impl.Font = MessageFont(WindowDpi(impl.Top));
    // The source's choices first, in the tab order too: a label and a
    // drop-down list each.
    const std::vector<TPictureChoice> choices = source_->Choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        ::HWND label = ::CreateWindowExW(0, L"STATIC", Wide(choices[i].Label + ":").c_str(),
                                         WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 1, 1, impl.Top, nullptr,
                                         instance, nullptr);
        ::HWND box = ::CreateWindowExW(
            0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 1, 1,
            impl.Top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstChoice + static_cast<int>(i))), instance,
            nullptr);
        for (::HWND part : {label, box}) ::SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(impl.Font), FALSE);
        for (const std::string& option : choices[i].Options)
            ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(option).c_str()));
        impl.ChoiceLabels.push_back(label);
        impl.ChoiceBoxes.push_back(box);
    }
    impl.Frame = ::CreateWindowExW(0, kFrameClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1, 1, impl.Top,
                                   nullptr, instance, nullptr);
    impl.Picture = ::CreateWindowExW(0, kPictureClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 1, 1, impl.Frame,
                                     nullptr, instance, nullptr);
    impl.CursorLine = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 1, 1,
                                        impl.Top, nullptr, instance, nullptr);
    impl.Figures =
        ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                          0, 0, 1, 1, impl.Top, nullptr, instance, nullptr);
    const std::pair<const wchar_t*, int> buttons[] = {
        {L"保存图片…", kSavePicture}, {L"保存数据…", kSaveData}, {L"关闭", IDCANCEL}};
    for (int i = 0; i < 3; ++i)
        impl.Buttons[i] = ::CreateWindowExW(
            0, L"BUTTON", buttons[i].first, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 1, 1, impl.Top,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].second)), instance, nullptr);
    for (::HWND part : {impl.CursorLine, impl.Figures, impl.Buttons[0], impl.Buttons[1], impl.Buttons[2]})
        ::SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(impl.Font), FALSE);
    impl.Tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                                 0, 0, impl.Top, nullptr, instance, nullptr);
    if (impl.Tip) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = impl.Top;
        tool.uId = reinterpret_cast<UINT_PTR>(impl.Picture);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(impl.Tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(impl.Tip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    impl.Accessible = std::make_unique<TAccessibleServer>(&impl);
    Shown();
}

TPictureWindow::~TPictureWindow() = default;

void TPictureWindow::Show() {
    ::ShowWindow(impl_->Top, SW_SHOW);
    ::SetForegroundWindow(impl_->Top);
    ::SetActiveWindow(impl_->Top);
    ::SetFocus(impl_->Picture);
}

bool TPictureWindow::Visible() const { return ::IsWindowVisible(impl_->Top) != 0; }

double TPictureWindow::Scale() const { return impl_->Scale(); }

void TPictureWindow::Shown() {
    TImpl& impl = *impl_;
    ::SetWindowTextW(impl.Top, Wide(source_->Caption()).c_str());
    impl.Drawn = DrawPixels(Framed());
    const std::vector<TPictureChoice> choices = source_->Choices();
    for (std::size_t i = 0; i < choices.size() && i < impl.ChoiceBoxes.size(); ++i)
        ::SendMessageW(impl.ChoiceBoxes[i], CB_SETCURSEL, static_cast<WPARAM>(choices[i].Current), 0);
    impl.Lay();
    if (cursor_ && cursor_->Box.W > 0) impl.Reveal(cursor_->Box);
    ::InvalidateRect(impl.Picture, nullptr, FALSE);
    const std::string at = cursor_ ? cursor_->Text : source_->Summary();
    ::SetWindowTextW(impl.CursorLine, Wide(at).c_str());
    // The edit control's lines end in CR LF.
    std::wstring text;
    for (wchar_t c : Wide(source_->Text())) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    const int length = ::GetWindowTextLengthW(impl.Figures);
    std::wstring now(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(impl.Figures, now.data(), length + 1);
    now.resize(static_cast<std::size_t>(length));
    if (now != text) ::SetWindowTextW(impl.Figures, text.c_str());
    if (impl.Accessible) impl.Accessible->Tell(EVENT_OBJECT_NAMECHANGE, 0);
}

}  // namespace win
