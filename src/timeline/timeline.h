// A segment's history as days and sweeps, for its pictures: the map of
// every host by day, and one host's strip of sweeps. Made from the
// segment's completed sweeps and its scheduled runs made off its network,
// as the store keeps them; time with neither is not swept, and never
// counts as silence.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "history/store.h"

namespace timeline {

// The days the pictures show.
inline constexpr int kDays = 30;

// The starts of the `days` local days that end with the one holding `now`,
// oldest first, and after them the end of the last (the next midnight).
std::vector<history::TTime> DayBounds(history::TTime now, int days = kDays);

// The spans the pictures show: the last 24 hours, an hour a column, and
// the last 7 and 30 local days, a day a column.
enum class TSpan { Day, Week, Month };
inline constexpr TSpan kSpans[] = {TSpan::Day, TSpan::Week, TSpan::Month};
// Its columns' bounds at `now`, oldest first and the end of the last after
// them: the starts of the 24 hours that end with the one holding `now`, or
// DayBounds of 7 or 30 days.
std::vector<history::TTime> SpanBounds(TSpan span, history::TTime now);
// The shortest span that reaches back to `first` (a record's first sweep;
// 0: none yet, the shortest): the one a window opens on.
TSpan SpanFor(history::TTime first, history::TTime now);
// Its words: "近24小时", "近7天", "近30天"; its column's unit: "小时", "天".
const char* SpanWords(TSpan span);
const char* SpanUnit(TSpan span);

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

// Why the days' free hosts cannot be told.
enum class TFreeGap {
    None,
    NeverSwept,      // the segment has no completed sweep at all
    NoneDuring,      // none in these days
    RecordTooShort,  // its record begins after the first of them
    NotSweptToday,   // none on the last of them
};

// The hosts of a segment in use and free during the days `bounds` span
// (DayBounds): in use where one of its completed sweeps of those days saw it
// (answered, or there by ARP), or the store's record of the address last
// saw it since their first midnight (sweeps written before presence was
// kept in them show it only there); free otherwise. Free is told only where
// the sweeps cover the days: the record begins on or before the first of
// them, and a sweep was made on the last (today). The one rule for the
// segment's map and the menu's free addresses.
struct TFreeDays {
    TFreeGap Gap = TFreeGap::NeverSwept;
    std::vector<int> InUse;
    std::vector<int> Free;  // empty unless Gap is None
    int Sweeps = 0;
    history::TTime FirstSweep = 0, LastSweep = 0;  // of these days
    history::TTime FirstEver = 0;                  // of the record
};
TFreeDays FreeDays(const std::vector<history::TTime>& bounds, const std::vector<history::TSweepBits>& sweeps,
                   history::TTime firstEver, const std::map<int, history::TAddressSeen>& addresses);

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
