// The part of the console ping that is the same on every system: the test
// seam in front of the system's launcher.
#include "platform/ui/console.h"

#include "platform/ui/seams.h"

namespace win {

bool PingInConsole(const std::string& address, std::string* why) {
    if (TConsoleLauncher* fake = seams::ConsoleLauncher()) return fake->PingInConsole(address, why);
    return MakeSystemLauncher()->PingInConsole(address, why);
}

}  // namespace win
