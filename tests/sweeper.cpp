// Opens the window and sweeps a prefix of the private test network again
// and again, as a user pressing Ping each time the last sweep completes:
//   sodrel_sweeper PREFIX COUNT
// COUNT sweeps, or without end for 0. Prints "swept N" as sweep N
// completes, and each box the window shows on the standard error. Exit 0
// after COUNT sweeps. For the tests of history shared by two windows, and
// of a program killed while it writes.
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/services/lifetime.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"
#include "unit1.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    win::TApplication app(argc, argv);
    static win::TNeverDestroyed<win::testing::TScopedFakes> fakes;
    win::testing::SetHostNameLookup([](const std::string&) { return std::string(); });
    win::testing::SetBoxHook([](win::TBoxKind, const std::string&, const std::string& text) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return win::IDOK;
    });
    const int count = std::atoi(argv[2]);
    auto form = std::make_unique<TfrmSodrel>();
    form->edtIp->setText(QString::fromLocal8Bit(argv[1]));
    int swept = 0;
    bool running = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form->Btnping->isEnabled()) return;
        if (running) {
            running = false;
            std::printf("swept %d\n", ++swept);
            std::fflush(stdout);
            if (count > 0 && swept >= count) {
                form.reset();  // its last record written
                QCoreApplication::quit();
                return;
            }
        }
        running = true;
        form->Btnping->click();
    });
    poll.start(1);
    QApplication::exec();
    return 0;
}
