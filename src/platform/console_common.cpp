// The part of the console ping that is the same on every system: the test
// seam in front of the system's launcher.
#include "platform/console.h"

namespace win {

namespace {
// Seam (platform/testing.h): set only while no platform thread runs; only
// ever used on the UI thread.
std::shared_ptr<TConsoleLauncher> g_launcher;
void RestoreConsole() { g_launcher.reset(); }
}  // namespace

void testing::SetConsoleLauncher(std::shared_ptr<TConsoleLauncher> launcher) {
    OnRestore(&RestoreConsole);
    g_launcher = std::move(launcher);
}

bool PingInConsole(const std::string& address, std::string* why) {
    if (g_launcher) return g_launcher->PingInConsole(address, why);
    return MakeSystemLauncher()->PingInConsole(address, why);
}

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

}  // namespace win
