// The command line: the window (with a prefix already typed, if given), or
// sweeps with no window, for scripts and schedulers.
//
//   sodrel [PREFIX]                          the window
//   sodrel --sweep PREFIX... [--json | --answered] [--no-history]
//                            [--no-names] [--workers N]
//   sodrel --watch PREFIX [--every MINUTES [--by-address] | --off]
//   sodrel --sweep PREFIX --scheduled        what the scheduler runs
//   sodrel --help | --version
//
// Exit codes of a sweep: 0 completed, 1 completed and no host answered,
// 2 usage error (a malformed prefix among them), 3 the sweep could not run,
// 130 interrupted (Ctrl+C). A scheduled run has done its job (0) when it
// swept, whoever answered, and when it left a network that is not the
// segment's own alone, or the segment to a sweep already running; it
// fails (3) when its record could not be written. The watch: 0 done, 2
// usage error, 3 it could not be done (with no scheduler to ask, the line
// to schedule by hand is printed on standard output).
//
// A segment on the command line is its first three octets in plain
// decimal ("192.168.1"); anything else is a usage error.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace commandline {

// Plain: a line per address, tab-separated (address, state, round trip in
// ms, name), English, for people and for awk; Csv: the window's CSV, for
// spreadsheets.
enum class TFormat { Plain, Csv, Json, Answered };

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
    TFormat Format = TFormat::Plain;
    // Workers of each sweep: the window's 30 unless asked, up to 254.
    int Workers = 30;
    bool History = true;
    // Each host's name and what it offers are asked after its sweep, as in
    // the window, and printed with it.
    bool Names = true;
    // The scheduler's run of a watched segment: it sweeps only on the
    // segment's own network, records, and prints nothing on standard output.
    bool Scheduled = false;

    // The watch of Prefixes[0]: set up every Every minutes, taken down
    // (Off), or told (neither).
    bool Watch = false;
    int Every = 0;
    bool Off = false;
    // Set up knowing the network by this machine's own address in the
    // segment alone, where no gateway's card can be proven.
    bool ByAddress = false;
};

// `text` as a segment ("a.b.c", each octet 0 to 255 in plain decimal, no
// leading zeros but "0" itself); nullopt for anything else.
std::optional<std::string> PlainSegment(const std::string& text);
// The usage error's words for a text that is not a segment.
std::string NotASegment(const std::string& text);

// Parses the arguments. Help and the version go to `out`, a usage error to
// `err` (one line, then where help is).
TCommandLine Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace commandline
