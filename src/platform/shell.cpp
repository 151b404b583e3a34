#include "platform/shell.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/application.h"
#include "platform/controls.h"

namespace win {

namespace {
// Seam (platform/testing.h): set only while no platform thread runs; only
// ever used on the UI thread.
testing::TBoxHook g_boxHook;
void RestoreBoxes() { g_boxHook = nullptr; }

}  // namespace

namespace testing {
void SetBoxHook(TBoxHook hook) {
    OnRestore(&RestoreBoxes);
    g_boxHook = std::move(hook);
}
}  // namespace testing

void ShowMessage(TForm* parent, const std::string& text) {
    if (g_boxHook) {
        g_boxHook(TBoxKind::Message, ApplicationTitle(), text);
        return;
    }
    QMessageBox::information(parent, QString::fromStdString(ApplicationTitle()), QString::fromStdString(text));
}

int ShowErrorBox(TForm* parent, const std::string& caption, const std::string& text) {
    if (g_boxHook) return g_boxHook(TBoxKind::Error, caption, text);
    auto pressed = QMessageBox::critical(parent, QString::fromStdString(caption), QString::fromStdString(text),
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

}  // namespace win
