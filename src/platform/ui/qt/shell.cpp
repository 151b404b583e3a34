// Boxes, menus, the save dialog and the clipboard on Qt.
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "controls_impl.h"
#include "platform/ui/shell.h"

namespace win {

int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text) {
    const QString c = QString::fromStdString(caption), t = QString::fromStdString(text);
    if (kind == TBoxKind::Message) {
        QMessageBox::information(parent, c, t);
        return IDOK;
    }
    // An error also goes to the standard error output, where a desktop
    // session keeps it (the journal, ~/.xsession-errors) after the box has
    // gone; its carriage returns as line ends.
    std::string logged = text;
    std::replace(logged.begin(), logged.end(), '\r', '\n');
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), logged.c_str());
    auto pressed = QMessageBox::critical(parent, c, t, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

int SystemMenu(TForm* parent, const std::vector<std::string>& captions, int x, int y) {
    QMenu menu(parent);
    for (const std::string& caption : captions) menu.addAction(QString::fromStdString(caption));
    QAction* chosen = menu.exec(QPoint(x, y));
    return chosen ? static_cast<int>(menu.actions().indexOf(chosen)) : -1;
}

std::optional<std::string> SystemSaveFileName(TForm* parent, const std::string& title, const std::string& suggested,
                                              const std::string& kind) {
    const QString file = QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                                      QString::fromStdString(suggested), QString::fromStdString(kind));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

bool SetClipboardText(TForm*, const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

}  // namespace win
