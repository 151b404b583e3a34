// Modal boxes on Qt.
#include <QMessageBox>

#include "platform/controls.h"
#include "platform/shell.h"

namespace win {

int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text) {
    const QString c = QString::fromStdString(caption), t = QString::fromStdString(text);
    if (kind == TBoxKind::Message) {
        QMessageBox::information(parent, c, t);
        return IDOK;
    }
    auto pressed = QMessageBox::critical(parent, c, t, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

}  // namespace win
