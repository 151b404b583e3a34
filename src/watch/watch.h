// The watch: a segment recorded every few minutes by the system's own
// scheduler, with the window closed, and only while the machine is on the
// segment's own network. Set up, it records how that network is known (the
// machine's own address lies in the segment; the default gateway's card);
// each scheduled run compares, and where the network is another it sends
// nothing and records the run as not swept.
//
// One sweep of a segment at a time: a sweep holds the segment's lock (a
// file beside the store) while it runs, and a scheduled run that cannot
// have it soon leaves the segment to the sweep that does.
//
// Errors: false, with the text for the user in `message`.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "history/store.h"
#include "platform/schedule/schedule.h"
#include "platform/services/files.h"

namespace watch {

// The intervals the user chooses from, in minutes.
inline constexpr int kEvery[] = {5, 15, 60};

// How the network looks from here now: whether the machine has an address
// in the segment, and the card of the default gateway (empty: no gateway,
// or none in the neighbour table). Read from the system's tables alone.
struct TNetworkSeen {
    bool OwnAddress = false;
    std::string GatewayHardware;
};
TNetworkSeen SeenFrom(const std::string& segment);

// Whether a run that sees `now` is on the network `watch` was set up on.
// A gateway's card known at set-up must be the gateway's card now; without
// one, the machine must have an address in the segment as it had then.
bool OnItsNetwork(const history::TWatch& watch, const TNetworkSeen& now);

// The scheduler's run of `segment` every `minutes` by `program`.
win::TScheduledRun RunOf(const std::string& segment, int minutes, const std::string& program);

// Sets the watch of `segment` up, every `minutes` (one of kEvery), or
// changes its interval: recorded in `store`, then scheduled. Where the
// system's scheduler cannot be asked, the watch stays recorded and
// `manualLine` says what to schedule by hand.
bool SetUp(history::TStore& store, const std::string& segment, int minutes, std::string& message,
           std::string& manualLine, std::time_t now);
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
