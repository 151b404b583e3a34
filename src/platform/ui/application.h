// The application object and the toolkit's default error report for an
// exception that escapes an event handler.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace win {

// "<message>.\r\rPress OK to ignore and risk data corruption.\rPress Cancel
// to kill the program." (no full stop added when the message has one).
std::string ApplicationErrorText(const std::string& message);

// The application's title: the program file's name without its extension.
std::string ApplicationTitle();

// The error report: a modal box captioned with the application title, with
// the exception's message, OK and Cancel. OK returns to the program; Cancel
// ends it at once (tests replace that: testing.h).
void HandleException(std::exception_ptr e);

// Runs an event handler; what escapes it goes to the error report, so
// nothing unwinds through the toolkit's frames.
void Guarded(const std::function<void()>& handler);

class TForm;
// The window the user works in: the error box's parent (null: none).
TForm* ActiveForm();

// Handles the messages waiting for the UI thread, then returns (tests and
// tools that drive the window without running the event loop).
void ProcessMessages();

// Whether there is a display to show a window on, before the application
// object is made (it cannot start without one). Qt: a platform asked for
// (QT_QPA_PLATFORM, or -platform on the command line), else an X or a
// Wayland display named in the environment; over SSH or from cron there is
// none. Windows: always.
bool HasDisplay(int argc, char** argv);

// TApplication, the application object (its constructor takes the
// command line; Run runs the event loop until the main window has closed),
// and TConsoleApplication, that of a command with no window (no display
// needed), are each back-end's own: controls_impl.h.

}  // namespace win
