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

}  // namespace win
