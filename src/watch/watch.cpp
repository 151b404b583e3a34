#include "watch/watch.h"

#include "history/history.h"
#include "platform/services/hostinfo.h"
#include "platform/services/winsock.h"

namespace watch {

namespace {

// The scheduler's name of the segment's runs.
std::string RunName(const std::string& segment) { return "sodrel-watch-" + segment; }

// The segment's own address ("a.b.c.0"), network order.
bool SegmentAddress(const std::string& segment, win::DWORD& network) {
    network = win::inet_addr((segment + ".0").c_str());
    return network != win::INADDR_NONE_VALUE;
}

}  // namespace

TNetworkSeen SeenFrom(const std::string& segment) {
    TNetworkSeen seen;
    win::DWORD network = 0;
    if (!SegmentAddress(segment, network)) return seen;
    const win::DWORD mask = win::inet_addr("255.255.255.0");
    for (const win::TOwnAddress& own : win::OwnAddresses())
        if ((own.Address & mask) == network) seen.OwnAddress = true;
    if (const win::DWORD gateway = win::DefaultGateway()) {
        const win::TNeighbour neighbour = win::LookUpNeighbour(gateway);
        if (neighbour.Resolved) seen.GatewayHardware = neighbour.HardwareAddress;
    }
    return seen;
}

bool OnItsNetwork(const history::TWatch& watch, const TNetworkSeen& now) {
    if (!watch.GatewayHardware.empty()) return now.GatewayHardware == watch.GatewayHardware;
    return watch.OwnAddress && now.OwnAddress;
}

win::TScheduledRun RunOf(const std::string& segment, int minutes, const std::string& program) {
    win::TScheduledRun run;
    run.Name = RunName(segment);
    run.Description = "Sodrel: records " + segment + ".1-254 every " + std::to_string(minutes) + " minutes";
    run.Program = program;
    run.Arguments = {"--sweep", segment, "--scheduled"};
    run.EveryMinutes = minutes;
    // The package's units, where it installed them for this program.
    run.Template = "sodrel-watch";
    run.Instance = segment;
    return run;
}

bool SetUp(history::TStore& store, const std::string& segment, int minutes, std::string& message,
           std::string& manualLine, std::time_t now) {
    const std::string program = win::ProgramFile();
    if (program.empty()) {
        message = "the system does not say where this program's file is";
        return false;
    }
    history::TWatch watch;
    if (std::optional<history::TWatch> known = store.ReadWatch(segment)) {
        watch = *known;  // a new interval: the network as it was known
    } else {
        const TNetworkSeen seen = SeenFrom(segment);
        if (!seen.OwnAddress && seen.GatewayHardware.empty()) {
            message = "this machine has no address in " + segment +
                      ".0/24 and no default gateway whose card it knows: a scheduled run could not tell "
                      "this network from another";
            return false;
        }
        watch.Segment = segment;
        watch.Since = now;
        watch.OwnAddress = seen.OwnAddress;
        watch.GatewayHardware = seen.GatewayHardware;
    }
    watch.EveryMinutes = minutes;
    store.SetWatch(watch);
    const win::TScheduledRun run = RunOf(segment, minutes, program);
    if (win::Schedule(run, &message)) return true;
    manualLine = win::ManualLine(run);
    return false;
}

bool TakeDown(history::TStore& store, const std::string& segment, std::string& message) {
    if (!win::Unschedule(RunOf(segment, 0, win::ProgramFile()), &message)) return false;
    store.RemoveWatch(segment);
    return true;
}

TStatus StatusOf(history::TStore& store, const std::string& segment) {
    TStatus status;
    status.Watch = store.ReadWatch(segment);
    status.ScheduledEvery = win::ScheduledEvery(RunOf(segment, 0, win::ProgramFile()));
    const history::TSegmentHistory past = store.Read(segment);
    if (past.HasLastSweep) status.LastSweep = past.LastSweepAt;
    return status;
}

std::unique_ptr<win::TFileLock> LockSegment(const std::string& segment, std::chrono::milliseconds wait) {
    const std::string dir = win::UserDataDirectory();
    if (dir.empty() || !win::MakePrivateDirectory(dir, nullptr)) return nullptr;
    return win::TFileLock::Take(dir + "/sweeping-" + segment + ".lock", wait);
}

}  // namespace watch
