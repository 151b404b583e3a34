// The console ping on Windows: a new, visible console in which the command
// interpreter runs the system's ping and stays open (cmd /k), started
// without waiting; both by their full paths in the system directory.
#include "platform/ui/console.h"

#include "platform/ui/seams.h"
#include "platform/ui/win32/process.h"

namespace win {

namespace {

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
        if (system.empty() || !StartInConsole({system + "\\cmd.exe", "/k", system + "\\ping.exe", address}, nullptr)) {
            if (why) *why = "无法打开Ping窗口。";
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<TConsoleLauncher> MakeSystemLauncher() { return std::make_unique<CommandInterpreterLauncher>(); }

bool StartInConsole(const std::vector<std::string>& command, std::string* why) {
    return StartProgram(command, true, why);
}

}  // namespace win
