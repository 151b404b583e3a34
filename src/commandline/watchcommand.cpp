#include "commandline/watchcommand.h"

#include <ctime>
#include <iostream>
#include <memory>

#include "history/history.h"
#include "history/store.h"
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

// How the watch knows its network, for its status.
std::string KnownBy(const history::TWatch& w) {
    switch (w.Rule) {
        case history::TRule::Gateway: return "the card " + w.GatewayHardware + " of its gateway, confirmed at each run";
        case history::TRule::Address:
            return "this machine's own address in the segment (chosen: any network that uses the same addresses "
                   "counts)";
        case history::TRule::Unproven: break;
    }
    return "nothing proven (set up by an earlier version, it sweeps nothing): set it up again";
}

// Why no gateway's card proves the segment's network.
std::string Unproven(const std::string& segment, const watch::TGateway& g) {
    switch (g.Fault) {
        case watch::TGatewayFault::NoRoute: return "this machine has no route to " + segment + ".0/24";
        case watch::TGatewayFault::NoGateway: return "no router serves " + segment + ".0/24 here";
        case watch::TGatewayFault::NoCards:
            return "the way to " + segment + ".0/24 leads through a tunnel, which has no network cards to tell";
        case watch::TGatewayFault::NoAnswer: return "its gateway " + g.AddressText() + " did not answer for its card";
        case watch::TGatewayFault::CannotAsk:
            return "this system cannot ask its gateway " + g.AddressText() + " for its card";
        case watch::TGatewayFault::None: break;
    }
    return "its gateway's card is not known";
}

// What a set-up did, in one line.
std::string Done(const watch::TSetUp& done) {
    const history::TWatch& w = done.Watch;
    std::string line = w.Segment + ": recorded every " + std::to_string(w.EveryMinutes) + " minutes; its network is ";
    if (w.Rule == history::TRule::Address)
        return line +
               "known by this machine's own address in it alone: any network that uses the same addresses "
               "counts as this one";
    line += "known by the card " + w.GatewayHardware + " of its gateway";
    if (done.Gateway.Address != 0) line += " " + done.Gateway.AddressText();
    return line;
}

void Tell(const std::string& segment, const watch::TStatus& status) {
    std::cout << "segment: " << segment << "\n";
    if (!status.Watch) {
        std::cout << "watched: no\n";
    } else {
        const history::TWatch& w = *status.Watch;
        std::cout << "watched: every " << w.EveryMinutes << " minutes, since " << Utc(w.Since) << "\n";
        std::cout << "known by: " << KnownBy(w) << "\n";
    }
    std::cout << "scheduled: "
              << (status.ScheduledEvery ? "every " + std::to_string(*status.ScheduledEvery) + " minutes"
                                        : std::string("no"))
              << "\n";
    std::cout << "last sweep: " << (status.LastSweep ? Utc(status.LastSweep) : std::string("none")) << "\n";
}

}  // namespace

int RunWatch(const TCommandLine& line) {
    const std::string& segment = line.Prefixes.front();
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
            const watch::TNetwork network =
                watch::NeedsLook(*store, segment) ? watch::Look(segment) : watch::TNetwork{};
            const watch::TSetUp done =
                watch::SetUp(*store, segment, line.Every, network, line.ByAddress, std::time(nullptr));
            using TFault = watch::TSetUp::TFault;
            switch (done.Fault) {
                case TFault::NoProgram:
                    std::cerr << "sodrel: " << segment
                              << ": the watch is not set up: the system does not say where this program's file is\n";
                    return kCannotRun;
                case TFault::NotProven:
                    std::cerr << "sodrel: " << segment
                              << ": the watch is not set up: " << Unproven(segment, done.Gateway)
                              << ", so a scheduled run could not tell this network from another that uses the same "
                                 "addresses"
                              << (network.OwnAddress ? " (--by-address knows it by this machine's own address alone)"
                                                     : "")
                              << "\n";
                    return kCannotRun;
                case TFault::NoAddress:
                    std::cerr << "sodrel: " << segment << ": the watch is not set up: this machine has no address in "
                              << segment << ".0/24 to know its network by\n";
                    return kCannotRun;
                case TFault::None:
                case TFault::NotScheduled: break;
            }
            std::cerr << "sodrel: " << Done(done) << "\n";
            if (done.Fault == TFault::None) return kCompleted;
            std::cerr << "sodrel: " << segment << ": the watch cannot be scheduled: " << done.Why << "\n";
            if (!done.ManualLine.empty()) {
                std::cerr << "sodrel: it is recorded; to run it, add this line to your crontab (crontab -e):\n";
                std::cout << done.ManualLine << "\n";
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
