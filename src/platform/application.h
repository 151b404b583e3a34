// The application object: Qt's, plus the toolkit's default error report for
// an exception that escapes an event handler.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace win {

// "<message>.\r\rPress OK to ignore and risk data corruption.\rPress Cancel
// to kill the program." (no full stop added when the message has one).
QString ApplicationErrorText(const std::string& message);

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // Catches whatever escapes an event handler, so nothing unwinds through
    // the event loop, and reports it.
    bool notify(QObject* receiver, QEvent* event) override;

    // The error report: a modal box captioned with the application title,
    // OK and Cancel. OK returns to the program; Cancel ends it at once.
    // Cancel ends the process at once (tests replace that: testing.h).
    static void HandleException(std::exception_ptr e);
};

// Runs an event handler; what escapes it goes to the error report. Handlers
// connected to signals run through this, since exceptions must not unwind
// through Qt's own frames.
void Guarded(const std::function<void()>& handler);

}  // namespace win
