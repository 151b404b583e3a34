// Starting a program on Windows, by its full path, without waiting; the
// places the system keeps its own programs.
#pragma once

#include <string>
#include <vector>

namespace win {

// The system directory (System32), and the Windows directory, without a
// trailing backslash; empty where the system does not say.
std::string SystemDirectory();
std::string WindowsDirectory();
// Where a 64-bit system keeps its own 64-bit programs, seen from this
// program: System32, or from a 32-bit program on a 64-bit system (whose
// System32 is redirected to the 32-bit one) Sysnative.
std::string NativeSystemDirectory();

// Starts command[0] (a full path) with the rest as its arguments, each
// quoted where it holds a blank; in a console window of its own when
// `newConsole`. A test's starter (seams::StartProcess) may take it instead.
// False, with "program: the system's reason" in `why`.
bool StartProgram(const std::vector<std::string>& command, bool newConsole, std::string* why);

}  // namespace win
