// Program entry: the application, its one main window, the event loop.
#include "platform/ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    win::TApplication app(argc, argv);
    TfrmSodrel form;
    frmSodrel = &form;
    form.Show();
    int rc = app.Run();
    frmSodrel = nullptr;
    return rc;
}
