// A main window built against a fake host, with every modal box and the
// console launcher replaced by recorders.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lab.h"
#include "platform/application.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "platform/testing.h"
#include "platform/winsock.h"
#include "unit1.h"

namespace sodrel_test {

struct Box {
    win::TBoxKind kind;
    std::string caption, text;
};

// A status-bar number as the window shows it.
inline unsigned long Number(const std::string& text) { return std::stoul(text); }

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

class WindowTest : public ::testing::Test {
protected:
    // The fake host the window starts on. No packet is ever sent to it.
    std::optional<std::string> hostName = std::string("PC01");
    std::vector<std::string> hostAddresses = {"127.0.0.1"};
    bool failStartup = false;
    int boxAnswer = win::IDOK;

    std::vector<Box> boxes;
    std::vector<std::string> launched;
    std::unique_ptr<TfrmSodrel> form;

    // Every seam below goes back to the real service when the test ends.
    win::testing::TScopedFakes fakes;

    void SetUp() override {
        win::testing::SetBoxHook([this](win::TBoxKind kind, const std::string& caption, const std::string& text) {
            boxes.push_back({kind, caption, text});
            return boxAnswer;
        });
        win::testing::SetConsoleLauncher(std::make_shared<RecordingLauncher>(&launched));
    }

    void TearDown() override { form.reset(); }

    TfrmSodrel& Open() {
        win::testing::SetHostName(hostName);
        if (hostName) win::testing::SetHostAddresses(*hostName, hostAddresses);
        win::testing::FailStartup(failStartup);
        form = std::make_unique<TfrmSodrel>();
        win::testing::FailStartup(false);
        return *form;
    }

    // Runs the event loop until `done` holds or `ms` pass.
    template <class Pred>
    bool PumpUntil(Pred done, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    bool Idle() const { return form->Btnping->isEnabled() && !form->btnStop->isEnabled(); }
    win::TColor Color(int n) const { return form->Tile(n)->Color(); }
};

// Watches the window's messages as the event loop delivers them.
class MessageLog : public QObject {
public:
    explicit MessageLog(TfrmSodrel* f) : form_(f) { f->installEventFilter(this); }

    int results = 0;
    std::map<std::uint64_t, int> done;  // completions seen, by sweep serial
    std::function<void(std::uint64_t serial)> onDone;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == form_ && e->type() == static_cast<QEvent::Type>(SHOWIPSTATE)) {
            win::TMessageEvent::Received(e);
            ++results;
        }
        if (o == form_ && e->type() == static_cast<QEvent::Type>(SHOWDONE)) {
            auto serial = win::TMessageEvent::Received(e).WParam;
            ++done[serial];
            if (onDone) onDone(serial);
        }
        return false;
    }

private:
    TfrmSodrel* form_;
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
        f.edtIp->setText(QString::fromStdString(prefix));
        ASSERT_TRUE(f.Btnping->isEnabled());
        QTest::mouseClick(f.Btnping, Qt::LeftButton);
    }

    // Until the sweep is idle and every thread it started has ended, with
    // every posted result handled.
    bool Settle(TfrmSodrel& f, int ms = 20000) {
        bool idle = PumpUntil([&] { return Idle() && f.Threads()->Count() == 0; }, ms);
        QCoreApplication::sendPostedEvents(&f, SHOWIPSTATE);
        return idle;
    }

    // Until the current sweep is idle by itself, within `ms`; a failure says
    // how far it came.
    ::testing::AssertionResult FinishesBySelf(TfrmSodrel& f, int ms = 2000) {
        auto monitor = f.FManageThread.load();
        if (PumpUntil([&] { return Idle(); }, ms)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the sweep did not finish by itself: progress " << f.TrackBar1->value() << "/"
               << f.TrackBar1->maximum() << ", count left " << (monitor ? monitor->FThreadCount.load() : -1);
    }

    int CountColour(win::TColor c) const {
        int n = 0;
        for (int t = 1; t <= 254; ++t) n += Color(t) == c;
        return n;
    }
};

}  // namespace sodrel_test
