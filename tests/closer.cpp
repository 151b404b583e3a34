// Opens the window, presses Ping on a segment of the private test network,
// and closes the window after a given number of milliseconds.
//   sodrel_closer PREFIX DELAY_MS [names]
// With "names", a name server answers each lookup after 0 to 40 ms, so
// lookups are still running, and waking, while the program exits.
// Exit 0 when the window closed within 2 s; 3 when it took longer. Built
// with the sanitizers, a leak or a race ends it with their own exit code.
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/services/lifetime.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"
#include "unit1.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    win::TApplication app(argc, argv);
    // The fakes stay to the very end: lookups nobody waits for may ask them
    // while the process exits.
    static win::TNeverDestroyed<win::testing::TScopedFakes> fakes;
    if (argc > 3 && std::string(argv[3]) == "names")
        win::testing::SetHostNameLookup([](const std::string& address) {
            thread_local std::minstd_rand random{std::random_device{}()};
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 41));
            return "host-" + address.substr(address.rfind('.') + 1) + ".lab";
        });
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
