// The console ping on Windows: a new, visible console in which the command
// interpreter runs the system's ping and stays open (cmd /k), started
// without waiting; both by their full paths in the system directory.
#include "platform/ui/console.h"

#include <vector>

#include "platform/ui/seams.h"

// After our own headers: the system's define names that ours declare.
#include <windows.h>

namespace win {

namespace {

// The system directory (System32), without a trailing backslash; empty when
// the system does not say.
std::string SystemDirectory() {
    char dir[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(dir, n);
}

// A path as one argument of a command line: quoted where it holds a blank.
std::string Argument(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// Whether `address` is dotted-decimal text: four decimal parts of at most
// three digits, what inet_ntoa gives, and nothing the command interpreter
// could read as more than an argument.
bool IsDottedAddress(const std::string& address) {
    int parts = 1, digits = 0;
    for (char c : address) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4 && digits != 0;
}

class CommandInterpreterLauncher : public TConsoleLauncher {
public:
    bool PingInConsole(const std::string& address, std::string* why) override {
        if (!IsDottedAddress(address)) {
            if (why) *why = "无效的地址: " + address;
            return false;
        }
        // Both programs by their full paths in the system directory: a bare
        // name would be searched in the program's and the current directory
        // first, and cmd looks for ping in its current directory first.
        const std::string system = SystemDirectory();
        if (system.empty()) {
            if (why) *why = "无法打开Ping窗口。";
            return false;
        }
        const std::string cmd = system + "\\cmd.exe";
        const std::string line = Argument(cmd) + " /k " + Argument(system + "\\ping.exe") + " " + address;
        if (auto started = seams::StartProcess(cmd, line)) return *started;
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessA(cmd.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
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

std::unique_ptr<TConsoleLauncher> MakeSystemLauncher() { return std::make_unique<CommandInterpreterLauncher>(); }

}  // namespace win
