// What a test reads off the window that the window itself never reads: the
// places of its controls, what they show, the tab order, and the user's
// double-click and Return. Each back-end's tests define it (qt/probe.cpp,
// win32/probe.cpp), so one test source drives the window on every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls_impl.h"
#include "platform/ui/controls.h"
#include "platform/ui/listview.h"
#include "platform/ui/pictureview.h"

namespace win {

// A rectangle in device pixels.
struct TBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TBox&) const = default;
};

// The track bar as it looks, beyond what the window uses of it.
struct TTrackLook {
    bool Horizontal = false, TicksBelow = false;
    int Minimum = -1, PageStep = -1, TickInterval = -1;
    bool operator==(const TTrackLook&) const = default;
};

// A picture in device pixels, row by row, each 0xRRGGBB.
struct TPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
};

// Keys the grid answers to.
// List: Ctrl+L (the grid's host list); Copy: Ctrl+C.
enum class TKey { Left, Right, Up, Down, Home, End, PageUp, PageDown, Space, Menu, Return, Escape, List, Copy };

// A picture window as the user meets it.
struct TPictureLook {
    bool Visible = false;
    std::string Caption, CursorLine, Figures;
    // The picture control: whether it has the focus, and what a screen
    // reader gets of it.
    bool PictureFocused = false;
    std::string AccessibleName, AccessibleDescription;
};

// A list window (listview.h) as the user meets it: the control's headers
// and its rows' cells as it shows them, the sort its header shows, the
// filter picked, the note.
struct TListLook {
    bool Visible = false;
    std::string Caption, Note;
    std::vector<std::string> Headers;
    std::vector<std::vector<std::string>> Rows;
    int SortColumn = -1;  // as the header shows it
    bool Descending = false;
    int Filter = -1;
    int SortChoice = -1;  // the sort's drop-down list and check box
    bool DescendingChecked = false;
};

struct TProbe {
    // A list window: how it looks; the user's click on a header, pick of a
    // filter, selection of rows (by their place in the table), and key on
    // the table's current row (Return, Menu, Copy), which is `row`.
    static TListLook Look(const TListWindow& window);
    static void ClickHeader(TListWindow& window, int column);
    static void PickFilter(TListWindow& window, int filter);
    // The user's pick of a column in the sort's drop-down list, and click
    // on its check box "倒序".
    static void PickSort(TListWindow& window, int column);
    static void ClickDescending(TListWindow& window);
    static void SelectRows(TListWindow& window, const std::vector<int>& rows);
    static void PressKey(TListWindow& window, int row, TKey key);

    // A picture window (pictureview.h): how it looks, its picture as the
    // control paints it, the user's key on the picture, the tooltip at a
    // point of it (device pixels), and a click there.
    static TPictureLook Look(const TPictureWindow& window);
    static TPicture Picture(const TPictureWindow& window);
    static void PressKey(TPictureWindow& window, TKey key);
    static std::string HintAt(TPictureWindow& window, int x, int y);
    static void Click(TPictureWindow& window, int x, int y);
    // The user's click on the window's button of `caption`.
    static void ClickButton(TPictureWindow& window, const std::string& caption);
    // The picture control's window handle (Windows; 0 elsewhere).
    static HWND Handle(const TPictureWindow& window);
    // A list window's table's window handle (Windows; 0 elsewhere).
    static HWND Handle(const TListWindow& window);
    // The window's drop-down lists (pictureview.h's choices) as shown: each
    // one's options and the one selected; and the user's pick of option
    // `option` in list `choice`.
    static std::vector<TPictureChoice> Choices(const TPictureWindow& window);
    static void Pick(TPictureWindow& window, std::size_t choice, int option);
    // The window's frame, and the available area of its screen (device
    // pixels), where it is shown.
    static TBox Frame(const TPictureWindow& window);
    static TBox ScreenArea(const TPictureWindow& window);

    // The DPI the window lays itself out at (96: the layout's own pixels).
    static int Dpi(const TForm& form);
    // The client area of the window.
    static TBox Client(const TForm& form);
    // The control of the layout named `name`: where it is, in the window's
    // client coordinates, and the caption it shows (empty for none).
    static TBox Place(const TForm& form, const std::string& name);
    static std::string Caption(const TForm& form, const std::string& name);
    // The names of the controls Tab visits, from the first.
    static std::vector<std::string> TabOrder(const TForm& form);
    // Whether the tile host draws a frame.
    static bool Framed(const TTileHost& host);
    static TTrackLook Look(const TTrackBar& bar);
    // The status panels as the bar holds them.
    static std::vector<TPanelSpec> Panels(const TStatusBar& bar);
    // The tooltip the pointer resting on panel i's middle shows (empty for
    // none), and what a screen reader hears as that panel's description.
    static std::string PanelHint(TStatusBar& bar, std::size_t panel);
    static std::string PanelDescription(const TStatusBar& bar, std::size_t panel);

    // A tile: its hint, its place in the tile host, whether it takes focus.
    static std::string Hint(const TPanel& tile);
    static TBox Place(const TPanel& tile);
    static bool TakesFocus(const TPanel& tile);
    // The tile as it paints itself now.
    static TPicture Picture(const TPanel& tile);

    // The user's double-click on a tile, handled before this returns.
    static void DoubleClick(TPanel& tile);
    // The user's right-click on a tile (its context menu), handled before
    // this returns.
    static void RightClick(TPanel& tile);
    // The text on the system's clipboard, its lines ending in "\n".
    static std::string ClipboardText();
    // The user's click on a tile, handled before this returns.
    static void Click(TPanel& tile);
    // The user's key press with the focus on the control named `name` of
    // the shown window, handled before this returns.
    static void PressKey(TForm& form, const std::string& name, TKey key);
    // Whether the control named `name` has the keyboard focus.
    static bool Focused(const TForm& form, const std::string& name);
    // The tile's name as the system's accessibility gives it to a screen
    // reader.
    static std::string AccessibleName(const TPanel& tile);
    // The user's Return key with the focus on the control named `name` of
    // the shown window, handled before this returns.
    static void PressReturn(TForm& form, const std::string& name);

    // The system's handle of the control named `name` (0 on Qt, whose
    // widgets have none of their own).
    static HWND Handle(const TForm& form, const std::string& name);
    // The system's handle of a tile's own window (0 on Qt).
    static HWND Handle(const TPanel& tile);

private:
    // The control of that name (each back-end's own type).
    template <class Form>
    static auto Named(const Form& form, const std::string& name);
};

}  // namespace win
