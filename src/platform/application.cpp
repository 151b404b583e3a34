#include "platform/application.h"

#include <unistd.h>

#include "platform/testing.h"

#include "platform/controls.h"
#include "platform/shell.h"
#include "platform/tsan.h"

// The icon lives in this static library, whose resources are registered by
// hand (outside any namespace, as Qt declares them).
static void InitResources() { Q_INIT_RESOURCE(sodrel); }

namespace win {

namespace {
// Seam (platform/testing.h): set only while no platform thread runs.
std::function<void()> g_terminate;
void RestoreTerminate() { g_terminate = nullptr; }

std::string MessageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown exception";
    }
}
}  // namespace

std::string ApplicationErrorText(const std::string& message) {
    std::string m = message;
    if (m.empty() || m.back() != '.') m += '.';
    return m + "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
}

std::string ApplicationTitle() { return QApplication::applicationName().toStdString(); }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/sodrel.png")));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    TAKE_OVER(event);  // a posted message: see platform/tsan.h
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

void HandleException(std::exception_ptr e) {
    auto* parent = qobject_cast<TForm*>(QApplication::activeWindow());
    int pressed = ShowErrorBox(parent, ApplicationTitle(), ApplicationErrorText(MessageOf(e)));
    if (pressed == IDOK) return;
    if (g_terminate) {
        g_terminate();
        return;
    }
    ::_exit(1);  // at once: no handler, no clean-up, as asked
}

void testing::SetTerminate(std::function<void()> terminate) {
    OnRestore(&RestoreTerminate);
    g_terminate = std::move(terminate);
}

void Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

}  // namespace win
