// Saves a picture of the window: after start-up, or after a finished sweep
// over one segment. For the README; run it inside the private test network:
//   unshare -n tests/labnet.sh xvfb-run -a build/bin/sodrel_snapshot out.png [prefix]
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "platform/ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [prefix]\n", argv[0]);
        return 2;
    }
    win::TApplication app(argc, argv);
    TfrmSodrel form;
    form.show();
    QString out = QString::fromLocal8Bit(argv[1]);
    if (argc > 2) {
        form.edtIp->setText(QString::fromLocal8Bit(argv[2]));
        form.Btnping->click();
    }
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        bool idle = form.Btnping->isEnabled() && form.Threads()->Count() == 0;
        if (!idle && waited.elapsed() < 20000) return;
        QCoreApplication::sendPostedEvents(&form, SHOWIPSTATE);
        form.grab().save(out);
        QCoreApplication::quit();
    });
    poll.start(300);
    return QApplication::exec();
}
