// Boxes, menus and the save dialog, the same on every system: the test seam
// in front of the system's own (System*, in each back-end's shell.cpp).
#include "platform/ui/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/seams.h"

namespace win {

void ShowMessage(TForm* parent, const std::string& text) {
    if (seams::Box(TBoxKind::Message, ApplicationTitle(), text)) return;
    SystemBox(parent, TBoxKind::Message, ApplicationTitle(), text);
}

int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text) {
    if (auto pressed = seams::Box(TBoxKind::Error, caption, text)) return *pressed;
    return SystemBox(parent, TBoxKind::Error, caption, text);
}

void PopupMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y) {
    std::vector<std::string> captions;
    for (const TMenuItem& item : items) captions.push_back(item.Caption);
    const std::optional<int> chosen = seams::Menu(captions);
    const int index = chosen ? *chosen : SystemMenu(parent, captions, x, y);
    if (index < 0 || static_cast<std::size_t>(index) >= items.size() || !items[index].OnClick) return;
    Guarded(items[index].OnClick);
}

std::optional<std::string> AskSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                           const std::string& kind) {
    if (auto chosen = seams::SaveFileName(suggested)) return *chosen;
    return SystemSaveFileName(parent, title, suggested, kind);
}

}  // namespace win
