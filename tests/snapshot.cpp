// Saves a picture of the window: after start-up, or after a finished sweep
// over one segment, with the hint of one tile open. For the README; run it
// inside the private test network:
//   unshare -n tests/labnet.sh xvfb-run -a build/bin/sodrel_snapshot out.png [prefix [host [+n|-n ...]]]
// With lab hosts to switch (+n up, -n down), it sweeps once, switches them,
// and sweeps again: the second sweep shows what changed.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <cstdlib>

#include "lab.h"
#include "platform/ui/application.h"
#include "unit1.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [prefix [host]]\n", argv[0]);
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
    const int host = argc > 3 ? std::atoi(argv[3]) : 0;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    bool hinted = false;
    int switches = argc > 4 ? 4 : argc;  // the next host to switch, once this sweep is done
    QObject::connect(&poll, &QTimer::timeout, [&] {
        bool idle =
            form.Btnping->isEnabled() && form.Threads()->Count() == 0 && form.NameLookups().Threads()->Count() == 0;
        if (!idle && waited.elapsed() < 20000) return;
        if (switches < argc) {
            for (; switches < argc; ++switches) {
                const std::string why =
                    lab::SwitchLabHost(std::abs(std::atoi(argv[switches])), argv[switches][0] == '+');
                if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
            }
            form.Btnping->click();
            waited.restart();
            return;
        }
        QCoreApplication::sendPostedEvents(&form, SHOWIPSTATE);
        QCoreApplication::sendPostedEvents(&form, SHOWHOSTNAME);
        win::TPanel* tile = host >= 1 && host <= 254 ? form.Tile(host) : nullptr;
        if (!tile) {
            form.grab().save(out);
            QCoreApplication::quit();
            return;
        }
        if (!hinted) {
            // The hint where the pointer would be; the picture at the next tick.
            QToolTip::showText(tile->mapToGlobal(tile->rect().center()), tile->toolTip(), tile);
            hinted = true;
            return;
        }
        // The window's frame and the hint, from the screen.
        QRect area = form.frameGeometry();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QTipLabel")) area = area.united(w->geometry());
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(out);
        QCoreApplication::quit();
    });
    poll.start(300);
    return QApplication::exec();
}
