// The watch from the command line (commandline.h): set up, taken down, or
// told, in the user's own store and the system's scheduler.
#pragma once

#include "commandline/commandline.h"

namespace commandline {

// Runs `line`'s --watch: the process's exit code.
int RunWatch(const TCommandLine& line);

}  // namespace commandline
