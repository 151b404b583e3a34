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

enum class TBoxKind { Message, Error, Question };

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class TForm;

// A modal box with `text` and an OK button; the caption is the application
// title.
void ShowMessage(TForm* parent, const std::string& text);
// A modal error box with OK and Cancel; IDOK or IDCANCEL.
int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text);
// A modal question with OK and Cancel; true for OK.
bool Confirm(TForm* parent, const std::string& text);
// A modal box asking for one line of text, `initial` in it to start with;
// nullopt when the user cancels.
std::optional<std::string> AskText(TForm* parent, const std::string& prompt, const std::string& initial);
// A modal box with `text` (lines) above a list of `choices`, the one at
// `current` chosen to start with; the index the user chose, or nullopt
// when the user cancels.
std::optional<int> AskChoice(TForm* parent, const std::string& text, const std::vector<std::string>& choices,
                             int current);

// One entry of a context menu: a command, or (with Items) a submenu. A
// checked command shows its check mark.
// An item with no caption, no command and no submenu is a separator.
struct TMenuItem {
    std::string Caption;
    std::function<void()> OnClick;
    bool Checked = false;
    std::vector<TMenuItem> Items;
    // The key that does the same where the menu was opened ("Space",
    // "Ctrl+L"), shown beside the caption; empty for none.
    std::string Shortcut{};
    bool Separator() const { return Caption.empty() && !OnClick && Items.empty(); }
};

// Shows `items` as a context menu at the screen point (x, y) and runs the
// chosen command's OnClick through the error report; nothing when the menu
// is dismissed. Submenus open by mouse and by keyboard, as the system's do.
void PopupMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y);

// The desktop's notifications, for news the user may not be watching the
// window for. ShowNotifier(true) gives the window its place to tell them
// from (Windows: an icon in the notification area, with `tip` as its hint;
// elsewhere nothing shows), false takes it away again. Notify tells `title`
// and `text` once: on Windows as a balloon from that icon, elsewhere
// through the desktop's notification service (freedesktop's, on the session
// bus) where one runs. Where nothing can show it, nothing happens: no error,
// no wait.
void ShowNotifier(TForm* parent, bool on, const std::string& tip);
void Notify(TForm* parent, const std::string& title, const std::string& text);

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
// The system's own menu and dialog (each back-end's): the chosen command
// (an item of `items` or of a submenu), or nullptr; the chosen file, or
// nullopt.
const TMenuItem* SystemMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y);
std::optional<std::string> SystemSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                              const std::string& kind);
// The system's own box asking for a line of text (each back-end's).
std::optional<std::string> SystemAskText(TForm* parent, const std::string& prompt, const std::string& initial);
std::optional<int> SystemAskChoice(TForm* parent, const std::string& text, const std::vector<std::string>& choices,
                                   int current);
// The system's own notifier and notification (each back-end's); false
// when the system took no notification.
void SystemNotifier(TForm* parent, bool on, const std::string& tip);
bool SystemNotify(TForm* parent, const std::string& title, const std::string& text);

}  // namespace win
