// The console ping on Windows: a new, visible console in which the command
// interpreter runs the system's ping and stays open (cmd /k), started
// without waiting.
#include "platform/console.h"

#include <vector>

// After our own headers: the system's define names that ours declare.
#include <windows.h>

namespace win {

namespace {

// The command line of the console, `cmd.exe /k ping <address>`, for a
// dotted-decimal address; empty for any other text, which is never started.
std::string ConsolePingCommandLine(const std::string& address) {
    // Four decimal parts of at most three digits: what inet_ntoa gives, and
    // nothing the command interpreter could read as more than an argument.
    int parts = 1, digits = 0;
    for (char c : address) {
        if (c == '.') {
            if (digits == 0) return {};
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return {};
        }
    }
    if (parts != 4 || digits == 0) return {};
    return "cmd.exe /k ping " + address;
}

// Seam (platform/testing.h): the command line goes here instead of to
// CreateProcess.
std::function<bool(const std::string&)> g_starter;
void RestoreStarter() { g_starter = nullptr; }

class CommandInterpreterLauncher : public TConsoleLauncher {
public:
    bool PingInConsole(const std::string& address, std::string* why) override {
        std::string line = ConsolePingCommandLine(address);
        if (line.empty()) {
            if (why) *why = "无效的地址: " + address;
            return false;
        }
        if (g_starter) return g_starter(line);
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                              &startup, &process)) {
            if (why) *why = "无法打开Ping窗口。";
            return false;
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return true;
    }
};

}  // namespace

void testing::SetProcessStarter(std::function<bool(const std::string& commandLine)> start) {
    OnRestore(&RestoreStarter);
    g_starter = std::move(start);
}

std::unique_ptr<TConsoleLauncher> MakeSystemLauncher() { return std::make_unique<CommandInterpreterLauncher>(); }

}  // namespace win
