#include "repeat/repeat.h"

#include <cstdint>

void TRepeatClock::Start(int ms, const std::string& prefix, const std::string& segment, bool running, win::DWORD now) {
    interval_ = ms;
    prefix_ = prefix;
    if (running) return;
    const bool recent =
        !lastDoneSegment_.empty() && lastDoneSegment_ == segment && now - lastDone_ < static_cast<win::DWORD>(ms);
    due_ = recent ? lastDone_ + static_cast<win::DWORD>(ms) : now;
    waiting_ = true;
}

bool TRepeatClock::End() {
    if (interval_ == 0) return false;
    interval_ = 0;
    waiting_ = false;
    return true;
}

bool TRepeatClock::SweepDone(const std::string& segment, const std::string& prefix, win::DWORD now) {
    if (!segment.empty()) {
        lastDone_ = now;
        lastDoneSegment_ = segment;
    }
    if (interval_ == 0) return true;
    // It goes on with the same prefix only.
    if (prefix != prefix_) return false;
    due_ = now + static_cast<win::DWORD>(interval_);
    waiting_ = true;
    return true;
}

TRepeatClock::TTick TRepeatClock::Tick(const std::string& prefix, bool running, win::DWORD now) const {
    if (interval_ == 0) return TTick::Wait;
    // Another prefix in the box ends the repeat of this one.
    if (prefix != prefix_) return TTick::End;
    // Nothing starts while a sweep runs or starts (a box of its own may
    // have the timer run inside it).
    if (!waiting_ || running) return TTick::Wait;
    if (static_cast<std::int32_t>(now - due_) < 0) return TTick::Wait;
    return TTick::Sweep;
}
