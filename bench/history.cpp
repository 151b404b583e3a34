// Benchmark of history: a store holding a year of a 5-minute repeat on one
// segment, made here, then what it costs the window. Figures, not pass or
// fail. Run through `./build.sh bench`; it keeps its files in a directory
// of its own (the first argument, or a new one under /tmp).
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "child.h"
#include "history/history.h"
#include "history/store.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/shell.h"
#include "timeline/picture.h"
#include "timeline/timeline.h"
#include "timeline/views.h"
#include "unit1.h"

namespace fs = std::filesystem;

namespace {

double NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Card(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "00:00:5e:00:54:%02x", n & 0xFF);
    return text;
}

constexpr history::TTime kFiveMinutes = 300;

// Rows of `table` in the store at `file`, read with SQLite's own API.
long long Rows(const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// `days` of a 5-minute repeat on 192.0.2 ending at `end`: 20 hosts always
// there, 12 that come and go (laptops, phones), a card now and then that
// moves to another address. Written sweep by sweep, as the window does.
long MakeYear(history::TStore& store, history::TTime end, int days) {
    std::mt19937 random(20261216);
    std::bernoulli_distribution flip(0.02), move(0.0005);
    bool on[256] = {};
    int place[256];
    for (int n = 0; n < 256; ++n) place[n] = n;
    long changes = 0;
    const long sweeps = days * 24L * 3600 / kFiveMinutes;
    for (long i = 0; i < sweeps; ++i) {
        history::TSweepFacts s;
        s.Segment = "192.0.2";
        s.At = end - (sweeps - i) * kFiveMinutes;
        s.ElapsedMs = 460;
        for (int card = 1; card <= 32; ++card) {
            if (card > 20 && flip(random)) {
                on[card] = !on[card];
                s.Changes.push_back({place[card],
                                     on[card] ? history::TSweepFacts::TKind::Came : history::TSweepFacts::TKind::Went,
                                     Card(card)});
            }
            if (move(random)) {
                place[card] = 100 + card + static_cast<int>(random() % 50);
                s.Changes.push_back({place[card], history::TSweepFacts::TKind::Moved, Card(card)});
            }
            if (card <= 20 || on[card]) s.Hosts.push_back({place[card], true, false, Card(card)});
        }
        s.Answered = static_cast<int>(s.Hosts.size());
        changes += static_cast<long>(s.Changes.size());
        store.WriteSweep(s);
    }
    return changes;
}

// A sweep's write with 254 answering hosts, each with its card.
history::TSweepFacts FullSweep(history::TTime at) {
    history::TSweepFacts s{"192.0.2", at, 254, 300, {}, {}};
    for (int n = 1; n <= 254; ++n) s.Hosts.push_back({n, true, false, Card(n)});
    return s;
}

double FileMiB(const fs::path& file) {
    std::error_code e;
    double bytes = 0;
    for (const char* suffix : {"", "-wal"})
        if (fs::exists(file.string() + suffix, e))
            bytes += static_cast<double>(fs::file_size(file.string() + suffix, e));
    return bytes / (1024.0 * 1024.0);
}

// Start-up of a child window over the store in XDG_DATA_HOME: prints the
// moments of its first paint and of its history being read.
int StartupChild(int argc, char** argv) {
    win::TApplication app(argc, argv);
    win::testing::TScopedFakes fakes;
    win::testing::SetBoxHook([](win::TBoxKind, const std::string&, const std::string& text) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return win::IDOK;
    });
    TfrmSodrel form;
    double painted = 0;
    struct Painted : QObject {
        double* at;
        explicit Painted(double* a) : at(a) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && *at == 0) *at = NowMs();
            return false;
        }
    } filter(&painted);
    form.installEventFilter(&filter);
    form.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (painted == 0 || !form.History().On()) return;
        // Its history of the segment the grid shows, read.
        const double ready = NowMs();
        std::printf("%.3f %.3f\n", painted, ready);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    poll.start(0);
    return QApplication::exec();
}

std::pair<double, double> Startup(const char* self, const fs::path& data) {
    const double t0 = NowMs();
    const std::string out = bench::ChildOutput({self, "--startup-child"}, data.string());
    double painted = -1, ready = -1;
    if (std::sscanf(out.c_str(), "%lf %lf", &painted, &ready) != 2) return {-1, -1};
    return {painted - t0, ready - t0};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return StartupChild(argc, argv);
    const fs::path work =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("sodrel-history-bench-" + std::to_string(getpid()));
    const fs::path year = work / "year" / "sodrel" / "hosts.sqlite";
    const fs::path empty = work / "empty";
    fs::create_directories(empty);
    const history::TTime now = std::time(nullptr);

    std::printf("Sodrel history benchmark: a year of a 5-minute repeat on one segment\n\n");
    std::string message;
    double madeMs = 0;
    long changes = 0;
    if (!fs::exists(year)) {
        auto store = history::TStore::Open(year.string(), message, now);
        if (!store) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        const double t0 = NowMs();
        changes = MakeYear(*store, now, 365);
        madeMs = NowMs() - t0;
    }
    auto store = history::TStore::Open(year.string(), message, now);
    if (!store) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| sweeps in the store | %lld |\n", Rows(year, "sweeps"));
    std::printf("| changes in the store | %lld |\n", Rows(year, "changes"));
    if (madeMs > 0)
        std::printf("| made in | %.1f s (%.3f ms a sweep, %ld changes) |\n", madeMs / 1000,
                    madeMs / static_cast<double>(Rows(year, "sweeps")), changes);
    std::printf("| file size, a year of data | %.1f MiB |\n", FileMiB(year));

    // A completed sweep's write: 254 answering hosts, each with its card.
    std::vector<double> writes;
    for (int i = 0; i < 200; ++i) {
        const double t0 = NowMs();
        store->WriteSweep(FullSweep(now + 1 + i));
        writes.push_back(NowMs() - t0);
    }
    std::vector<double> sorted = writes;
    std::sort(sorted.begin(), sorted.end());
    std::printf("| a completed sweep's write, 254 hosts (of 200: median; 95th; max) | %.2f ms; %.2f ms; %.2f ms |\n",
                Median(writes), sorted[sorted.size() * 95 / 100], sorted.back());

    // The segment's history read, as the window does when the segment changes.
    std::vector<double> reads;
    for (int i = 0; i < 20; ++i) {
        const double t0 = NowMs();
        const history::TSegmentHistory h = store->Read("192.0.2");
        reads.push_back(NowMs() - t0);
        if (h.Addresses.empty()) return 1;
    }
    std::printf("| segment change to its history read (median of 20) | %.2f ms |\n", Median(reads));

    // The pictures' figures: the segment's last 30 days, day by day for all
    // 254 hosts, and one host's strip of those days' sweeps.
    std::vector<double> maps, strips;
    const std::vector<history::TTime> bounds = timeline::DayBounds(now);
    // Drawn as the windows draw them, by the toolkit: its application
    // object, off screen, the children's environment untouched.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int guiArgc = 1;
    auto gui = std::make_unique<QApplication>(guiArgc, argv);
    if (platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);
    for (int i = 0; i < 20; ++i) {
        double t0 = NowMs();
        const std::vector<history::TSweepBits> sweeps = store->SweepsBetween("192.0.2", bounds.front(), bounds.back());
        const std::vector<timeline::TDay> days =
            timeline::SegmentDays(bounds, sweeps, store->UnsweptSince("192.0.2", bounds.front()));
        const win::TDrawnPixels map = win::DrawPixels(timeline::MapPicture(days, 1.0));
        maps.push_back(NowMs() - t0);
        t0 = NowMs();
        const timeline::TStrip strip =
            timeline::HostStrip(7, store->SweepsBetween("192.0.2", bounds.front(), bounds.back()));
        const win::TDrawnPixels drawn = win::DrawPixels(timeline::StripPicture(strip, bounds, 1.0));
        strips.push_back(NowMs() - t0);
        if (days.empty() || strip.Marks.empty() || map.Pixels.empty() || drawn.Pixels.empty()) return 1;
    }
    std::printf("| the segment's 30 days, read, counted for 254 hosts and drawn (median of 20) | %.2f ms |\n",
                Median(maps));
    std::printf("| a host's 30-day strip, read and drawn (median of 20) | %.2f ms |\n", Median(strips));
    // The two windows as the tile menu opens them: made, read from the
    // store, drawn and shown, their first paint done.
    std::vector<double> segmentWindows, hostWindows;
    {
        win::TForm owner;
        const timeline::TStoreOf storeOf = [&store] { return store.get(); };
        for (int i = 0; i < 10; ++i) {
            for (const bool segment : {true, false}) {
                const double t0 = NowMs();
                win::TPictureWindow window(owner, segment ? timeline::SegmentSource(storeOf, "192.0.2", nullptr)
                                                          : timeline::HostSource(storeOf, "192.0.2", 7));
                window.Show();
                QCoreApplication::processEvents();
                (segment ? segmentWindows : hostWindows).push_back(NowMs() - t0);
            }
        }
    }
    std::printf("| the segment's history window opened: read, drawn, shown (median of 10) | %.2f ms |\n",
                Median(segmentWindows));
    std::printf("| a host's history window opened: read, drawn, shown (median of 10) | %.2f ms |\n",
                Median(hostWindows));
    gui.reset();
    store.reset();

    // Start-up, over no store and over the year's.
    std::vector<double> paintEmpty, paintYear, readyYear;
    for (int i = 0; i < 7; ++i) {
        fs::remove_all(empty / "sodrel");
        paintEmpty.push_back(Startup(argv[0], empty).first);
        const auto [painted, ready] = Startup(argv[0], work / "year");
        paintYear.push_back(painted);
        readyYear.push_back(ready);
    }
    std::printf("| start-up, exec to first paint, no store yet (median of 7) | %.1f ms |\n", Median(paintEmpty));
    std::printf("| start-up, exec to first paint, a year's store (median of 7) | %.1f ms |\n", Median(paintYear));
    std::printf("| start-up, exec to the year's history read (median of 7) | %.1f ms |\n", Median(readyYear));

    // Pruning: another 50 days of sweeps before the year, then everything
    // older than 400 days goes, as each start of the program does. Sizes
    // once the store is closed (its log copied back).
    {
        const double before = FileMiB(year);
        {
            auto older = history::TStore::Open(year.string(), message, now);
            MakeYear(*older, now - 365L * 24 * 3600, 50);
        }
        const long long grown = Rows(year, "sweeps");
        const double grownMiB = FileMiB(year);
        double pruneMs = 0;
        {
            auto older = history::TStore::Open(year.string(), message, now);
            const double t0 = NowMs();
            older->Prune(now - 400L * 24 * 3600);
            pruneMs = NowMs() - t0;
        }
        const long long pruned = Rows(year, "sweeps");
        std::printf("| file size, a year and 50 days (%lld sweeps) | %.1f MiB (a year: %.1f MiB) |\n", grown, grownMiB,
                    before);
        std::printf("| file size after pruning to 400 days (%lld sweeps) | %.1f MiB (%.0f ms to prune) |\n", pruned,
                    FileMiB(year), pruneMs);
    }
    if (argc <= 1) fs::remove_all(work);
    return 0;
}
