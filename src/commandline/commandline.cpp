#include "commandline/commandline.h"

#include <CLI/CLI.hpp>

namespace commandline {

namespace {
constexpr char kVersion[] = "sodrel 1.0";
}

TCommandLine Parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    TCommandLine line;
    CLI::App app(
        "Finds which hosts of an IPv4 /24 segment answer a ping.\n"
        "With no --sweep, opens the window, with PREFIX typed if given.",
        "sodrel");
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    app.add_option("prefix", line.Prefixes,
                   "The segment's first three octets, such as 192.168.1 (with --sweep, one or more; with --sweep "
                   "and --watch in plain decimal)");
    app.add_flag("--sweep", line.Sweep, "Sweep the segments in turn with no window, and print what answered");
    bool csv = false;
    bool json = false;
    bool answered = false;
    bool noHistory = false;
    bool noNames = false;
    CLI::Option* csvOption =
        app.add_flag("--csv", csv, "The window's CSV, for spreadsheets (UTF-8 with its mark, CR LF, Chinese)");
    CLI::Option* jsonOption = app.add_flag("--json", json, "One JSON object per address, one per line");
    CLI::Option* answeredOption =
        app.add_flag("--answered", answered, "Just the addresses that answered, one per line");
    jsonOption->excludes(answeredOption);
    csvOption->excludes(jsonOption)->excludes(answeredOption);
    app.add_flag("--no-history", noHistory, "Leave the history alone: the sweeps are not recorded");
    app.add_flag("--no-names", noNames, "Ask no names and no services: print as soon as each sweep ends");
    CLI::Option* workersOption = app.add_option("--workers", line.Workers,
                                                "Pings at once, as in the window unless asked (up to one per address)")
                                     ->check(CLI::Range(1, 254))
                                     ->default_val(line.Workers);
    app.add_flag("--scheduled", line.Scheduled,
                 "As the scheduler runs a watched segment: only on its own network, recorded, nothing printed");
    app.add_flag("--watch", line.Watch,
                 "Record the segment every few minutes with the system's scheduler (--every), stop (--off), "
                 "or tell how it is watched");
    CLI::Option* everyOption =
        app.add_option("--every", line.Every, "With --watch: minutes between the recorded sweeps (5, 15 or 60)")
            ->check(CLI::IsMember({5, 15, 60}));
    CLI::Option* offOption = app.add_flag("--off", line.Off, "With --watch: stop recording the segment");
    everyOption->excludes(offOption);
    app.add_flag("--by-address", line.ByAddress,
                 "With --watch --every, where no gateway's card can be proven (a LAN with no router): know the "
                 "network by this machine's own address in the segment alone, so that any network that uses the "
                 "same addresses counts as this one");
    app.footer(
        "Without --csv, --json or --answered a sweep prints a line per address, its fields\n"
        "tab-separated: address, state (answered, present, silent, unreachable), round trip\n"
        "in ms, name.\n"
        "Exit status: 0 completed, 1 completed and no host answered, 2 usage error,\n"
        "3 the sweep could not run, 130 interrupted.");

    auto usage = [&](const std::string& what) {
        err << "sodrel: " << what << "\nRun with --help for more information.\n";
        line.Done = true;
        line.ExitCode = kUsage;
        return line;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        line.Done = true;
        return line;
    } catch (const CLI::CallForVersion&) {
        out << kVersion << "\n";
        line.Done = true;
        return line;
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    for (std::string& prefix : line.Prefixes) {
        // The window's box takes what the system's address conversion
        // takes; what is typed here is exactly the segment swept.
        if (!line.Sweep && !line.Watch) break;
        const std::optional<std::string> segment = PlainSegment(prefix);
        if (!segment) return usage(NotASegment(prefix));
        prefix = *segment;
    }
    if (line.Watch) {
        if (line.Sweep || line.Scheduled || csv || json || answered || noHistory || noNames ||
            workersOption->count() > 0)
            return usage("--watch takes a prefix, and --every or --off, alone");
        if (line.Prefixes.size() != 1) return usage("--watch takes one prefix, such as 192.168.1");
        if (line.ByAddress && everyOption->count() == 0) return usage("--by-address goes with --watch and --every");
        return line;
    }
    if (everyOption->count() > 0 || line.Off || line.ByAddress)
        return usage("--every, --off and --by-address need --watch");
    if (line.Scheduled && (!line.Sweep || line.Prefixes.size() != 1 || csv || json || answered || noHistory))
        return usage(
            "--scheduled goes with --sweep and one prefix, and records: no --csv, --json, --answered or "
            "--no-history");
    if (!line.Sweep) {
        if (csv || json || answered || noHistory || noNames || workersOption->count() > 0)
            return usage("--csv, --json, --answered, --no-history, --no-names and --workers need --sweep");
        if (line.Prefixes.size() > 1) return usage("the window takes one prefix");
        return line;
    }
    if (line.Prefixes.empty()) return usage("--sweep needs a prefix, such as 192.168.1");
    line.Format = csv ? TFormat::Csv : json ? TFormat::Json : answered ? TFormat::Answered : TFormat::Plain;
    line.History = !noHistory;
    line.Names = !noNames;
    return line;
}

std::optional<std::string> PlainSegment(const std::string& text) {
    // As a user types it: blanks and control characters around it go.
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    std::string segment;
    int octets = 0;
    std::size_t i = first;
    while (i < last) {
        std::size_t end = i;
        while (end < last && text[end] >= '0' && text[end] <= '9') ++end;
        const std::size_t digits = end - i;
        if (digits == 0 || digits > 3 || (digits > 1 && text[i] == '0')) return std::nullopt;
        if (std::stoi(text.substr(i, digits)) > 255) return std::nullopt;
        segment += text.substr(i, digits);
        if (++octets == 3) {
            if (end != last) return std::nullopt;
            return segment;
        }
        if (end == last || text[end] != '.') return std::nullopt;
        segment += '.';
        i = end + 1;
    }
    return std::nullopt;
}

std::string NotASegment(const std::string& text) {
    return text + ": not a segment: its first three octets in plain decimal, each 0 to 255, such as 192.168.1";
}

}  // namespace commandline
