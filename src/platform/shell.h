// Modal message boxes and the console that pings one host, each behind a
// seam that tests replace.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace win {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

enum class TBoxKind { Message, Error };

// Replaces every modal box while set: receives what the box would show and
// returns the button the user would press (IDOK or IDCANCEL). Null restores
// real boxes.
using TBoxHook = std::function<int(TBoxKind kind, const QString& caption, const QString& text)>;
void SetBoxHookForTesting(TBoxHook hook);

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

}  // namespace win
