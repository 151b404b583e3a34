// The main window on every system: layout, start-up, tile grid, result
// messages, the double-click console and the address plan. Nothing here
// sends a packet.
#include <cctype>
#include <string>
#include <vector>

#include "address_plan_cases.h"
#include "hostdetail/hostdetail.h"
#include "window_fixture.h"

using namespace sodrel_test;

namespace {

// The layout is in pixels at 96 DPI; the window scales every place and size
// to the DPI it runs at (under Wine, CI runs it at 96 and at 144).
// The legend panel says what the colours mean, as specified; its hint, where
// the pointer rests on it and for a screen reader, says what every sign on
// the tiles means.
TEST_F(WindowTest, TheLegendsHintExplainsTheTilesSigns) {
    auto& f = Open();
    EXPECT_EQ(f.StatusBar1->Text(5), "说明:  在线-红色; 超时:灰色") << "the specified text stays";
    const std::string hint = win::TProbe::PanelHint(*f.StatusBar1, 5);
    EXPECT_EQ(hint, kLegendHint);
    for (const char* sign : {"红色", "灰色", "黑框", "右上角", "左上角", "左下角", "右下角"})
        EXPECT_NE(hint.find(sign), std::string::npos) << sign;
    EXPECT_EQ(win::TProbe::PanelDescription(*f.StatusBar1, 5), kLegendHint);
    EXPECT_EQ(win::TProbe::PanelHint(*f.StatusBar1, 1), "") << "the online count has no hint";
}

TEST_F(WindowTest, LayoutMatchesTheLayoutTable) {
    auto& f = Open();
    f.Show();
    const int dpi = win::TProbe::Dpi(f);
    if (const char* want = std::getenv("SODREL_EXPECT_DPI")) {
        ASSERT_EQ(dpi, std::atoi(want));
    }
    auto scale = [dpi](int length) { return (length * dpi + 48) / 96; };  // as MulDiv rounds
    auto scaled = [&](int left, int top, int width, int height) {
        return win::TBox{scale(left), scale(top), scale(left + width) - scale(left), scale(top + height) - scale(top)};
    };
    EXPECT_EQ(win::TProbe::Client(f), scaled(0, 0, 509, 429));
    struct Row {
        const char* name;
        win::TBox layout;  // in the window's client area, at 96 DPI
        std::string caption;
    } const rows[] = {
        {"GroupBox1", {0, 0, 509, 57}, "参数设置"},
        {"Label1", {40, 24, 31, 13}, "网段:"},
        {"edtIp", {80, 19, 120, 25}, ""},
        {"Btnping", {216, 19, 75, 30}, "Ping"},
        {"btnStop", {312, 19, 75, 30}, "Stop"},
        {"TrackBar1", {0, 57, 509, 25}, ""},
        {"pnl", {0, 82, 509, 325}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(win::TProbe::Place(f, r.name), scaled(r.layout.Left, r.layout.Top, r.layout.Width, r.layout.Height));
        if (!r.caption.empty()) {
            EXPECT_EQ(win::TProbe::Caption(f, r.name), r.caption);
        }
    }
    // The status bar along the whole bottom edge.
    const win::TBox bar = win::TProbe::Place(f, "StatusBar1");
    EXPECT_EQ(bar.Left, 0);
    EXPECT_EQ(bar.Width, scale(509));
    EXPECT_EQ(bar.Top + bar.Height, scale(429));
    // Tiles 1 and 254, at their places inside the grid.
    EXPECT_EQ(win::TProbe::Place(*f.Tile(1)), scaled(0, 0, 31, 20));
    EXPECT_EQ(win::TProbe::Place(*f.Tile(254)), scaled(403, 300, 31, 20));

    EXPECT_FALSE(win::TProbe::Framed(*f.pnl));
    EXPECT_EQ(win::TProbe::Look(*f.TrackBar1), (win::TTrackLook{true, true, 0, 1, 1}));
    EXPECT_EQ(f.TrackBar1->Max(), 10);
    EXPECT_EQ(f.TrackBar1->Position(), 0);
    EXPECT_TRUE(f.Btnping->Enabled());
    EXPECT_FALSE(f.btnStop->Enabled());

    // Tab order: the group box (Ping, prefix, Stop), the track bar, then
    // the grid; a tile itself takes no focus.
    EXPECT_EQ(win::TProbe::TabOrder(f), (std::vector<std::string>{"Btnping", "edtIp", "btnStop", "TrackBar1", "pnl"}));
}

TEST_F(WindowTest, StatusBarHasSixPanels) {
    auto& f = Open();
    const std::vector<win::TPanelSpec> panels = win::TProbe::Panels(*f.StatusBar1);
    const struct {
        std::string text;  // the panel as it is drawn
        int width;
        bool lowered, right;
    } expect[] = {
        {"在线设备:", 60, false, false},        {"0", 30, true, false},
        {"耗时(ms):", 60, false, false},        {"0", 40, true, false},
        {"本机IP:127.0.0.1", 130, true, false}, {"说明:  在线-红色; 超时:灰色", 50, true, true},
    };
    ASSERT_EQ(panels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panels[i].Text, expect[i].text);
        EXPECT_EQ(f.StatusBar1->Text(i), expect[i].text);
        EXPECT_EQ(panels[i].Width, expect[i].width);
        EXPECT_EQ(panels[i].Lowered, expect[i].lowered);
        EXPECT_EQ(panels[i].AlignRight, expect[i].right);
    }
}

TEST_F(WindowTest, GridOf254NamedTiles) {
    auto& f = Open();
    EXPECT_EQ(f.pnl->Tiles().size(), 254u);
    const int dpi = win::TProbe::Dpi(f);
    auto scale = [dpi](int length) { return (length * dpi + 48) / 96; };
    for (int n = 1; n <= 254; ++n) {
        win::TPanel* t = f.Tile(n);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->Caption(), std::to_string(n));
        EXPECT_EQ(win::TProbe::Hint(*t), "双击Ping X.X.X." + std::to_string(n));
        const int left = (n - 1) % 16 * 31, top = (n - 1) / 16 * 20;
        EXPECT_EQ(win::TProbe::Place(*t),
                  (win::TBox{scale(left), scale(top), scale(left + 31) - scale(left), scale(top + 20) - scale(top)}));
        EXPECT_EQ(t->Color(), win::clDefault);
        EXPECT_FALSE(win::TProbe::TakesFocus(*t));
    }
    EXPECT_EQ(f.Tile(255), nullptr);
    EXPECT_EQ(f.Tile(256), nullptr);
}

// The machine's own name, address and segment, from the system's own
// sockets services (no seam): nothing is pinged.
// No mark or sign covers a pixel of a tile's number, of one, two or three
// digits, plain or answered (bold and underlined), in the window's own font
// at the desktop's scale. The number's pixels are those its caption changes
// on the bare tile; the sign's, those the sign changes on the numbered one.
TEST_F(WindowTest, GridSignsKeepClearOfTheNumbers) {
    auto& f = Open();
    const struct {
        win::TCue cue;
        bool present;
        const char* name;
    } looks[] = {{win::TCue::Came, false, "came"},
                 {win::TCue::Went, false, "went"},
                 {win::TCue::None, true, "present"},
                 {win::TCue::Went, true, "went, present"},
                 {win::TCue::Came, true, "came, present"},
                 {win::TCue::New, false, "new device"},
                 {win::TCue::New, true, "new device, present"}};
    for (int n : {8, 88, 254})
        for (bool strong : {false, true})
            for (const auto& look : looks) {
                SCOPED_TRACE("tile " + std::to_string(n) + (strong ? " answered, " : ", ") + look.name);
                win::TPanel& tile = *f.Tile(n);
                tile.SetColor(strong ? win::clRed : win::clGray);
                tile.SetStrong(strong);
                const SignsOverNumber seen = PaintSignsOverNumber(tile, look.cue, look.present);
                EXPECT_GT(seen.ink, 0) << "the number draws";
                // At least a corner of three pixels' legs, whatever the scale.
                EXPECT_GE(seen.sign, 6) << "the sign draws";
                EXPECT_EQ(seen.covered, 0) << seen.Where();
            }
}

TEST_F(WindowTest, StartsWithTheHostNameItsAddressAndItsSegment) {
    form = std::make_unique<TObservedForm>();
    char name[256] = {};
    win::WSADATA data;
    ASSERT_EQ(win::WSAStartup(win::MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(win::gethostname(name, sizeof name), 0);
    win::WSACleanup();
    EXPECT_EQ(form->Caption(), std::string("IP诊断工具-") + name);
    const std::string local = form->StatusBar1->Text(4);
    ASSERT_EQ(local.rfind("本机IP:", 0), 0u) << local;
    const std::string address = local.substr(std::string("本机IP:").size());
    EXPECT_EQ(form->edtIp->Text(), address.substr(0, address.rfind('.'))) << local;
    EXPECT_TRUE(Idle());
    EXPECT_EQ(CountColour(win::clDefault), 254);
    EXPECT_EQ(form->Tile(17)->Caption(), "17");
}

// Posts a result the way a worker does and lets the window handle it.
void PostResult(TfrmSodrel& f, const std::string& ip, int online) {
    auto* rec = new TIPState;
    rec->IP = ip;
    rec->IOnline = online;
    ASSERT_EQ(win::PostMessage(f.Handle(), SHOWIPSTATE, reinterpret_cast<win::WPARAM>(rec), 1), 1);
    f.DispatchPending(SHOWIPSTATE);
}

TEST_F(WindowTest, ResultsColourTheTileOfTheirLastByte) {
    auto& f = Open();
    struct {
        std::string ip;
        int online;
        int tile;
        win::TColor colour;
    } const cases[] = {
        {"198.51.100.5", 1, 5, win::clRed},
        {"198.51.100.6", 0, 6, win::clGray},
        {"198.51.7", 1, 7, win::clRed},       // read as 198.51.0.7
        {"198.51.100.5", 0, 5, win::clGray},  // a later result wins
    };
    for (const auto& c : cases) {
        PostResult(f, c.ip, c.online);
        EXPECT_EQ(Color(c.tile), c.colour) << c.ip;
    }
    EXPECT_EQ(f.StatusBar1->Text(1), "2");
    // No tile for 0 or 255, or for text that is no address: dropped, and the
    // record still released (the leak checker sees it otherwise).
    for (const char* ip : {"198.51.100.0", "198.51.100.255", "no address"}) PostResult(f, ip, 0);
    int coloured = 0;
    for (int n = 1; n <= 254; ++n) coloured += Color(n) != win::clDefault;
    EXPECT_EQ(coloured, 3);

    f.ResetTiles();
    for (int n = 1; n <= 254; ++n) ASSERT_EQ(Color(n), win::clDefault);
}

TEST_F(WindowTest, PostingToAClosedWindowFailsAndSaysSo) {
    Open();
    win::HWND gone = form->Handle();
    form.reset();
    win::SetLastError(0);
    EXPECT_EQ(win::PostMessage(gone, SHOWIPSTATE, 0, 1), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
}

// Once the window has released its handle, while it still stands (its
// owner handles what is queued), nothing more reaches it.
TEST_F(WindowTest, PostingAfterTheHandleIsReleasedFails) {
    auto& f = Open();
    ASSERT_EQ(win::PostMessage(f.Handle(), SHOWPROGRESS, 0, 0), 1);
    f.ReleaseHandle();
    win::SetLastError(0);
    EXPECT_EQ(win::PostMessage(f.Handle(), SHOWPROGRESS, 0, 0), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
    f.DiscardPending();
}

TEST_F(WindowTest, DoubleClickAsksTheLauncherForOneAddress) {
    auto& f = Open();
    struct {
        std::string prefix;
        int tile;
        std::vector<std::string> expect;
    } const cases[] = {
        {"192.0.2", 12, {"192.0.2.12"}},  // the fake records; nothing is pinged
        {"  203.0.113\t", 3, {"203.0.113.3"}},
        {"198.51", 9, {"198.51.0.9"}},  // in the converted, dotted form
        {"abc", 12, {}},
        {"192.0.2; reboot", 12, {}},
        {"", 12, {}},
    };
    for (const auto& c : cases) {
        launched.clear();
        f.edtIp->SetText(c.prefix);
        win::TProbe::DoubleClick(*f.Tile(c.tile));
        EXPECT_EQ(launched, c.expect) << c.prefix;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, NoTerminalIsToldToTheUser) {
    auto& f = Open();
    win::testing::SetConsoleLauncher(std::make_shared<RecordingLauncher>(&launched, false));
    f.edtIp->SetText("127.0.0");
    win::TProbe::DoubleClick(*f.Tile(1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "no terminal");
}

TEST_F(WindowTest, AddressPlan) {
    auto& f = Open();
    for (const auto& c : kPlanCases) {
        boxes.clear();
        f.edtIp->SetText(c.prefix);
        f.GetAllIP();
        std::lock_guard lock(*f.FCSLock);
        EXPECT_EQ(f.FIPList->Addresses.size(), c.count) << c.name;
        if (c.count) {
            EXPECT_EQ(f.FIPList->Addresses.front(), c.first) << c.name;
            EXPECT_EQ(f.FIPList->Addresses.back(), c.last) << c.name;
        }
        ASSERT_EQ(boxes.size(), c.boxes) << c.name;
        if (c.boxes) {
            EXPECT_EQ(boxes[0].text, "网段格式错误!");
        }
    }
}

TEST_F(WindowTest, PastedTextOfAnyKindGivesOneBoxOrAList) {
    auto& f = Open();
    auto times = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::string pasted[] = {times("7", 10000), times("网", 5000), times(" ", 10000),
                                  "192.0.2" + times("\t", 9993)};
    const std::size_t expect[] = {0, 0, 0, 254};
    for (std::size_t i = 0; i < 4; ++i) {
        boxes.clear();
        f.edtIp->SetText(pasted[i]);  // all of it at once, as a paste gives it
        ASSERT_EQ(f.edtIp->Text(), pasted[i]) << "the box keeps all of it";
        f.GetAllIP();
        std::lock_guard lock(*f.FCSLock);
        EXPECT_EQ(f.FIPList->Addresses.size(), expect[i]) << i;
        EXPECT_EQ(boxes.size(), expect[i] ? 0u : 1u) << i;
    }
}

TEST_F(WindowTest, AddressPlanStopsAtTheFirstRejectedAddress) {
    auto& f = Open();
    win::testing::SetAddressFilter([](const std::string& text) { return text != "192.0.2.100"; });
    f.edtIp->SetText("192.0.2");
    f.GetAllIP();
    ASSERT_EQ(boxes.size(), 1u);
    std::lock_guard lock(*f.FCSLock);
    ASSERT_EQ(f.FIPList->Addresses.size(), 99u);
    EXPECT_EQ(f.FIPList->Addresses.back(), "192.0.2.99");
}

struct StartCase {
    const char* name;
    std::optional<std::string> host;
    std::vector<std::string> addresses;
    bool failStartup;
    std::string title, panel4, prefix;
};

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, TitleLocalAddressAndPrefix) {
    const StartCase& c = GetParam();
    hostName = c.host;
    hostAddresses = c.addresses;
    failStartup = c.failStartup;
    int startups = win::WSAStartupCount();
    auto& f = Open();
    EXPECT_EQ(f.Caption(), c.title);
    EXPECT_EQ(f.StatusBar1->Text(4), c.panel4);
    EXPECT_EQ(f.edtIp->Text(), c.prefix);
    EXPECT_EQ(win::WSAStartupCount(), startups) << "sockets released on every path";
    EXPECT_TRUE(Idle());
    for (int n = 1; n <= 254; ++n) ASSERT_EQ(Color(n), win::clDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, StartUp,
    ::testing::Values(
        StartCase{"one address", "PC01", {"192.0.2.23"}, false, "IP诊断工具-PC01", "本机IP:192.0.2.23", "192.0.2"},
        StartCase{"several: the last wins",
                  "PC02",
                  {"192.0.2.7", "198.51.100.9"},
                  false,
                  "IP诊断工具-PC02",
                  "本机IP:198.51.100.9",
                  "198.51.100"},
        StartCase{"none", "PC03", {}, false, "IP诊断工具-PC03", "本机IP:", "255.255.255"},
        StartCase{"no host name", std::nullopt, {}, false, "IP诊断工具-", "本机IP:", "255.255.255"},
        StartCase{"sockets fail to start", "PC01", {"192.0.2.23"}, true, "IP诊断工具-", "本机IP:", "255.255.255"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(WindowTest, EnterInThePrefixBoxPressesPingOnlyWhileItIsEnabled) {
    auto& f = Open();
    f.Show();
    // A prefix that makes no address: pressing Ping shows one box and
    // sends nothing.
    f.edtIp->SetText("not a segment");
    f.Btnping->SetEnabled(false);
    win::TProbe::PressReturn(f, "edtIp");
    EXPECT_TRUE(boxes.empty());
    f.Btnping->SetEnabled(true);
    win::TProbe::PressReturn(f, "edtIp");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "网段格式错误!");
    EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
}

// The grid from the keyboard: its current tile moves with the arrows, Home,
// End and the page keys, and Space pings it as a double-click does. A click
// makes a tile current; Return still presses Ping.
TEST_F(WindowTest, TheKeyboardWalksTheGridAndSpacePingsTheCurrentTile) {
    auto& f = Open();
    f.Show();
    f.edtIp->SetText("192.0.2");
    EXPECT_EQ(f.pnl->Current(), f.Tile(1)) << "the first tile is current from the start";
    const struct {
        win::TKey key;
        int tile;  // current after it
    } steps[] = {
        {win::TKey::Left, 1},       {win::TKey::Up, 1},      // nowhere to go
        {win::TKey::Right, 2},      {win::TKey::Down, 18},   //
        {win::TKey::PageDown, 242}, {win::TKey::Down, 242},  // the last row, same column
        {win::TKey::PageUp, 2},     {win::TKey::End, 254},   //
        {win::TKey::Right, 254},    {win::TKey::Up, 238},    //
        {win::TKey::Home, 1},       {win::TKey::Right, 2},   //
        {win::TKey::Right, 3},      {win::TKey::Down, 19},
    };
    for (const auto& step : steps) {
        win::TProbe::PressKey(f, "pnl", step.key);
        ASSERT_EQ(f.pnl->Current(), f.Tile(step.tile)) << "after the key to tile " << step.tile;
    }
    EXPECT_TRUE(win::TProbe::Focused(f, "pnl"));
    EXPECT_TRUE(launched.empty());
    win::TProbe::PressKey(f, "pnl", win::TKey::Space);
    EXPECT_EQ(launched, std::vector<std::string>{"192.0.2.19"});

    // The context-menu key opens the current tile's menu.
    std::vector<std::string> menus;
    win::testing::SetMenuHook([&](const std::vector<std::string>& captions) {
        menus.push_back(captions.front());
        return 0;  // its first item: the console ping
    });
    win::TProbe::PressKey(f, "pnl", win::TKey::Menu);
    EXPECT_EQ(menus, std::vector<std::string>{"打开Ping窗口"});
    EXPECT_EQ(launched, (std::vector<std::string>{"192.0.2.19", "192.0.2.19"}));

    win::TProbe::Click(*f.Tile(100));
    EXPECT_EQ(f.pnl->Current(), f.Tile(100));

    // Return with the grid focused presses Ping (here on a prefix that is
    // no segment: its box, and nothing sent).
    f.edtIp->SetText("not a segment");
    win::TProbe::PressReturn(f, "pnl");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "网段格式错误!");
    EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
}

// A screen reader names each tile by its address and its state.
TEST_F(WindowTest, EachTileIsNamedByItsAddressAndState) {
    auto& f = Open();
    f.Show();
    EXPECT_TRUE(PumpUntil([&] { return win::TProbe::AccessibleName(*f.Tile(7)) == "127.0.0.7 未扫描"; }, 2000))
        << win::TProbe::AccessibleName(*f.Tile(7));
    PostResult(f, "192.0.2.7", 1);
    PostResult(f, "192.0.2.8", 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return win::TProbe::AccessibleName(*f.Tile(7)) == "192.0.2.7 已应答Ping 0.00 ms" &&
                   win::TProbe::AccessibleName(*f.Tile(8)) == "192.0.2.8 无应答";
        },
        2000))
        << win::TProbe::AccessibleName(*f.Tile(7)) << " / " << win::TProbe::AccessibleName(*f.Tile(8));
    // Beside the colours, answered tiles' numbers are bold and underlined.
    EXPECT_TRUE(f.Tile(7)->Strong());
    EXPECT_FALSE(f.Tile(8)->Strong());
}

}  // namespace
