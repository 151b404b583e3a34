// A main window built against a fake host, with every modal box and the
// console launcher replaced by recorders.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/shell.h"
#include "platform/winsock.h"
#include "unit1.h"

namespace sodrel_test {

struct Box {
    win::TBoxKind kind;
    QString caption, text;
};

// Records each address it is asked to ping; never starts anything.
class RecordingLauncher : public win::TConsoleLauncher {
public:
    explicit RecordingLauncher(std::vector<std::string>* log, bool succeed = true) : log_(log), succeed_(succeed) {}
    bool PingInConsole(const std::string& address, QString* why) override {
        log_->push_back(address);
        if (!succeed_ && why) *why = QStringLiteral("no terminal");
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

    void SetUp() override {
        win::SetBoxHookForTesting([this](win::TBoxKind kind, const QString& caption, const QString& text) {
            boxes.push_back({kind, caption, text});
            return boxAnswer;
        });
    }

    void TearDown() override {
        form.reset();
        win::SetBoxHookForTesting(nullptr);
        win::testing::Reset();
        win::testing::RefuseThreads(0);
        win::SetDllDirectory(nullptr);
    }

    TfrmSodrel& Open() {
        win::testing::SetHostName(hostName);
        if (hostName) win::testing::SetHostAddresses(*hostName, hostAddresses);
        win::testing::FailStartup(failStartup);
        form = std::make_unique<TfrmSodrel>();
        win::testing::FailStartup(false);
        form->SetLauncher(std::make_unique<RecordingLauncher>(&launched));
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

}  // namespace sodrel_test
