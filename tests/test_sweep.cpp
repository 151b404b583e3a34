// Whole sweeps from the window, in the private test network: workers,
// monitor, Ping and Stop, and what the window shows.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "sweep/sweep.h"
#include "window_fixture.h"

using namespace sodrel_test;

namespace {

TEST_F(Sweep, LoopbackAllAnswer) {
    auto& f = Open();
    MessageLog& log = f.Log;
    Press(f, "127.0.0");
    EXPECT_FALSE(f.Btnping->Enabled());
    EXPECT_TRUE(f.btnStop->Enabled());
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(CountColour(win::clRed), 254);
    EXPECT_EQ(f.StatusBar1->Text(1), "254");
    EXPECT_EQ(f.TrackBar1->Max(), 254);
    EXPECT_EQ(f.TrackBar1->Position(), 254);
    const std::string elapsed = f.StatusBar1->Text(3);
    EXPECT_TRUE(!elapsed.empty() && elapsed.find_first_not_of("0123456789") == std::string::npos) << elapsed;
    // Exactly one result per address, and exactly one count-down each.
    EXPECT_EQ(log.results, 254);
    EXPECT_EQ(f.FManageThread.load()->FThreadCount.load(), 0);
    EXPECT_EQ(log.done.size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Sweep, LabSegmentShowsExactlyTheAnsweringHosts) {
    auto& f = Open();
    Press(f, lab::kLabPrefix);
    EXPECT_FALSE(f.Btnping->Enabled());
    EXPECT_TRUE(f.btnStop->Enabled());
    ASSERT_TRUE(Settle(f));
    for (int n = 1; n <= 254; ++n)
        EXPECT_EQ(Color(n), lab::kLabAnswering.count(n) ? win::clRed : win::clGray) << "host " << n;
    EXPECT_EQ(f.StatusBar1->Text(1), std::to_string(lab::kLabAnswering.size()));
    EXPECT_EQ(f.TrackBar1->Max(), 254);
    EXPECT_EQ(f.TrackBar1->Position(), 254);
    EXPECT_EQ(f.FManageThread.load()->FThreadCount.load(), 0);
}

TEST_F(Sweep, SilentSegmentTakesAtLeastNineTimeOuts) {
    auto& f = Open();
    Press(f, lab::kSilentPrefix);
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(CountColour(win::clGray), 254);
    EXPECT_EQ(f.StatusBar1->Text(1), "0");
    EXPECT_GE(Number(f.StatusBar1->Text(3)), 9u * 50u);
    EXPECT_EQ(f.TrackBar1->Position(), 254);
}

TEST_F(Sweep, StopInTheMiddleAndPingAgainAtOnce) {
    auto& f = Open();
    MessageLog& log = f.Log;
    Press(f, lab::kSilentPrefix);
    // Stop once 40 results are posted (each address is counted down once
    // its result is posted), handled or still on their way: a window slow to
    // handle them (Wine, beside another test) must not let the sweep run to
    // its end before Stop.
    auto posted_now = [&] { return 254 - f.FManageThread.load()->FThreadCount.load(); };
    ASSERT_TRUE(PumpUntil([&] { return posted_now() >= 40; }));
    const int posted = posted_now();
    win::DWORD before = win::GetTickCount() - f.BeginTime.load();
    f.btnStop->Click();
    win::DWORD after = win::GetTickCount() - f.BeginTime.load();
    EXPECT_TRUE(Idle()) << "Ping is enabled at once";
    win::DWORD shown = Number(f.StatusBar1->Text(3));
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    int progress = f.TrackBar1->Position();

    ASSERT_TRUE(Settle(f));
    // Only the pings in hand finished after Stop: one per worker at most.
    EXPECT_LE(log.results, posted + THREADCOUNT);
    EXPECT_EQ(CountColour(win::clGray), log.results);
    EXPECT_GT(CountColour(win::clDefault), 0) << "tiles not pinged keep the default colour";
    EXPECT_EQ(f.TrackBar1->Position(), progress) << "the progress bar stays where it was";
    EXPECT_EQ(Number(f.StatusBar1->Text(3)), shown);
    EXPECT_TRUE(log.done.empty());
    {
        std::lock_guard lock(*f.FCSLock);
        EXPECT_TRUE(f.FIPList->Addresses.empty());
    }

    // A sweep started right after Stop finishes by itself, with every one of
    // its results; late results of the stopped sweep leave its grid alone.
    Press(f, lab::kSilentPrefix);
    f.btnStop->Click();
    Press(f, "127.0.0");
    auto monitor = f.FManageThread.load();
    ASSERT_TRUE(FinishesBySelf(f, 5000));
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(f.TrackBar1->Position(), 254);
    EXPECT_EQ(monitor->FThreadCount.load(), 0);
    EXPECT_EQ(CountColour(win::clRed), 254);
    EXPECT_EQ(f.StatusBar1->Text(1), "254");
}

TEST_F(Sweep, PingRightAfterStopManyTimes) {
    auto& f = Open();
    MessageLog& log = f.Log;
    std::vector<std::shared_ptr<TManageThreadCount>> monitors;
    int colouredAtDone = -1;
    log.onDone = [&](std::uint64_t serial) {
        if (serial == monitors.back()->FSerial) colouredAtDone = 254 - CountColour(win::clDefault);
    };
    for (int i = 0; i < 15; ++i) {
        Press(f, i % 2 ? "127.0.0" : lab::kLabPrefix);
        monitors.push_back(f.FManageThread.load());
        PumpUntil([] { return false; }, i % 4 * 15);  // 0 to 45 ms of sweeping
        f.btnStop->Click();
    }
    Press(f, "127.0.0");
    monitors.push_back(f.FManageThread.load());
    const std::uint64_t finalSerial = monitors.back()->FSerial;
    ASSERT_TRUE(Settle(f));

    EXPECT_EQ(log.done[finalSerial], 1) << "the last sweep completes exactly once";
    EXPECT_EQ(colouredAtDone, 254) << "completion shown before all of its results were posted";
    for (const auto& [serial, n] : log.done) EXPECT_LE(n, 1) << "sweep " << serial;
    EXPECT_EQ(monitors.back()->FThreadCount.load(), 0);
    for (const auto& m : monitors) EXPECT_GE(m->FThreadCount.load(), 0);
    // Results of the stopped sweeps never touch the last sweep's grid.
    EXPECT_EQ(CountColour(win::clRed), 254);
    EXPECT_EQ(f.StatusBar1->Text(1), "254");
    EXPECT_EQ(f.TrackBar1->Position(), 254);
}

// The user's case: a silent sweep is stopped while every worker is in its
// 50 ms ping, and a sweep of a segment where every host answers is started
// at once. The stopped sweep's late "silent" results arrive after the new
// sweep's reset; they belong to another sweep (and here another segment)
// and must not touch the new grid or its count. Every cycle checks it.
TEST_F(Sweep, StoppedSweepsLateResultsLeaveTheNextGridAlone) {
    auto& f = Open();
    MessageLog& log = f.Log;
    TSilentGate gate;
    win::testing::SetAddressFilter([admits = gate.Admits()](const std::string& ip) {
        admits(ip);
        return true;
    });
    for (int cycle = 1; cycle <= 20; ++cycle) {
        gate.Close();
        Press(f, lab::kSilentPrefix);
        ASSERT_TRUE(InTheirPings(f)) << "cycle " << cycle;
        f.btnStop->Click();
        gate.Open();
        const int resultsBefore = log.results;
        Press(f, "127.0.0");
        // Idle, every thread of both sweeps ended, every posted result
        // handled; the count matches the red tiles whenever the loop is
        // between events, as the user sees it.
        int mismatches = 0;
        ASSERT_TRUE(PumpUntil([&] {
            mismatches += f.StatusBar1->Text(1) != std::to_string(CountColour(win::clRed));
            return Idle() && f.Threads()->Count() == 0;
        })) << "cycle "
            << cycle;
        ASSERT_TRUE(Settle(f)) << "cycle " << cycle;
        ASSERT_EQ(mismatches, 0) << "cycle " << cycle << ": the online count differed from the red tiles";
        ASSERT_GT(log.results - resultsBefore, 254) << "cycle " << cycle << ": no late result arrived";
        ASSERT_EQ(CountColour(win::clRed), 254)
            << "cycle " << cycle << ": " << CountColour(win::clGray) << " tiles gray after a loopback sweep";
        ASSERT_EQ(f.StatusBar1->Text(1), "254") << "cycle " << cycle;
    }
}

// After Stop, with no new sweep, the last pings still colour their tiles
// and still count.
TEST_F(Sweep, LatePingsAfterStopStillCountWithoutANewSweep) {
    auto& f = Open();
    MessageLog& log = f.Log;
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(InTheirPings(f));
    f.btnStop->Click();
    const int shownAtStop = log.results;
    ASSERT_TRUE(Settle(f));
    EXPECT_GT(log.results, shownAtStop) << "no ping was in hand at Stop";
    EXPECT_EQ(CountColour(win::clRed) + CountColour(win::clGray), log.results);
    EXPECT_EQ(f.StatusBar1->Text(1), std::to_string(CountColour(win::clRed)));
}

// A stopped sweep's workers are still finishing their pings when the next
// sweep's addresses are queued, and the UI thread is held (here by the box of
// a prefix that parses only up to host 199, whose event loop keeps running)
// before the new sweep's monitor starts. Whatever those workers do in that
// time, the new sweep must complete by itself, once, after all of its own
// results.
TEST_F(Sweep, SweepStartedWhileStoppedWorkersFinishCompletesOnce) {
    auto& f = Open();
    MessageLog& log = f.Log;
    TSilentGate gate;
    // Seams are set before any thread runs.
    win::testing::SetAddressFilter([admits = gate.Admits()](const std::string& ip) {
        admits(ip);
        return ip != "127.0.0.200";
    });
    gate.Close();
    Press(f, lab::kSilentPrefix);
    ASSERT_TRUE(InTheirPings(f));  // each held at its address
    f.btnStop->Click();
    gate.Open();
    Press(f, "127.0.0");
    auto monitor = f.FManageThread.load();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(f.TrackBar1->Max(), 199);

    ASSERT_TRUE(FinishesBySelf(f));
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(monitor->FThreadCount.load(), 0);
    EXPECT_EQ(f.TrackBar1->Position(), 199);
    EXPECT_EQ(log.done.size(), 1u) << "one completion, the new sweep's";
    // Every address of the new sweep has its result on the grid, and no other
    // tile has one. Loopback answers, but within the 50 ms time-out only as
    // long as the machine keeps up with thirty-one workers pinging at once
    // (under TSan, beside other tests, once in CI it did not): a late reply
    // is a gray tile, counted as such, never a tile left without its result.
    for (int n = 1; n <= 254; ++n) {
        const win::TColor c = Color(n);
        if (n <= 199)
            EXPECT_TRUE(c == win::clRed || c == win::clGray) << "host " << n << " has no result";
        else
            EXPECT_EQ(c, win::clDefault) << "host " << n << " is not in the sweep";
    }
    EXPECT_EQ(f.StatusBar1->Text(1), std::to_string(CountColour(win::clRed)));
    EXPECT_GT(CountColour(win::clRed), 0) << "loopback never answered";
}

// A worker whose ping throws (here: the address conversion, through the
// address seam, for one host and only off the UI thread) ends quietly with
// the exception kept, and its address is still counted down: the sweep
// completes, with that tile left as it was.
TEST_F(Sweep, AWorkerThatThrowsStillCountsItsAddressDown) {
    auto& f = Open();
    const std::thread::id ui = std::this_thread::get_id();
    win::testing::SetAddressFilter([ui](const std::string& ip) {
        if (ip == "127.0.0.77" && std::this_thread::get_id() != ui) throw std::runtime_error("injected fault");
        return true;
    });
    Press(f, "127.0.0");
    auto monitor = f.FManageThread.load();
    ASSERT_TRUE(FinishesBySelf(f));
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(monitor->FThreadCount.load(), 0);
    EXPECT_EQ(f.TrackBar1->Position(), 254);
    EXPECT_EQ(Color(77), win::clDefault);
    EXPECT_EQ(CountColour(win::clRed), 253);
    EXPECT_EQ(f.StatusBar1->Text(1), "253");
    EXPECT_TRUE(boxes.empty()) << "a worker's exception shows no box";
}

TEST_F(Sweep, MalformedPrefixShowsOneBoxAndEndsAtOnce) {
    auto& f = Open();
    Press(f, "127.0.0");
    ASSERT_TRUE(Settle(f));
    ASSERT_EQ(CountColour(win::clRed), 254);
    Press(f, "192.0.2.1");  // four components: no address at all
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "网段格式错误!");
    EXPECT_EQ(CountColour(win::clDefault), 254);
    ASSERT_TRUE(Settle(f, 2000));
    EXPECT_EQ(CountColour(win::clDefault), 254);
    EXPECT_EQ(f.TrackBar1->Max(), 0);
    EXPECT_EQ(f.StatusBar1->Text(1), "0");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Sweep, SecondSweepStartsFromDefaultTilesAndZero) {
    auto& f = Open();
    Press(f, "127.0.0");
    ASSERT_TRUE(Settle(f));
    ASSERT_EQ(f.StatusBar1->Text(1), "254");
    Press(f, lab::kSilentPrefix);
    // No result of the new sweep has been handled yet: the reset is visible.
    EXPECT_EQ(CountColour(win::clDefault), 254);
    EXPECT_EQ(f.StatusBar1->Text(1), "0");
    EXPECT_EQ(f.StatusBar1->Text(3), "0");
    EXPECT_EQ(f.TrackBar1->Position(), 0);
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(CountColour(win::clGray), 254);
}

TEST_F(Sweep, ElapsedTimeAcrossTheTickWrap) {
    auto& f = Open();
    // A silent sweep lasts at least nine time-outs (450 ms), so a sweep that
    // begins less than that before the wrap ends after it. The margin is what
    // a busy machine may take between setting the clock and the press.
    constexpr win::DWORD kBefore = 0xFFFFFFFFu - 400;
    win::testing::SetTickCount(kBefore);
    Press(f, lab::kSilentPrefix);
    ASSERT_GE(f.BeginTime.load(), kBefore) << "the sweep began after the wrap: nothing was crossed";
    ASSERT_TRUE(Settle(f));
    win::DWORD shown = Number(f.StatusBar1->Text(3));
    EXPECT_GE(shown, 9u * 50u);
    EXPECT_LT(shown, 60000u);
}

TEST_F(Sweep, EchoLibraryUnavailableReportsAndStopRecovers) {
    const std::filesystem::path empty = ScratchDirectory("sodrel-nolib");
    auto& f = Open();
    win::testing::SetLibraryDirectory(empty.string());
    Press(f, "127.0.0");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, win::TBoxKind::Error);
    EXPECT_EQ(boxes[0].caption, win::ApplicationTitle());
    EXPECT_EQ(boxes[0].text,
              "Unable to register icmp.dll.\r\rPress OK to ignore and risk data corruption.\r"
              "Press Cancel to kill the program.");
    // OK: back to the window as the handler left it, sweeping with no worker.
    EXPECT_FALSE(f.Btnping->Enabled());
    EXPECT_TRUE(f.btnStop->Enabled());
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(Idle());
    f.btnStop->Click();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(Settle(f, 2000));
    EXPECT_EQ(CountColour(win::clDefault), 254);
    std::filesystem::remove_all(empty);
}

TEST_F(Sweep, RefusedThreadAndCancel) {
    auto& f = Open();
    auto previous = f.FManageThread.load();
    bool killed = false;
    win::testing::SetTerminate([&] { killed = true; });
    boxAnswer = win::IDCANCEL;
    win::testing::RefuseThreads(1);  // the monitor's
    Press(f, "127.0.0");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Thread creation error: ", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(".\r\rPress OK"), std::string::npos);
    EXPECT_TRUE(killed) << "Cancel ends the program";
    EXPECT_EQ(f.FManageThread.load(), previous);
    EXPECT_EQ(f.Threads()->Count(), 0);
    f.btnStop->Click();
    EXPECT_TRUE(Idle());
}

TEST_F(Sweep, ClosingTheWindowMidSweepEndsEveryThreadPromptly) {
    auto& f = Open();
    MessageLog& log = f.Log;
    Press(f, lab::kSilentPrefix);
    ASSERT_TRUE(PumpUntil([&] { return log.results >= 10; }));
    auto threads = f.Threads();
    ASSERT_GT(threads->Count(), 0);
    const win::DWORD start = win::GetTickCount();
    form.reset();  // pending records are released here (the leak checker sees it otherwise)
    EXPECT_LT(win::GetTickCount() - start, 2000u);
    EXPECT_EQ(threads->Count(), 0);
}

// The same sweep with no window: each address's result as the window's
// tiles show it, on the lab (hosts that answer, the rest silent) and on a
// silent segment, with the elapsed time of at least nine time-outs there;
// a malformed prefix starts nothing.
TEST_F(Sweep, WithoutAWindowTheSameSweepGivesTheWindowsResults) {
    auto& f = Open();
    for (const std::string& prefix : {lab::kLabPrefix, lab::kSilentPrefix}) {
        SCOPED_TRACE(prefix);
        Press(f, prefix);
        ASSERT_TRUE(Settle(f));
        TSweep sweep;
        ASSERT_TRUE(sweep.Start(prefix));
        ASSERT_TRUE(sweep.Wait());
        for (int n = 1; n <= 254; ++n) {
            const std::optional<TIPState>& r = sweep.Result(n);
            ASSERT_TRUE(r) << "host " << n << ": no result";
            EXPECT_EQ(r->IP, prefix + "." + std::to_string(n));
            EXPECT_EQ(r->IOnline == 1, Color(n) == win::clRed) << "host " << n;
        }
        if (prefix == lab::kSilentPrefix) {
            EXPECT_GE(sweep.Elapsed(), 9u * 50u);
        }
    }
    for (const char* malformed : {"1.2.3.4.5", "192.0.300", ""}) {
        TSweep sweep;
        EXPECT_FALSE(sweep.Start(malformed)) << malformed;
        EXPECT_EQ(sweep.Threads()->Count(), 0) << malformed;
    }
}

// A sweep that cannot start says why (no echo library; the system refuses
// a thread) and, dropped, leaves no thread behind: the monitor started
// before the failure ends with it.
TEST_F(Sweep, ASweepWithoutAWindowThatCannotStartThrowsAndLeavesNothing) {
    const std::filesystem::path empty = ScratchDirectory("sodrel-nolib");
    struct {
        const char* what;
        std::function<void()> fault;
        std::string says;
    } const cases[] = {
        // The refusal is used up by the monitor; the missing library stays.
        {"the monitor's thread refused", [] { win::testing::RefuseThreads(1); }, "Thread creation error: "},
        {"no echo library", [&] { win::testing::SetLibraryDirectory(empty.string()); }, "Unable to register icmp.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<win::TThreadGroup> threads;
        {
            TSweep sweep;
            threads = sweep.Threads();
            c.fault();
            try {
                sweep.Start("127.0.0");
                ADD_FAILURE() << "it started";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
            }
        }
        EXPECT_EQ(threads->Count(), 0);
    }
    std::filesystem::remove_all(empty);
}

// Stopped in mid-sweep, or dropped while it runs: no result of it is kept,
// and every thread it started has ended once it is gone; what was posted
// to it is released (the leak checker sees it otherwise).
TEST_F(Sweep, ASweepWithoutAWindowStoppedOrDroppedMidwayLeavesNothing) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "dropped");
        std::shared_ptr<win::TThreadGroup> threads;
        {
            TSweep sweep;
            threads = sweep.Threads();
            ASSERT_TRUE(sweep.Start(lab::kSilentPrefix));
            int seen = 0;
            EXPECT_FALSE(sweep.Wait([&] {
                seen = 0;
                for (int n = 1; n <= 254; ++n) seen += sweep.Result(n).has_value();
                return seen >= 10;
            }));
            if (stop) {
                sweep.Stop();
                // Its workers' last pings are handled as they come in.
                ASSERT_TRUE(PumpUntil([&] { return threads->Count() == 0; }));
                win::ProcessMessages();
                for (int n = 1; n <= 254; ++n) ASSERT_FALSE(sweep.Result(n)) << "host " << n;
                EXPECT_FALSE(sweep.Complete());
            }
        }
        EXPECT_EQ(threads->Count(), 0);
    }
}

}  // namespace
