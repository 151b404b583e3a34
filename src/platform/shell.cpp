#include "platform/shell.h"

#include <QApplication>
#include <QMessageBox>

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

void ShowMessage(QWidget* parent, const QString& text) {
    if (g_boxHook) {
        g_boxHook(TBoxKind::Message, QApplication::applicationName(), text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

int ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
    if (g_boxHook) return g_boxHook(TBoxKind::Error, caption, text);
    auto pressed = QMessageBox::critical(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

}  // namespace win
