#include "platform/application.h"

#include <unistd.h>

#include "platform/testing.h"

#include "platform/shell.h"
#include "platform/tsan.h"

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

QString ApplicationErrorText(const std::string& message) {
    QString m = QString::fromStdString(message);
    if (!m.endsWith('.')) m += '.';
    return QStringLiteral("%1%2Press OK to ignore and risk data corruption.%3Press Cancel to kill the program.")
        .arg(m, QStringLiteral("\r\r"), QStringLiteral("\r"));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    TAKE_OVER(event);  // a posted message: see platform/tsan.h
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

void TApplication::HandleException(std::exception_ptr e) {
    QWidget* parent = QApplication::activeWindow();
    int pressed = ShowErrorBox(parent, QApplication::applicationName(), ApplicationErrorText(MessageOf(e)));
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
        TApplication::HandleException(std::current_exception());
    }
}

}  // namespace win
