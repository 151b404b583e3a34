#include "watch/watch.h"

#include "history/history.h"
#include "icmp.h"
#include "platform/services/hostinfo.h"
#include "platform/services/network.h"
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

// The mask of a /24, network order.
win::DWORD SegmentMask() { return win::inet_addr("255.255.255.0"); }

// An address of the segment that is not this machine's own (the route to
// the machine's own address is its loopback): the one its sweep's packets
// leave by.
win::DWORD AddressIn(win::DWORD network) {
    const auto own = win::OwnAddresses();
    for (unsigned n = 1; n <= 254; ++n) {
        win::DWORD address = network;
        reinterpret_cast<unsigned char*>(&address)[3] = static_cast<unsigned char>(n);
        bool mine = false;
        for (const win::TOwnAddress& a : own) mine = mine || a.Address == address;
        if (!mine) return address;
    }
    return 0;
}

// One echo request to `address`, as a sweep sends them (32 bytes, TTL 64),
// with a second to answer in: whether it was answered.
bool Echo(win::DWORD address) {
    try {
        TICMP echo;
        win::in_addr a;
        a.s_addr = address;
        echo.SetAddress(win::inet_ntoa(a));
        echo.FSize = 32;
        echo.FTimeOut = 1000;
        return echo.Ping() == 1 && echo.FReply.Status == win::IP_SUCCESS && echo.FReply.Address == address;
    } catch (const TICMPException&) {
        return false;  // no echo to send: the proof rests on the system's own asking
    }
}

}  // namespace

std::string TGateway::AddressText() const {
    if (Address == 0) return {};
    win::in_addr a;
    a.s_addr = Address;
    return win::inet_ntoa(a);
}

bool OwnAddressIn(const std::string& segment) {
    win::DWORD network = 0;
    if (!SegmentAddress(segment, network)) return false;
    for (const win::TOwnAddress& own : win::OwnAddresses())
        if ((own.Address & SegmentMask()) == network) return true;
    return false;
}

TGateway ProveGateway(const std::string& segment) {
    TGateway gateway;
    win::DWORD network = 0;
    const win::TRoute route = SegmentAddress(segment, network) ? win::RouteTo(AddressIn(network)) : win::TRoute{};
    if (route.Interface == 0) {
        gateway.Fault = TGatewayFault::NoRoute;
        return gateway;
    }
    // A routed segment's packets go to the route's router; a segment on a
    // link of this machine's is served by the router of that link's own
    // default route (not the preferred default route: a VPN's may win that
    // without leading there).
    gateway.Address = route.Gateway ? route.Gateway : win::DefaultGatewayOn(route.Interface);
    if (gateway.Address == 0) {
        gateway.Fault = TGatewayFault::NoGateway;
        return gateway;
    }
    const win::TNeighbourProof proof =
        win::ProveNeighbour(gateway.Address, route.Interface, [&] { return Echo(gateway.Address); });
    gateway.Card = proof.Card;
    switch (proof.Fault) {
        case win::TProofFault::None: break;
        case win::TProofFault::NoCards: gateway.Fault = TGatewayFault::NoCards; break;
        case win::TProofFault::NoAnswer: gateway.Fault = TGatewayFault::NoAnswer; break;
        case win::TProofFault::CannotAsk: gateway.Fault = TGatewayFault::CannotAsk; break;
    }
    return gateway;
}

TNetwork Look(const std::string& segment) { return {OwnAddressIn(segment), ProveGateway(segment)}; }

bool OnItsNetwork(const history::TWatch& watch, bool ownAddress, const TGateway& gateway) {
    switch (watch.Rule) {
        case history::TRule::Gateway: return !watch.GatewayHardware.empty() && gateway.Card == watch.GatewayHardware;
        case history::TRule::Address: return ownAddress;
        case history::TRule::Unproven: break;
    }
    return false;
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

bool NeedsLook(history::TStore& store, const std::string& segment) {
    const std::optional<history::TWatch> known = store.ReadWatch(segment);
    return !known || known->Rule == history::TRule::Unproven;
}

TSetUp SetUp(history::TStore& store, const std::string& segment, int minutes, const TNetwork& network, bool byAddress,
             std::time_t now) {
    TSetUp done;
    using TFault = TSetUp::TFault;
    const std::string program = win::ProgramFile();
    if (program.empty()) {
        done.Fault = TFault::NoProgram;
        return done;
    }
    history::TWatch& watch = done.Watch;
    if (!NeedsLook(store, segment)) {
        watch = *store.ReadWatch(segment);  // a new interval: the network as it was known
    } else {
        done.Gateway = network.Gateway;
        watch.Segment = segment;
        watch.Since = now;
        watch.OwnAddress = network.OwnAddress;
        if (!network.Gateway.Card.empty()) {
            watch.Rule = history::TRule::Gateway;
            watch.GatewayHardware = network.Gateway.Card;
        } else if (!byAddress) {
            done.Fault = TFault::NotProven;
            return done;
        } else if (!network.OwnAddress) {
            done.Fault = TFault::NoAddress;
            return done;
        } else {
            watch.Rule = history::TRule::Address;
        }
    }
    watch.EveryMinutes = minutes;
    store.SetWatch(watch);
    const win::TScheduledRun run = RunOf(segment, minutes, program);
    if (win::Schedule(run, &done.Why)) return done;
    done.Fault = TFault::NotScheduled;
    done.ManualLine = win::ManualLine(run);
    return done;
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
