// A window of its own beside the main one, for a picture (drawing.h) and
// the figures it stands for: the picture, a line that says what the
// keyboard's cursor is on, the figures below it as text, and the buttons
// "保存图片…", "保存数据…" and "关闭". It follows the system's own dialog
// conventions: Tab moves between its parts, Escape and the close button
// close it, and the main window stays usable meanwhile.
//
// The picture takes the focus. The arrow keys, Home, End, Page Up and Page
// Down move its cursor (drawn as a frame), Return chooses what it is on,
// as a click does; the pointer over it shows what is under it as a
// tooltip. A screen reader gets the picture as a control whose name is the
// source's one-line summary and whose value is what the cursor is on, told
// again at each move.
//
// Each back-end makes the window with its own means (Qt: a dialog and a
// widget drawn with QPainter; Windows: a window of its own class and a
// control drawn with GDI), at the screen's scale.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls_impl.h"  // the controls of the back-end the build chose
#include "platform/ui/controls.h"
#include "platform/ui/drawing.h"

namespace win {

// What a point of the picture is: its box (for the cursor's frame), what
// it is in words, and which of the source's items it is.
struct TPictureSpot {
    TDrawBox Box;
    std::string Text;
    int Item = -1;
};

enum class TPictureKey { Left, Right, Up, Down, Home, End, PageUp, PageDown };

// A choice the window offers above its picture (the span it shows, which
// rows): its label, its options, and the one chosen. The back-end shows
// each as the system's own drop-down list.
struct TPictureChoice {
    std::string Label;
    std::vector<std::string> Options;
    int Current = 0;
};

// What a picture window shows, asked again at each Refresh.
class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    // Reads what it shows anew.
    virtual void Refresh() = 0;
    virtual std::string Caption() const = 0;
    virtual TDrawing Picture(double scale) const = 0;
    virtual std::string Summary() const = 0;
    virtual std::string Text() const = 0;
    // The spot under (x, y) of the picture drawn at `scale`; none there.
    virtual std::optional<TPictureSpot> SpotAt(int x, int y, double scale) const = 0;
    // Where `key` moves the cursor from `from` (none yet: the first spot).
    virtual std::optional<TPictureSpot> Step(const std::optional<TPictureSpot>& from, TPictureKey key,
                                             double scale) const = 0;
    // Item `item` as it is now; none where it is no more.
    virtual std::optional<TPictureSpot> SpotOf(int item, double scale) const = 0;
    // The user chose `spot` (a click, Return).
    virtual void Choose(const TPictureSpot& spot) { (void)spot; }
    // The choices it offers, the same ones at every Refresh (none by
    // default), and the user's choice of option `option` of choice `choice`:
    // it reads anew at once.
    virtual std::vector<TPictureChoice> Choices() const { return {}; }
    virtual void SetChoice(std::size_t choice, int option) {
        (void)choice;
        (void)option;
    }
    // The files the buttons offer: their suggested names, and the figures.
    virtual std::string FileStem() const = 0;
    virtual std::string Csv() const = 0;
};

class TPictureWindow {
public:
    // Made hidden; `owner` is the main window (its boxes' parent).
    TPictureWindow(TForm& owner, std::unique_ptr<TPictureSource> source);
    ~TPictureWindow();
    TPictureWindow(const TPictureWindow&) = delete;
    TPictureWindow& operator=(const TPictureWindow&) = delete;

    // Shown and raised, the focus on the picture.
    void Show();
    bool Visible() const;
    // The source read anew, and everything it shows redrawn; the cursor
    // kept where its item still is.
    void Refresh();
    TPictureSource& Source() { return *source_; }
    const TPictureSource& Source() const { return *source_; }
    // What the cursor is on (none before a key moved it).
    const std::optional<TPictureSpot>& Cursor() const { return cursor_; }
    // Moves it as `key` does (what the back-end calls for the user's key).
    void Press(TPictureKey key);
    // The user chose the spot at (x, y) of the picture.
    void ChooseAt(int x, int y);
    // The user chose option `option` of the source's choice `choice`: what
    // it shows is read anew and drawn again, its cursor starting afresh.
    void Choose(std::size_t choice, int option);
    // What the tooltip says at (x, y) of the picture; empty for nothing.
    std::string HintAt(int x, int y) const;
    // The buttons' actions: each asks for a file (the owner's save box).
    void SavePicture();
    void SaveData();
    // The back-end's scale: 1 at 96 DPI.
    double Scale() const;
    // The picture at that scale, with the cursor's frame: what the
    // back-end shows.
    TDrawing Framed() const;

    struct TImpl;  // the back-end's window

private:
    TForm& owner_;
    std::unique_ptr<TPictureSource> source_;
    std::optional<TPictureSpot> cursor_;
    std::unique_ptr<TImpl> impl_;
    // The back-end shows what the source and the cursor now are.
    void Shown();
    friend struct TImpl;
    friend struct TProbe;
};

}  // namespace win
