// Saves a picture of the window: after start-up, or after a finished sweep
// over one segment, with the hint of one tile open. For the README and the
// guide; run it inside the private test network:
//   unshare -n tests/labnet.sh xvfb-run -a build/bin/sodrel_snapshot [--past DAYS] [--show WHAT]
//       out.png [prefix [host [+n|-n ...]]]
// With lab hosts to switch (+n up, -n down), it sweeps once, switches them,
// and sweeps again: the second sweep shows what changed.
// --past DAYS: the window starts on a history of its own (in a scratch
// directory, never the user's) of DAYS days of an office's sweeps of the
// prefix's segment, made up: hourly on working days, twice on weekends.
// --show list|host|segment: the picture is then of the host list, of the
// host's history, or of the segment's, opened after the last sweep.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "history/store.h"
#include "lab.h"
#include "platform/ui/application.h"
#include "platform/ui/pictureview.h"
#include "tilemenu/tilemenu.h"
#include "unit1.h"

namespace {

// Who is who in a segment's made-up office: the router and a server always
// there, a printer asleep (present by ARP) out of hours, a laptop on
// working days, a phone that answers ARP alone, a host gone four days ago
// and a device new two days ago; in the lab, or on the link segment.
struct TOffice {
    int Router, Server, Printer, Laptop, Desktop, Phone, Gone, New;
};

bool SeedHistory(const std::string& segment, int days, const std::string& directory) {
    const TOffice office =
        segment == lab::kLinkPrefix ? TOffice{10, 80, 83, 22, 26, 20, 37, 21} : TOffice{1, 2, 17, 64, 100, 3, 37, 150};
    std::string message;
    const std::time_t now = std::time(nullptr);
    auto store = history::TStore::Open(directory + "/sodrel/hosts.sqlite", message, now);
    if (!store) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return false;
    }
    std::tm today{};
    localtime_r(&now, &today);
    for (int d = days; d >= 0; --d) {
        std::tm day = today;
        day.tm_mday -= d;
        day.tm_hour = day.tm_min = day.tm_sec = 0;
        day.tm_isdst = -1;
        const std::time_t midnight = std::mktime(&day);
        localtime_r(&midnight, &day);
        const bool working = day.tm_wday >= 1 && day.tm_wday <= 5;
        for (int hour = 0; hour < 24; ++hour) {
            if (working ? hour < 8 || hour > 19 : hour != 10 && hour != 16) continue;
            const std::time_t at = midnight + hour * 3600 + 5 * 60;
            if (at > now - 3600) break;
            history::TSweepFacts facts{segment, at, 0, 470, {}, {}};
            auto host = [&](int n, bool answered) {
                char card[20];
                std::snprintf(card, sizeof card, "00:00:5e:00:53:%02d", n % 100);
                facts.Hosts.push_back({n, answered, !answered, card});
                if (answered) ++facts.Answered;
            };
            const bool hours = working && hour >= 8 && hour <= 18;
            host(office.Router, true);
            host(office.Server, true);
            host(office.Printer, hours);
            if (working && hour >= 9 && hour <= 17 && hour != 12 && day.tm_wday != 3) host(office.Laptop, true);
            if (working) host(office.Desktop, true);
            if (hours) host(office.Phone, false);
            if (d > 4) host(office.Gone, true);
            if (d <= 2) host(office.New, true);
            store->WriteSweep(facts);
        }
    }
    char printer[20];
    std::snprintf(printer, sizeof printer, "00:00:5e:00:53:%02d", office.Printer % 100);
    store->SetDeviceLabel(printer, "打印机 (二楼)", now);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int past = 0;
    std::string show;
    for (; argc > 2 && argv[1][0] == '-' && argv[1][1] == '-'; argc -= 2, argv += 2) {
        const std::string option = argv[1];
        if (option == "--past") {
            past = std::atoi(argv[2]);
        } else if (option == "--show") {
            show = argv[2];
        } else {
            break;
        }
        argv[2] = argv[0];
    }
    if (argc < 2 || (!show.empty() && (argc < 3 || (show == "host" && argc < 4)))) {
        std::fprintf(stderr, "usage: %s [--past DAYS] [--show list|host|segment] out.png [prefix [host]]\n", argv[0]);
        return 2;
    }
    QTemporaryDir data;
    if (past > 0) {
        if (!data.isValid() || !SeedHistory(argv[2], past, data.path().toStdString())) return 1;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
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
        if (!show.empty()) {
            // The window asked for, then its picture at the next tick.
            QDialog* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != &form) shown = qobject_cast<QDialog*>(w) ? static_cast<QDialog*>(w) : shown;
            if (!shown) {
                if (show == "list") {
                    form.TileMenu().HostList();
                    form.TileMenu().HostListWindow()->SetFilter(1);  // those there: the picture's rows
                }
                if (show == "host") form.TileMenu().HostHistory(form.Tile(host));
                if (show == "segment") {
                    form.TileMenu().SegmentHistory();
                    // The rows of the addresses ever seen, readable at a glance.
                    if (win::TPictureWindow* map = form.TileMenu().HistoryWindow(argv[2])) map->Choose(1, 1);
                }
                return;
            }
            shown->grab().save(out);
            QCoreApplication::quit();
            return;
        }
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
