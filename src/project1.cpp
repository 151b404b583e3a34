// Program entry: the application, its one main window, the event loop.
#include "platform/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    win::TApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sodrel.png")));
    TfrmSodrel form;
    frmSodrel = &form;
    form.show();
    int rc = QApplication::exec();
    frmSodrel = nullptr;
    return rc;
}
