// What changed since the last completed sweep of a segment, and the sweep
// that repeats by itself. In a test network of its own: the lab's hosts
// come and go here between sweeps (tests/labhosts.py).
#include <algorithm>
#include <bitset>
#include <ctime>
#include <set>
#include <sstream>

#include "window_fixture.h"

#ifdef _WIN32
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on
#else
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;
#endif

using namespace sodrel_test;

namespace {

// How a completed sweep's host compares with the one before, by what it
// was then and is now.
TEST(ChangeMarks, AHostComesOrGoesByItsEchoAlone) {
    struct {
        bool answeredThen;
        THostState now;
        THostChange change;
    } cases[] = {
        {false, THostState::Answered, THostChange::Came}, {true, THostState::Silent, THostChange::Went},
        {true, THostState::Present, THostChange::Went},   {false, THostState::Present, THostChange::None},
        {true, THostState::Answered, THostChange::None},  {false, THostState::Silent, THostChange::None},
    };
    for (const auto& c : cases) {
        std::bitset<256> answered;
        answered[9] = c.answeredThen;
        THosts hosts;
        hosts[9].State = c.now;
        hosts[10].State = THostState::NotSwept;
        history::MarkChanges(hosts, answered, 1000);
        EXPECT_EQ(hosts[9].Change, c.change) << "then " << c.answeredThen << ", now " << static_cast<int>(c.now);
        EXPECT_EQ(hosts[9].ComparedWith, 1000);
        EXPECT_EQ(hosts[10].Change, THostChange::None) << "a host not swept has no change";
    }
}

// The hint's and the spoken name's words, and the CSV's column, for one
// host of each change.
TEST(ChangeMarks, TheWordsOfAChange) {
    std::tm at{};
    at.tm_year = 126, at.tm_mon = 11, at.tm_mday = 16, at.tm_hour = 9, at.tm_min = 5, at.tm_sec = 7;
    at.tm_isdst = -1;
    const std::time_t then = std::mktime(&at);
    struct {
        THostState state;
        THostChange change;
        const char* ip;
    } made[] = {{THostState::Answered, THostChange::Came, "198.51.100.5"},
                {THostState::Silent, THostChange::Went, "198.51.100.6"},
                {THostState::Silent, THostChange::None, "198.51.100.7"}};
    THosts hosts;
    for (int n = 5; n <= 7; ++n) {
        THost& h = hosts[static_cast<std::size_t>(n)];
        h.State = made[n - 5].state;
        h.Change = made[n - 5].change;
        h.ComparedWith = h.Change == THostChange::None ? 0 : then;
        h.IP = made[n - 5].ip;
    }
    hosts[5].RoundTrip = 1500;
    EXPECT_EQ(HostHint(5, hosts[5]),
              "双击Ping X.X.X.5\n地址: 198.51.100.5\n状态: 已应答Ping\n往返时间: 1.5 ms\n变化: 新出现 (与 2026-12-16 "
              "09:05:07 的扫描相比)");
    EXPECT_NE(HostHint(6, hosts[6]).find("\n变化: 已消失 (与 2026-12-16 09:05:07 的扫描相比)\n"), std::string::npos);
    EXPECT_EQ(HostHint(7, hosts[7]).find("变化"), std::string::npos);
    EXPECT_EQ(HostSpoken("", hosts[5]), "198.51.100.5 已应答Ping 1.5 ms 新出现");
    EXPECT_EQ(HostSpoken("", hosts[6]), "198.51.100.6 无应答 已消失");
    EXPECT_EQ(HostSpoken("", hosts[7]), "198.51.100.7 无应答");
    const std::string csv = ResultsCsv(hosts);
    EXPECT_NE(csv.find(",工作组,变化,首次出现,最后出现,备注,服务\r\n"), std::string::npos);
    EXPECT_NE(csv.find("198.51.100.5,已应答Ping,1.500,,,,,,新出现,,,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("198.51.100.6,无应答,,,,,,,已消失,,,,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("198.51.100.7,无应答,,,,,,,,,,,\r\n"), std::string::npos) << csv;
}

// Texts from outside (a name, a maker, a workgroup) that a spreadsheet would
// run as a formula are saved with a leading apostrophe, in every column they
// can reach; the window's own texts are not touched.
TEST(ResultsCsv, TextsASpreadsheetWouldRunAreDisarmed) {
    const struct {
        std::string name, maker, group, row, label = {};
    } cases[] = {
        {"=1+1", "", "", "198.51.100.5,无应答,,'=1+1,,,DNS,,,,,,"},
        {"+1", "", "", "198.51.100.5,无应答,,'+1,,,DNS,,,,,,"},
        {"-2", "", "", "198.51.100.5,无应答,,'-2,,,DNS,,,,,,"},
        {"@SUM(A1)", "", "", "198.51.100.5,无应答,,'@SUM(A1),,,DNS,,,,,,"},
        {"\tx", "", "", "198.51.100.5,无应答,,'\tx,,,DNS,,,,,,"},
        {"pc", "=HYPERLINK(\"x\")", "", "198.51.100.5,无应答,,pc,,\"'=HYPERLINK(\"\"x\"\")\",DNS,,,,,,"},
        {"pc", "+Cards", "@WORKGROUP", "198.51.100.5,无应答,,pc,,'+Cards,DNS,'@WORKGROUP,,,,,"},
        {"a-b", "Cards-1", "WG-2", "198.51.100.5,无应答,,a-b,,Cards-1,DNS,WG-2,,,,,"},
        // The user's own label, as it may have been pasted from anywhere.
        {"pc", "", "", "198.51.100.5,无应答,,pc,,,DNS,,,,,'=cmd|' /c calc'!A0,", "=cmd|' /c calc'!A0"},
    };
    for (const auto& c : cases) {
        THosts hosts;
        THost& h = hosts[5];
        h.State = THostState::Silent;
        h.IP = "198.51.100.5";
        h.Name = c.name;
        h.NameSource = TNameSource::Resolver;
        h.Maker = c.maker;
        h.Group = c.group;
        h.Label = c.label;
        const std::string csv = ResultsCsv(hosts);
        const std::size_t row = csv.find("\r\n") + 2;
        EXPECT_EQ(csv.substr(row, csv.size() - row - 2), c.row) << c.name << " / " << c.maker << " / " << c.group;
    }
}

// The signs around numbers as the window draws them (boxes measured at
// 100 % and 150 %: "8", "254", "254" bold and underlined): each in its own
// corner, inside the bevel, clear of the number (black a pixel away from its
// box, white never on it), and never reduced to nothing.
TEST(ChangeMarks, SignsKeepTheirCornersAndClearOfTheNumber) {
    const struct {
        int w, h;
        win::TCueRect number;
    } tiles[] = {{31, 20, {12, 5, 7, 9}},
                 {31, 20, {4, 5, 23, 9}},
                 {31, 20, {2, 5, 26, 11}},
                 {46, 30, {7, 7, 33, 15}},
                 {31, 20, {0, 0, 0, 0}}};
    auto overlaps = [](const win::TCueRect& a, const win::TCueRect& b) {
        return a.X < b.X + b.W && b.X < a.X + a.W && a.Y < b.Y + b.H && b.Y < a.Y + a.H;
    };
    for (const auto& t : tiles)
        for (win::TCue cue : {win::TCue::None, win::TCue::Came, win::TCue::Went, win::TCue::New})
            for (bool present : {false, true}) {
                SCOPED_TRACE(std::to_string(t.w) + "x" + std::to_string(t.h) + ", number at " +
                             std::to_string(t.number.X) + "," + std::to_string(t.number.Y) + ", cue " +
                             std::to_string(static_cast<int>(cue)) + (present ? ", present" : ""));
                const win::TTileSigns signs = win::TileSigns(cue, present, t.w, t.h, t.number);
                EXPECT_EQ(signs.Black.empty(), cue == win::TCue::None && !present);
                EXPECT_EQ(signs.White.empty(), cue == win::TCue::None);
                const win::TCueRect around{t.number.X - 1, t.number.Y - 1, t.number.W + 2, t.number.H + 2};
                for (const auto* rects : {&signs.White, &signs.Black})
                    for (const win::TCueRect& r : *rects) {
                        EXPECT_GE(r.X, 1);
                        EXPECT_GE(r.Y, 1);
                        EXPECT_LE(r.X + r.W, t.w - 1);
                        EXPECT_LE(r.Y + r.H, t.h - 1);
                        if (t.number.W > 0) {
                            EXPECT_FALSE(overlaps(r, rects == &signs.Black ? around : t.number));
                        }
                    }
                // Each sign in its corner: came top left, went bottom left,
                // a new device bottom right, present's corner top right (its
                // frame blackens the edges the number leaves room for).
                auto black = [&](int x, int y) {
                    return std::any_of(signs.Black.begin(), signs.Black.end(), [&](const win::TCueRect& r) {
                        return x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
                    });
                };
                EXPECT_EQ(black(1, 1), cue == win::TCue::Came || present);
                EXPECT_EQ(black(1, t.h - 2), cue == win::TCue::Went || present);
                EXPECT_EQ(black(t.w - 2, 1), present);
                EXPECT_EQ(black(t.w - 2, t.h - 2), cue == win::TCue::New || present);
                // Where the number leaves the room, each sign reaches past
                // the frame's corner.
                if (t.number.W == 0 || t.number.X >= 4) {
                    EXPECT_EQ(black(2, 2), cue == win::TCue::Came || present);
                    EXPECT_EQ(black(3, 3), cue == win::TCue::Came);
                    EXPECT_EQ(black(3, t.h - 4), cue == win::TCue::Went);
                    EXPECT_EQ(black(t.w - 4, 3), present);
                }
                if (t.number.W == 0 || t.number.X + t.number.W <= t.w - 5) {
                    EXPECT_EQ(black(t.w - 4, t.h - 4), cue == win::TCue::New);
                }
            }
}

// The clock times a sweep done between the two moments may show.
std::set<std::string> ClockTimes(std::pair<std::time_t, std::time_t> around) {
    std::set<std::string> times;
    for (std::time_t t = around.first; t <= around.second; ++t) {
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
        times.insert(text);
    }
    return times;
}

class Changes : public Sweep {
protected:
    std::set<int> switched;  // lab hosts this test brought up
    std::vector<std::pair<std::string, std::string>> notes;
    std::vector<bool> notifier;

    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure()) return;
        win::testing::SetNotifyHook(
            [this](const std::string& title, const std::string& text) {
                notes.push_back({title, text});
            },
            [this](bool on) { notifier.push_back(on); });
    }
    void TearDown() override {
        for (int n : switched) EXPECT_EQ(lab::SwitchLabHost(n, false), "");
        Sweep::TearDown();
    }

    void Switch(int n, bool up) {
        ASSERT_EQ(lab::SwitchLabHost(n, up), "") << "host " << n;
        if (up) switched.insert(n);
    }

    // Sweeps `prefix` to its end; the wall-clock seconds around it.
    std::pair<std::time_t, std::time_t> Complete(TObservedForm& f, const std::string& prefix) {
        const std::size_t done = f.Log.done.size();
        const std::time_t before = std::time(nullptr);
        Press(f, prefix);
        EXPECT_TRUE(Settle(f));
        EXPECT_EQ(f.Log.done.size(), done + 1) << "the sweep completed";
        return {before, std::time(nullptr)};
    }

    // The user chooses `interval` under the tile menu's repeat entry; what
    // the submenu showed checked before.
    std::vector<std::string> ChooseRepeat(const std::string& interval) {
        std::vector<std::string> checked;
        win::testing::SetMenuItemsHook([&](const std::vector<win::TMenuItem>& items) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].Checked) checked.push_back(items[i].Caption);
                if (items[i].Caption == "自动重复扫描" || items[i].Caption == interval) return static_cast<int>(i);
            }
            return -1;
        });
        win::TProbe::RightClick(*form->Tile(1));
        return checked;
    }

    // Until every thread a sweep or its names started has ended: the tick
    // seam may move only then.
    void Quiet(TObservedForm& f) {
        // Stop stays enabled while a repeat waits.
        ASSERT_TRUE(PumpUntil([&] { return f.Btnping->Enabled() && f.Threads()->Count() == 0; }));
        f.DispatchPending(SHOWIPSTATE);
        ASSERT_TRUE(f.NameLookups().Threads()->WaitIdle(20000));
    }

    // Runs the event loop for `ms` (a sweep that should not start has the
    // repeat's checks, every 250 ms, to start in).
    void Wait(win::DWORD ms) {
        PumpUntil([] { return false; }, ms);
    }

    // Moves the tick count on by `ms`, as that much time passing.
    void Later(TObservedForm& f, win::DWORD ms) {
        Quiet(f);
        win::testing::SetTickCount(win::GetTickCount() + ms);
    }

    // Each host's change as the tile, its hint, its spoken name and the CSV
    // tell it; `times` the clock times the compared sweep may carry.
    void ExpectChanges(TObservedForm& f, const std::map<int, THostChange>& expected,
                       const std::set<std::string>& times) {
        // Screen readers hear of changes in batches: the names as the last
        // batch told them.
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (int n = 1; n <= 254; ++n)
                    if (win::TProbe::AccessibleName(*f.Tile(n)) != f.Tile(n)->AccessibleText()) return false;
                return true;
            },
            3000));
        const std::string csv = f.ResultsCsv();
        std::vector<std::string> rows;
        std::istringstream in(csv);
        for (std::string row; std::getline(in, row);) rows.push_back(row);
        ASSERT_EQ(rows.size(), 255u);
        for (int n = 1; n <= 254; ++n) {
            const auto it = expected.find(n);
            const THostChange change = it == expected.end() ? THostChange::None : it->second;
            const win::TPanel& tile = *f.Tile(n);
            const win::TCue cue = change == THostChange::Came   ? win::TCue::Came
                                  : change == THostChange::Went ? win::TCue::Went
                                                                : win::TCue::None;
            EXPECT_EQ(tile.Cue(), cue) << "host " << n;
            const std::string words = ChangeText(change);
            const std::string hint = win::TProbe::Hint(tile), spoken = win::TProbe::AccessibleName(tile);
            // "变化: <words> (与 <the earlier sweep's time> 的扫描相比)"
            const std::optional<std::string> line = Between(hint, "\n变化: ", " 的扫描相比)");
            const bool told = line.has_value();
            const std::string withWhen = " (与 ";
            const std::size_t with = told ? line->find(withWhen) : std::string::npos;
            const std::string& row = rows[static_cast<std::size_t>(n)];
            // The change is the ninth column (no field of a lab row is quoted).
            std::vector<std::string> fields;
            std::istringstream cells(row);
            for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
            ASSERT_GE(fields.size(), 9u) << row;
            if (change == THostChange::None) {
                EXPECT_FALSE(told) << "host " << n << ": " << hint;
                EXPECT_EQ(spoken.find("新出现"), std::string::npos) << spoken;
                EXPECT_EQ(spoken.find("已消失"), std::string::npos) << spoken;
                EXPECT_EQ(fields[8], "") << "host " << n << ": " << row;
            } else {
                ASSERT_TRUE(told && with != std::string::npos) << "host " << n << ": " << hint;
                EXPECT_EQ(line->substr(0, with), words);
                const std::string when = line->substr(with + withWhen.size());
                EXPECT_TRUE(times.count(when)) << "host " << n << " compared with " << when;
                EXPECT_EQ(spoken.substr(spoken.size() - words.size() - 1), " " + words) << spoken;
                EXPECT_EQ(fields[8], words) << row;
            }
        }
    }
};

TEST_F(Changes, HostsThatCameAndWentAreToldByCueHintSpokenNameAndCsv) {
    auto& f = Open();
    Switch(5, true);
    Switch(6, true);
    const auto first = Complete(f, lab::kLabPrefix);
    EXPECT_EQ(f.Tile(5)->Color(), win::clRed);
    ExpectChanges(f, {}, {});  // the first sweep of a segment shows none

    // 6 goes, 7 comes; 5 stays.
    Switch(6, false);
    Switch(7, true);
    const auto second = Complete(f, lab::kLabPrefix);
    ExpectChanges(f, {{7, THostChange::Came}, {6, THostChange::Went}}, ClockTimes(first));
    EXPECT_EQ(f.Tile(6)->Color(), win::clGray) << "the specified colours stay";
    EXPECT_EQ(f.Tile(7)->Color(), win::clRed);
    EXPECT_TRUE(notes.empty()) << "no notification without a repeat";

    // A stopped sweep shows no change, and is never compared with: 7 goes
    // now, and the next completed sweep is compared with the last one
    // that completed.
    for (const std::string& prefix : {lab::kSilentPrefix, lab::kLabPrefix}) {
        const int results = f.Log.results;
        Press(f, prefix);
        ASSERT_TRUE(PumpUntil([&] { return f.Log.results >= results + 40; }));
        f.btnStop->Click();
        ASSERT_TRUE(Settle(f));
        for (int n = 1; n <= 254; ++n) EXPECT_EQ(f.Tile(n)->Cue(), win::TCue::None) << prefix << "." << n;
        if (prefix == lab::kSilentPrefix) Switch(7, false);
    }
    Complete(f, lab::kLabPrefix);
    ExpectChanges(f, {{7, THostChange::Went}}, ClockTimes(second));
}

#ifndef _WIN32
// The program's command line, `args`, run as a child beside the open window
// (the same data directory, so the same store): its exit status, or -1.
int RunCommandLine(const std::vector<std::string>& args) {
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sodrel").string();
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The completed sweeps of `segment` that the store at `path` holds; -1 where
// it cannot be read.
int RecordedSweeps(const std::filesystem::path& path, const std::string& segment) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sweeps WHERE segment = ?", -1, &query, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(query, 1, segment.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW)
            count = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return count;
}

// A sweep from the command line while the window is open on the same store
// is recorded as the window's own are, and the window's next sweep of the
// segment is compared with it: the last that completed.
TEST_F(Changes, ACommandLineSweepBesideTheWindowIsRecordedAndComparedWith) {
    auto& f = Open();
    Switch(5, true);
    Complete(f, lab::kLabPrefix);
    // 5 goes and 6 comes before the command line's sweep: the window's next
    // sweep, which sees the same, shows no change against it (against its
    // own last sweep, 5 went and 6 came).
    Switch(5, false);
    Switch(6, true);
    ASSERT_EQ(RunCommandLine({"--sweep", lab::kLabPrefix, "--answered"}), 0);
    Complete(f, lab::kLabPrefix);
    ExpectChanges(f, {}, {});
    // 7 is up for the command line's sweep alone: the window, which never
    // saw it, tells it went since then.
    Switch(7, true);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(RunCommandLine({"--sweep", lab::kLabPrefix, "--json"}), 0);
    const std::time_t after = std::time(nullptr);
    Switch(7, false);
    Complete(f, lab::kLabPrefix);
    ExpectChanges(f, {{7, THostChange::Went}}, ClockTimes({before, after}));
    f.History().Flush();
    EXPECT_EQ(RecordedSweeps(StoreFile(), lab::kLabPrefix), 5) << "three of the window's, two of the command line's";
}
#endif

TEST_F(Changes, ARepeatNotifiesOnceASweepNamingTheHosts) {
    auto& f = Open();
    Switch(5, true);
    const auto first = Complete(f, lab::kLabPrefix);
    Switch(5, false);
    Switch(8, true);
    Switch(9, true);
    // The last sweep completed a moment ago: the repeat's first waits for
    // its interval.
    EXPECT_TRUE(ChooseRepeat("10 秒").empty());
    EXPECT_EQ(f.RepeatInterval(), 10000);
    EXPECT_EQ(notifier, std::vector<bool>{true});
    EXPECT_TRUE(f.btnStop->Enabled()) << "Stop ends a repeat";
    Wait(600);
    EXPECT_EQ(f.Log.done.size(), 1u) << "not before its time";
    Later(f, 10000);
    ASSERT_TRUE(PumpUntil([&] { return f.Log.done.size() == 2 && f.Btnping->Enabled(); }));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, "网段 192.0.2 有变化");
    EXPECT_EQ(notes[0].second, "新出现: 192.0.2.8, 192.0.2.9\n已消失: 192.0.2.5");
    ExpectChanges(f, {{8, THostChange::Came}, {9, THostChange::Came}, {5, THostChange::Went}}, ClockTimes(first));
    EXPECT_EQ(ChooseRepeat("10 秒"), std::vector<std::string>({"自动重复扫描", "10 秒"})) << "checked while on";
    EXPECT_EQ(f.RepeatInterval(), 0) << "chosen again, it ends";
    EXPECT_EQ(notifier, (std::vector<bool>{true, false}));
}

TEST_F(Changes, ARepeatSweepsAgainThatLongAfterTheLastCompletedAndShowsItsOwnTime) {
    auto& f = Open();
    f.edtIp->SetText("127.0.0");
    ChooseRepeat("30 秒");
    // No sweep of it completed yet: the first starts now.
    ASSERT_TRUE(PumpUntil([&] { return f.Log.done.size() == 1 && f.Btnping->Enabled(); }));
    for (int round = 2; round <= 4; ++round) {
        Wait(300);
        ASSERT_EQ(f.Log.done.size(), static_cast<std::size_t>(round - 1)) << "round " << round << " came early";
        EXPECT_TRUE(f.btnStop->Enabled());
        Later(f, 20000);
        Wait(600);
        ASSERT_EQ(f.Log.done.size(), static_cast<std::size_t>(round - 1)) << "round " << round << " came early";
        Later(f, 10000);
        ASSERT_TRUE(PumpUntil([&] {
            return f.Log.done.size() == static_cast<std::size_t>(round) && f.Btnping->Enabled();
        })) << "round "
            << round;
        EXPECT_LT(Number(f.StatusBar1->Text(3)), 29000u) << "the elapsed panel shows the sweep's own time";
        EXPECT_EQ(Number(f.StatusBar1->Text(1)), 254u);
    }
    EXPECT_TRUE(notes.empty()) << "nothing changed on loopback";
}

// What ends a repeat while it waits for its next sweep.
TEST_F(Changes, StopAPrefixEditOrAMalformedPrefixEndsARepeat) {
    struct {
        const char* what;
        std::function<void(TObservedForm&)> end;
    } cases[] = {
        {"Stop", [](TObservedForm& f) { f.btnStop->Click(); }},
        {"an edit", [](TObservedForm& f) { f.edtIp->SetText("127.0.1"); }},
        {"Stop mid-sweep",
         [this](TObservedForm& f) {
             Later(f, 10000);
             ASSERT_TRUE(PumpUntil([&] { return !f.Btnping->Enabled(); }));
             f.btnStop->Click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& f = Open();
        f.edtIp->SetText("127.0.0");
        ChooseRepeat("10 秒");
        ASSERT_TRUE(PumpUntil([&] { return f.Log.done.size() == 1 && f.Btnping->Enabled(); }));
        const std::string elapsed = f.StatusBar1->Text(3);
        notifier.clear();
        c.end(f);
        Wait(400);  // the repeat's next check
        EXPECT_EQ(f.RepeatInterval(), 0);
        EXPECT_EQ(notifier, std::vector<bool>{false}) << "the notifier goes";
        EXPECT_TRUE(Idle());
        if (std::string(c.what) == "Stop") {
            EXPECT_EQ(f.StatusBar1->Text(3), elapsed) << "the last sweep's time stays";
        }
        const std::size_t done = f.Log.done.size();
        Later(f, 600000);
        Wait(600);
        EXPECT_EQ(f.Log.done.size(), done) << "no sweep after it ended";
        form.reset();
    }
    // A repeat of a malformed prefix ends with the box that says so.
    auto& f = Open();
    f.edtIp->SetText("1.2.3.4.5");
    ChooseRepeat("10 秒");
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 2000));
    EXPECT_EQ(boxes[0].text, "网段格式错误!");
    EXPECT_EQ(f.RepeatInterval(), 0);
}

TEST_F(Changes, ClosingTheWindowWhileARepeatWaitsClosesAtOnce) {
    auto& f = Open();
    f.edtIp->SetText("127.0.0");
    ChooseRepeat("5 分钟");
    ASSERT_TRUE(PumpUntil([&] { return f.Log.done.size() == 1 && f.Btnping->Enabled(); }));
    Quiet(f);
    const win::DWORD start = win::GetTickCount();
    form.reset();
    EXPECT_LT(win::GetTickCount() - start, 5000u) << "closing waited for the repeat";
    EXPECT_EQ(notifier, (std::vector<bool>{true, false})) << "the notifier goes with the window";
    // Its timer is gone with it: nothing fires into the closed window.
    win::testing::SetTickCount(win::GetTickCount() + 600000);
    Wait(600);
}

#ifndef _WIN32
// dunst's own account of what it was told (its org.dunstproject.cmd0
// interface): the notifications shown now, and, once closed, its history
// of them: their summary and body as it received them.
struct TDunst {
    QDBusConnection bus = QDBusConnection::sessionBus();

    QDBusMessage Call(const QString& method) {
        return bus.call(QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.dunstproject.cmd0", method));
    }
    int Displayed() {
        QDBusMessage get =
            QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                           "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.dunstproject.cmd0") << QString("displayedLength");
        const QDBusMessage reply = bus.call(get);
        if (reply.type() != QDBusMessage::ReplyMessage) return -1;
        return reply.arguments().value(0).value<QDBusVariant>().variant().toInt();
    }
    std::vector<std::pair<std::string, std::string>> History() {
        std::vector<std::pair<std::string, std::string>> told;
        const QDBusMessage reply = Call("NotificationListHistory");
        if (reply.type() != QDBusMessage::ReplyMessage) return told;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QVariantMap entry;
            list >> entry;
            told.push_back(
                {entry.value("summary").toString().toStdString(), entry.value("body").toString().toStdString()});
        }
        list.endArray();
        return told;
    }
};

// The system's own menu, from the keyboard alone: the context-menu key
// opens it, Up wraps to its last entry (the segment's entries are last), Right opens the repeat's
// intervals, Down and Return choose one; the next time it is checked.
TEST_F(Changes, TheRepeatIsChosenFromTheKeyboardInTheSystemsMenu) {
    auto& f = Open();
    f.edtIp->SetText("127.0.0");
    std::vector<std::vector<std::pair<std::string, bool>>> seen;  // each open menu's entries and checks
    // Types `keys` into whichever menu is open, one a turn of the event loop.
    // Types `keys` into whichever menu is open, one a turn of the event loop,
    // until the menu closes.
    auto type = [&](const std::vector<int>& keys) {
        std::size_t typed = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            std::vector<std::pair<std::string, bool>> entries;
            // The entries the keys move through: a separator is passed over.
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) entries.push_back({a->text().toStdString(), a->isChecked()});
            if (seen.empty() || seen.back() != entries) seen.push_back(entries);
            if (typed < keys.size()) QTest::keyClick(menu, static_cast<Qt::Key>(keys[typed++]));
        });
        poll.start(50);
        win::TProbe::PressKey(f, "pnl", win::TKey::Menu);  // until the menu closes
    };
    // Up from the top wraps to the last entry; the repeat is the sixth from
    // the end (the host list, the segment's history, free addresses, watch
    // and clearing after it).
    const std::vector<int> toRepeat(6, Qt::Key_Up);
    auto then = [&](std::initializer_list<int> more) {
        std::vector<int> keys = toRepeat;
        keys.insert(keys.end(), more);
        return keys;
    };
    type(then({Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}));
    EXPECT_EQ(f.RepeatInterval(), 30000);
    ASSERT_GE(seen.size(), 2u);
    ASSERT_GE(seen[0].size(), 6u);
    EXPECT_EQ(seen[0][seen[0].size() - 6].first, "自动重复扫描");
    EXPECT_EQ(seen.back(), (std::vector<std::pair<std::string, bool>>{
                               {"10 秒", false}, {"30 秒", false}, {"1 分钟", false}, {"5 分钟", false}}));
    seen.clear();
    type(then({Qt::Key_Right, Qt::Key_Escape, Qt::Key_Escape}));
    EXPECT_EQ(f.RepeatInterval(), 30000) << "a menu dismissed changes nothing";
    ASSERT_EQ(seen.size(), 3u) << "the menu, its intervals, the menu again";
    EXPECT_EQ(seen[1], (std::vector<std::pair<std::string, bool>>{
                           {"10 秒", false}, {"30 秒", true}, {"1 分钟", false}, {"5 分钟", false}}));
    f.btnStop->Click();
}

// The desktop's own notification service, as tests/notify.sh set it up: a
// changed sweep of a repeat tells it once, an unchanged one not at all;
// with no service, or no session bus, nothing fails and nothing is started.
TEST_F(Changes, TheDesktopsNotificationServiceIsToldOnceASweep) {
    const char* service = std::getenv("SODREL_NOTIFICATION_SERVICE");
    ASSERT_NE(service, nullptr) << "run me under tests/notify.sh";
    win::testing::SetNotifyHook({}, {});  // the system's own
    auto& f = Open();
    Switch(5, true);
    Complete(f, lab::kLabPrefix);
    Switch(5, false);
    Switch(6, true);
    ChooseRepeat("10 秒");
    for (std::size_t done = 2; done <= 3; ++done) {
        Later(f, 10000);
        ASSERT_TRUE(PumpUntil([&] { return f.Log.done.size() == done && f.Btnping->Enabled(); })) << done;
        Wait(300);
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(f.RepeatInterval(), 10000);
    const std::string which = service;
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    if (which == "dunst") {
        TDunst dunst;
        ASSERT_TRUE(PumpUntil([&] { return dunst.Displayed() >= 1; }, 5000)) << "dunst shows nothing";
        Wait(500);
        EXPECT_EQ(dunst.Displayed(), 1) << "one notification for the changed sweep, none for the unchanged";
        dunst.Call("NotificationCloseAll");
        ASSERT_TRUE(PumpUntil([&] { return dunst.Displayed() == 0; }, 5000));
        const auto told = dunst.History();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, "网段 192.0.2 有变化");
        EXPECT_EQ(told[0].second, "新出现: 192.0.2.6\n已消失: 192.0.2.5");
    } else if (which == "none") {
        ASSERT_TRUE(names);
        EXPECT_FALSE(names->isServiceRegistered("org.freedesktop.Notifications").value())
            << "no notification service may be started for us";
    } else {
        EXPECT_EQ(which, "no-bus");
        EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
    }
}

// A scheduled run of a watched segment that finds a new device tells the
// desktop, as the repeat does; one that finds nothing new tells nothing.
// With no service, or no session bus, it runs as well, quietly.
TEST_F(Changes, TheDesktopsNotificationServiceHearsOfAScheduledRunsNewDevice) {
    const char* service = std::getenv("SODREL_NOTIFICATION_SERVICE");
    ASSERT_NE(service, nullptr) << "run me under tests/notify.sh";
    {
        std::string message;
        auto store = history::TStore::Open(StoreFile().string(), message, std::time(nullptr));
        ASSERT_TRUE(store) << message;
        // This machine's address is there, as chosen (the link has no router).
        store->SetWatch({lab::kLinkPrefix, 15, std::time(nullptr), true, "", 0, history::TRule::Address});
    }
    const std::vector<std::string> run{"--sweep", lab::kLinkPrefix, "--scheduled", "--no-names"};
    ASSERT_EQ(RunCommandLine(run), 0);
    ASSERT_EQ(lab::MoveLinkHost("spare", 40), "");
    const int status = RunCommandLine(run);
    ASSERT_EQ(lab::MoveLinkHost("spare", 0), "");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(RecordedSweeps(StoreFile(), lab::kLinkPrefix), 2);
    if (std::string(service) != "dunst") return;
    TDunst dunst;
    ASSERT_TRUE(PumpUntil([&] { return dunst.Displayed() >= 1; }, 5000)) << "dunst shows nothing";
    dunst.Call("NotificationCloseAll");
    ASSERT_TRUE(PumpUntil([&] { return dunst.Displayed() == 0; }, 5000));
    // (The service's history also holds what other tests told it.)
    std::vector<std::string> told;
    for (const auto& [title, body] : dunst.History())
        if (title == "网段 " + lab::kLinkPrefix + " 有变化") told.push_back(body);
    EXPECT_EQ(told, std::vector<std::string>{"新设备: 198.18.7.40\n新出现: 198.18.7.40"})
        << "one notification, for the run that found the card";
}
#endif

#ifdef _WIN32
// Whether the window has its icon in the notification area: the system
// takes a change to an icon only while it is there.
bool HasNotifierIcon(const TfrmSodrel& f) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = reinterpret_cast<HWND>(f.Handle());
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The system's notification area, as Wine's shell keeps it: the window's
// icon is there while a repeat is on and gone once it ends; a changed
// sweep's balloon goes to it.
TEST_F(Changes, TheNotificationAreaHoldsTheIconWhileARepeatIsOn) {
    win::testing::SetNotifyHook({}, {});  // the system's own
    auto& f = Open();
    EXPECT_FALSE(HasNotifierIcon(f));
    Switch(5, true);
    Complete(f, lab::kLabPrefix);
    Switch(5, false);
    Switch(6, true);
    ChooseRepeat("10 秒");
    EXPECT_TRUE(HasNotifierIcon(f));
    Later(f, 10000);
    ASSERT_TRUE(PumpUntil([&] { return f.Log.done.size() == 2 && f.Btnping->Enabled(); }));
    Wait(1000);
    // The balloon's call, as the window makes it, taken by the system
    // while the icon is there (Wine's own tray shows no balloon: it takes
    // the call, which is as far as Wine and Windows meet).
    EXPECT_TRUE(win::SystemNotify(&f, "网段 192.0.2 有变化", "新出现: 192.0.2.6"));
    EXPECT_TRUE(HasNotifierIcon(f));
    f.btnStop->Click();
    EXPECT_FALSE(HasNotifierIcon(f));
    EXPECT_FALSE(win::SystemNotify(&f, "网段 192.0.2 有变化", "新出现: 192.0.2.6")) << "no icon, no balloon";
    EXPECT_TRUE(boxes.empty());
}
#endif

}  // namespace
