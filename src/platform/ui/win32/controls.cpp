// The control types of platform/ui/controls.h on Windows.
#include "controls_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "platform/ui/application.h"
#include "platform/ui/win32/accessible.h"
#include "platform/ui/win32/win32.h"

// The system's z-order places (macros that name its HWND, which inside our
// namespace means ours).
static const ::HWND kZBottom = HWND_BOTTOM;
static const ::HWND kZTop = HWND_TOP;

namespace win {

namespace {

constexpr wchar_t kFormClass[] = L"SodrelForm";
constexpr wchar_t kTileHostClass[] = L"SodrelTiles";
constexpr wchar_t kTileClass[] = L"SodrelTile";

template <class T>
T* From(::HWND hwnd) {
    return reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

::HWND H(HWND h) { return reinterpret_cast<::HWND>(h); }
HWND Ours(::HWND h) { return reinterpret_cast<HWND>(h); }

LRESULT CALLBACK FormProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    LRESULT result = 0;
    if (auto* form = From<TForm>(hwnd); form && TBackEnd::FormMessage(*form, msg, wParam, lParam, result))
        return result;
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The timer that batches what screen readers are told.
constexpr UINT_PTR kBatchTimer = 1;
// A screen reader's default action on a tile (wParam: its child id),
// carried out from the message loop rather than inside the client's call.
constexpr UINT kActivateChild = WM_APP + 1;

LRESULT CALLBACK TileHostProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* host = static_cast<TTileHost*>(From<TControl>(hwnd));
    if (!host) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_GETOBJECT: {
            LRESULT result = 0;
            if (TBackEnd::AnswerAccessible(*host, wParam, lParam, result)) return result;
            break;
        }
        case kActivateChild: TBackEnd::ActivateChild(*host, static_cast<long>(wParam)); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // The context-menu key, or Shift+F10 (a system key: F10).
            if (wParam == VK_APPS || (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000))) {
                TBackEnd::TileMenuFromKeyboard(*host);
                return 0;
            }
            if (msg == WM_SYSKEYDOWN) break;
            if (TBackEnd::TileKey(*host, static_cast<unsigned>(wParam))) return 0;
            break;
        case WM_CHAR:
            if (wParam == L' ') return 0;  // handled as its key
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Already handled on the way down: no second menu from the system.
            if (wParam == VK_APPS || wParam == VK_F10) return 0;
            break;
        case WM_CONTEXTMENU: TBackEnd::TileMenuFromKeyboard(*host); return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (host->Current()) ::InvalidateRect(H(TBackEnd::TileWindow(*host->Current())), nullptr, TRUE);
            if (msg == WM_SETFOCUS) TBackEnd::TellFocus(*host);
            return 0;
        case WM_TIMER:
            if (wParam == kBatchTimer) {
                ::KillTimer(hwnd, kBatchTimer);
                TBackEnd::TellScreenReaders(*host);
                return 0;
            }
            break;
        default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The box of what DrawText(DT_CENTER | DT_VCENTER | DT_SINGLELINE) draws of
// `caption` in `tile` with `font`: drawn once more into a bitmap of our own
// and read back, so bold faces and underlines are measured as they are.
TCueRect DrawnNumberBox(HDC like, HGDIOBJ font, const std::wstring& caption, const RECT& tile) {
    const int w = tile.right - tile.left, h = tile.bottom - tile.top;
    TCueRect box{0, 0, 0, 0};
    if (w <= 0 || h <= 0 || caption.empty()) return box;
    BITMAPINFO info = TopDownBitmap(w, h);
    HDC dc = ::CreateCompatibleDC(like);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && bitmap && bits) {
        HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
        HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
        RECT all{0, 0, w, h};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::DrawTextW(dc, caption.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::GdiFlush();
        box = InkBox(static_cast<const std::uint32_t*>(bits), static_cast<std::size_t>(w), w, h);
        if (oldFont) ::SelectObject(dc, oldFont);
        ::SelectObject(dc, oldBitmap);
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (dc) ::DeleteDC(dc);
    return box;
}

// The same, measured once for each look (a tile keeps its caption and its
// font; bold or not, and the size, are all that change): the UI thread's.
TCueRect NumberBox(HDC like, HGDIOBJ font, const std::wstring& caption, const RECT& tile) {
    static std::map<std::wstring, TCueRect> measured;
    LOGFONTW look{};
    if (font) ::GetObjectW(font, sizeof look, &look);
    const std::wstring key = std::wstring(look.lfFaceName) + L"|" + std::to_wstring(look.lfHeight) + L"|" +
                             std::to_wstring(look.lfWeight) + L"|" + std::to_wstring(look.lfUnderline) + L"|" +
                             caption + L"|" + std::to_wstring(tile.right - tile.left) + L"x" +
                             std::to_wstring(tile.bottom - tile.top);
    auto it = measured.find(key);
    if (it == measured.end()) it = measured.emplace(key, DrawnNumberBox(like, font, caption, tile)).first;
    return it->second;
}

// Paints `tile` (its window `hwnd`) into `dc`: the colour, the mark and the
// sign, the edge, the number and the focus mark.
void PaintTile(::HWND hwnd, TPanel* tile, HDC dc) {
    RECT r;
    ::GetClientRect(hwnd, &r);
    if (tile && tile->Color() != clDefault) {
        HBRUSH brush = ::CreateSolidBrush(static_cast<COLORREF>(tile->Color()));  // 0x00BBGGRR
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    } else {
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    if (tile) {
        // The number's font first: the signs keep clear of it.
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::HWND form = ::GetAncestor(hwnd, GA_ROOT);
        HGDIOBJ old = nullptr;
        HFONT strong = nullptr;
        if (auto* f = From<TForm>(form); f && TBackEnd::Font(*f)) {
            HFONT font = static_cast<HFONT>(TBackEnd::Font(*f));
            // An answered tile's number: bold and underlined.
            LOGFONTW look{};
            if (tile->Strong() && ::GetObjectW(font, sizeof look, &look)) {
                look.lfWeight = FW_BOLD;
                look.lfUnderline = TRUE;
                strong = ::CreateFontIndirectW(&look);
            }
            old = ::SelectObject(dc, strong ? strong : font);
        }
        const std::wstring caption = Wide(tile->Caption());
        const TTileSigns signs = TileSigns(tile->Cue(), tile->Marked(), r.right - r.left, r.bottom - r.top,
                                           NumberBox(dc, ::GetCurrentObject(dc, OBJ_FONT), caption, r));
        for (const auto* rects : {&signs.White, &signs.Black})
            for (const TCueRect& s : *rects) {
                const RECT fill{r.left + s.X, r.top + s.Y, r.left + s.X + s.W, r.top + s.Y + s.H};
                ::FillRect(dc, &fill,
                           static_cast<HBRUSH>(::GetStockObject(rects == &signs.Black ? BLACK_BRUSH : WHITE_BRUSH)));
            }
        ::DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
        RECT text = r;
        ::DrawTextW(dc, caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (old) ::SelectObject(dc, old);
        if (strong) ::DeleteObject(strong);
        // The keyboard's current tile, while the grid has the focus.
        ::HWND host = ::GetParent(hwnd);
        if (auto* h = static_cast<TTileHost*>(From<TControl>(host));
            h && h->Current() == tile && ::GetFocus() == host) {
            RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
            ::DrawFocusRect(dc, &focus);
        }
    } else {
        ::DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
    }
}

LRESULT CALLBACK TileProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* tile = From<TPanel>(hwnd);
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            PaintTile(hwnd, tile, dc);
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        // The same into a device context of the asker's (a picture of it).
        case WM_PRINTCLIENT: PaintTile(hwnd, tile, reinterpret_cast<HDC>(wParam)); return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // A click makes the tile current and the grid focused.
            if (auto* h = static_cast<TTileHost*>(From<TControl>(::GetParent(hwnd))); h && tile) {
                h->SetCurrent(tile);
                ::SetFocus(::GetParent(hwnd));
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            if (tile) TBackEnd::ActivateTile(*tile);
            return 0;
        case WM_CONTEXTMENU:
            if (tile && tile->OnMenu) {
                POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                if (lParam == -1) {  // from the keyboard: at the tile
                    RECT r;
                    ::GetWindowRect(hwnd, &r);
                    at = {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
                }
                ::HWND root = ::GetAncestor(hwnd, GA_ROOT);
                Guarded([tile, at, root] { PopupMenu(From<TForm>(root), tile->OnMenu(tile), at.x, at.y); });
            }
            return 0;
        default: return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void RegisterClasses() {
    static const bool registered = [] {
        // The common controls' classes (track bar, status bar, tooltips).
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
        ::InitCommonControlsEx(&controls);

        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.hInstance = ::GetModuleHandleW(nullptr);
        c.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);

        c.lpfnWndProc = FormProc;
        c.lpszClassName = kFormClass;
        c.hIcon = ::LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));  // the program's icon resource
        c.hIconSm = c.hIcon;
        ::RegisterClassExW(&c);

        c.hIcon = c.hIconSm = nullptr;
        c.lpfnWndProc = TileHostProc;
        c.lpszClassName = kTileHostClass;
        ::RegisterClassExW(&c);

        c.style = CS_DBLCLKS;
        c.lpfnWndProc = TileProc;
        c.lpszClassName = kTileClass;
        ::RegisterClassExW(&c);
        return true;
    }();
    (void)registered;
}

// The stock glyphs, drawn once: a green tick and a red cross, 16 x 16.
HICON MakeGlyph(TGlyph glyph) {
    constexpr int n = 16;
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = n;
    h.bV5Height = -n;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    auto* px = static_cast<std::uint32_t*>(bits);
    struct Segment {
        float x0, y0, x1, y1;
    };
    std::vector<Segment> strokes;
    std::uint32_t ink;
    if (glyph == TGlyph::Ok) {
        strokes = {{3, 8.5f, 6.5f, 12}, {6.5f, 12, 13, 4}};
        ink = 0xFF1E9E3A;
    } else {
        strokes = {{4, 4, 12, 12}, {12, 4, 4, 12}};
        ink = 0xFFD0302A;
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float best = 99;
            const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;  // pixel centre
            for (const auto& s : strokes) {
                float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
                float t = std::clamp(((cx - s.x0) * dx + (cy - s.y0) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
                best = std::min(best, std::hypot(cx - (s.x0 + t * dx), cy - (s.y0 + t * dy)));
            }
            px[y * n + x] = best <= 1.3f ? ink : 0;
        }
    // The AND mask: 1 where the glyph is transparent, 0 under its ink, so a
    // disabled button grays the glyph's shape rather than the whole square
    // (the disabled drawing works from the mask). Rows of 16 bits, the
    // leftmost pixel in the highest bit.
    std::uint8_t maskBits[n * n / 8];
    for (int y = 0; y < n; ++y)
        for (int byte = 0; byte < n / 8; ++byte) {
            std::uint8_t b = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (px[y * n + byte * 8 + bit] == 0) b = static_cast<std::uint8_t>(b | (0x80 >> bit));
            maskBits[y * (n / 8) + byte] = b;
        }
    HBITMAP mask = ::CreateBitmap(n, n, 1, 1, maskBits);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return icon;
}

}  // namespace

TForm* TBackEnd::FormOf(HWND window) {
    ::HWND root = ::GetAncestor(H(window), GA_ROOT);
    wchar_t name[32] = {};
    if (!root || !::GetClassNameW(root, name, 32) || std::wstring(name) != kFormClass) return nullptr;
    return From<TForm>(root);
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TForm* form, const std::string& name, TRect bounds) : form_(form), name_(name), bounds_(bounds) {}

TControl::~TControl() {
    EndAccessible();
    if (handle_) ::DestroyWindow(H(handle_));
}

namespace {
// The window procedure of a system class, for the one message we answer.
LRESULT CALLBACK AccessibleSubclass(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_GETOBJECT) {
        LRESULT result = 0;
        if (TBackEnd::AnswerAccessible(*reinterpret_cast<TControl*>(data), wParam, lParam, result)) return result;
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
}
constexpr UINT_PTR kAccessibleSubclass = 1;
}  // namespace

void TControl::MakeAccessible(std::unique_ptr<TAccessibleModel> model, bool subclass) {
    accessibleModel_ = std::move(model);
    accessible_ = std::make_unique<TAccessibleServer>(accessibleModel_.get());
    if (subclass && handle_)
        ::SetWindowSubclass(H(handle_), &AccessibleSubclass, kAccessibleSubclass, reinterpret_cast<DWORD_PTR>(this));
}

bool TControl::AnswerAccessible(WPARAM wParam, LPARAM lParam, LRESULT& result) {
    return accessible_ && accessible_->Answer(wParam, lParam, result);
}

void TControl::TellAccessible(unsigned long event, long child) const {
    if (accessible_) accessible_->Tell(event, child);
}

void TControl::EndAccessible() {
    if (handle_ && accessible_) ::RemoveWindowSubclass(H(handle_), &AccessibleSubclass, kAccessibleSubclass);
    accessible_.reset();  // disconnects the object before its model goes
    accessibleModel_.reset();
}

void TControl::CreateHandle(const wchar_t* windowClass, unsigned long style, unsigned long exStyle, HWND parent) {
    ::HWND p = parent ? H(parent) : H(form_->Handle());
    const TRect r = form_->Scaled(bounds_);
    ::HWND hwnd = ::CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width,
                                    r.Height, p, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    handle_ = Ours(hwnd);
    if (!hwnd) return;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (form_->Font()) ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
}

void TControl::Rescale() {
    const TRect r = form_->Scaled(bounds_);
    ::MoveWindow(H(handle_), r.Left, r.Top, r.Width, r.Height, TRUE);
    ::SendMessageW(H(handle_), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), TRUE);
}

bool TControl::Enabled() const { return ::IsWindowEnabled(H(handle_)) != FALSE; }
void TControl::SetEnabled(bool enabled) { ::EnableWindow(H(handle_), enabled ? TRUE : FALSE); }
bool TControl::Focused() const { return handle_ && ::GetFocus() == H(handle_); }

void TControl::SetStyle(unsigned long style, bool on) {
    LONG_PTR now = ::GetWindowLongPtrW(H(handle_), GWL_STYLE);
    now = on ? (now | static_cast<LONG_PTR>(style)) : (now & ~static_cast<LONG_PTR>(style));
    ::SetWindowLongPtrW(H(handle_), GWL_STYLE, now);
    // Frame styles take effect once the frame is recomputed.
    ::SetWindowPos(H(handle_), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TControl::SetWindowCaption(const std::string& text) { ::SetWindowTextW(H(handle_), Wide(text).c_str()); }

// ---------------------------------------------------------------- TButton

TButton::TButton(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    CreateHandle(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0);
}

TButton::~TButton() {
    if (icon_) ::DestroyIcon(static_cast<HICON>(icon_));
}

void TButton::SetDefault(bool isDefault) {
    default_ = isDefault;
    LONG_PTR style = ::GetWindowLongPtrW(H(Handle()), GWL_STYLE) & ~static_cast<LONG_PTR>(0xF);
    ::SendMessageW(H(Handle()), BM_SETSTYLE, static_cast<WPARAM>(style | (isDefault ? BS_DEFPUSHBUTTON : 0)), TRUE);
}

void TButton::SetGlyph(TGlyph glyph) {
    HICON icon = glyph == TGlyph::None ? nullptr : MakeGlyph(glyph);
    ::SendMessageW(H(Handle()), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    if (icon_) ::DestroyIcon(static_cast<HICON>(icon_));
    icon_ = icon;
}

void TButton::Click() {
    if (Enabled() && OnClick) Guarded(OnClick);
}

void TButton::Command(int code) {
    if (code == BN_CLICKED) Click();
}

// ---------------------------------------------------------------- TEdit, TLabel, TGroupBox

TEdit::TEdit(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    CreateHandle(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
}

std::string TEdit::Text() const {
    int n = ::GetWindowTextLengthW(H(Handle()));
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(H(Handle()), text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return Utf8(text);
}

void TEdit::SetText(const std::string& text) { ::SetWindowTextW(H(Handle()), Wide(text).c_str()); }

TLabel::TLabel(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    CreateHandle(L"STATIC", SS_LEFT, 0);
}

TGroupBox::TGroupBox(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    CreateHandle(L"BUTTON", BS_GROUPBOX, 0);
    // Under the controls laid over it.
    ::SetWindowPos(H(Handle()), kZBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- TTrackBar

// ---------------------------------------------------------------- accessible objects
// What each of our controls tells a screen reader (accessible.h), in the
// same words as on Linux.

// The grid: a list of the tiles, each named by its accessible text, whose
// default action is the double-click's.
class TTileHostModel final : public TAccessibleModel {
public:
    explicit TTileHostModel(TTileHost& host) : host_(host) {}
    ::HWND Window() const override { return H(host_.Handle()); }
    long ChildCount() const override { return static_cast<long>(host_.tiles_.size()); }
    std::wstring Name(long child) const override {
        if (child == CHILDID_SELF) return Wide(host_.accessibleName_);
        const TPanel& tile = Tile(child);
        return Wide(tile.accessibleText_.empty() ? tile.caption_ : tile.accessibleText_);
    }
    long Role(long child) const override { return child == CHILDID_SELF ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM; }
    long State(long child) const override {
        const bool focused = ::GetFocus() == Window();
        if (child == CHILDID_SELF) return STATE_SYSTEM_FOCUSABLE | (focused ? STATE_SYSTEM_FOCUSED : 0);
        long state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        if (&Tile(child) == host_.current_) state |= STATE_SYSTEM_SELECTED | (focused ? STATE_SYSTEM_FOCUSED : 0);
        return state;
    }
    std::wstring DefaultAction(long child) const override { return child == CHILDID_SELF ? L"" : L"双击"; }
    bool DoDefaultAction(long child) override {
        return child != CHILDID_SELF && ::PostMessageW(Window(), kActivateChild, static_cast<WPARAM>(child), 0);
    }
    bool Location(long child, RECT& screen) const override {
        if (child == CHILDID_SELF) return TAccessibleModel::Location(child, screen);
        return ::GetWindowRect(H(Tile(child).handle_), &screen) != FALSE;
    }
    long Focus() const override {
        if (::GetFocus() != Window()) return -1;
        return host_.current_ ? host_.ChildId(host_.current_) : CHILDID_SELF;
    }
    long Selection() const override { return host_.current_ ? host_.ChildId(host_.current_) : -1; }
    bool Select(long child, long flags) override {
        if (child == CHILDID_SELF) return false;
        if (flags & SELFLAG_TAKEFOCUS) ::SetFocus(Window());
        if (flags & (SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION))
            host_.SetCurrent(host_.tiles_[static_cast<std::size_t>(child - 1)].get());
        return true;
    }
    long Navigate(long from, long direction) const override {
        const long n = ChildCount();
        if (from == CHILDID_SELF) {
            if (n && direction == NAVDIR_FIRSTCHILD) return 1;
            if (n && direction == NAVDIR_LASTCHILD) return n;
            return -1;
        }
        static const std::map<long, TGridMove> moves = {
            {NAVDIR_LEFT, TGridMove::Left}, {NAVDIR_RIGHT, TGridMove::Right}, {NAVDIR_UP, TGridMove::Up},
            {NAVDIR_DOWN, TGridMove::Down}, {NAVDIR_NEXT, TGridMove::Right},  {NAVDIR_PREVIOUS, TGridMove::Left}};
        const auto move = moves.find(direction);
        if (move == moves.end()) return -1;
        const int to = MoveInGrid(move->second, static_cast<int>(from - 1), static_cast<int>(n));
        return to == from - 1 ? -1 : to + 1;
    }
    long ChildAt(POINT screen) const override {
        for (const auto& tile : host_.tiles_) {
            RECT r;
            if (::GetWindowRect(H(tile->handle_), &r) && ::PtInRect(&r, screen)) return host_.ChildId(tile.get());
        }
        return CHILDID_SELF;
    }

private:
    const TPanel& Tile(long child) const { return *host_.tiles_[static_cast<std::size_t>(child - 1)]; }
    TTileHost& host_;
};

// The track bar: the sweep's progress, never moved by the user.
class TTrackBarModel final : public TAccessibleModel {
public:
    explicit TTrackBarModel(TTrackBar& bar) : bar_(bar) {}
    ::HWND Window() const override { return H(bar_.Handle()); }
    std::wstring Name(long) const override { return Wide(bar_.accessibleName_); }
    std::wstring Value(long) const override { return std::to_wstring(bar_.Position()); }
    long Role(long) const override { return ROLE_SYSTEM_PROGRESSBAR; }
    long State(long) const override {
        return STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE | (::GetFocus() == Window() ? STATE_SYSTEM_FOCUSED : 0);
    }
    long Focus() const override { return ::GetFocus() == Window() ? CHILDID_SELF : -1; }

private:
    TTrackBar& bar_;
};

// The status bar: its panels as labelled values ("在线设备: 8").
class TStatusBarModel final : public TAccessibleModel {
public:
    explicit TStatusBarModel(TStatusBar& bar) : bar_(bar) {}
    ::HWND Window() const override { return H(bar_.Handle()); }
    long ChildCount() const override { return static_cast<long>(Values().size()); }
    std::wstring Name(long child) const override {
        if (child == CHILDID_SELF) return {};
        const TLabelledValue v = Values()[static_cast<std::size_t>(child - 1)];
        return Wide(v.Label + ": " + v.Value);
    }
    std::wstring Value(long child) const override {
        return child == CHILDID_SELF ? L"" : Wide(Values()[static_cast<std::size_t>(child - 1)].Value);
    }
    // A panel's hint, where it has one.
    std::wstring Description(long child) const override {
        return child == CHILDID_SELF ? L"" : Wide(bar_.Hint(Values()[static_cast<std::size_t>(child - 1)].Panel));
    }
    long Role(long child) const override {
        return child == CHILDID_SELF ? ROLE_SYSTEM_STATUSBAR : ROLE_SYSTEM_STATICTEXT;
    }
    long State(long) const override { return STATE_SYSTEM_READONLY; }
    bool Location(long child, RECT& screen) const override {
        if (child == CHILDID_SELF) return TAccessibleModel::Location(child, screen);
        RECT part;
        const WPARAM panel = Values()[static_cast<std::size_t>(child - 1)].Panel;
        if (!::SendMessageW(Window(), SB_GETRECT, panel, reinterpret_cast<LPARAM>(&part))) return false;
        ::MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&part), 2);
        screen = part;
        return true;
    }
    // The child whose value panel `panel` shows; 0 for a label's.
    long ChildOfPanel(std::size_t panel) const {
        const auto values = Values();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].Panel == panel) return static_cast<long>(i + 1);
        return CHILDID_SELF;
    }

private:
    std::vector<TLabelledValue> Values() const {
        std::vector<std::string> texts;
        for (const TPanelSpec& p : bar_.panels_) texts.push_back(p.Text);
        return LabelledValues(texts);
    }
    TStatusBar& bar_;
};

TTrackBar::TTrackBar(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    // Until the layout says otherwise: a vertical bar without ticks that
    // takes the focus by Tab, as a slider starts out on Qt.
    CreateHandle(TRACKBAR_CLASSW, TBS_VERT | TBS_NOTICKS | WS_TABSTOP, 0);
    ::SendMessageW(H(Handle()), TBM_SETRANGEMIN, FALSE, 0);
    MakeAccessible(std::make_unique<TTrackBarModel>(*this), true);
}

void TTrackBar::SetHorizontal(bool horizontal) { SetStyle(TBS_VERT, !horizontal); }
void TTrackBar::SetTicksBelow(bool below) {
    // Below a horizontal bar (right of a vertical one); else above it.
    SetStyle(TBS_NOTICKS, false);
    SetStyle(TBS_AUTOTICKS, true);
    SetStyle(TBS_TOP, !below);
}

void TTrackBar::SetPageStep(int step) { ::SendMessageW(H(Handle()), TBM_SETPAGESIZE, 0, step); }
void TTrackBar::SetTickInterval(int interval) { ::SendMessageW(H(Handle()), TBM_SETTICFREQ, interval, 0); }

int TTrackBar::Max() const { return static_cast<int>(::SendMessageW(H(Handle()), TBM_GETRANGEMAX, 0, 0)); }
void TTrackBar::SetMax(int max) { ::SendMessageW(H(Handle()), TBM_SETRANGEMAX, TRUE, max); }
int TTrackBar::Position() const { return static_cast<int>(::SendMessageW(H(Handle()), TBM_GETPOS, 0, 0)); }
void TTrackBar::SetPosition(int position) {
    if (position == Position()) return;
    ::SendMessageW(H(Handle()), TBM_SETPOS, TRUE, position);
    TellAccessible(EVENT_OBJECT_VALUECHANGE, CHILDID_SELF);
}

// ---------------------------------------------------------------- TStatusBar

TStatusBar::TStatusBar(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    // No size grip: the window is not resizable. The bar places itself at
    // the bottom, at the system's height.
    CreateHandle(STATUSCLASSNAMEW, 0, 0);
    MakeAccessible(std::make_unique<TStatusBarModel>(*this), true);
}

void TStatusBar::SetPanelLayout(const std::vector<std::string>& lines) {
    panels_.clear();
    // A line of another shape (the generator refuses none of them: it is
    // read here and on Qt alike) shows as it stands, in a panel of its own.
    for (const std::string& line : lines) panels_.push_back(ParsePanelSpec(line).value_or(TPanelSpec{line}));
    SetParts();
    for (std::size_t i = 0; i < panels_.size(); ++i) ShowPanel(i);
}

void TStatusBar::SetParts() {
    // Right edges at the form's DPI; the last part reaches the bar's right
    // end.
    std::vector<int> edges;
    int right = 0;
    for (const TPanelSpec& p : panels_) edges.push_back(form_->Scale(right += p.Width));
    if (!edges.empty()) edges.back() = -1;
    ::SendMessageW(H(Handle()), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void TStatusBar::Rescale() {
    // The bar keeps itself at the bottom, at the height its font needs.
    ::SendMessageW(H(Handle()), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), TRUE);
    ::SendMessageW(H(Handle()), WM_SIZE, 0, 0);
    SetParts();
    if (tooltips_ && form_->Font())
        ::SendMessageW(H(tooltips_), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
    PlaceHints();
}

std::string TStatusBar::Text(std::size_t panel) const {
    return panel < panels_.size() ? panels_[panel].Text : std::string();
}

TStatusBar::~TStatusBar() {
    if (tooltips_) ::DestroyWindow(H(tooltips_));
}

std::string TStatusBar::Hint(std::size_t panel) const {
    return panel < panels_.size() ? panels_[panel].Hint : std::string();
}

void TStatusBar::SetHint(std::size_t panel, const std::string& text) {
    if (panel >= panels_.size() || panels_[panel].Hint == text) return;
    panels_[panel].Hint = text;
    if (!tooltips_) {
        tooltips_ = Ours(::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, H(form_->Handle()), nullptr,
                                           ::GetModuleHandleW(nullptr), nullptr));
        if (form_->Font()) ::SendMessageW(H(tooltips_), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
        // A width makes the tooltip break its text at the hint's line ends.
        ::SendMessageW(H(tooltips_), TTM_SETMAXTIPWIDTH, 0, 600);
    }
    PlaceHints();
}

void TStatusBar::PlaceHints() {
    if (!tooltips_) return;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        std::wstring text = Wide(panels_[i].Hint);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = H(Handle());
        tool.uId = i + 1;
        ::SendMessageW(H(tooltips_), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        if (text.empty()) continue;
        tool.lpszText = text.data();
        ::SendMessageW(H(Handle()), SB_GETRECT, i, reinterpret_cast<LPARAM>(&tool.rect));
        ::SendMessageW(H(tooltips_), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TStatusBar::SetText(std::size_t panel, const std::string& text) {
    if (panel >= panels_.size() || panels_[panel].Text == text) return;
    panels_[panel].Text = text;
    ShowPanel(panel);
    TellAccessible(EVENT_OBJECT_NAMECHANGE, TStatusBarModel(*this).ChildOfPanel(panel));
}

void TStatusBar::ShowPanel(std::size_t i) {
    const TPanelSpec& p = panels_[i];
    // Two tabs before the text align it right.
    std::wstring text = (p.AlignRight ? L"\t\t" : L"") + Wide(p.Text);
    WPARAM part = i | (p.Lowered ? 0 : SBT_NOBORDERS);
    ::SendMessageW(H(Handle()), SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text.c_str()));
}

// ---------------------------------------------------------------- tiles

TTileHost::TTileHost(TForm* form, const std::string& name, TRect bounds) : TControl(form, name, bounds) {
    RegisterClasses();
    CreateHandle(kTileHostClass, WS_CLIPCHILDREN, 0);
    MakeAccessible(std::make_unique<TTileHostModel>(*this), false);
    tooltips_ = Ours(::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, H(form->Handle()), nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr));
    if (form_->Font()) ::SendMessageW(H(tooltips_), WM_SETFONT, reinterpret_cast<WPARAM>(form->Font()), FALSE);
    // A width makes the tooltip break its text at the hints' line ends.
    ::SendMessageW(H(tooltips_), TTM_SETMAXTIPWIDTH, 0, 600);
}

void TTileHost::SetFramed(bool framed) { SetStyle(WS_BORDER, framed); }

void TTileHost::Rescale() {
    TControl::Rescale();
    for (const auto& t : tiles_) t->Place();
    ::SendMessageW(H(tooltips_), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
}

TTileHost::~TTileHost() {
    EndAccessible();
    tiles_.clear();
    if (tooltips_) ::DestroyWindow(H(tooltips_));
}

TPanel* TTileHost::AddTile() {
    tiles_.push_back(std::make_unique<TPanel>(this));
    if (!current_) current_ = tiles_.front().get();
    return tiles_.back().get();
}

void TTileHost::SetCurrent(TPanel* tile) {
    if (tile == current_ || (tile && tile->host_ != this)) return;
    TPanel* before = current_;
    current_ = tile;
    if (before) ::InvalidateRect(H(before->handle_), nullptr, TRUE);
    if (!current_) return;
    ::InvalidateRect(H(current_->handle_), nullptr, TRUE);
    TellAccessible(EVENT_OBJECT_SELECTION, ChildId(current_));
    if (::GetFocus() == H(Handle())) TellAccessible(EVENT_OBJECT_FOCUS, ChildId(current_));
}

long TTileHost::ChildId(const TPanel* tile) const {
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i].get() == tile) return static_cast<long>(i + 1);
    return CHILDID_SELF;
}

void TBackEnd::ActivateChild(TTileHost& host, long child) {
    if (child >= 1 && static_cast<std::size_t>(child) <= host.tiles_.size())
        host.tiles_[static_cast<std::size_t>(child - 1)]->Activate();
}

void TBackEnd::TellFocus(TTileHost& host) {
    host.TellAccessible(EVENT_OBJECT_FOCUS, host.current_ ? host.ChildId(host.current_) : CHILDID_SELF);
}

bool TTileHost::Key(unsigned key) {
    const auto at = std::find_if(tiles_.begin(), tiles_.end(), [this](const auto& t) { return t.get() == current_; });
    if (at == tiles_.end()) return false;
    const int n = static_cast<int>(tiles_.size()), i = static_cast<int>(at - tiles_.begin());
    static const std::map<unsigned, TGridMove> moves = {{VK_LEFT, TGridMove::Left},    {VK_RIGHT, TGridMove::Right},
                                                        {VK_UP, TGridMove::Up},        {VK_DOWN, TGridMove::Down},
                                                        {VK_HOME, TGridMove::First},   {VK_END, TGridMove::Last},
                                                        {VK_PRIOR, TGridMove::PageUp}, {VK_NEXT, TGridMove::PageDown}};
    if (auto move = moves.find(key); move != moves.end()) {
        SetCurrent(tiles_[static_cast<std::size_t>(MoveInGrid(move->second, i, n))].get());
        return true;
    }
    if (key == 'L' && (::GetKeyState(VK_CONTROL) & 0x8000) && OnListKey) {
        OnListKey();
        return true;
    }
    if (key != VK_SPACE) return false;
    current_->Activate();
    return true;
}

void TTileHost::MenuFromKeyboard() {
    if (!current_ || !current_->OnMenu) return;
    RECT r;
    ::GetWindowRect(H(current_->handle_), &r);
    TPanel* tile = current_;
    Guarded([this, tile, r] { PopupMenu(form_, tile->OnMenu(tile), (r.left + r.right) / 2, (r.top + r.bottom) / 2); });
}

void TTileHost::TextChanged(TPanel* tile) {
    if (std::find(changed_.begin(), changed_.end(), tile) == changed_.end()) changed_.push_back(tile);
    if (batching_) return;
    batching_ = true;
    // Screen readers hear of changed tiles at most every 250 ms.
    ::SetTimer(H(Handle()), kBatchTimer, 250, nullptr);
}

void TTileHost::TellScreenReaders() {
    batching_ = false;
    // A few tiles are told one by one, as name changes of the grid's
    // children; a sweep's worth as one change of the grid. Each tile's
    // window text follows, for whatever reads the windows themselves.
    constexpr std::size_t kOneByOne = 8;
    const bool oneByOne = changed_.size() <= kOneByOne;
    for (TPanel* tile : changed_) {
        const std::wstring text = Wide(tile->accessibleText_);
        // Straight to the window, without the system's own name event.
        ::DefWindowProcW(H(tile->handle_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (oneByOne) TellAccessible(EVENT_OBJECT_NAMECHANGE, ChildId(tile));
    }
    if (!oneByOne) TellAccessible(EVENT_OBJECT_REORDER, CHILDID_SELF);
    changed_.clear();
}

std::vector<TPanel*> TTileHost::Tiles() const {
    std::vector<TPanel*> tiles;
    for (const auto& t : tiles_) tiles.push_back(t.get());
    return tiles;
}

TPanel* TTileHost::FindTile(const std::string& name) const {
    for (const auto& t : tiles_)
        if (t->Name() == name) return t.get();
    return nullptr;
}

TPanel::TPanel(TTileHost* host) : host_(host) {
    ::HWND hwnd = ::CreateWindowExW(0, kTileClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, H(host->Handle()), nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    handle_ = Ours(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TPanel::~TPanel() {
    if (handle_) ::DestroyWindow(H(handle_));
}

void TPanel::SetCaption(const std::string& caption) {
    caption_ = caption;
    ::InvalidateRect(H(handle_), nullptr, TRUE);
}

void TPanel::SetHint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    std::wstring text = Wide(hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = H(host_->Handle());
    tool.uId = reinterpret_cast<UINT_PTR>(H(handle_));
    tool.lpszText = text.data();
    ::SendMessageW(H(host_->Tooltips()), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(H(host_->Tooltips()), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TPanel::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    ::InvalidateRect(H(handle_), nullptr, TRUE);
}

void TPanel::SetStrong(bool strong) {
    if (strong == strong_) return;
    strong_ = strong;
    ::InvalidateRect(H(handle_), nullptr, TRUE);
}

void TPanel::SetAccessibleText(const std::string& text) {
    if (text == accessibleText_) return;
    accessibleText_ = text;
    host_->TextChanged(this);
}

void TPanel::Activate() {
    if (OnDblClick) Guarded([this] { OnDblClick(this); });
}

void TPanel::SetCue(TCue cue) {
    if (cue == cue_) return;
    cue_ = cue;
    ::InvalidateRect(H(handle_), nullptr, TRUE);
}

// ---------------------------------------------------------------- TTimer

namespace {
// The running timers, by the system's id; the UI thread's alone.
std::map<UINT_PTR, TTimer*>& Timers() {
    static std::map<UINT_PTR, TTimer*> timers;
    return timers;
}

void CALLBACK TimerFired(::HWND, UINT, UINT_PTR id, DWORD) {
    auto it = Timers().find(id);
    if (it == Timers().end()) return;
    TTimer* timer = it->second;
    if (timer->OnTimer) Guarded(timer->OnTimer);
}
}  // namespace

TTimer::~TTimer() { Stop(); }

void TTimer::Start(int ms) {
    Stop();
    id_ = ::SetTimer(nullptr, 0, static_cast<UINT>(std::max(1, ms)), &TimerFired);
    if (id_) Timers()[id_] = this;
}

void TTimer::Stop() {
    if (!id_) return;
    ::KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
}

void TPanel::SetMarked(bool marked) {
    if (marked == marked_) return;
    marked_ = marked;
    ::InvalidateRect(H(handle_), nullptr, TRUE);
}

void TPanel::Move(int left, int top, int width, int height) {
    bounds_ = {left, top, width, height};
    Place();
}

void TPanel::Place() {
    const TRect r = host_->Form()->Scaled(bounds_);
    ::MoveWindow(H(handle_), r.Left, r.Top, r.Width, r.Height, TRUE);
}

// ---------------------------------------------------------------- TForm

namespace {
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}
}  // namespace

int SystemDpi() {
    HDC dc = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

int WindowDpi(::HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(::HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && hwnd)
        if (UINT dpi = getDpi(hwnd)) return static_cast<int>(dpi);
    return SystemDpi();
}

HFONT MessageFont(int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = ::MulDiv(font.lfHeight, dpi, SystemDpi());
    HDC dc = ::GetDC(nullptr);
    for (const wchar_t* face :
         {L"Microsoft YaHei UI", L"Microsoft YaHei", L"WenQuanYi Micro Hei", L"Noto Sans CJK SC"}) {
        LOGFONTW query{};
        query.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
        bool found = false;
        ::EnumFontFamiliesExW(dc, &query, FontFound, reinterpret_cast<LPARAM>(&found), 0);
        if (found) {
            wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
            break;
        }
    }
    ::ReleaseDC(nullptr, dc);
    return ::CreateFontIndirectW(&font);
}

TForm::TForm() {
    // The UI thread is a single-threaded apartment: what a screen reader
    // asks our accessible objects from its own process arrives through this
    // thread's message loop (accessible.h). Once a thread, for the process.
    static thread_local const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)apartment;
    RegisterClasses();
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    handle_ = Ours(::CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, 100,
                                     100, nullptr, nullptr, ::GetModuleHandleW(nullptr), this));
    dpi_ = WindowDpi(H(handle_));
    font_ = MessageFont(dpi_);
    TBackEnd::OpenForPosting(handle_);
}

void TForm::ReleaseHandle() {
    if (!released_) TBackEnd::CloseForPosting(handle_);
    released_ = true;
}

int TForm::Scale(int length) const { return ::MulDiv(length, dpi_, 96); }

TRect TForm::Scaled(TRect layout) const {
    // Edges scaled, so that neighbours stay flush at any DPI.
    const int left = Scale(layout.Left), top = Scale(layout.Top);
    return {left, top, Scale(layout.Left + layout.Width) - left, Scale(layout.Top + layout.Height) - top};
}

void TForm::ChangeDpi(int dpi, const void* suggested) {
    dpi_ = dpi;
    HFONT old = static_cast<HFONT>(font_);
    font_ = MessageFont(dpi_);
    for (const auto& c : controls_) c->Rescale();
    if (old) ::DeleteObject(old);
    // Where the system suggests the window go at the new DPI: the frame
    // around the client area scaled.
    const auto* r = static_cast<const RECT*>(suggested);
    ::SetWindowPos(H(handle_), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

TForm::~TForm() {
    ReleaseHandle();
    controls_.clear();
    if (handle_) ::DestroyWindow(H(handle_));
    if (font_) ::DeleteObject(static_cast<HFONT>(font_));
}

// ---------------------------------------------------------------- TLayout

void TLayout::SetClientSize(int width, int height) {
    form_->clientWidth_ = width;
    form_->clientHeight_ = height;
    const ::HWND hwnd = H(form_->handle_);
    RECT r{0, 0, form_->Scale(width), form_->Scale(height)};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    ::SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

void TLayout::SetCaption(const std::string& caption) { form_->SetCaption(caption); }
void TLayout::SetCaption(TControl* control, const std::string& caption) { control->SetWindowCaption(caption); }
void TLayout::SetTabStop(TControl* control, bool stop) { control->SetStyle(WS_TABSTOP, stop); }

void TLayout::SetAccessibleName(TControl* control, const std::string& name) {
    // Our own accessible objects (the grid, the track bar) say it; the
    // system's names an edit by the label before it. The grid's window
    // text says it too, for whatever reads the windows themselves.
    control->accessibleName_ = name;
    if (dynamic_cast<TTileHost*>(control)) control->SetWindowCaption(name);
}

void TLayout::SetTabOrder(std::initializer_list<TControl*> order) {
    ::HWND after = kZTop;
    for (TControl* c : order) {
        ::SetWindowPos(H(c->Handle()), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = H(c->Handle());
    }
}

// ---------------------------------------------------------------- TForm

void TForm::SetUpWindow() {
    // The client area centred on the whole desktop, all monitors together;
    // the frame lies around it.
    const int deskX = ::GetSystemMetrics(SM_XVIRTUALSCREEN), deskY = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int deskW = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), deskH = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const int width = Scale(clientWidth_), height = Scale(clientHeight_);
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(H(handle_), GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(H(handle_), GWL_EXSTYLE)));
    const int left = deskX + (deskW - width) / 2 + r.left;
    const int top = deskY + (deskH - height) / 2 + r.top;
    ::SetWindowPos(H(handle_), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

std::string TForm::Caption() const {
    int n = ::GetWindowTextLengthW(H(handle_));
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(H(handle_), text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return Utf8(text);
}

void TForm::SetCaption(const std::string& caption) { ::SetWindowTextW(H(handle_), Wide(caption).c_str()); }

void TForm::Show() {
    ::ShowWindow(H(handle_), SW_SHOWNORMAL);
    ::UpdateWindow(H(handle_));
}

void TForm::DispatchPending(UINT msg) {
    MSG m;
    while (::PeekMessageW(&m, H(handle_), msg, msg, PM_REMOVE)) {
        TMessage message{m.message, m.wParam, m.lParam, 0};
        Guarded([&] { Dispatch(message); });
    }
}

void TForm::DiscardPending() {
    MSG m;
    while (::PeekMessageW(&m, H(handle_), WM_USER, 0x7FFF, PM_REMOVE)) {
    }
}

void TForm::Enter() {
    TButton* focused = nullptr;
    TButton* fallback = nullptr;
    for (const auto& c : controls_)
        if (auto* b = dynamic_cast<TButton*>(c.get())) {
            if (b->Focused()) focused = b;
            if (b->Default()) fallback = b;
        }
    TButton* button = focused ? focused : fallback;
    if (button) button->Click();  // a disabled button ignores it
}

bool TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (msg >= WM_USER && msg <= 0x7FFF) {
        TMessage message{msg, wParam, lParam, 0};
        Guarded([&] { Dispatch(message); });
        result = message.Result;
        return true;
    }
    switch (msg) {
        case WM_COMMAND:
            if (lParam)
                if (auto* control = From<TControl>(reinterpret_cast<::HWND>(lParam))) control->Command(HIWORD(wParam));
            return true;
        case WM_DPICHANGED:
            ChangeDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            result = 0;
            return true;
        case WM_CLOSE:
            // The main window closing ends the event loop; the form itself
            // goes when its owner destroys it.
            ::ShowWindow(H(handle_), SW_HIDE);
            ::PostQuitMessage(0);
            return true;
        default: return false;
    }
}

}  // namespace win

// This back-end offers everything the window may use, in the shape it uses it.
SODREL_CHECK_CONTROLS_CONTRACT();
