// A sweep with no window, for the command line: the window's own engine
// (its monitor and THREADCOUNT workers on one queue, the same echo and
// time-out), posting to a message target on the thread that made it. It
// reports what the window's tiles show: each address's result, and the
// elapsed time once every address is counted down.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/messages.h"
#include "unit1.h"

class TSweep : public TSweepEngine {
public:
    TSweep();
    // Stops what still runs, waits for every thread it started and handles
    // what they posted.
    ~TSweep() override;

    // Queues the prefix's 254 addresses and starts the monitor and the
    // workers (the window's number, or up to one per address). False, with nothing started, when the prefix does not
    // make all 254 addresses. Throws what a thread's start throws (no echo client: TICMPException), the threads started
    // before it running on.
    bool Start(const std::string& prefix, int workers = THREADCOUNT);
    // Handles this thread's messages until the sweep completes (true), or
    // `give_up` holds (false: the sweep still runs; Stop ends it). Asked
    // after each message.
    bool Wait(const std::function<bool()>& give_up = [] { return false; });
    // As Stop in the window: no address is taken any more. A stopped sweep
    // has no result: those reported so far are dropped, and so is what the
    // pings in hand report.
    void Stop();

    // Called as the sweep goes, with the number of addresses counted down.
    std::function<void(int done)> OnProgress;

    // Results by host number, 1 to 254; none where no result has come yet.
    const std::optional<TIPState>& Result(int n) const { return FResults.at(static_cast<std::size_t>(n)); }
    bool Complete() const { return FComplete; }
    // The monitor's figure, once complete.
    win::DWORD Elapsed() const { return FElapsed; }

private:
    void Receive(win::TMessage& Msg);

    std::uint64_t FSerial = 0;  // the running sweep's; 0 before Start
    bool FComplete = false;
    win::DWORD FElapsed = 0;
    std::array<std::optional<TIPState>, 255> FResults;
    // Last: destroyed first, after the destructor has waited for the threads.
    win::TMessageTarget FTarget;
};
