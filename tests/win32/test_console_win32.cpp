// The console ping on Windows: the command line a double-click would start
// (recorded instead of started, so no console opens), and text that is no
// dotted address never reaching the command interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/ui/console.h"
#include "win32_probe.h"

namespace {

TEST(ConsoleOnWindows, CommandInterpreterPingsTheDottedAddressAndStaysOpen) {
    win::testing::TScopedFakes fakes;
    struct Started {
        std::string application, commandLine;
        bool operator==(const Started&) const = default;
    };
    std::vector<Started> started;
    win::testing::SetProcessStarter([&](const std::string& application, const std::string& line) {
        started.push_back({application, line});
        return true;
    });
    const std::string sys = win32_probe::SystemDirectory();
    ASSERT_FALSE(sys.empty());
    ASSERT_EQ(sys.find(' '), std::string::npos) << "the expectations below assume no blank in " << sys;
    // Both programs by their full paths: nothing from the program's or the
    // current directory can stand in for them.
    const std::string cmd = sys + "\\cmd.exe", ping = sys + "\\ping.exe";
    struct {
        const char* address;
        bool starts;
    } const cases[] = {
        {"192.0.2.12", true}, {"198.51.100.254", true}, {"192.0.2.12 & calc", false}, {"192.0.2.12\" -t", false},
        {"192.0.2", false},   {"192.0.2.1.5", false},   {"1920.0.2.1", false},        {"", false},
    };
    for (const auto& c : cases) {
        started.clear();
        std::string why;
        bool ok = win::MakeSystemLauncher()->PingInConsole(c.address, &why);
        EXPECT_EQ(ok, c.starts) << c.address;
        if (c.starts) {
            EXPECT_EQ(started, (std::vector<Started>{{cmd, cmd + " /k " + ping + " " + c.address}})) << c.address;
        } else {
            EXPECT_TRUE(started.empty()) << c.address;
            EXPECT_FALSE(why.empty()) << c.address;
        }
    }
}

}  // namespace
