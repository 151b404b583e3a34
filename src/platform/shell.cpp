#include "platform/shell.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace win {

namespace {
// Seams (platform/testing.h): set only while no platform thread runs; both
// are only ever used on the UI thread.
testing::TBoxHook g_boxHook;
std::shared_ptr<TConsoleLauncher> g_launcher;
void RestoreBoxesAndConsole() {
    g_boxHook = nullptr;
    g_launcher.reset();
}

// Terminals and how each takes a program with its arguments.
struct Terminal {
    const char* program;
    QStringList before;  // arguments before the command
};

// Runs ping against "$1", then keeps an interactive shell open. The address
// is only ever the positional parameter, so no text of it is parsed by a
// shell. `trap : INT` keeps the shell alive when the user stops ping with
// Ctrl+C.
const char* const kPingScript = "trap : INT; ping -- \"$1\"; exec \"${SHELL:-/bin/sh}\" -i";

class TerminalLauncher : public TConsoleLauncher {
public:
    bool PingInConsole(const std::string& address, QString* why) override {
        static const Terminal terminals[] = {
            {"x-terminal-emulator", {"-e"}}, {"xterm", {"-e"}},          {"konsole", {"-e"}},
            {"gnome-terminal", {"--"}},      {"xfce4-terminal", {"-x"}},
        };
        for (const auto& t : terminals) {
            QString path = QStandardPaths::findExecutable(t.program);
            if (path.isEmpty()) continue;
            QStringList args = t.before;
            args << "/bin/sh"
                 << "-c" << kPingScript << "sodrel-ping" << QString::fromStdString(address);
            if (QProcess::startDetached(path, args)) return true;
        }
        if (why) *why = QStringLiteral("找不到可用的终端程序，无法打开Ping窗口。");
        return false;
    }
};
}  // namespace

namespace testing {
void SetBoxHook(TBoxHook hook) {
    OnRestore(&RestoreBoxesAndConsole);
    g_boxHook = std::move(hook);
}
void SetConsoleLauncher(std::shared_ptr<TConsoleLauncher> launcher) {
    OnRestore(&RestoreBoxesAndConsole);
    g_launcher = std::move(launcher);
}
}  // namespace testing

void ShowMessage(QWidget* parent, const QString& text) {
    if (g_boxHook) {
        g_boxHook(TBoxKind::Message, QApplication::applicationName(), text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

int ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
    if (g_boxHook) return g_boxHook(TBoxKind::Error, caption, text);
    auto pressed = QMessageBox::critical(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

std::unique_ptr<TConsoleLauncher> MakeTerminalLauncher() { return std::make_unique<TerminalLauncher>(); }

bool PingInConsole(const std::string& address, QString* why) {
    if (g_launcher) return g_launcher->PingInConsole(address, why);
    return TerminalLauncher().PingInConsole(address, why);
}

}  // namespace win
