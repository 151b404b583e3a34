// The console ping on Linux: the desktop's terminal running ping.
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/ui/console.h"

namespace win {

namespace {

// Terminals and how each takes a program with its arguments.
struct Terminal {
    const char* program;
    QStringList before;  // arguments before the command
};

// Runs the system's ping (by its full path) against "$1": four echoes and
// the summary, as a console ping on Windows gives them; then keeps an
// interactive shell open. The address is only ever the positional
// parameter, so no text of it is parsed by a shell. `trap : INT` keeps the
// shell alive when the user stops ping early with Ctrl+C.
const char* const kPingScript =
    "trap : INT; p=/usr/bin/ping; [ -x \"$p\" ] || p=/bin/ping; \"$p\" -c 4 -- \"$1\"; "
    "exec \"${SHELL:-/bin/sh}\" -i";

class TerminalLauncher : public TConsoleLauncher {
public:
    bool PingInConsole(const std::string& address, std::string* why) override {
        if (StartInConsole({"/bin/sh", "-c", kPingScript, "sodrel-ping", address}, nullptr)) return true;
        if (why) *why = "找不到可用的终端程序，无法打开Ping窗口。";
        return false;
    }
};

}  // namespace

std::unique_ptr<TConsoleLauncher> MakeSystemLauncher() { return std::make_unique<TerminalLauncher>(); }

bool StartInConsole(const std::vector<std::string>& command, std::string* why) {
    static const Terminal terminals[] = {
        {"x-terminal-emulator", {"-e"}}, {"xterm", {"-e"}},          {"konsole", {"-e"}},
        {"gnome-terminal", {"--"}},      {"xfce4-terminal", {"-x"}},
    };
    for (const auto& t : terminals) {
        QString path = QStandardPaths::findExecutable(t.program);
        if (path.isEmpty()) continue;
        QStringList args = t.before;
        for (const std::string& part : command) args << QString::fromStdString(part);
        if (QProcess::startDetached(path, args)) return true;
    }
    if (why) *why = "找不到可用的终端程序";
    return false;
}

}  // namespace win
