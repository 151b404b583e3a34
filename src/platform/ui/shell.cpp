// Modal boxes, the same on every system: the test seam in front of the
// system's box (SystemBox, in each back-end's shell.cpp).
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

}  // namespace win
