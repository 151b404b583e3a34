// The console ping on Windows: the command line a double-click would start
// (recorded instead of started, so no console opens), and text that is no
// dotted address never reaching the command interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/testing.h"

namespace {

TEST(ConsoleOnWindows, CommandInterpreterPingsTheDottedAddressAndStaysOpen) {
    win::testing::TScopedFakes fakes;
    std::vector<std::string> started;
    win::testing::SetProcessStarter([&](const std::string& line) {
        started.push_back(line);
        return true;
    });
    struct {
        const char* address;
        const char* commandLine;  // empty: nothing is started
    } const cases[] = {
        {"192.0.2.12", "cmd.exe /k ping 192.0.2.12"},
        {"198.51.100.254", "cmd.exe /k ping 198.51.100.254"},
        {"192.0.2.12 & calc", ""},
        {"192.0.2.12\" -t", ""},
        {"192.0.2", ""},
        {"192.0.2.1.5", ""},
        {"1920.0.2.1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        started.clear();
        std::string why;
        bool ok = win::MakeSystemLauncher()->PingInConsole(c.address, &why);
        EXPECT_EQ(ok, *c.commandLine != '\0') << c.address;
        if (*c.commandLine) {
            EXPECT_EQ(started, std::vector<std::string>{c.commandLine}) << c.address;
        } else {
            EXPECT_TRUE(started.empty()) << c.address;
            EXPECT_FALSE(why.empty()) << c.address;
        }
    }
}

}  // namespace
