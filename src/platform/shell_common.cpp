// Modal boxes, the same on every system: the test seam in front of the
// system's box (SystemBox, shell.cpp or shell_win32.cpp).
#include "platform/application.h"
#include "platform/shell.h"

namespace win {

namespace {
// Seam (platform/testing.h): set only while no platform thread runs; only
// ever used on the UI thread.
testing::TBoxHook g_boxHook;
void RestoreBoxes() { g_boxHook = nullptr; }
}  // namespace

void testing::SetBoxHook(TBoxHook hook) {
    OnRestore(&RestoreBoxes);
    g_boxHook = std::move(hook);
}

void ShowMessage(TForm* parent, const std::string& text) {
    if (g_boxHook) {
        g_boxHook(TBoxKind::Message, ApplicationTitle(), text);
        return;
    }
    SystemBox(parent, TBoxKind::Message, ApplicationTitle(), text);
}

int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text) {
    if (g_boxHook) return g_boxHook(TBoxKind::Error, caption, text);
    return SystemBox(parent, TBoxKind::Error, caption, text);
}

}  // namespace win
