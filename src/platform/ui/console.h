// The console that pings one host: started without waiting, visible, left
// open after ping ends. The address travels as one argument, never as text
// that a shell or command interpreter parses.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// Starts `command` (its program by full path, then its arguments, each one
// argument) in a new console of the system's kind, without waiting: on
// Linux the desktop's terminal, on Windows a console window of its own.
// False, with the reason for the user (UTF-8) in `why`.
bool StartInConsole(const std::vector<std::string>& command, std::string* why);

// Whether `address` is dotted-decimal text: four decimal parts of at most
// three digits, what inet_ntoa gives, and nothing a command line could
// read as more than one argument.
bool IsDottedAddress(const std::string& address);

}  // namespace win
