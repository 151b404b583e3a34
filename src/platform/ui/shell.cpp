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

bool Confirm(TForm* parent, const std::string& text) {
    if (auto pressed = seams::Box(TBoxKind::Question, ApplicationTitle(), text)) return *pressed == IDOK;
    return SystemBox(parent, TBoxKind::Question, ApplicationTitle(), text) == IDOK;
}

std::optional<std::string> AskText(TForm* parent, const std::string& prompt, const std::string& initial) {
    if (auto answer = seams::Text(prompt, initial)) return *answer;
    return SystemAskText(parent, prompt, initial);
}

std::optional<int> AskChoice(TForm* parent, const std::string& text, const std::vector<std::string>& choices,
                             int current) {
    if (auto answer = seams::Choice(text, choices, current)) return *answer;
    return SystemAskChoice(parent, text, choices, current);
}

void PopupMenu(TForm* parent, const std::vector<TMenuItem>& items, int x, int y) {
    const TMenuItem* chosen = nullptr;
    if (std::optional<int> index = seams::Menu(items)) {
        // The test's user goes down one level at a time, as a user does.
        for (const std::vector<TMenuItem>* level = &items;;) {
            if (*index < 0 || static_cast<std::size_t>(*index) >= level->size()) break;
            const TMenuItem& item = (*level)[static_cast<std::size_t>(*index)];
            if (item.Items.empty()) {
                chosen = &item;
                break;
            }
            level = &item.Items;
            index = seams::Menu(*level);
            if (!index) break;
        }
    } else {
        chosen = SystemMenu(parent, items, x, y);
    }
    if (chosen && chosen->OnClick) Guarded(chosen->OnClick);
}

void ShowNotifier(TForm* parent, bool on, const std::string& tip) {
    if (seams::Notifier(on)) return;
    SystemNotifier(parent, on, tip);
}

void Notify(TForm* parent, const std::string& title, const std::string& text) {
    if (seams::Notify(title, text)) return;
    SystemNotify(parent, title, text);
}

std::optional<std::string> AskSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                           const std::string& kind) {
    if (auto chosen = seams::SaveFileName(suggested)) return *chosen;
    return SystemSaveFileName(parent, title, suggested, kind);
}

}  // namespace win
