// The console that pings one host: started without waiting, visible, left
// open after ping ends. The address travels as one argument, never as text
// that a shell or command interpreter parses.
#pragma once

#include <memory>
#include <string>

namespace win {

// One way of starting that console; tests put a recorder in its place
// (platform/testing/testing.h).
class TConsoleLauncher {
public:
    virtual ~TConsoleLauncher() = default;
    // False, with a reason for the user (UTF-8) in `why`, when nothing could
    // be started.
    virtual bool PingInConsole(const std::string& address, std::string* why) = 0;
};

// The system's way: on Linux the desktop's terminal (x-terminal-emulator,
// else a common terminal) running ping; on Windows a new console in which
// the command interpreter runs the system's ping and stays open.
std::unique_ptr<TConsoleLauncher> MakeSystemLauncher();

// Starts the console ping the system's way, or through the launcher a test
// put in its place.
bool PingInConsole(const std::string& address, std::string* why);

}  // namespace win
