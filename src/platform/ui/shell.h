// What the desktop offers around the window: modal boxes, context menus,
// the save-file dialog and the clipboard, each the system's own, behind a
// seam that tests replace (seams.h; the clipboard is always the real one).
// Texts are UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum class TBoxKind { Message, Error };

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class TForm;

// A modal box with `text` and an OK button; the caption is the application
// title.
void ShowMessage(TForm* parent, const std::string& text);
// A modal error box with OK and Cancel; IDOK or IDCANCEL.
int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text);

// One entry of a context menu.
struct TMenuItem {
    std::string Caption;
    std::function<void()> OnClick;
};

// Shows `items` as a context menu at the screen point (x, y) and runs the
// chosen item's OnClick through the error report; nothing when the menu is
// dismissed.
void PopupMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y);

// The system's save-file dialog, asking where to write a file of `kind`
// (e.g. "CSV (*.csv)"), offering `suggested` as its name; nullopt when the
// user cancels.
std::optional<std::string> AskSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                           const std::string& kind);

// Puts `text` on the system's clipboard; false when the clipboard cannot
// be had.
bool SetClipboardText(TForm* parent, const std::string& text);

// The system's own box of that kind (each system's back-end): what the two
// above show when no test has put a hook in place.
int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text);
// The system's own menu and dialog (each back-end's): the chosen item's
// index, or -1; the chosen file, or nullopt.
int SystemMenu(TForm* parent, const std::vector<std::string>& captions, int x, int y);
std::optional<std::string> SystemSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                              const std::string& kind);

}  // namespace win
