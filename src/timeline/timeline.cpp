#include "timeline/timeline.h"

#include <algorithm>
#include <bitset>
#include <ctime>

namespace timeline {

std::vector<history::TTime> DayBounds(history::TTime now, int days) {
    std::vector<history::TTime> bounds;
    const std::time_t at = static_cast<std::time_t>(now);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &at) != 0) return bounds;
#else
    if (!localtime_r(&at, &local)) return bounds;
#endif
    // Each midnight from the calendar, so a day with a change of clock is
    // as long as it is.
    for (int d = days - 1; d >= -1; --d) {
        std::tm midnight = local;
        midnight.tm_mday -= d;
        midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
        midnight.tm_isdst = -1;
        bounds.push_back(static_cast<history::TTime>(std::mktime(&midnight)));
    }
    return bounds;
}

std::vector<history::TTime> SpanBounds(TSpan span, history::TTime now) {
    if (span == TSpan::Week) return DayBounds(now, 7);
    if (span == TSpan::Month) return DayBounds(now, kDays);
    // Real hours (3600 s each): across a change of clock a column is still
    // one hour long.
    const history::TTime hour = now - ((now % 3600) + 3600) % 3600;
    std::vector<history::TTime> bounds;
    for (int h = 23; h >= -1; --h) bounds.push_back(hour - h * 3600LL);
    return bounds;
}

TSpan SpanFor(history::TTime first, history::TTime now) {
    for (TSpan span : kSpans)
        if (first == 0 || SpanBounds(span, now).front() <= first) return span;
    return TSpan::Month;
}

const char* SpanWords(TSpan span) {
    switch (span) {
        case TSpan::Day: return "近24小时";
        case TSpan::Week: return "近7天";
        case TSpan::Month: break;
    }
    return "近30天";
}

const char* SpanUnit(TSpan span) { return span == TSpan::Day ? "小时" : "天"; }

std::vector<TDay> SegmentDays(const std::vector<history::TTime>& bounds, const std::vector<history::TSweepBits>& sweeps,
                              const std::vector<history::TTime>& elsewhere) {
    std::vector<TDay> days;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) days.push_back({bounds[i], bounds[i + 1], 0, 0, {}});
    // The day of `at`, or nullptr outside them all.
    auto dayOf = [&](history::TTime at) -> TDay* {
        auto it =
            std::upper_bound(days.begin(), days.end(), at, [](history::TTime t, const TDay& d) { return t < d.End; });
        return it != days.end() && at >= it->Start ? &*it : nullptr;
    };
    for (const history::TSweepBits& s : sweeps) {
        TDay* day = dayOf(s.At);
        if (!day) continue;
        ++day->Sweeps;
        for (std::size_t n = 1; n <= 254; ++n)
            if (s.Answered[n]) ++day->Answered[n];
    }
    for (history::TTime at : elsewhere)
        if (TDay* day = dayOf(at)) ++day->Elsewhere;
    return days;
}

TFreeDays FreeDays(const std::vector<history::TTime>& bounds, const std::vector<history::TSweepBits>& sweeps,
                   history::TTime firstEver, const std::map<int, history::TAddressSeen>& addresses) {
    TFreeDays f;
    f.FirstEver = firstEver;
    if (bounds.size() < 2) return f;
    std::bitset<256> seen;
    for (const history::TSweepBits& s : sweeps) {
        if (s.At < bounds.front() || s.At >= bounds.back()) continue;
        seen |= s.Answered | s.Present;
        if (f.Sweeps++ == 0) f.FirstSweep = s.At;
        f.LastSweep = std::max(f.LastSweep, s.At);
    }
    for (const auto& [n, a] : addresses)
        if (n >= 1 && n <= 254 && std::max(a.LastAnswered, a.LastPresent) >= bounds.front())
            seen[static_cast<std::size_t>(n)] = true;
    for (int n = 1; n <= 254; ++n)
        if (seen[static_cast<std::size_t>(n)]) f.InUse.push_back(n);
    if (firstEver == 0)
        f.Gap = TFreeGap::NeverSwept;
    else if (f.Sweeps == 0)
        f.Gap = TFreeGap::NoneDuring;
    else if (firstEver >= bounds[1])
        f.Gap = TFreeGap::RecordTooShort;
    else if (f.LastSweep < bounds[bounds.size() - 2])
        f.Gap = TFreeGap::NotSweptToday;
    else
        f.Gap = TFreeGap::None;
    if (f.Gap != TFreeGap::None) return f;
    for (int n = 1; n <= 254; ++n)
        if (!seen[static_cast<std::size_t>(n)]) f.Free.push_back(n);
    return f;
}

TStrip HostStrip(int host, const std::vector<history::TSweepBits>& sweeps) {
    TStrip strip;
    if (host < 1 || host > 254) return strip;
    const auto n = static_cast<std::size_t>(host);
    for (const history::TSweepBits& s : sweeps) {
        const TMark mark = s.Answered[n] ? TMark::Answered : s.Present[n] ? TMark::Present : TMark::Silent;
        strip.Marks.push_back({s.At, mark});
        if (mark == TMark::Answered) ++strip.Answered;
    }
    return strip;
}

}  // namespace timeline
