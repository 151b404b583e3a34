// What each host offers, from real servers on the link segment
// (tests/servicehosts.sh): the services each shows, the tile's actions
// starting the desktop's own programs (recorders in their place), a launch
// that fails, and the wake-up packet for a card only history remembers.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ui/launch.h"
#include "store_files.h"
#include "window_fixture.h"

#ifndef _WIN32
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#endif

#ifdef _WIN32
#include "platform/ui/win32/process.h"
#include "win32_probe.h"

// After our own headers: the system's define names that ours declare.
#include <windows.h>
#endif

using namespace sodrel_test;
namespace fs = std::filesystem;

namespace {

// Chooses the item of each menu level captioned by `path`, in turn.
void ChooseMenu(std::vector<std::string> path) {
    auto level = std::make_shared<std::size_t>(0);
    win::testing::SetMenuItemsHook([path, level](const std::vector<win::TMenuItem>& items) {
        if (*level >= path.size()) return -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].Caption == path[*level]) {
                ++*level;
                return static_cast<int>(i);
            }
        return -1;
    });
}

// The captions of the tile's menu (its first level), shown and dismissed.
std::vector<std::string> MenuOf(win::TPanel& tile) {
    std::vector<std::string> captions;
    win::testing::SetMenuItemsHook([&](const std::vector<win::TMenuItem>& items) {
        for (const auto& item : items) captions.push_back(item.Caption);
        return -1;
    });
    win::TProbe::RightClick(tile);
    return captions;
}

const std::string kWeb = lab::kLinkPrefix + ".80", kSsh = lab::kLinkPrefix + ".82", kPlain = lab::kLinkPrefix + ".83",
                  kSmb = lab::kLinkPrefix + ".85";

TEST(ServiceWords, EachServiceHasItsWordsAndTheWebItsPorts) {
    auto bits = [](std::initializer_list<std::uint16_t> ports) {
        std::uint32_t open = 0;
        for (std::uint16_t p : ports) open |= ServiceBit(p);
        return open;
    };
    const struct {
        std::uint32_t open;
        std::string words;
        std::vector<std::string> pages;
    } cases[] = {
        {0, "", {}},
        {bits({80}), "网页 (80)", {"http://192.0.2.5/"}},
        {bits({443, 22, 445}), "网页 (443), SSH, 共享文件夹", {"https://192.0.2.5/"}},
        {bits({8080, 80, 443}),
         "网页 (80, 443, 8080)",
         {"http://192.0.2.5/", "https://192.0.2.5/", "http://192.0.2.5:8080/"}},
        {bits({554, 9100, 631, 5900, 3389}), "远程桌面, VNC, IPP打印, RAW打印, RTSP摄像头", {}},
        // A port not in the list has no bit, and no words.
        {bits({23}), "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServicesText(c.open), c.words) << c.words;
        EXPECT_EQ(WebPages("192.0.2.5", c.open), c.pages) << c.words;
    }
}

TEST(MagicPacket, SixBytesOfOnesThenTheCardSixteenTimes) {
    const std::vector<std::uint8_t> packet = MagicPacket("00:00:5E:00:53:4f");
    ASSERT_EQ(packet.size(), 102u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(packet[static_cast<std::size_t>(i)], 0xFF);
    const std::uint8_t card[] = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x4F};
    for (std::size_t i = 6; i < packet.size(); ++i) EXPECT_EQ(packet[i], card[(i - 6) % 6]) << i;
    for (const char* bad : {"", "00:00:5e:00:53", "00:00:5e:00:53:4", "00-00-5e-00-53-4f", "00:00:5e:00:53:4g",
                            "00:00:5e:00:53:4f:", " 00:00:5e:00:53:4"})
        EXPECT_TRUE(MagicPacket(bad).empty()) << bad;
    std::string why;
    EXPECT_FALSE(Wake("192.0.2.5", "not a card", false, &why));
    EXPECT_FALSE(why.empty());
}

class Services : public Sweep {
protected:
    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(std::getenv("SODREL_SERVICEHOSTS"), nullptr) << "run me through tests/servicehosts.sh";
        scratch = ScratchDirectory("sodrel-services");
    }
    void TearDown() override {
        Sweep::TearDown();
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // A sweep of the link segment, with every probe's answer shown.
    TObservedForm& SweepLink() {
        auto& f = form ? *form : Open();
        Press(f, lab::kLinkPrefix);
        EXPECT_TRUE(Settle(f));
        EXPECT_TRUE(f.ServiceProbes().Threads()->WaitIdle(20000));
        win::ProcessMessages();
        f.DispatchPending(SHOWSERVICES);
        return f;
    }

    // The records the recorders left in `scratch`, waited for until there
    // are `count` (5 s at most): each the lines one start wrote. A record
    // the system does not yet let us read is read on a later turn.
    std::vector<std::vector<std::string>> Records(std::size_t count) {
        std::vector<std::vector<std::string>> records;
        PumpUntil(
            [&] {
                records.clear();
                for (const auto& entry : fs::directory_iterator(scratch))
                    if (entry.path().filename().string().rfind("record-", 0) == 0) {
                        std::ifstream in(entry.path(), std::ios::binary);
                        std::vector<std::string> lines = Lines(std::string(std::istreambuf_iterator<char>(in), {}));
                        if (!lines.empty()) records.push_back(std::move(lines));
                    }
                return records.size() >= count;
            },
            5000);
        for (auto& lines : records)
            for (auto& line : lines)
                if (!line.empty() && line.back() == '\r') line.pop_back();
        return records;
    }
    void ClearRecords() {
        for (const auto& entry : fs::directory_iterator(scratch))
            if (entry.path().filename().string().rfind("record-", 0) == 0) fs::remove(entry.path());
    }

    fs::path scratch;
};

// Swept, the window closed and started again, swept again: what each host
// offers shows after both, and the second sweep asked no host again (run
// under servicehosts.sh --counts, every port of every host was asked once).
TEST_F(Services, EachHostShowsWhatItOffers) {
    SweepLink();
    std::shared_ptr<win::TThreadGroup> names = form->NameLookups().Threads();
    form.reset();
    ASSERT_TRUE(names->WaitIdle(60000));
    auto& f = SweepLink();
    struct {
        int host;
        std::optional<std::string> services;  // the hint's line; none for nothing found
    } const cases[] = {
        {80, "网页 (80, 443, 8080)"},
        {82, "SSH"},
        {85, "共享文件夹"},
        {83, "远程桌面, VNC, IPP打印, RAW打印, RTSP摄像头"},
        {86, std::nullopt},  // refuses every port
        {87, std::nullopt},  // drops every request: the deadline ends its probe
        {lab::kLinkAnswering, std::nullopt},
        {lab::kLinkArpOnly, std::nullopt},
        {99, std::nullopt},  // silent: never asked
    };
    for (const auto& c : cases) {
        const win::TPanel& tile = *f.Tile(c.host);
        EXPECT_EQ(HintValue(tile, "服务"), c.services) << "host " << c.host;
        const std::string spoken = win::TProbe::AccessibleName(tile);
        if (c.services) {
            // Its address, its state, its round trip, what it offers.
            const std::string head = lab::kLinkPrefix + "." + std::to_string(c.host) + " 已应答Ping ";
            const std::string tail = " ms " + *c.services;
            EXPECT_TRUE(spoken.rfind(head, 0) == 0 && spoken.size() > head.size() + tail.size() &&
                        spoken.substr(spoken.size() - tail.size()) == tail &&
                        spoken.substr(head.size(), spoken.size() - head.size() - tail.size())
                                .find_first_not_of("0123456789.") == std::string::npos)
                << "host " << c.host << " is heard as " << spoken;
        } else {
            EXPECT_EQ(spoken.find("服务"), std::string::npos) << spoken;
        }
    }
    // The CSV's last column.
    const std::vector<std::string> rows = Lines(f.ResultsCsv());
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].size() > 8 && rows[0].substr(rows[0].size() - 8) == ",服务\r") << rows[0];
    for (const auto& c : cases) {
        const std::string address = lab::kLinkPrefix + "." + std::to_string(c.host) + ",";
        bool found = false;
        for (const std::string& row : rows) {
            if (row.rfind(address, 0) != 0) continue;
            found = true;
            const std::string last = c.services && c.services->find(',') != std::string::npos
                                         ? "\"" + *c.services + "\"\r"
                                         : c.services.value_or("") + "\r";
            EXPECT_TRUE(row.size() > last.size() && row.substr(row.size() - last.size() - 1) == "," + last) << row;
        }
        EXPECT_TRUE(found || c.host == 99) << "no row for host " << c.host;
    }
}

TEST_F(Services, TheMenuOffersWhatTheHostOffers) {
    auto& f = SweepLink();
    const std::string web = "在浏览器中打开", shares = "打开共享文件夹", rdp = "远程桌面", ssh = "SSH",
                      wake = "唤醒 (Wake-on-LAN)";
    struct {
        int host;
        std::set<std::string> offered;
    } const cases[] = {
        {80, {web}}, {82, {ssh}}, {85, {shares}}, {83, {rdp}}, {86, {}}, {87, {}}, {lab::kLinkAnswering, {}},
    };
    for (const auto& c : cases) {
        std::set<std::string> offered;
        for (const std::string& caption : MenuOf(*f.Tile(c.host)))
            if (caption == web || caption == shares || caption == rdp || caption == ssh || caption == wake)
                offered.insert(caption);
        // SSH only where the system has its client.
        std::set<std::string> want = c.offered;
        if (!win::HasSsh()) want.erase(ssh);
        EXPECT_EQ(offered, want) << "host " << c.host;
    }
    // The web server's pages, one entry each.
    std::vector<std::string> pages;
    win::testing::SetMenuItemsHook([&](const std::vector<win::TMenuItem>& items) {
        for (const auto& item : items)
            if (item.Caption == web)
                for (const auto& page : item.Items) pages.push_back(page.Caption);
        return -1;
    });
    win::TProbe::RightClick(*f.Tile(80));
    EXPECT_EQ(pages,
              (std::vector<std::string>{"http://" + kWeb + "/", "https://" + kWeb + "/", "http://" + kWeb + ":8080/"}));
    // A host with one page: its entry opens it, with no submenu of one.
    // (What it offers as the store keeps it, rewritten to the web's port
    // alone: the next sweep within the hour takes it from there.)
    std::shared_ptr<win::TThreadGroup> names = form->NameLookups().Threads();
    form.reset();
    ASSERT_TRUE(names->WaitIdle(60000));
    store_files::Query(StoreFile(),
                       "UPDATE addresses SET services = " + std::to_string(ServiceBit(80)) + " WHERE host = 80");
    auto& again = SweepLink();
    int shown = 0;
    win::testing::SetMenuItemsHook([&](const std::vector<win::TMenuItem>& items) {
        for (const auto& item : items)
            if (item.Caption == web) {
                ++shown;
                EXPECT_TRUE(item.Items.empty()) << "a submenu of " << item.Items.size();
                EXPECT_TRUE(item.OnClick) << "an entry that opens the page";
            }
        return -1;
    });
    win::TProbe::RightClick(*again.Tile(80));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(HintValue(*again.Tile(80), "服务"), std::optional<std::string>("网页 (80)"));
}

#ifndef _WIN32
// A program that writes its own path, its arguments and its parent's
// command line (NULs as "|") into a record file of `dir`, one a line.
fs::path Recorder(const fs::path& dir, const std::string& name) {
    const fs::path path = dir / name;
    {
        std::ofstream out(path);
        out << "#!/bin/sh\n"
               "f=\""
            << dir.string()
            << "/tmp.$$\"\n"
               "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;\n"
               "  tr '\\0' '|' </proc/$PPID/cmdline; echo; } >\"$f\"\n"
               "/bin/mv \"$f\" \""
            << dir.string() << "/record-$$\"\n";
    }
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST_F(Services, EachActionStartsTheDesktopsProgram) {
    // xdg-open as a desktop without a desktop environment runs it: the
    // browser is the one $BROWSER names, here a recorder; the terminal the
    // first one on the PATH, here a recorder too.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
        unsetenv(name);
    const fs::path browser = Recorder(scratch, "browser");
    Recorder(scratch, "x-terminal-emulator");
    setenv("BROWSER", browser.c_str(), 1);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (scratch.string() + ":" + path).c_str(), 1);

    auto& f = SweepLink();
    struct {
        int host;
        std::vector<std::string> menu;
        std::vector<std::string> record;  // program, arguments, its parent's command line
    } const cases[] = {
        {80,
         {"在浏览器中打开", "http://" + kWeb + "/"},
         {browser.string(), "http://" + kWeb + "/", "/bin/sh|/usr/bin/xdg-open|http://" + kWeb + "/|"}},
        {80,
         {"在浏览器中打开", "https://" + kWeb + "/"},
         {browser.string(), "https://" + kWeb + "/", "/bin/sh|/usr/bin/xdg-open|https://" + kWeb + "/|"}},
        {80,
         {"在浏览器中打开", "http://" + kWeb + ":8080/"},
         {browser.string(), "http://" + kWeb + ":8080/", "/bin/sh|/usr/bin/xdg-open|http://" + kWeb + ":8080/|"}},
        {85,
         {"打开共享文件夹"},
         {browser.string(), "smb://" + kSmb + "/", "/bin/sh|/usr/bin/xdg-open|smb://" + kSmb + "/|"}},
        {83, {"远程桌面"}, {browser.string(), "rdp://" + kPlain, "/bin/sh|/usr/bin/xdg-open|rdp://" + kPlain + "|"}},
        {82, {"SSH"}, {(scratch / "x-terminal-emulator").string(), "-e", "/usr/bin/ssh", "--", kSsh}},
    };
    for (const auto& c : cases) {
        if (c.menu[0] == "SSH" && !win::HasSsh()) continue;
        ClearRecords();
        ChooseMenu(c.menu);
        win::TProbe::RightClick(*f.Tile(c.host));
        const auto records = Records(1);
        ASSERT_EQ(records.size(), 1u) << c.menu.back();
        std::vector<std::string> got = records[0];
        // The terminal's parent is the window itself: not compared.
        if (c.menu[0] == "SSH") got.pop_back();
        EXPECT_EQ(got, c.record) << c.menu.back();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    setenv("PATH", path.c_str(), 1);
}

// From the keyboard alone, in the system's own menu: Home and the arrows
// reach the web server's tile, the context-menu key opens its menu, Down
// reaches its first entry (the web pages: what the host offers comes
// first), Right opens them, Down and Return choose the second.
TEST_F(Services, AWebPageIsOpenedFromTheKeyboard) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP"}) unsetenv(name);
    const fs::path browser = Recorder(scratch, "browser");
    setenv("BROWSER", browser.c_str(), 1);
    auto& f = SweepLink();
    f.show();
    std::vector<std::vector<std::string>> seen;  // each open menu's entries
    std::vector<int> keys = {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return};
    std::size_t typed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        std::vector<std::string> entries;
        for (QAction* a : menu->actions()) entries.push_back(a->text().toStdString());
        if (seen.empty() || seen.back() != entries) seen.push_back(entries);
        if (typed < keys.size()) QTest::keyClick(menu, static_cast<Qt::Key>(keys[typed++]));
    });
    win::TProbe::PressKey(f, "pnl", win::TKey::Home);
    for (int i = 0; i < 4; ++i) win::TProbe::PressKey(f, "pnl", win::TKey::Down);
    for (int i = 0; i < 15; ++i) win::TProbe::PressKey(f, "pnl", win::TKey::Right);
    poll.start(50);
    win::TProbe::PressKey(f, "pnl", win::TKey::Menu);  // until the menu closes
    poll.stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].front(), "在浏览器中打开");
    EXPECT_EQ(seen[1],
              (std::vector<std::string>{"http://" + kWeb + "/", "https://" + kWeb + "/", "http://" + kWeb + ":8080/"}));
    const auto records = Records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][1], "https://" + kWeb + "/");
}

TEST_F(Services, ALaunchThatFailsSaysWhatFailed) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP"}) unsetenv(name);
    // No program takes rdp:// (nor anything else): xdg-open gives up.
    setenv("BROWSER", "/bin/false", 1);
    auto& f = SweepLink();
    ChooseMenu({"远程桌面"});
    win::TProbe::RightClick(*f.Tile(83));
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 10000));
    EXPECT_EQ(boxes[0].text, "无法打开 rdp://" + kPlain + ":\n/usr/bin/xdg-open 找不到可以打开它的程序 (退出码 3)");
    // No terminal at all.
    boxes.clear();
    const std::string path = std::getenv("PATH");
    setenv("PATH", scratch.c_str(), 1);
    if (win::HasSsh()) {
        ChooseMenu({"SSH"});
        win::TProbe::RightClick(*f.Tile(82));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "找不到可用的终端程序，无法打开SSH。");
    }
    setenv("PATH", path.c_str(), 1);
}
#else
// The directory this test program runs from.
fs::path ProgramDirectory() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path();
}

// Puts the recorder at `to`, creating its directory.
void PlaceRecorder(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(ProgramDirectory() / "sodrel_recorder.exe", to, fs::copy_options::overwrite_existing);
}

// Makes `program` the shell's "open" for URLs of `scheme`.
void RegisterUrlHandler(const std::wstring& scheme, const fs::path& program) {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (scheme + L"\\shell\\open\\ddeexec").c_str());
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, (scheme + L"\\shell\\open\\command").c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring command = L"\"" + program.wstring() + L"\" \"%1\"";
    ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

TEST_F(Services, EachActionStartsTheSystemsProgram) {
    ::SetEnvironmentVariableW(L"SODREL_RECORD_DIR", scratch.wstring().c_str());
    const std::string system = win32_probe::SystemDirectory();
    wchar_t windowsDir[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(windowsDir, MAX_PATH);
    const fs::path windows = windowsDir;
    auto& f = SweepLink();

    // Where the system has no remote desktop client, the box says so; with
    // no OpenSSH, the menu offers no SSH.
    EXPECT_TRUE(!fs::exists(fs::path(system) / "mstsc.exe"));
    ChooseMenu({"远程桌面"});
    win::TProbe::RightClick(*f.Tile(83));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("无法打开远程桌面:\n" + system + "\\mstsc.exe: ", 0), 0u) << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), ("无法打开远程桌面:\n" + system + "\\mstsc.exe: ").size()) << "the system's reason";
    const std::vector<std::string> menu = MenuOf(*f.Tile(82));
    EXPECT_EQ(std::count(menu.begin(), menu.end(), "SSH"), 0);
    boxes.clear();

    // The recorder in each program's place: the browser the shell's own
    // "open" starts (Wine's ShellExecuteW), Explorer, mstsc, OpenSSH.
    const fs::path browser = scratch / "browser.exe";
    PlaceRecorder(browser);
    RegisterUrlHandler(L"http", browser);
    RegisterUrlHandler(L"https", browser);
    PlaceRecorder(windows / "explorer.exe");
    PlaceRecorder(fs::path(system) / "mstsc.exe");
    // OpenSSH is the system's own: for a 32-bit program on 64-bit Windows,
    // in the native system directory, which it reaches as Sysnative.
    const std::string native = win::NativeSystemDirectory();
    PlaceRecorder(fs::path(native) / "OpenSSH" / "ssh.exe");
    ASSERT_TRUE(win::HasSsh());
    // Where each recorder really lies, as it names itself: seen from a
    // 32-bit program on 64-bit Windows, System32 is SysWOW64, and
    // Sysnative the 64-bit System32.
    BOOL wow64 = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow64);
    const std::string ownSystem = wow64 ? (windows / "SysWOW64").string() : system;
    const std::string nativeSystem = wow64 ? (windows / "System32").string() : native;

    struct {
        int host;
        std::vector<std::string> menu;
        std::vector<std::string> record;  // program, arguments
    } const cases[] = {
        {80, {"在浏览器中打开", "http://" + kWeb + "/"}, {browser.string(), "http://" + kWeb + "/"}},
        {80, {"在浏览器中打开", "https://" + kWeb + "/"}, {browser.string(), "https://" + kWeb + "/"}},
        {80, {"在浏览器中打开", "http://" + kWeb + ":8080/"}, {browser.string(), "http://" + kWeb + ":8080/"}},
        {85, {"打开共享文件夹"}, {(windows / "explorer.exe").string(), "\\\\" + kSmb}},
        {83, {"远程桌面"}, {ownSystem + "\\mstsc.exe", "/v:" + kPlain}},
        {82, {"SSH"}, {nativeSystem + "\\OpenSSH\\ssh.exe", "--", kSsh}},
    };
    for (const auto& c : cases) {
        ClearRecords();
        ChooseMenu(c.menu);
        win::TProbe::RightClick(*f.Tile(c.host));
        const auto records = Records(1);
        ASSERT_EQ(records.size(), 1u) << c.menu.back();
        std::vector<std::string> got = records[0], want = c.record;
        ASSERT_FALSE(got.empty()) << c.menu.back();
        got[0] = Lower(got[0]);
        want[0] = Lower(want[0]);
        EXPECT_EQ(got, want) << c.menu.back();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}
#endif

// The wake-up receiver's log: each datagram to port 9 it heard, as
// "DESTINATION HEX".
std::vector<std::string> WakeLog() {
    const char* log = std::getenv("SODREL_WAKE_LOG");
    if (!log) return {};
#ifdef _WIN32
    std::string path = std::string("Z:") + log;
    for (char& c : path)
        if (c == '/') c = '\\';
#else
    const std::string path = log;
#endif
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines = Lines(std::string(std::istreambuf_iterator<char>(in), {}));
    if (!lines.empty() && lines.front() == "listening") lines.erase(lines.begin());
    return lines;
}

TEST_F(Services, WakeSendsTheMagicPacketToTheCardHistoryRemembers) {
    const int spare = 40;
    // The machine is there: its card goes into history.
    ASSERT_EQ(lab::MoveLinkHost("spare", spare), "");
#ifdef _WIN32
    // Wine has no neighbour table to read: the card as Windows' table has it.
    win::testing::SetNeighbours({{lab::Addr(lab::kLinkPrefix, spare), {true, lab::kLinkSpareCard}}}, lab::kLinkPrefix);
#endif
    {
        auto& f = SweepLink();
        ASSERT_EQ(f.Host(spare).State, THostState::Answered);
        ASSERT_EQ(f.Host(spare).HardwareAddress, lab::kLinkSpareCard);
        const std::vector<std::string> menu = MenuOf(*f.Tile(spare));
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "唤醒 (Wake-on-LAN)"), 0) << "a red tile is awake";
    }
    form.reset();
    // It sleeps; the window starts again, knowing nothing of it but history.
    ASSERT_EQ(lab::MoveLinkHost("spare", 0), "");
#ifdef _WIN32
    win::testing::SetNeighbours({}, "");
#endif
    auto& f = SweepLink();
    ASSERT_EQ(f.Host(spare).State, THostState::Silent);
    ASSERT_EQ(f.Host(spare).HardwareAddress, "");
    EXPECT_EQ(HintValue(*f.Tile(spare), "唤醒包已发送"), std::nullopt);
    const std::size_t before = WakeLog().size();
    ChooseMenu({"唤醒 (Wake-on-LAN)"});
    win::TProbe::RightClick(*f.Tile(spare));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;

    std::string magic = std::string(12, 'f');
    for (int i = 0; i < 16; ++i) magic += "00005e005340";
    std::vector<std::string> want = {lab::kLinkPrefix + ".255 " + magic};
    // On a link the system knows to be one, to every machine on it too
    // (Linux knows; Wine has no table to tell).
#ifndef _WIN32
    EXPECT_TRUE(f.Host(spare).OnLink);
#endif
    if (f.Host(spare).OnLink) want.push_back("255.255.255.255 " + magic);
    std::vector<std::string> heard;
    PumpUntil(
        [&] {
            const auto log = WakeLog();
            heard.assign(log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())), log.end());
            return heard.size() >= want.size();
        },
        5000);
    // And nothing more, a moment later.
    win::Sleep(300);
    const auto log = WakeLog();
    heard.assign(log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())), log.end());
    std::sort(heard.begin(), heard.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(heard, want);
    EXPECT_NE(HintValue(*f.Tile(spare), "唤醒包已发送"), std::nullopt);
}

}  // namespace
