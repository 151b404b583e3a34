// A main window built against a fake host, with every modal box and the
// console launcher replaced by recorders. Drives the window through the
// control types and the probe only, so the same tests run on every system.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lab.h"
#include "platform/services/winsock.h"
#include "platform/testing/testing.h"
#include "platform/ui/application.h"
#include "platform/ui/console.h"
#include "platform/ui/shell.h"
#include "probe.h"
#include "scratch.h"
#include "unit1.h"

namespace sodrel_test {

struct Box {
    win::TBoxKind kind;
    std::string caption, text;
};

// The lines of `text`.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of the tile's hint line "<label>: value", or nullopt.
inline std::optional<std::string> HintValue(const win::TPanel& tile, const std::string& label) {
    for (const std::string& line : Lines(win::TProbe::Hint(tile)))
        if (line.rfind(label + ": ", 0) == 0) return line.substr(label.size() + 2);
    return std::nullopt;
}

// The text between the first `before` in `text` and the next `after`, or
// nullopt when either is missing.
inline std::optional<std::string> Between(const std::string& text, const std::string& before,
                                          const std::string& after) {
    const std::size_t start = text.find(before);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + before.size(), end = text.find(after, from);
    if (end == std::string::npos) return std::nullopt;
    return text.substr(from, end - from);
}

// A status-bar number as the window shows it.
inline unsigned long Number(const std::string& text) { return std::stoul(text); }

// What a tile's signs do to its number: pixels of the number (ink), of the
// signs (sign), and of the number the signs cover (covered: the first of
// them at firstX,firstY of a width x height picture).
struct SignsOverNumber {
    int ink = 0, sign = 0, covered = 0;
    int firstX = -1, firstY = -1, width = 0, height = 0;
    std::string Where() const {
        return "pixels of the number covered, the first at " + std::to_string(firstX) + "," + std::to_string(firstY) +
               " of " + std::to_string(width) + "x" + std::to_string(height);
    }
};

// `tile` painted three times, with its colour and weight as they are: bare,
// with its number, and with its number and the signs of `cue` and
// `present`; left with its number and those signs.
inline SignsOverNumber PaintSignsOverNumber(win::TPanel& tile, win::TCue cue, bool present) {
    const std::string number = tile.Caption();
    auto picture = [&](bool withNumber, bool withSigns) {
        tile.SetCaption(withNumber ? number : "");
        tile.SetCue(withSigns ? cue : win::TCue::None);
        tile.SetMarked(withSigns && present);
        return win::TProbe::Picture(tile);
    };
    const win::TPicture bare = picture(false, false), plain = picture(true, false), both = picture(true, true);
    tile.SetCaption(number);
    SignsOverNumber seen;
    seen.width = bare.Width;
    seen.height = bare.Height;
    if (bare.Pixels.empty() || both.Pixels.size() != bare.Pixels.size()) {
        ADD_FAILURE() << "no picture of the tile, or pictures of different sizes";
        return seen;
    }
    for (std::size_t i = 0; i < bare.Pixels.size(); ++i) {
        const bool isInk = plain.Pixels[i] != bare.Pixels[i], isSign = both.Pixels[i] != plain.Pixels[i];
        seen.ink += isInk;
        seen.sign += isSign;
        if (isInk && isSign && seen.covered++ == 0) {
            seen.firstX = static_cast<int>(i) % bare.Width;
            seen.firstY = static_cast<int>(i) / bare.Width;
        }
    }
    return seen;
}

// Makes `dir` the place of the user's data for the windows made from here
// on (their history): the system's own variable for it.
inline void UseDataDirectory(const std::filesystem::path& dir) {
#ifdef _WIN32
    _wputenv_s(L"LOCALAPPDATA", dir.wstring().c_str());
#else
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
#endif
}

// Records each address it is asked to ping; never starts anything.
class RecordingLauncher : public win::TConsoleLauncher {
public:
    explicit RecordingLauncher(std::vector<std::string>* log, bool succeed = true) : log_(log), succeed_(succeed) {}
    bool PingInConsole(const std::string& address, std::string* why) override {
        log_->push_back(address);
        if (!succeed_ && why) *why = "no terminal";
        return succeed_;
    }

private:
    std::vector<std::string>* log_;
    bool succeed_;
};

// Holds the workers that come to an address of the silent segment there,
// off the UI thread, until Open() (also when the gate goes): however late
// the UI thread gets to press Stop (Wine, on a loaded machine), the stopped
// sweep cannot have run to its end before it. Give Admits to the address
// seam.
class TSilentGate {
public:
    TSilentGate() : ui_(std::this_thread::get_id()), held_(std::make_shared<std::atomic<bool>>(false)) {}
    ~TSilentGate() { Open(); }
    TSilentGate(const TSilentGate&) = delete;
    TSilentGate& operator=(const TSilentGate&) = delete;

    void Close() { held_->store(true); }
    void Open() { held_->store(false); }
    // Waits while closed, for a worker's address of the silent segment.
    // Copies what it needs: workers may still call it after the gate is gone.
    std::function<void(const std::string&)> Admits() const {
        return [ui = ui_, held = held_](const std::string& ip) {
            if (std::this_thread::get_id() == ui || !ip.starts_with(lab::kSilentPrefix + ".")) return;
            while (held->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }

private:
    std::thread::id ui_;
    std::shared_ptr<std::atomic<bool>> held_;
};

// The window's messages as its message map receives them.
struct MessageLog {
    int results = 0;
    int storeOpened = 0;                // the history's store has opened, and the window has taken it in
    std::map<std::uint64_t, int> done;  // completions seen, by sweep serial
    std::function<void(std::uint64_t serial)> onDone;
};

// The main window, with its messages logged on their way in.
class TObservedForm : public TfrmSodrel {
public:
    MessageLog Log;

protected:
    void Dispatch(win::TMessage& msg) override {
        if (msg.Msg == SHOWIPSTATE) ++Log.results;
        if (msg.Msg == SHOWDONE) {
            ++Log.done[msg.WParam];
            if (Log.onDone) Log.onDone(msg.WParam);
        }
        TfrmSodrel::Dispatch(msg);
        if (msg.Msg == SHOWSTOREOPEN) ++Log.storeOpened;
    }
};

class WindowTest : public ::testing::Test {
protected:
    // The fake host the window starts on. No packet is ever sent to it.
    std::optional<std::string> hostName = std::string("PC01");
    std::vector<std::string> hostAddresses = {"127.0.0.1"};
    bool failStartup = false;
    int boxAnswer = win::IDOK;

    std::vector<Box> boxes;
    std::vector<std::string> launched;
    std::unique_ptr<TObservedForm> form;
    // This test's own place for the user's data: no test sees another's
    // history, nor the user's.
    std::filesystem::path dataDir;

    // Every seam below goes back to the real service when the test ends.
    win::testing::TScopedFakes fakes;

    // Where the window keeps its history, in this test's data directory.
    std::filesystem::path StoreDirectory() const {
#ifdef _WIN32
        return dataDir / "Sodrel";
#else
        return dataDir / "sodrel";
#endif
    }
    std::filesystem::path StoreFile() const { return StoreDirectory() / "hosts.sqlite"; }

    void SetUp() override {
        dataDir = ScratchDirectory("sodrel-data");
        UseDataDirectory(dataDir);
        win::testing::SetBoxHook([this](win::TBoxKind kind, const std::string& caption, const std::string& text) {
            boxes.push_back({kind, caption, text});
            return boxAnswer;
        });
        win::testing::SetConsoleLauncher(std::make_shared<RecordingLauncher>(&launched));
        // Hosts have no names unless a test gives them some: no test asks
        // the machine's own resolver.
        win::testing::SetHostNameLookup([](const std::string&) { return std::string(); });
        // Nor the hosts' own responders (multicast DNS, NetBIOS): no name
        // question leaves.
        win::testing::SetDatagramExchange(
            [](const std::string&, win::WORD, const std::vector<std::uint8_t>&) { return std::nullopt; });
    }

    void TearDown() override {
        // The name lookups and service probes of every window the test
        // opened (closed by the test itself or not) end by themselves,
        // before the fakes they use go.
        if (form) {
            nameThreads.push_back(form->NameLookups().Threads());
            probeThreads.push_back(form->ServiceProbes().Threads());
        }
        form.reset();
        for (const auto& names : nameThreads)
            EXPECT_TRUE(names->WaitIdle(60000)) << "name lookups still running a minute after the window";
        for (const auto& probes : probeThreads)
            EXPECT_TRUE(probes->WaitIdle(60000)) << "service probes still running a minute after the window";
    }

    TObservedForm& Open() {
        win::testing::SetHostName(hostName);
        if (hostName) win::testing::SetHostAddresses(*hostName, hostAddresses);
        win::testing::FailStartup(failStartup);
        form = std::make_unique<TObservedForm>();
        win::testing::FailStartup(false);
        nameThreads.push_back(form->NameLookups().Threads());
        probeThreads.push_back(form->ServiceProbes().Threads());
        return *form;
    }

private:
    std::vector<std::shared_ptr<win::TThreadGroup>> nameThreads, probeThreads;

protected:
    // Runs the event loop until `done` holds or `ms` pass.
    template <class Pred>
    bool PumpUntil(Pred done, win::DWORD ms = 10000) {
        const win::DWORD start = win::GetTickCount();
        while (!done()) {
            if (win::GetTickCount() - start > ms) return false;
            win::ProcessMessages();
            std::this_thread::yield();
        }
        return true;
    }

    bool Idle() const { return form->Btnping->Enabled() && !form->btnStop->Enabled(); }
    win::TColor Color(int n) const { return form->Tile(n)->Color(); }

    int CountColour(win::TColor c) const {
        int n = 0;
        for (int t = 1; t <= 254; ++t) n += Color(t) == c;
        return n;
    }
};

// A window whose tests sweep for real: only inside the private test network.
class Sweep : public WindowTest {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NET();
        WindowTest::SetUp();
    }

    // Presses Ping on `prefix` (never the machine's own segment).
    void Press(TfrmSodrel& f, const std::string& prefix) {
        f.edtIp->SetText(prefix);
        ASSERT_TRUE(f.Btnping->Enabled());
        f.Btnping->Click();
    }

    // Until every worker of the sweep just started has taken an address,
    // and so is in its ping (on a silent segment, for its whole time-out):
    // waited for, since a busy machine may start the workers late.
    bool InTheirPings(TfrmSodrel& f) {
        return PumpUntil([&] {
            std::lock_guard lock(*f.FCSLock);
            return f.FIPList->Addresses.size() <= 254u - THREADCOUNT;
        });
    }

    // Until the sweep is idle and every thread it started has ended, with
    // every posted result handled.
    bool Settle(TfrmSodrel& f, win::DWORD ms = 20000) {
        bool idle = PumpUntil([&] { return Idle() && f.Threads()->Count() == 0; }, ms);
        f.DispatchPending(SHOWIPSTATE);
        return idle;
    }

    // Until the current sweep is idle by itself, within `ms`; a failure says
    // how far it came.
    ::testing::AssertionResult FinishesBySelf(TfrmSodrel& f, win::DWORD ms = 2000) {
        auto monitor = f.FManageThread.load();
        if (PumpUntil([&] { return Idle(); }, ms)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the sweep did not finish by itself: progress " << f.TrackBar1->Position() << "/"
               << f.TrackBar1->Max() << ", count left " << (monitor ? monitor->FThreadCount.load() : -1);
    }
};

}  // namespace sodrel_test
