// The controls the window is built from, the same on every system: unit1
// names these types and their members below, and no toolkit. The back-end
// is chosen here, once: Qt on Linux (controls_qt.h), native Win32 controls on
// Windows (controls_win32.h). Texts are UTF-8.
//
//   TForm       the window, built from the layout (res/unit1.ui): Caption /
//               SetCaption, Handle (the target of PostMessage, which fails
//               once ReleaseHandle has run), Show, SetUpWindow (fixed size,
//               centred, the icon), Enter (presses the focused button, else
//               the layout's default button, unless it is disabled),
//               Dispatch (the message map: every posted message
//               of WM_USER and up goes there, on the UI thread, in posting
//               order), DispatchPending(msg) and DiscardPending() (messages
//               still queued when the window goes).
//   TButton     Enabled / SetEnabled, Click, OnClick, SetGlyph(TGlyph) (the
//               layout gives each button its glyph).
//   TEdit       Text / SetText.
//   TLabel, TGroupBox
//   TTrackBar   Max / SetMax, Position / SetPosition.
//   TStatusBar  Text(i) / SetText(i, text) of its panels.
//   TTileHost   the container of the tiles: AddTile, Tiles (in creation
//               order), FindTile(name), LayoutWidth / LayoutHeight (its size
//               as the layout gives it).
//   TPanel      a tile: Caption / SetCaption, Name / SetName, SetHint,
//               Color / SetColor (TColor), OnDblClick(tile), Move(x, y, w, h).
//
// The members the window uses are also written as concepts in
// controls_contract.h, which both back-ends are compiled against.
//
// Every handler (OnClick, OnDblClick, Dispatch) runs through the
// application's error report: an exception that escapes it is shown in the
// error box, never unwound through the toolkit.
#pragma once

#include <cstdint>

namespace win {

// Colours in the toolkit's encoding: 0x00BBGGRR, or clDefault for the
// control's own default look.
using TColor = std::uint32_t;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clGray = 0x00808080;

// The toolkit's stock button glyphs.
enum class TGlyph { None, Ok, Abort };

}  // namespace win

#ifdef _WIN32
#include "platform/controls_win32.h"
#else
#include "platform/controls_qt.h"
#endif
