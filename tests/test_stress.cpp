// Load and faults, bounded in count and time, in the private test network.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "window_fixture.h"

using namespace sodrel_test;

namespace {

class Stress : public Sweep {
protected:
    // Threads whose work has ended still take a moment to leave the
    // process: the count once it has held still for 200 ms.
    int QuietThreadCount() {
        int last = lab::ThreadCount();
        for (int still = 0; still < 20; ++still) {
            PumpUntil([] { return false; }, 10);
            int now = lab::ThreadCount();
            if (now != last) still = 0;
            last = now;
        }
        return last;
    }
};

// Sweeps answered by the TUN responder, whose answers must come within the
// time-out: run alone.
class StressOverTun : public Stress {};

TEST_F(Stress, FiveHundredPingStopCyclesLeaveNothingBehind) {
    auto& f = Open();
    // Warm up once: fonts, the echo library, first allocations.
    Press(f, "127.0.0");
    ASSERT_TRUE(Settle(f));
    const int threads0 = QuietThreadCount();
    const int fds0 = lab::OpenDescriptorCount();
    const long rss0 = lab::ResidentKiB();

    MessageLog& log = f.Log;
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> pause(0, 60);
    const std::string prefixes[] = {"127.0.0", lab::kLabPrefix, lab::kSilentPrefix};
    // Each cycle presses Ping, then Stop after a random moment, then Ping
    // again, mostly at once, while the stopped sweep's workers still finish.
    // Some of those second sweeps get a prefix that parses only up to host
    // 199, whose box the user closes after a few milliseconds. The test never
    // stops the second sweep: it must end by itself, with the progress full
    // and every one of its results posted.
    std::atomic<bool> partial{false};
    win::testing::SetAddressFilter([&](const std::string& ip) { return !partial.load() || ip != "127.0.0.200"; });
    std::uniform_int_distribution<int> boxOpen(0, 5);
    win::testing::SetBoxHook([&](win::TBoxKind kind, const std::string& caption, const std::string& text) {
        boxes.push_back({kind, caption, text});
        PumpUntil([] { return false; }, boxOpen(rng));  // its event loop runs meanwhile
        return win::IDOK;
    });
    int expected = 254;  // addresses of the second sweep
    int coloured = -1;   // of those, tiles with a result when it completed
    log.onDone = [&](std::uint64_t s) {
        if (s != f.FManageThread.load()->FSerial) return;
        coloured = 0;
        for (int n = 1; n <= expected; ++n) coloured += Color(n) != win::clDefault;
    };
    for (int cycle = 0; cycle < 500; ++cycle) {
        const std::string& first = prefixes[rng() % 3];
        Press(f, first);
        // A loopback sweep takes some 15 ms: stop it within that.
        PumpUntil([] { return false; }, first == prefixes[0] ? pause(rng) / 6 : pause(rng));
        if (!Idle()) f.btnStop->Click();
        ASSERT_TRUE(Idle()) << "cycle " << cycle;
        if (rng() % 4 == 0) PumpUntil([] { return false; }, pause(rng));

        const int kind = static_cast<int>(rng() % 4);  // 0: lab, 1: loopback with the box, else loopback
        const std::string& second = prefixes[kind == 0 ? 1 : 0];
        partial = kind == 1;
        expected = partial ? 199 : 254;
        coloured = -1;
        Press(f, second);
        partial = false;
        auto monitor = f.FManageThread.load();
        ASSERT_EQ(f.TrackBar1->maximum(), expected) << "cycle " << cycle;
        // Seconds to spare: what is checked is that it ends by itself, and
        // the other processor may be busy with another test.
        ASSERT_TRUE(FinishesBySelf(f, 10000)) << "cycle " << cycle << ": the sweep of " << second;
        ASSERT_EQ(log.done[monitor->FSerial], 1) << "cycle " << cycle;
        ASSERT_EQ(monitor->FThreadCount.load(), 0) << "cycle " << cycle;
        ASSERT_EQ(f.TrackBar1->value(), expected) << "cycle " << cycle;
        ASSERT_EQ(coloured, expected) << "cycle " << cycle << ": completion shown before all of its results";
    }
    ASSERT_TRUE(Settle(f, 30000));
    for (const auto& [s, n] : log.done) EXPECT_EQ(n, 1) << "sweep " << s << " completed " << n << " times";

    EXPECT_EQ(QuietThreadCount(), threads0);
    EXPECT_EQ(lab::OpenDescriptorCount(), fds0);
#if !defined(__SANITIZE_ADDRESS__)
    // Margin for allocator caches and Qt's; a leak of one record per
    // address would exceed it many times over. (Under ASan freed memory sits
    // in its quarantine, so resident memory says nothing; LeakSanitizer
    // checks for leaks there instead.)
    EXPECT_LT(lab::ResidentKiB(), rss0 + 16 * 1024);
#else
    (void)rss0;
#endif
}

// A segment of every kind: answering, answering twice, silent, late, and
// refused with an ICMP error.
lab::TunResponder& ScriptMixedSegment(lab::TunResponder& tun, std::set<int>& answering) {
    for (int n = 1; n <= 254; ++n) {
        switch (n % 7) {
            case 0:
                tun.Script(n, {lab::Act::Answer});
                answering.insert(n);
                break;
            case 1:
                tun.Script(n, {lab::Act::Twice});
                answering.insert(n);
                break;
            case 2: tun.Script(n, {lab::Act::Late, 120}); break;
            case 3: tun.Script(n, {lab::Act::Unreachable, 0, 0, 1}); break;
            default: break;  // silent
        }
    }
    return tun;
}

TEST_F(StressOverTun, HundredSweepsOfAMixedSegmentGiveTheSameTiles) {
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Never});
    std::set<int> answering;
    ScriptMixedSegment(tun, answering);
    auto& f = Open();
    for (int i = 0; i < 100; ++i) {
        Press(f, lab::kTunPrefix);
        ASSERT_TRUE(Settle(f)) << "sweep " << i;
        std::string wrong;
        for (int n = 1; n <= 254; ++n)
            if (Color(n) != (answering.count(n) ? win::clRed : win::clGray))
                wrong += " " + std::to_string(n) + (answering.count(n) ? "(should answer)" : "(should not)");
        ASSERT_EQ(wrong, "") << "sweep " << i;
        ASSERT_EQ(f.StatusBar1->Text(1), std::to_string(answering.size())) << "sweep " << i;
    }
}

TEST_F(StressOverTun, AFloodOfJunkChangesNoTile) {
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Never});
    std::set<int> answering;
    for (int n = 1; n <= 254; ++n) {
        lab::Rule r;
        switch (n % 8) {
            case 0:
                r = {lab::Act::Answer};
                answering.insert(n);
                break;
            case 1:
                r = {lab::Act::Twice, 0, 0, 1, 5};
                answering.insert(n);
                break;  // ten duplicates
            case 2: r = {lab::Act::WrongIdent, 0, 0, 1, 20}; break;
            case 3: r = {lab::Act::WrongSequence, 0, 0, 1, 20}; break;
            case 4: r = {lab::Act::OtherSource, 0, (n % 254) + 1, 1, 20}; break;  // "from" its neighbour
            case 5: r = {lab::Act::Truncated, 0, 0, 1, 20}; break;
            case 6: r = {lab::Act::Malformed, 0, 0, 1, 20}; break;
            default: r = {lab::Act::Late, 80, 0, 1, 20}; break;  // a late burst during later pings
        }
        tun.Script(n, r);
    }
    auto& f = Open();
    for (int i = 0; i < 3; ++i) {
        Press(f, lab::kTunPrefix);
        ASSERT_TRUE(Settle(f));
        for (int n = 1; n <= 254; ++n)
            EXPECT_EQ(Color(n), answering.count(n) ? win::clRed : win::clGray) << "host " << n << ", sweep " << i;
    }
}

// Runs `runs` closers, `kAtOnce` at a time: each mostly waits (its delay,
// its sweep's time-outs, its lookups' name server), so one at a time left
// the processors idle. Every run must exit 0; a failure names the run and
// its arguments.
void RunClosers(int runs, const std::function<std::vector<std::string>(int)>& argumentsOf) {
    constexpr std::size_t kAtOnce = 3;
    struct Run {
        pid_t pid;
        std::string what;
    };
    std::vector<Run> running;
    auto reapOne = [&] {
        for (;;) {
            for (auto r = running.begin(); r != running.end(); ++r) {
                int status = 0;
                const pid_t done = waitpid(r->pid, &status, WNOHANG);
                ASSERT_NE(done, -1) << r->what << ": " << strerror(errno);
                if (done == 0) continue;
                const Run finished = *r;
                running.erase(r);
                ASSERT_TRUE(WIFEXITED(status)) << finished.what << " died";
                ASSERT_EQ(WEXITSTATUS(status), 0) << finished.what;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // Whatever fails, no closer is left running behind the test.
    struct Reaper {
        std::vector<Run>& running;
        ~Reaper() {
            for (const Run& r : running) {
                kill(r.pid, SIGKILL);
                waitpid(r.pid, nullptr, 0);
            }
        }
    } reaper{running};
    for (int i = 0; i < runs; ++i) {
        if (running.size() == kAtOnce) {
            reapOne();
            if (::testing::Test::HasFatalFailure()) return;
        }
        std::vector<std::string> arguments = argumentsOf(i);
        std::string what = "run " + std::to_string(i) + " (" + SODREL_CLOSER;
        for (const std::string& a : arguments) what += " " + a;
        what += ")";
        std::vector<char*> argv{const_cast<char*>(SODREL_CLOSER)};
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execv(SODREL_CLOSER, argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0) << what << ": " << strerror(errno);
        running.push_back({pid, what});
    }
    while (!running.empty()) {
        reapOne();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The window closes, and the program ends, while name lookups are still
// waiting on their name server and wake at random moments around the exit:
// nothing they touch may be gone under them.
TEST_F(Stress, ClosingTheWindowWhileNamesAreLookedUp) {
    std::mt19937 rng(2626);
    RunClosers(100, [&](int) {
        return std::vector<std::string>{"127.0.0", std::to_string(150 + rng() % 500), "names"};
    });
}

TEST_F(Stress, ClosingTheWindowAtRandomMoments) {
    std::mt19937 rng(4242);
    RunClosers(50, [&](int i) {
        return std::vector<std::string>{i % 2 ? lab::kLabPrefix : lab::kSilentPrefix, std::to_string(rng() % 600)};
    });
}

}  // namespace
