// Modal message boxes and the console that pings one host, each behind a
// seam that tests replace (platform/testing.h).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/testing.h"

namespace win {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A modal box with `text` and an OK button; the caption is the application
// title.
void ShowMessage(QWidget* parent, const QString& text);
// A modal error box with OK and Cancel; IDOK or IDCANCEL.
int ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);

// Starts, without waiting, a visible console that pings one host and stays
// open afterwards.
class TConsoleLauncher {
public:
    virtual ~TConsoleLauncher() = default;
    // `address` travels as one argument, never as part of a command line.
    // False, with a reason for the user, when nothing could be started.
    virtual bool PingInConsole(const std::string& address, QString* why) = 0;
};

// The desktop's terminal: x-terminal-emulator, else a common terminal.
std::unique_ptr<TConsoleLauncher> MakeTerminalLauncher();

// Starts the console ping through the desktop's terminal (or the launcher a
// test put in its place). False, with a reason for the user, when nothing
// could be started.
bool PingInConsole(const std::string& address, QString* why);

}  // namespace win
