// Sweeps from the command line (commandline.h): each prefix in turn, with
// the window's own engine, recorded in the user's history as the window
// records its sweeps, printed as asked on standard output.
#pragma once

#include <string>

#include "commandline/commandline.h"
#include "hostdetail/hostdetail.h"

namespace commandline {

// Runs `line`'s sweeps: the process's exit code. It takes the interrupt key
// first, then makes the application object (one that needs no display).
int RunSweeps(const TCommandLine& line, int& argc, char** argv);

// The rows of one segment's swept hosts in `format` (the CSV's header
// apart: ResultsCsvHeader).
std::string Rows(const THosts& hosts, TFormat format);

}  // namespace commandline
