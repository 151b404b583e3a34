#include "commandline/watchcommand.h"

#include <ctime>
#include <iostream>
#include <memory>

#include "commandline/sweepcommand.h"
#include "history/history.h"
#include "history/store.h"
#include "unit1.h"
#include "watch/watch.h"

namespace commandline {

namespace {

std::string Utc(history::TTime at) {
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm utc{};
#ifdef _WIN32
    if (gmtime_s(&utc, &t) != 0) return "?";
#else
    if (!gmtime_r(&t, &utc)) return "?";
#endif
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) ? text : "?";
}

void Tell(const std::string& segment, const watch::TStatus& status) {
    std::cout << "segment: " << segment << "\n";
    if (!status.Watch) {
        std::cout << "watched: no\n";
    } else {
        const history::TWatch& w = *status.Watch;
        std::cout << "watched: every " << w.EveryMinutes << " minutes, since " << Utc(w.Since) << "\n";
        std::cout << "known by: "
                  << (w.GatewayHardware.empty() ? "this machine's own address in the segment"
                                                : "the default gateway's card " + w.GatewayHardware)
                  << "\n";
    }
    std::cout << "scheduled: "
              << (status.ScheduledEvery ? "every " + std::to_string(*status.ScheduledEvery) + " minutes"
                                        : std::string("no"))
              << "\n";
    std::cout << "last sweep: " << (status.LastSweep ? Utc(status.LastSweep) : std::string("none")) << "\n";
}

}  // namespace

int RunWatch(const TCommandLine& line) {
    const std::string segment = SweptSegment(TrimControl(line.Prefixes.front()));
    if (segment.empty()) {
        std::cerr << "sodrel: " << line.Prefixes.front() << ": " << kBadPrefix << "\n";
        return kUsage;
    }
    std::string message;
    const std::unique_ptr<history::TStore> store =
        history::TStore::Open(history::UserStorePath(), message, std::time(nullptr));
    if (!store) {
        std::cerr << "sodrel: " << message << "\n";
        return kCannotRun;
    }
    try {
        if (line.Off) {
            if (!watch::TakeDown(*store, segment, message)) {
                std::cerr << "sodrel: " << segment << ": the watch cannot be taken down: " << message << "\n";
                return kCannotRun;
            }
            return kCompleted;
        }
        if (line.Every > 0) {
            std::string manual;
            if (watch::SetUp(*store, segment, line.Every, message, manual, std::time(nullptr))) return kCompleted;
            std::cerr << "sodrel: " << segment << ": the watch cannot be scheduled: " << message << "\n";
            if (!manual.empty()) {
                std::cerr << "sodrel: it is recorded; to run it, add this line to your crontab (crontab -e):\n";
                std::cout << manual << "\n";
            }
            return kCannotRun;
        }
        Tell(segment, watch::StatusOf(*store, segment));
        return kCompleted;
    } catch (const history::TStoreError& e) {
        std::cerr << "sodrel: " << store->Path() << ": " << e.what() << "\n";
        return kCannotRun;
    }
}

}  // namespace commandline
