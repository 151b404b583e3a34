// The part of the console ping that is the same on every system: the test
// seam in front of the system's launcher.
#include "platform/ui/console.h"

#include "platform/ui/seams.h"

namespace win {

bool PingInConsole(const std::string& address, std::string* why) {
    if (TConsoleLauncher* fake = seams::ConsoleLauncher()) return fake->PingInConsole(address, why);
    return MakeSystemLauncher()->PingInConsole(address, why);
}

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

}  // namespace win
