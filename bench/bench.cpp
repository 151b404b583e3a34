// Benchmark: drives the real window on Qt's offscreen platform inside the
// private test network, and prints a table of medians. Run through
// `./build.sh bench`. Figures, not pass/fail: nothing here is a test.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "icmp.h"
#include "platform/services/threads.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/shell.h"
#include "unit1.h"

namespace {

double NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double CpuMs() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long RssKiB() {
    std::ifstream s("/proc/self/status");
    std::string line;
    while (std::getline(s, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long PeakRssKiB() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Where the UI thread's time goes in one sweep: the Ping handler (the
// reset, the queue, the monitor and 30 workers started), the results'
// handling, and the window's paints (how many, their total and longest).
struct UiTime {
    double pingMs = 0, resultsMs = 0, paintMs = 0, longestPaintMs = 0;
    int paints = 0;
};

struct Run {
    double wallMs, cpuMs, maxStallMs, p99StallMs;
    UiTime ui;
    double namesMs;     // from the completion reaching the window to the last name looked up
    double servicesMs;  // and to the last service probe ending
    double bareMs = 0;  // the same sweep without the window, run right after it
};

// Gaps between the ticks of a 1 ms timer on the UI thread. The first gap
// runs from Start: a sweep's meter starts just before Ping is pressed, so
// the Ping handler, which runs on the UI thread before any tick, is a
// stall like any other.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            double now = NowMs();
            gaps_.push_back(now - last_);
            last_ = now;
        });
    }
    void Start() {
        gaps_.clear();
        last_ = NowMs();
        timer_.start(1);
    }
    void Stop() { timer_.stop(); }
    double Max() const { return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end()); }
    double P99() const {
        if (gaps_.empty()) return 0;
        std::vector<double> g = gaps_;
        std::sort(g.begin(), g.end());
        return g[std::min(g.size() - 1, static_cast<size_t>(g.size() * 0.99))];
    }

private:
    QTimer timer_;
    double last_ = 0;
    std::vector<double> gaps_;
};

// The window, noting when each sweep's completion reaches it (the moment
// its names and services are asked for), and when the last probe's answer
// does.
class TBenchForm : public TfrmSodrel {
public:
    double DoneAt = 0;
    double ServicesAt = 0;  // when the last probe's answer came; 0 for none
    UiTime Ui;

    // The window's paints: Qt paints a window's widgets on its update request.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest) return TfrmSodrel::event(e);
        const double t0 = NowMs();
        const bool handled = TfrmSodrel::event(e);
        const double took = NowMs() - t0;
        Ui.paintMs += took;
        Ui.longestPaintMs = std::max(Ui.longestPaintMs, took);
        ++Ui.paints;
        return handled;
    }

protected:
    void Dispatch(win::TMessage& msg) override {
        if (msg.Msg == SHOWDONE) DoneAt = NowMs();
        if (msg.Msg == SHOWSERVICES) ServicesAt = NowMs();
        const double t0 = NowMs();
        TfrmSodrel::Dispatch(msg);
        if (msg.Msg == SHOWIPSTATE) Ui.resultsMs += NowMs() - t0;
    }
};

bool SweepDone(TfrmSodrel& f) {
    if (!f.Btnping->isEnabled() || f.Threads()->Count() != 0) return false;
    for (int n = 1; n <= 254; ++n)
        if (f.Tile(n)->Color() == win::clDefault) return false;
    return true;
}

Run Sweep(TBenchForm& f, StallMeter& meter, const QString& prefix) {
    f.edtIp->setText(prefix);
    f.ServicesAt = 0;
    meter.Start();
    double cpu0 = CpuMs(), t0 = NowMs();
    f.Ui = UiTime{};
    f.Btnping->click();
    f.Ui.pingMs = NowMs() - t0;
    // Wait in the event loop (a busy wait would count as the sweep's CPU).
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (SweepDone(f)) loop.quit();
    });
    check.start(1);
    loop.exec();
    // Stopped, or it would end every wait below at its next tick.
    check.stop();
    Run r{NowMs() - t0, CpuMs() - cpu0, 0, 0, f.Ui, 0, 0};
    meter.Stop();
    r.maxStallMs = meter.Max();
    r.p99StallMs = meter.P99();
    // The names and services of its hosts come after the sweep, and are
    // not the sweep's: the next run starts once they have all been shown.
    QTimer named;
    QObject::connect(&named, &QTimer::timeout, [&] {
        if (f.NameLookups().Threads()->Count() == 0) loop.quit();
    });
    named.start(1);
    loop.exec();
    r.namesMs = NowMs() - f.DoneAt;
    QCoreApplication::sendPostedEvents(&f, SHOWHOSTNAME);
    // Services: until the last probe's answer has reached the window.
    QObject::disconnect(&named, nullptr, nullptr, nullptr);
    QObject::connect(&named, &QTimer::timeout, [&] {
        if (f.ServiceProbes().Threads()->Count() == 0) loop.quit();
    });
    loop.exec();
    QCoreApplication::sendPostedEvents(&f, SHOWSERVICES);
    r.servicesMs = f.ServicesAt == 0 ? 0 : f.ServicesAt - f.DoneAt;
    named.stop();
    // The kernel frees the probes' sockets in the background for a while
    // after they close (2540 of them on loopback): the next run waits half
    // a second, as a user's next press would, so that it times its own
    // sweep alone.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    return r;
}

// What this machine gives the sweep itself: the same 30 workers' echoes,
// each worker a platform thread of the worker's stack size with an echo
// client of its own, the same data size, time-out and 1 ms pause, taking
// the same 254 addresses off a shared counter; no window, no queue lock, no
// monitor, nothing posted. From the first start to the last worker's end.
class TBareWorker : public win::TThread {
public:
    TBareWorker(std::shared_ptr<win::TThreadGroup> group, const std::string& prefix, std::atomic<int>& next)
        : TThread(std::move(group), 256 * 1024), prefix_(prefix), next_(next) {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override {
        for (int n; (n = next_.fetch_add(1)) <= 254;) {
            echo_.SetAddress(prefix_ + "." + std::to_string(n));
            echo_.FSize = 32;
            echo_.FTimeOut = 50;
            echo_.Ping();
            win::Sleep(1);
        }
    }

private:
    TICMP echo_;
    const std::string prefix_;
    std::atomic<int>& next_;
};

double BareSweepMs(const std::string& prefix) {
    auto group = std::make_shared<win::TThreadGroup>();
    std::atomic<int> next{1};
    const double t0 = NowMs();
    for (int i = 0; i < 30; ++i) win::TThread::Create<TBareWorker>(group, prefix, next);
    group->WaitIdle(10000);
    return NowMs() - t0;
}

// Start-up: from exec of a child to its window being shown and idle.
double StartupMs(const char* program, const char* arg) {
    const double t0 = NowMs();
    std::vector<std::string> args{program};
    if (arg) args.emplace_back(arg);
    const std::string out = bench::ChildOutput(args);
    return out.empty() ? -1 : std::atof(out.c_str()) - t0;
}

// The machine's part of the Ping handler, side by side with it: the
// monitor and 30 workers are 31 threads of 4 MiB stacks, started one after
// another on the UI thread, each running as soon as it is started. Here
// the same 31 start through the same platform threads, each only sleeping
// 1 ms (a worker's pause) and ending: no echo client, no queue, no window.
class TIdleWorker : public win::TThread {
public:
    explicit TIdleWorker(std::shared_ptr<win::TThreadGroup> group) : TThread(std::move(group)) {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override { win::Sleep(1); }
};

double ThreadStartsMs() {
    auto group = std::make_shared<win::TThreadGroup>();
    const double t0 = NowMs();
    for (int i = 0; i < 31; ++i) win::TThread::Create<TIdleWorker>(group);
    const double took = NowMs() - t0;
    group->WaitIdle(10000);
    return took;
}

// What each host offers is asked once an hour and kept in the history: a
// sweep whose hosts were probed within the hour asks nothing. So that every
// figure is a probe, each is measured by a child of its own over a new,
// empty store (its own XDG_DATA_HOME): one sweep of PREFIX, then the last
// probe's answer after the sweep's end, printed in ms.
int ServicesChild(int argc, char** argv, const char* prefix) {
    win::TApplication app(argc, argv);
    win::testing::TScopedFakes fakes;
    TBenchForm form;
    form.show();
    StallMeter meter;
    std::printf("%.3f\n", Sweep(form, meter, prefix).servicesMs);
    std::fflush(stdout);
    return 0;
}

double ServicesMs(const char* program, const char* prefix) {
    std::string store = (std::filesystem::temp_directory_path() / "sodrel-bench-XXXXXX").string();
    if (!mkdtemp(store.data())) return -1;
    const std::string out = bench::ChildOutput({program, "--services-child", prefix}, store);
    std::filesystem::remove_all(store);
    return out.empty() ? -1 : std::atof(out.c_str());
}

int StartupChild(int argc, char** argv) {
    win::TApplication app(argc, argv);
    TfrmSodrel form;
    form.show();
    QTimer::singleShot(0, [] {
        std::printf("%.3f\n", NowMs());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    // As the program's entry does, first.
    win::PrepareForThreads();
    if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return StartupChild(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--services-child") == 0) return ServicesChild(argc, argv, argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    win::TApplication app(argc, argv);
    win::testing::TScopedFakes fakes;
    win::testing::SetBoxHook([](win::TBoxKind, const std::string&, const std::string&) { return win::IDOK; });
    TBenchForm form;
    form.show();
    StallMeter meter;

    struct Segment {
        const char* name;
        QString prefix;
        int answering;
    } const segments[] = {
        {"all answering (127.0.0)", "127.0.0", 254},
        {"mixed (192.0.2, 8 answer)", "192.0.2", 8},
        {"all silent (203.0.113)", "203.0.113", 0},
    };
    Sweep(form, meter, "127.0.0");  // warm-up

    std::printf(
        "Sodrel sweep benchmark, median of %d runs (%d of the all-answering sweep; 30 workers, 50 ms "
        "time-out)\n\n",
        runs, 4 * runs);
    std::printf(
        "| segment | wall ms | design floor ms | wall / floor | CPU ms | UI stall max ms | UI stall p99 ms |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<const char*, double>> names, services;
    std::vector<std::pair<const char*, std::vector<UiTime>>> uiTimes;
    std::vector<std::pair<const char*, std::pair<double, double>>> bareSweeps;
    for (const auto& s : segments) {
        std::vector<double> wall, cpu, stall, p99, named, probed, bare;
        std::vector<UiTime> ui;
        // The all-answering sweep is short and the noisiest: four times the runs.
        const int sweeps = s.answering == 254 ? 4 * runs : runs;
        for (int i = 0; i < sweeps; ++i) {
            Run r = Sweep(form, meter, s.prefix);
            // In turn with the window's, so that both meet the same machine.
            r.bareMs = BareSweepMs(s.prefix.toStdString());
            wall.push_back(r.wallMs);
            cpu.push_back(r.cpuMs);
            stall.push_back(r.maxStallMs);
            p99.push_back(r.p99StallMs);
            named.push_back(r.namesMs);
            bare.push_back(r.bareMs);
            ui.push_back(r.ui);
        }
        uiTimes.emplace_back(s.name, ui);
        bareSweeps.emplace_back(s.name, std::make_pair(Median(wall), Median(bare)));
        names.emplace_back(s.name, Median(named));
        for (int i = 0; i < runs; ++i) probed.push_back(ServicesMs(argv[0], s.prefix.toUtf8().constData()));
        services.emplace_back(s.name, Median(probed));
        // Silent addresses cost the time-out and the 1 ms pause each,
        // answering ones the pause; 30 workers share them.
        int silent = 254 - s.answering;
        double floorMs = std::ceil(silent / 30.0) * 51 + std::ceil(s.answering / 30.0) * 1;
        std::printf("| %s | %.1f | %.0f | %.2f | %.1f | %.2f | %.2f |\n", s.name, Median(wall), floorMs,
                    Median(wall) / floorMs, Median(cpu), Median(stall), Median(p99));
    }
    std::printf(
        "\nThe same sweep without the window, run right after each of the window's (30 threads, the same "
        "echo client, time-out and 1 ms pause; medians):\n\n");
    std::printf("| segment | the window's sweep ms | without the window ms | window / without |\n");
    std::printf("|---|---|---|---|\n");
    for (const auto& [segment, times] : bareSweeps)
        std::printf("| %s | %.1f | %.1f | %.2f |\n", segment, times.first, times.second, times.first / times.second);
    std::printf("\nThe UI thread's time in a sweep (medians of the same runs):\n\n");
    std::printf("| segment | Ping handler ms | results ms | paints | paint ms | longest paint ms |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const auto& [segment, ui] : uiTimes) {
        auto median = [&ui](auto field) {
            std::vector<double> v;
            for (const UiTime& u : ui) v.push_back(static_cast<double>(u.*field));
            return Median(v);
        };
        std::printf("| %s | %.2f | %.2f | %.0f | %.2f | %.2f |\n", segment, median(&UiTime::pingMs),
                    median(&UiTime::resultsMs), median(&UiTime::paints), median(&UiTime::paintMs),
                    median(&UiTime::longestPaintMs));
    }
    long peak = PeakRssKiB();
    for (int i = 0; i < 100; ++i) Sweep(form, meter, "127.0.0");
    long after = RssKiB();
    // Start-up, the program's and the bare window's in turn, 30 of each.
    const std::string self = argv[0];
    const std::string bare = self.substr(0, self.rfind('/') + 1) + "sodrel_bare_window";
    std::vector<double> startup, bareStartup, textStartup;
    for (int i = 0; i < 30; ++i) {
        startup.push_back(StartupMs(argv[0], "--startup-child"));
        bareStartup.push_back(StartupMs(bare.c_str(), nullptr));
        textStartup.push_back(StartupMs(bare.c_str(), "--text"));
    }
    std::vector<double> threadStarts;
    for (int i = 0; i < 30; ++i) threadStarts.push_back(ThreadStartsMs());
    std::printf("\n| figure | value |\n|---|---|\n");
    std::printf(
        "| 31 threads of 4 MiB started on the UI thread, as the Ping handler starts its own (median of 30) | "
        "%.2f ms |\n",
        Median(threadStarts));
    std::printf("| peak resident memory (after the segments above) | %.1f MiB |\n", peak / 1024.0);
    std::printf("| resident memory after 100 more sweeps | %.1f MiB |\n", after / 1024.0);
    std::printf("| start-up, exec to window shown (median of 30) | %.1f ms |\n", Median(startup));
    std::printf("| a bare Qt window's, in turn with it (median of 30) | %.1f ms |\n", Median(bareStartup));
    std::printf("| start-up / bare window | %.2f |\n", Median(startup) / Median(bareStartup));
    // An empty window lays out no text, so it never reads the font
    // configuration before its first picture; one line of text does.
    std::printf("| a bare Qt window with one line edit, in turn with them (median of 30) | %.1f ms |\n",
                Median(textStartup));
    std::printf("| start-up / bare window with one line edit | %.2f |\n", Median(startup) / Median(textStartup));
    // Names are looked up after a sweep (resolver, then multicast DNS, then
    // NetBIOS, for each answering host), outside its figures above.
    for (const auto& [segment, ms] : names)
        std::printf("| last name after the sweep's end, %s (median) | %.1f ms |\n", segment, ms);
    // So are the services: one connection request to each of 10 ports of
    // each answering host, 8 hosts at once, 500 ms at most a host; the
    // figure is the last answer reaching the window (none: 0), each run a
    // process of its own over a new store (else the hour's answers are
    // taken from the store and nothing is asked).
    for (const auto& [segment, ms] : services)
        std::printf("| last service probe after the sweep's end, %s (median) | %.1f ms |\n", segment, ms);
    return 0;
}
