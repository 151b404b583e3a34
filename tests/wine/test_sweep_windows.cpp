// The window on Windows, with its native controls, the system's Winsock and
// icmp.dll and its message queue (Wine's, where CI runs it), inside the
// private test network of tests/labnet.sh: start-up, the address plan, whole
// sweeps, Stop, the malformed-prefix box, and the console a double-click
// would start. Boxes and the console are recorded, never shown or started.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "address_plan_cases.h"
#include "lab.h"
#include "platform/application.h"
#include "platform/testing.h"
#include "unit1.h"
#include "win32_probe.h"

namespace {

#define REQUIRE_LAB_NET() ASSERT_NE(std::getenv("SODREL_LABNET"), nullptr) << "run me inside tests/labnet.sh"

class SweepOnWindows : public ::testing::Test {
protected:
    win::testing::TScopedFakes fakes;
    std::vector<std::string> boxes;
    std::vector<std::string> started;
    std::unique_ptr<TfrmSodrel> form;

    void SetUp() override {
        win::testing::SetBoxHook([this](win::TBoxKind, const std::string&, const std::string& text) {
            boxes.push_back(text);
            return win::IDOK;
        });
        win::testing::SetProcessStarter([this](const std::string&, const std::string& line) {
            started.push_back(line);
            return true;
        });
        form = std::make_unique<TfrmSodrel>();
        form->Show();
    }
    void TearDown() override { form.reset(); }

    bool Idle() const { return form->Btnping->Enabled() && !form->btnStop->Enabled(); }

    // Runs the message loop until `done` holds or `ms` pass.
    template <class Pred>
    bool PumpUntil(Pred done, unsigned ms = 10000) {
        const win::DWORD start = win::GetTickCount();
        while (!done()) {
            if (win::GetTickCount() - start > ms) return false;
            win::ProcessMessages();
            win::Sleep(2);
        }
        return true;
    }

    void Press(const std::string& prefix) {
        form->edtIp->SetText(prefix);
        ASSERT_TRUE(form->Btnping->Enabled());
        form->Btnping->Click();
    }

    bool Settle() {
        bool idle = PumpUntil([&] { return Idle() && form->Threads()->Count() == 0; }, 20000);
        win::ProcessMessages();
        return idle;
    }

    int Count(win::TColor c) const {
        int n = 0;
        for (int t = 1; t <= 254; ++t) n += form->Tile(t)->Color() == c;
        return n;
    }
};

TEST_F(SweepOnWindows, StartsWithTheHostNameItsAddressAndItsSegment) {
    char name[64] = {};
    win::WSADATA data;
    ASSERT_EQ(win::WSAStartup(win::MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(win::gethostname(name, 64), 0);
    win::WSACleanup();
    EXPECT_EQ(form->Caption(), std::string("IP诊断工具-") + name);
    const std::string local = form->StatusBar1->Text(4);
    ASSERT_EQ(local.rfind("本机IP:", 0), 0u) << local;
    const std::string address = local.substr(std::string("本机IP:").size());
    EXPECT_EQ(form->edtIp->Text(), address.substr(0, address.rfind('.'))) << local;
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Count(win::clDefault), 254);
    EXPECT_EQ(form->Tile(255), nullptr);
    EXPECT_EQ(form->Tile(17)->Caption(), "17");
}

TEST_F(SweepOnWindows, AddressPlanQueuesWhatTheConversionAccepts) {
    for (const auto& c : sodrel_test::kPlanCases) {
        boxes.clear();
        form->edtIp->SetText(c.prefix);
        form->GetAllIP();
        std::lock_guard lock(*form->FCSLock);
        EXPECT_EQ(form->FIPList->Addresses.size(), c.count) << c.name;
        if (c.count) {
            EXPECT_EQ(form->FIPList->Addresses.front(), c.first) << c.name;
            EXPECT_EQ(form->FIPList->Addresses.back(), c.last) << c.name;
        }
        ASSERT_EQ(boxes.size(), c.boxes) << c.name;
        if (c.boxes) {
            EXPECT_EQ(boxes[0], "网段格式错误!");
        }
    }
}

TEST_F(SweepOnWindows, LabSegmentShowsExactlyTheAnsweringHosts) {
    REQUIRE_LAB_NET();
    Press(lab::kLabPrefix);
    EXPECT_FALSE(form->Btnping->Enabled());
    EXPECT_TRUE(form->btnStop->Enabled());
    ASSERT_TRUE(Settle());
    for (int n = 1; n <= 254; ++n)
        EXPECT_EQ(form->Tile(n)->Color(), lab::kLabAnswering.count(n) ? win::clRed : win::clGray) << "host " << n;
    EXPECT_EQ(form->StatusBar1->Text(1), std::to_string(lab::kLabAnswering.size()));
    EXPECT_EQ(form->TrackBar1->Max(), 254);
    EXPECT_EQ(form->TrackBar1->Position(), 254);
    EXPECT_EQ(form->FManageThread.load()->FThreadCount.load(), 0);
}

TEST_F(SweepOnWindows, SilentSegmentTakesAtLeastNineTimeOuts) {
    REQUIRE_LAB_NET();
    Press(lab::kSilentPrefix);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count(win::clGray), 254);
    EXPECT_EQ(form->StatusBar1->Text(1), "0");
    EXPECT_GE(std::stoul(form->StatusBar1->Text(3)), 9u * 50u);
}

TEST_F(SweepOnWindows, StopInTheMiddleAndPingAgainAtOnce) {
    REQUIRE_LAB_NET();
    Press(lab::kSilentPrefix);
    ASSERT_TRUE(PumpUntil([&] { return form->TrackBar1->Position() >= 40; }));
    form->btnStop->Click();
    EXPECT_TRUE(Idle()) << "Ping is enabled at once";
    const int progress = form->TrackBar1->Position();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->TrackBar1->Position(), progress) << "the progress bar stays where it was";
    EXPECT_GT(Count(win::clDefault), 0) << "tiles not pinged keep the default colour";

    // A sweep started right after Stop finishes by itself, with every one of
    // its results; late results of the stopped sweep leave its grid alone.
    Press(lab::kSilentPrefix);
    form->btnStop->Click();
    Press("127.0.0");
    auto monitor = form->FManageThread.load();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, 5000)) << "the sweep after Stop did not finish";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->TrackBar1->Position(), 254);
    EXPECT_EQ(monitor->FThreadCount.load(), 0);
    EXPECT_EQ(Count(win::clRed), 254);
    EXPECT_EQ(form->StatusBar1->Text(1), "254");
}

// A silent sweep stopped while every worker is in its ping, and loopback
// pressed at once: the stopped sweep's late results must not paint the new
// grid. Every cycle checks it.
TEST_F(SweepOnWindows, StoppedSweepsLateResultsLeaveTheNextGridAlone) {
    REQUIRE_LAB_NET();
    for (int cycle = 1; cycle <= 10; ++cycle) {
        Press(lab::kSilentPrefix);
        ASSERT_TRUE(PumpUntil([&] { return form->Threads()->Count() == THREADCOUNT + 1; })) << "cycle " << cycle;
        PumpUntil([] { return false; }, 10);
        form->btnStop->Click();
        Press("127.0.0");
        ASSERT_TRUE(Settle()) << "cycle " << cycle;
        ASSERT_EQ(Count(win::clRed), 254) << "cycle " << cycle << ": " << Count(win::clGray) << " tiles gray";
        ASSERT_EQ(form->StatusBar1->Text(1), "254") << "cycle " << cycle;
    }
}

TEST_F(SweepOnWindows, MalformedPrefixShowsOneBoxAndEndsAtOnce) {
    REQUIRE_LAB_NET();
    Press("192.0.2.1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "网段格式错误!");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->TrackBar1->Max(), 0);
    EXPECT_EQ(Count(win::clDefault), 254);
}

// The layout is in pixels at 96 DPI; the window scales every place and size
// to its monitor's DPI. CI runs this at 96 and, with Wine's desktop set to
// 144 DPI, once more (SODREL_EXPECT_DPI=144).
TEST_F(SweepOnWindows, LayoutFollowsTheWindowsDpi) {
    auto handle = [](auto* control) { return reinterpret_cast<void*>(control->Handle()); };
    const int dpi = win32_probe::WindowDpi(handle(form.get()));
    if (const char* want = std::getenv("SODREL_EXPECT_DPI")) {
        ASSERT_EQ(dpi, std::atoi(want));
    }
    ASSERT_GE(dpi, 96);
    auto scale = [dpi](int length) { return (length * dpi + 48) / 96; };  // as MulDiv rounds
    using win32_probe::Box;
    EXPECT_EQ(win32_probe::ClientBox(handle(form.get())), (Box{0, 0, scale(509), scale(429)}));
    EXPECT_EQ(win32_probe::ChildBox(handle(form->pnl)), (Box{0, scale(82), scale(509), scale(407) - scale(82)}));
    EXPECT_EQ(win32_probe::ChildBox(handle(form->Btnping)),
              (Box{scale(216), scale(19), scale(291) - scale(216), scale(49) - scale(19)}));
    // Tiles 1 and 254, at their places inside the grid.
    EXPECT_EQ(win32_probe::ChildBox(handle(form->Tile(1))), (Box{0, 0, scale(31), scale(20)}));
    EXPECT_EQ(win32_probe::ChildBox(handle(form->Tile(254))),
              (Box{scale(403), scale(300), scale(434) - scale(403), scale(320) - scale(300)}));
}

// A disabled button draws its glyph grayed from the icon's mask: the mask
// must follow the glyph's shape, or the whole square turns gray.
TEST_F(SweepOnWindows, ButtonGlyphsAreMaskedToTheirShape) {
    for (win::TButton* button : {form->Btnping, form->btnStop}) {
        const int transparent = win32_probe::TransparentGlyphPixels(reinterpret_cast<void*>(button->Handle()));
        ASSERT_GE(transparent, 0) << "no glyph icon";
        EXPECT_GT(transparent, 128) << "most of the square is not the glyph";
        EXPECT_LT(transparent, 256) << "the glyph has a shape";
    }
}

TEST_F(SweepOnWindows, DoubleClickStartsTheConsolePingOfThatHost) {
    const std::string dir = win32_probe::SystemDirectory();
    const std::string console = dir + "\\cmd.exe /k " + dir + "\\ping.exe ";
    const struct {
        const char* prefix;
        int tile;
        std::vector<std::string> expect;
    } cases[] = {
        {"192.0.2", 12, {console + "192.0.2.12"}},
        {"198.51", 9, {console + "198.51.0.9"}},
        // No address: nothing reaches the command line.
        {"192.0.2 & calc", 12, {}},
        {"no address", 12, {}},
    };
    for (const auto& c : cases) {
        started.clear();
        form->edtIp->SetText(c.prefix);
        form->PingClick(form->Tile(c.tile));
        EXPECT_EQ(started, c.expect) << c.prefix;
    }
}

}  // namespace
