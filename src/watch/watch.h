// The watch: a segment recorded every few minutes by the system's own
// scheduler, with the window closed, and only while the machine is on the
// segment's own network. That network is known by the card of its gateway
// (the router the segment's packets go to), proven at set-up and again at
// every run by an exchange made then, never by what a cache remembers; or,
// where the user chose it because no card could be proven, by this
// machine's own address in the segment. A run that finds another network
// sweeps nothing and records the run as not swept.
//
// One sweep of a segment at a time: a sweep holds the segment's lock (a
// file beside the store) while it runs, and a scheduled run that cannot
// have it soon leaves the segment to the sweep that does.
//
// Errors: as values (TSetUp's fault, TGateway's fault), worded by the
// caller in its own language; TStoreError from the store passes through.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "history/store.h"
#include "platform/schedule/schedule.h"
#include "platform/services/files.h"
#include "platform/services/windows.h"

namespace watch {

// The intervals the user chooses from, in minutes.
inline constexpr int kEvery[] = {5, 15, 60};

// Why a segment's gateway has no proven card.
enum class TGatewayFault {
    None,
    NoRoute,    // the system has no route to the segment
    NoGateway,  // the segment's own link has no router (an isolated LAN)
    NoCards,    // its packets leave through a tunnel, which has no cards
    NoAnswer,   // its gateway did not answer for its card
    CannotAsk,  // the system cannot ask a neighbour for its card (Wine)
};

// The segment's gateway as an exchange made now finds it: the router its
// packets go to (for a segment this machine is on, the router of that
// link's default route; for another, the route's own), and its card.
struct TGateway {
    win::DWORD Address = 0;  // network order; 0: none
    std::string Card;        // proven now; empty where Fault says why not
    TGatewayFault Fault = TGatewayFault::None;
    std::string AddressText() const;
};

// How the network looks from here now. Proving the gateway sends one echo
// request to it (Linux; on Windows, the system's ARP request) and may wait
// for the system's own probes of its card, some seconds: never on a UI
// thread.
struct TNetwork {
    bool OwnAddress = false;  // this machine has an address in the segment
    TGateway Gateway;
};
bool OwnAddressIn(const std::string& segment);
TGateway ProveGateway(const std::string& segment);
TNetwork Look(const std::string& segment);

// Whether a scheduled run under `watch` that found `gateway` is on the
// network it was set up on. (Address rule: `ownAddress` alone counts.)
bool OnItsNetwork(const history::TWatch& watch, bool ownAddress, const TGateway& gateway);

// The scheduler's run of `segment` every `minutes` by `program`.
win::TScheduledRun RunOf(const std::string& segment, int minutes, const std::string& program);

// What a set-up did, or why it did not.
struct TSetUp {
    enum class TFault {
        None,
        NoProgram,     // the system does not say where this program's file is
        NotProven,     // no gateway's card (the gateway's fault says why)
        NoAddress,     // the weaker rule asked, but no address in the segment
        NotScheduled,  // recorded, but the scheduler could not be asked
    };
    TFault Fault = TFault::None;
    history::TWatch Watch;   // as recorded (where it was)
    TGateway Gateway;        // what the look found (where there was one)
    std::string Why;         // NotScheduled: the scheduler's reason
    std::string ManualLine;  // NotScheduled: what to schedule by hand, if any
};

// Whether setting `segment` up must look at the network first: it is not
// watched yet, or its watch proved nothing (a new interval keeps a rule).
bool NeedsLook(history::TStore& store, const std::string& segment);

// Sets the watch of `segment` up, every `minutes` (one of kEvery), or
// changes its interval: recorded in `store`, then scheduled. `network` is
// what Look found now (where NeedsLook). Without a proven gateway's card it
// refuses, unless `byAddress`: the user chose to know the network by this
// machine's own address in it (any network that uses the same addresses
// then counts). Where the scheduler cannot be asked, the watch stays
// recorded and ManualLine says what to schedule by hand.
TSetUp SetUp(history::TStore& store, const std::string& segment, int minutes, const TNetwork& network, bool byAddress,
             std::time_t now);
// Takes it down: exactly what SetUp added, the recorded sweeps apart.
bool TakeDown(history::TStore& store, const std::string& segment, std::string& message);

// What the watch of `segment` is now: recorded, scheduled, its last sweep.
struct TStatus {
    std::optional<history::TWatch> Watch;
    std::optional<int> ScheduledEvery;  // what the scheduler holds
    history::TTime LastSweep = 0;
};
TStatus StatusOf(history::TStore& store, const std::string& segment);

// The segment's lock, waited for up to `wait`; nullptr where another
// sweep holds it still, or there is no place for it.
std::unique_ptr<win::TFileLock> LockSegment(const std::string& segment, std::chrono::milliseconds wait);

}  // namespace watch
