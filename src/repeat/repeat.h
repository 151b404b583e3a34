// The repeat's timing: when a sweep of the same prefix starts by itself,
// `interval` milliseconds after the last one completed, and what ends it (a
// prefix other than the one it repeats). The window keeps the timer, the
// buttons and the notifier; this keeps the clock, on the UI thread only.
#pragma once

#include <string>

#include "platform/services/windows.h"

class TRepeatClock {
public:
    enum class TTick { Wait, End, Sweep };

    // The interval in milliseconds; 0 while off.
    int Interval() const { return interval_; }
    // The prefix it repeats, as the box held it.
    const std::string& Prefix() const { return prefix_; }

    // Repeats `prefix`, whose segment is `segment`, every `ms` (over 0).
    // With no sweep running the first is due `ms` after the last sweep of
    // that segment completed, or now when that is longer ago.
    void Start(int ms, const std::string& prefix, const std::string& segment, bool running, win::DWORD now);
    // Ends the repeat; false when none was on.
    bool End();
    // A sweep starts, whoever started it: the repeat waits for it.
    void SweepStarted() { waiting_ = false; }
    // A sweep of `segment` ("" when it was not a whole segment) completed
    // at `now`, with `prefix` in the box. False when the repeat is on but
    // must end (the box holds another prefix); else the next is due.
    bool SweepDone(const std::string& segment, const std::string& prefix, win::DWORD now);
    // What the repeat does now, with `prefix` in the box.
    TTick Tick(const std::string& prefix, bool running, win::DWORD now) const;

private:
    int interval_ = 0;
    std::string prefix_;
    bool waiting_ = false;  // for due_, with no sweep running
    win::DWORD due_ = 0;
    win::DWORD lastDone_ = 0;  // when the last sweep of a segment completed, and its segment
    std::string lastDoneSegment_;
};
