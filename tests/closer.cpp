// Opens the window, presses Ping on a segment of the private test network,
// and closes the window after a given number of milliseconds.
//   sodrel_closer PREFIX DELAY_MS
// Exit 0 when the window closed within 2 s; 3 when it took longer. Built
// with the sanitizers, a leak or a race ends it with their own exit code.
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"
#include "unit1.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    win::TApplication app(argc, argv);
    win::testing::TScopedFakes fakes;
    win::testing::SetBoxHook([](win::TBoxKind, const std::string&, const std::string&) { return win::IDOK; });
    auto form = std::make_unique<TfrmSodrel>();
    form->show();
    form->edtIp->setText(QString::fromLocal8Bit(argv[1]));
    form->Btnping->click();
    qint64 closeMs = -1;
    QTimer::singleShot(std::atoi(argv[2]), [&] {
        QElapsedTimer t;
        t.start();
        form->close();
        form.reset();
        closeMs = t.elapsed();
        QCoreApplication::quit();
    });
    QApplication::exec();
    if (closeMs < 0 || closeMs > 2000) {
        std::fprintf(stderr, "closing took %lld ms\n", static_cast<long long>(closeMs));
        return 3;
    }
    return 0;
}
