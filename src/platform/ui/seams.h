// Where a test build puts its recorders in front of the desktop's services:
// boxes, the console ping, the process it starts, the end of the program.
//
// Link-time substitution, as for the services (platform/services/seams.h):
// the program links ui/seams_none.cpp, where every answer is "the system's
// own"; the tests link platform/testing/ui_seams.cpp instead. Only ever
// called on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/shell.h"

namespace win {
class TConsoleLauncher;
}

namespace win::seams {

// nullopt: the system shows the box. Otherwise the button the test's user
// pressed (IDOK or IDCANCEL); no box is shown.
std::optional<int> Box(TBoxKind kind, const std::string& caption, const std::string& text);
// nullptr: the system's way of starting the console ping.
TConsoleLauncher* ConsoleLauncher();
// Windows: nullopt, or whether the test's starter "started" the program
// (its full path) with that command line; nothing is started.
std::optional<bool> StartProcess(const std::string& application, const std::string& commandLine);
// True: the test has taken the error report's Cancel; the process goes on.
bool Terminate();
// nullopt: the system shows the menu. Otherwise the index of the item the
// test's user chose among `items` (one level of the menu), or -1 for none.
std::optional<int> Menu(const std::vector<TMenuItem>& items);
// False: the system's notifier and notification. True: a test recorded it.
bool Notifier(bool on);
bool Notify(const std::string& title, const std::string& text);
// nullopt: the system's save dialog. Otherwise the test's user's answer to
// it (nullopt inside: cancelled).
std::optional<std::optional<std::string>> SaveFileName(const std::string& suggested);
// nullopt: the system's box asking for text. Otherwise the test's user's
// answer to it (nullopt inside: cancelled).
std::optional<std::optional<std::string>> Text(const std::string& prompt, const std::string& initial);
// nullopt: the system's box of choices. Otherwise the test's user's choice
// (nullopt inside: cancelled).
std::optional<std::optional<int>> Choice(const std::string& text, const std::vector<std::string>& choices, int current);

}  // namespace win::seams
