// Starts the window as the program does, on the machine it runs on, and
// prints what the user sees first:
//   title=<window title>
//   local=<status-bar panel of the local address>
//   prefix=<default prefix>
// With "sweep", it then presses Ping on that default prefix and prints the
// answering hosts once the sweep is over:
//   answered=<host numbers, comma-separated>
// Run it only inside a network namespace of the test's own making.
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

#include "platform/ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    win::TApplication app(argc, argv);
    TfrmSodrel form;
    form.show();
    std::printf("title=%s\nlocal=%s\nprefix=%s\n", form.windowTitle().toUtf8().constData(),
                form.StatusBar1->Text(4).c_str(), form.edtIp->text().toUtf8().constData());
    if (argc > 1 && std::strcmp(argv[1], "sweep") == 0) {
        form.Btnping->click();
        QElapsedTimer t;
        t.start();
        while (!(form.Btnping->isEnabled() && form.Threads()->Count() == 0) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(&form, SHOWIPSTATE);
        std::string answered;
        for (int n = 1; n <= 254; ++n)
            if (form.Tile(n)->Color() == win::clRed) answered += (answered.empty() ? "" : ",") + std::to_string(n);
        std::printf("answered=%s\n", answered.c_str());
    }
    return 0;
}
