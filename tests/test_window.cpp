// The main window: layout, start-up, tile grid, result messages, the
// double-click console and the address plan. Nothing here sends a packet.
#include <unistd.h>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QSizeGrip>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "address_plan_cases.h"
#include "window_fixture.h"

using namespace sodrel_test;

namespace {

// Where a control sits inside its parent's client area. A group box's client
// area starts 2 pixels in and 16 down, under its caption.
QRect ClientGeometry(QWidget* w) {
    QRect g = w->geometry();
    if (qobject_cast<QGroupBox*>(w->parentWidget())) g.translate(-2, -16);
    return g;
}

TEST_F(WindowTest, LayoutMatchesTheLayoutTable) {
    TfrmSodrel& f = Open();
    struct Row {
        QWidget* control;
        QWidget* parent;
        QRect geometry;
        QString caption;
    } const rows[] = {
        {f.GroupBox1, &f, {0, 0, 509, 57}, "参数设置"},
        {f.Label1, f.GroupBox1, {38, 8, 31, 13}, "网段:"},
        {f.edtIp, f.GroupBox1, {78, 3, 120, 25}, ""},
        {f.Btnping, f.GroupBox1, {214, 3, 75, 30}, "Ping"},
        {f.btnStop, f.GroupBox1, {310, 3, 75, 30}, "Stop"},
        {f.TrackBar1, &f, {0, 57, 509, 25}, ""},
        {f.pnl, &f, {0, 82, 509, 325}, ""},
        {f.StatusBar1, &f, {0, 407, 509, 22}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.control->objectName().toStdString());
        EXPECT_EQ(r.control->parentWidget(), r.parent);
        EXPECT_EQ(ClientGeometry(r.control), r.geometry);
        QString caption;
        if (auto* g = qobject_cast<QGroupBox*>(r.control)) caption = g->title();
        if (auto* l = qobject_cast<QLabel*>(r.control)) caption = l->text();
        if (auto* b = qobject_cast<QPushButton*>(r.control)) caption = b->text();
        if (!r.caption.isEmpty()) {
            EXPECT_EQ(caption, r.caption);
        }
    }
    EXPECT_EQ(f.pnl->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(f.TrackBar1->orientation(), Qt::Horizontal);
    EXPECT_EQ(f.TrackBar1->minimum(), 0);
    EXPECT_EQ(f.TrackBar1->maximum(), 10);
    EXPECT_EQ(f.TrackBar1->value(), 0);
    EXPECT_EQ(f.TrackBar1->tickPosition(), QSlider::TicksBelow);
    EXPECT_TRUE(f.Btnping->isEnabled());
    EXPECT_FALSE(f.btnStop->isEnabled());

    // Tab order: the group box (Ping, prefix, Stop), then the track bar.
    std::vector<QWidget*> chain;
    QWidget* w = f.Btnping;
    do {
        if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.Btnping);
    EXPECT_EQ(chain, (std::vector<QWidget*>{f.Btnping, f.edtIp, f.btnStop, f.TrackBar1}));
}

TEST_F(WindowTest, StatusBarHasSixPanelsAndTheLegendReachesTheRightEdge) {
    TfrmSodrel& f = Open();
    struct {
        QString text;  // the panel as it is drawn
        int width;
        win::TBevel bevel;
    } const panels[] = {
        {"在线设备:", 60, win::TBevel::None},
        {"0", 30, win::TBevel::Lowered},
        {"耗时(ms):", 60, win::TBevel::None},
        {"0", 40, win::TBevel::Lowered},
        {"本机IP:127.0.0.1", 130, win::TBevel::Lowered},
        {"说明:  在线-红色; 超时:灰色", 50, win::TBevel::Lowered},
    };
    ASSERT_EQ(f.StatusBar1->Panels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.StatusBar1->Panels[i].Text, panels[i].text);
        EXPECT_EQ(f.StatusBar1->Panels[i].Width, panels[i].width);
        EXPECT_EQ(f.StatusBar1->Panels[i].Bevel, panels[i].bevel);
        EXPECT_EQ(f.StatusBar1->Panels[i].Alignment, i == 5 ? Qt::AlignRight : Qt::AlignLeft);
    }
    EXPECT_EQ(f.StatusBar1->PanelRect(5), QRect(320, 0, 189, 22));
    EXPECT_TRUE(f.StatusBar1->findChildren<QSizeGrip*>().isEmpty());
}

TEST_F(WindowTest, FixedCentredWindowWithIconAndGlyphs) {
    TfrmSodrel& f = Open();
    EXPECT_EQ(f.size(), QSize(509, 429));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(f.geometry().topLeft(),
              QPoint(desk.x() + (desk.width() - 509) / 2, desk.y() + (desk.height() - 429) / 2));

    QImage icon(QStringLiteral(":/sodrel.png"));
    EXPECT_EQ(icon.size(), QSize(16, 16));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(icon.depth(), 32);
    EXPECT_FALSE(f.windowIcon().isNull());
    EXPECT_FALSE(f.Btnping->icon().pixmap(16).isNull());
    EXPECT_FALSE(f.btnStop->icon().pixmap(16).isNull());
}

TEST_F(WindowTest, GridOf254NamedTiles) {
    TfrmSodrel& f = Open();
    auto tiles = f.pnl->findChildren<win::TPanel*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(tiles.size(), 254);
    for (int n = 1; n <= 254; ++n) {
        win::TPanel* t = f.Tile(n);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->Caption(), std::to_string(n));
        EXPECT_EQ(t->toolTip(), QStringLiteral("双击Ping X.X.X.%1").arg(n));
        EXPECT_EQ(t->size(), QSize(31, 20));
        EXPECT_EQ(t->Color(), win::clDefault);
        EXPECT_EQ(t->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(t->pos(), QPoint((n - 1) % 16 * 31, (n - 1) / 16 * 20));
    }
    EXPECT_EQ(f.Tile(255), nullptr);
    EXPECT_EQ(f.Tile(256), nullptr);
    EXPECT_EQ(f.Tile(17)->pos(), QPoint(0, 20));
    EXPECT_EQ(f.Tile(254)->pos(), QPoint(403, 300));
    EXPECT_EQ(f.Tile(1)->frameShadow(), QFrame::Raised);
    EXPECT_EQ(f.Tile(1)->lineWidth(), 1);
}

// Posts a result the way a worker does and lets the window handle it.
void PostResult(TfrmSodrel& f, const std::string& ip, int online) {
    auto* rec = new TIPState{ip, online};
    ASSERT_EQ(win::PostMessage(f.Handle(), SHOWIPSTATE, reinterpret_cast<win::WPARAM>(rec), 1), 1);
    QCoreApplication::sendPostedEvents(&f, SHOWIPSTATE);
}

TEST_F(WindowTest, ResultsColourTheTileOfTheirLastByte) {
    TfrmSodrel& f = Open();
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

TEST_F(WindowTest, DoubleClickAsksTheLauncherForOneAddress) {
    TfrmSodrel& f = Open();
    struct {
        QString prefix;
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
        f.edtIp->setText(c.prefix);
        QTest::mouseDClick(f.Tile(c.tile), Qt::LeftButton);
        EXPECT_EQ(launched, c.expect) << c.prefix.toStdString();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, NoTerminalIsToldToTheUser) {
    TfrmSodrel& f = Open();
    win::testing::SetConsoleLauncher(std::make_shared<RecordingLauncher>(&launched, false));
    f.edtIp->setText("127.0.0");
    QTest::mouseDClick(f.Tile(1), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "no terminal");
}

// The real launcher against a fake terminal that only records its
// arguments: the address must arrive as an argument of its own.
TEST(TerminalLauncher, PassesTheAddressAsItsOwnArgument) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("sodrel-term-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path log = dir / "args";
    {
        std::ofstream fake(dir / "x-terminal-emulator");
        fake << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\n";
    }
    fs::permissions(dir / "x-terminal-emulator", fs::perms::owner_all);
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.string().c_str());
    std::string why;
    bool started = win::MakeSystemLauncher()->PingInConsole("198.51.100.7", &why);
    qputenv("PATH", path);
    ASSERT_TRUE(started) << why;
    QElapsedTimer t;
    t.start();
    while (!fs::exists(log) && t.elapsed() < 5000) QTest::qWait(10);
    std::ifstream in(log);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "-e");
    EXPECT_EQ(args[1], "/bin/sh");
    EXPECT_EQ(args[2], "-c");
    EXPECT_EQ(args[3].find("198.51.100.7"), std::string::npos) << "the address is never part of the script";
    EXPECT_EQ(args[5], "198.51.100.7");

    // What the terminal runs: four echoes of loopback and their summary,
    // then the shell stays (here it reads no command and ends).
    const std::string run = "SHELL=/bin/sh /bin/sh -c '" + args[3] + "' sodrel-ping 127.0.0.1 </dev/null 2>&1";
    std::string out;
    if (FILE* p = ::popen(run.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    EXPECT_NE(out.find("4 packets transmitted, 4 received"), std::string::npos) << out;
    fs::remove_all(dir);
}

TEST(TerminalLauncher, NoTerminalGivesAReason) {
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    std::string why;
    bool started = win::MakeSystemLauncher()->PingInConsole("198.51.100.7", &why);
    qputenv("PATH", path);
    EXPECT_FALSE(started);
    EXPECT_FALSE(why.empty());
}

// Every panel's text fits the place it is drawn in, at the layout's widths
// (CTest runs this once more at twice the scale).
TEST_F(WindowTest, StatusPanelTextsShowWhole) {
    TfrmSodrel& f = Open();
    f.show();
    const QFontMetrics metrics(f.StatusBar1->font());
    for (std::size_t i = 0; i < f.StatusBar1->Panels.size(); ++i) {
        const QString text = f.StatusBar1->Panels[i].Text;
        const QRect room = f.StatusBar1->TextRect(i);
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << "panel " << i << ": " << text.toStdString();
        EXPECT_LE(metrics.height(), room.height()) << "panel " << i;
    }
}

TEST_F(WindowTest, AddressPlan) {
    TfrmSodrel& f = Open();
    for (const auto& c : kPlanCases) {
        boxes.clear();
        f.edtIp->setText(QString::fromUtf8(c.prefix));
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
    TfrmSodrel& f = Open();
    const QString pasted[] = {QString(10000, '7'), QString(5000, QChar(0x7F51)), QString(10000, ' '),
                              QStringLiteral("192.0.2") + QString(9993, '\t')};
    const std::size_t expect[] = {0, 0, 0, 254};
    for (std::size_t i = 0; i < 4; ++i) {
        boxes.clear();
        f.edtIp->clear();
        f.edtIp->insert(pasted[i]);  // as a paste does
        ASSERT_EQ(f.edtIp->text().size(), pasted[i].size()) << "the box keeps all of it";
        f.GetAllIP();
        std::lock_guard lock(*f.FCSLock);
        EXPECT_EQ(f.FIPList->Addresses.size(), expect[i]) << i;
        EXPECT_EQ(boxes.size(), expect[i] ? 0u : 1u) << i;
    }
}

TEST_F(WindowTest, AddressPlanStopsAtTheFirstRejectedAddress) {
    TfrmSodrel& f = Open();
    win::testing::SetAddressFilter([](const std::string& text) { return text != "192.0.2.100"; });
    f.edtIp->setText("192.0.2");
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
    TfrmSodrel& f = Open();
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
    TfrmSodrel& f = Open();
    f.show();
    // A prefix that makes no address: pressing Ping shows one box and
    // sends nothing.
    f.edtIp->setText("not a segment");
    f.edtIp->setFocus();
    f.Btnping->setEnabled(false);
    QTest::keyClick(f.edtIp, Qt::Key_Return);
    EXPECT_TRUE(boxes.empty());
    f.Btnping->setEnabled(true);
    QTest::keyClick(f.edtIp, Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "网段格式错误!");
    EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
}

}  // namespace
