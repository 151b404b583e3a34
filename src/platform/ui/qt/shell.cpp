// Modal boxes on Qt.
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

}  // namespace win
