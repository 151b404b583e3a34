// A segment's history as days and sweeps, for its pictures: the map of
// every host by day, and one host's strip of sweeps. Made from the
// segment's completed sweeps and its scheduled runs made off its network,
// as the store keeps them; time with neither is not swept, and never
// counts as silence.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "history/store.h"

namespace timeline {

// The days the pictures show.
inline constexpr int kDays = 30;

// The starts of the `days` local days that end with the one holding `now`,
// oldest first, and after them the end of the last (the next midnight).
std::vector<history::TTime> DayBounds(history::TTime now, int days = kDays);

// One day of the segment: its completed sweeps, its runs made off the
// network, and in how many of its sweeps each host (by number) answered.
struct TDay {
    history::TTime Start = 0, End = 0;
    int Sweeps = 0;
    int Elsewhere = 0;
    std::array<std::uint16_t, 256> Answered{};
    // No sweep that day: the map hatches it.
    bool Swept() const { return Sweeps > 0; }
};

// The days between `bounds` (from DayBounds), from `sweeps` (by time) and
// the off-network runs `elsewhere`.
std::vector<TDay> SegmentDays(const std::vector<history::TTime>& bounds, const std::vector<history::TSweepBits>& sweeps,
                              const std::vector<history::TTime>& elsewhere);

// What one sweep saw of a host.
enum class TMark { Answered, Present, Silent };

struct TStripMark {
    history::TTime At = 0;
    TMark Mark = TMark::Silent;
};

// A host's strip: each completed sweep's mark, by time, and how many answered.
struct TStrip {
    std::vector<TStripMark> Marks;
    int Answered = 0;
};
TStrip HostStrip(int host, const std::vector<history::TSweepBits>& sweeps);

}  // namespace timeline
