// The command line: the window (with a prefix already typed, if given), or
// sweeps with no window, for scripts and schedulers.
//
//   sodrel [PREFIX]                          the window
//   sodrel --sweep PREFIX... [--json | --answered] [--no-history]
//                            [--no-names] [--workers N]
//   sodrel --help | --version
//
// Exit codes of a sweep: 0 completed, 1 completed and no host answered,
// 2 usage error (a malformed prefix among them), 3 the sweep could not run,
// 130 interrupted (Ctrl+C).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace commandline {

enum class TFormat { Csv, Json, Answered };

constexpr int kCompleted = 0;
constexpr int kNoneAnswered = 1;
constexpr int kUsage = 2;
constexpr int kCannotRun = 3;
constexpr int kInterrupted = 130;

struct TCommandLine {
    // Nothing more to do: help or version printed, or a usage error told;
    // the process exits with ExitCode.
    bool Done = false;
    int ExitCode = 0;

    bool Sweep = false;
    // The prefixes to sweep in turn, or the one the window starts with.
    std::vector<std::string> Prefixes;
    TFormat Format = TFormat::Csv;
    // Workers of each sweep: the window's 30 unless asked, up to 254.
    int Workers = 30;
    bool History = true;
    // Each host's name and what it offers are asked after its sweep, as in
    // the window, and printed with it.
    bool Names = true;
};

// Parses the arguments. Help and the version go to `out`, a usage error to
// `err` (one line, then where help is).
TCommandLine Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace commandline
