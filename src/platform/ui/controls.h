// platform/ui: the control types the window uses, and the desktop around them.
//
// The desktop room: the control types the window is built from, the same on
// every system, with window messages, boxes, the console ping and the
// application object beside them. Texts are UTF-8.
//
// This header is the contract: it declares what unit1 may use of the
// controls, and what each member means. It selects no back-end: the build
// puts the chosen back-end's folder (qt/ or win32/) on the include path,
// whose controls_impl.h defines the types; every back-end ends its controls.cpp
// with SODREL_CHECK_CONTROLS_CONTRACT(), so a member missing, or of another
// shape, fails that back-end's build.
//
//   TForm       the window, built from the layout (res/unit1.ui).
//               Caption / SetCaption; Handle: the target of PostMessage,
//               which fails once ReleaseHandle has run; Show; SetUpWindow:
//               fixed size, centred, the icon; DispatchPending(msg) and
//               DiscardPending(): messages still queued when the window goes;
//               Dispatch (protected): the message map, where every posted
//               message of WM_USER and up goes, on the UI thread, in posting
//               order. Return in the window presses the focused button,
//               else the layout's default button, unless it is disabled.
//   TButton     Enabled / SetEnabled, Click (as the user's), OnClick. Its
//               glyph comes from the layout.
//   TEdit       Text / SetText.
//   TLabel, TGroupBox   nothing: what they show comes from the layout.
//   TTrackBar   Max / SetMax, Position / SetPosition.
//   TStatusBar  Text(i) / SetText(i, text) of its panels; Hint(i) / SetHint(i,
//               text): what the pointer over panel i shows, and a screen
//               reader hears as its description.
//   TTileHost   the container of the tiles: AddTile (owned by the host),
//               Tiles (in creation order), FindTile(name), LayoutWidth /
//               LayoutHeight (its size as the layout gives it).
//   TPanel      a tile: Caption / SetCaption, Name / SetName, SetHint (its
//               lines apart by "\n"), Color / SetColor (TColor), Marked /
//               SetMarked (a mark drawn over the colour, by shape and
//               contrast, never by hue alone), OnDblClick(tile),
//               OnMenu(tile): the items of its context menu (shell.h: shown
//               where the user asked for it), Move(x, y, w, h) (in the
//               layout's pixels), Strong / SetStrong (its number bold and
//               underlined: a cue beside the colour), AccessibleText /
//               SetAccessibleText (what a screen reader names it by), Cue /
//               SetCue (TCue: a sign in a corner, by shape, over
//               whatever colour or mark it has). Neither a mark nor a sign
//               covers the number (TileSigns).
//   TTileHost   also the keyboard's way over the tiles: it takes the focus
//               in its turn and keeps a current tile, drawn with a focus
//               mark (Current / SetCurrent). Arrows, Home, End, Page Up and
//               Page Down move it; Space does what a double-click does;
//               Ctrl+L calls OnListKey (the host list); the
//               context-menu key (or Shift+F10) opens its menu; a click
//               makes a tile current. Screen readers see the host as a list
//               of its tiles, told of changes in batches.
//   TTimer      OnTimer runs on the UI thread every Start(ms) milliseconds
//               until Stop; Active. It runs in modal loops (boxes, menus)
//               too, so OnTimer must mind what is in progress.
//
// The reading members (Enabled, Click, Text, Position, Color, ...) are what a
// test drives the window with, on every system.
//
// Errors in this room: every handler (OnClick, OnDblClick, Dispatch) runs
// through the application's error report, so an exception that escapes it
// is shown in the error box, never unwound through the toolkit; the one
// other failure, a console that cannot be started, is a false return with
// the reason for the user (console.h).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/shell.h"

namespace win {

// Colours in the toolkit's encoding: 0x00BBGGRR, or clDefault for the
// control's own default look.
using TColor = std::uint32_t;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clGray = 0x00808080;

// A tile's change sign: Came a black corner at the top left, Went one at
// the bottom left, New (a hardware address never seen on the segment) one
// at the bottom right, each edged in white, so it reads on red, on gray and
// in grayscale, and never looks like the present mark (a frame, and a
// corner at the top right).
enum class TCue { None, Came, Went, New };
// A rectangle in a tile's pixels: left, top, width, height.
struct TCueRect {
    int X, Y, W, H;
};
// What a tile draws over its colour: white rectangles first, then black.
struct TTileSigns {
    std::vector<TCueRect> White, Black;
};
// The mark (when `present`) and the sign of `cue` of a tile of w by h
// pixels whose number the back-end draws within `number` (its measured box,
// underline included; empty for no number). Each corner shrinks until its black keeps a pixel of
// clearance from that box, and no white touches it: no sign ever covers a
// pixel of the number. Both back-ends draw from these.
TTileSigns TileSigns(TCue cue, bool present, int w, int h, const TCueRect& number);
// The box of the pixels that are not white (0xRRGGBB, high byte ignored) in
// a picture of w by h pixels, row by row `stride` pixels apart; empty for
// none. How each back-end measures the number it draws.
TCueRect InkBox(const std::uint32_t* pixels, std::size_t stride, int w, int h);

// The toolkit's stock button glyphs (glyphs.def).
enum class TGlyph {
    None,
#define SODREL_GLYPH(glyph, name) glyph,
#include "platform/ui/glyphs.def"
#undef SODREL_GLYPH
};

// The glyph the layout names `name`; nullopt for a name no glyph has (the
// empty name is TGlyph::None).
std::optional<TGlyph> GlyphNamed(std::string_view name);

// One status panel as the layout describes it: "text|width|bevel|alignment",
// bevel "none" or "lowered", alignment "left" or "right". Both back-ends
// build their panels from this.
struct TPanelSpec {
    std::string Text;
    int Width = 50;
    bool Lowered = true;
    bool AlignRight = false;
    std::string Hint{};  // set by the program, not the layout
};
// nullopt for a line of another shape.
std::optional<TPanelSpec> ParsePanelSpec(std::string_view line);

// The status bar's panels as a screen reader hears them: labelled values.
// A panel whose text ends in a colon (":" or "：") labels the next one
// ("在线设备:" "2"); a panel with a colon inside holds both
// ("本机IP:192.0.2.23"); a panel without one is no value. Trimmed; `Panel`
// is where the value is shown.
struct TLabelledValue {
    std::string Label, Value;
    std::size_t Panel = 0;
};
std::vector<TLabelledValue> LabelledValues(const std::vector<std::string>& panels);

// The keyboard's moves over the tile grid (16 tiles a row), and where one
// takes the current tile from `index` among `count`: a move that would leave
// the grid stays. The grid is one page: Page Up and Page Down go to its top
// and bottom rows, in the same column.
enum class TGridMove { Left, Right, Up, Down, First, Last, PageUp, PageDown };
int MoveInGrid(TGridMove move, int index, int count);

namespace contract {

template <class T>
concept Form = requires(T& form, const T& shown, UINT msg, const std::string& text) {
    { shown.Caption() } -> std::same_as<std::string>;
    form.SetCaption(text);
    { shown.Handle() } -> std::same_as<HWND>;
    form.ReleaseHandle();
    form.Show();
    form.SetUpWindow();
    form.DispatchPending(msg);
    form.DiscardPending();
};

template <class T>
concept Button = requires(T& button, const T& shown, bool enabled) {
    { shown.Enabled() } -> std::same_as<bool>;
    button.SetEnabled(enabled);
    button.Click();
    { button.OnClick } -> std::same_as<std::function<void()>&>;
};

template <class T>
concept Edit = requires(T& edit, const T& shown, const std::string& text) {
    { shown.Text() } -> std::same_as<std::string>;
    edit.SetText(text);
};

template <class T>
concept TrackBar = requires(T& bar, const T& shown, int value) {
    { shown.Max() } -> std::same_as<int>;
    bar.SetMax(value);
    { shown.Position() } -> std::same_as<int>;
    bar.SetPosition(value);
};

template <class T>
concept StatusBar = requires(T& bar, const T& shown, std::size_t panel, const std::string& text) {
    { shown.Text(panel) } -> std::same_as<std::string>;
    bar.SetText(panel, text);
    { shown.Hint(panel) } -> std::same_as<std::string>;
    bar.SetHint(panel, text);
};

template <class T>
concept Tile = requires(T& tile, const T& shown, const std::string& text, TColor colour, int n) {
    { shown.Caption() } -> std::same_as<std::string>;
    tile.SetCaption(text);
    { shown.Name() } -> std::same_as<std::string>;
    tile.SetName(text);
    tile.SetHint(text);
    { shown.Color() } -> std::same_as<TColor>;
    tile.SetColor(colour);
    { shown.Marked() } -> std::same_as<bool>;
    tile.SetMarked(true);
    { shown.Strong() } -> std::same_as<bool>;
    tile.SetStrong(true);
    { shown.AccessibleText() } -> std::same_as<std::string>;
    tile.SetAccessibleText(text);
    { shown.Cue() } -> std::same_as<TCue>;
    tile.SetCue(TCue::Came);
    tile.Move(n, n, n, n);
    { tile.OnDblClick } -> std::same_as<std::function<void(T*)>&>;
    { tile.OnMenu } -> std::same_as<std::function<std::vector<TMenuItem>(T*)>&>;
};

template <class T, class TileType>
concept TileHost = Tile<TileType> && requires(T& host, const T& shown, const std::string& name) {
    { host.AddTile() } -> std::same_as<TileType*>;
    { shown.Tiles() } -> std::same_as<std::vector<TileType*>>;
    { shown.FindTile(name) } -> std::same_as<TileType*>;
    { shown.LayoutWidth() } -> std::same_as<int>;
    { shown.LayoutHeight() } -> std::same_as<int>;
    { shown.Current() } -> std::same_as<TileType*>;
    host.SetCurrent(static_cast<TileType*>(nullptr));
    { host.OnListKey } -> std::same_as<std::function<void()>&>;
};

template <class T>
concept Timer = requires(T& timer, const T& shown, int ms) {
    timer.Start(ms);
    timer.Stop();
    { shown.Active() } -> std::same_as<bool>;
    { timer.OnTimer } -> std::same_as<std::function<void()>&>;
};

}  // namespace contract
}  // namespace win

// Checks one back-end's types against the contract; each back-end's
// controls.cpp states it once.
#define SODREL_CHECK_CONTROLS_CONTRACT()                                       \
    static_assert(::win::contract::Form<::win::TForm>);                        \
    static_assert(::win::contract::Button<::win::TButton>);                    \
    static_assert(::win::contract::Edit<::win::TEdit>);                        \
    static_assert(::win::contract::TrackBar<::win::TTrackBar>);                \
    static_assert(::win::contract::StatusBar<::win::TStatusBar>);              \
    static_assert(::win::contract::TileHost<::win::TTileHost, ::win::TPanel>); \
    static_assert(::win::contract::Timer<::win::TTimer>)
