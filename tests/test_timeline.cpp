// A segment's history as the pictures count it: 30 days of sweeps written
// into a real store with a fixed clock, in a known pattern, read back as
// the segment's days and as a host's strip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "scratch.h"
#include "timeline/picture.h"
#include "timeline/timeline.h"

namespace {

// The local time zone `zone` for the test's scope.
class TZone {
public:
    explicit TZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) was_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TZone() {
        if (was_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", was_.c_str(), 1);
        ::tzset();
    }
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

private:
    std::string was_;
};

TEST(Timeline, DaysAreTheCalendarsLocalDaysAsLongAsEachIs) {
    struct {
        const char* zone;
        history::TTime now;
        std::vector<history::TTime> lengths;
    } const cases[] = {
        // 2026-12-31 12:00 UTC: two ordinary days.
        {"UTC", 1798718400, {86400, 86400}},
        // 2026-10-25 12:00 in Berlin: the day the clock is put back, 25 hours.
        {"Europe/Berlin", 1792926000, {86400, 90000}},
    };
    for (const auto& c : cases) {
        TZone zone(c.zone);
        const std::vector<history::TTime> bounds = timeline::DayBounds(c.now, 2);
        ASSERT_EQ(bounds.size(), 3u) << c.zone;
        EXPECT_EQ(bounds[1] - bounds[0], c.lengths[0]) << c.zone;
        EXPECT_EQ(bounds[2] - bounds[1], c.lengths[1]) << c.zone;
        EXPECT_TRUE(bounds[1] <= c.now && c.now < bounds[2]) << c.zone;
    }
}

// A host's strip places a sweep in the hour its clock showed, also on the
// days the clock changes (Berlin, 2026: put forward on 29 March at 02:00,
// back on 25 October at 03:00).
TEST(Timeline, ASweepSitsInTheHourItsClockShowed) {
    TZone zone("Europe/Berlin");
    struct {
        const char* what;
        history::TTime at;
        int hour;
    } const cases[] = {
        {"04:30 on the 23-hour day (02:30 UTC)", 1774751400, 4},
        {"01:30 on the 23-hour day, before the change", 1774744200, 1},
        {"03:30 on the 25-hour day, after the change (02:30 UTC)", 1792895400, 3},
        {"02:30 the first time on the 25-hour day (00:30 UTC)", 1792888200, 2},
        {"02:30 the second time (01:30 UTC)", 1792891800, 2},
        {"23:30 on the 25-hour day", 1792967400, 23},
    };
    for (const auto& c : cases) {
        const std::vector<history::TTime> bounds = timeline::DayBounds(c.at, 1);
        int day = -1, hour = -1;
        ASSERT_TRUE(timeline::SlotOf(bounds, c.at, day, hour)) << c.what;
        EXPECT_EQ(day, 0) << c.what;
        EXPECT_EQ(hour, c.hour) << c.what;
    }
}

// The pattern: a sweep every 6 hours for 30 days (to now), but for two days
// with none at all and one whose four runs were made off the network. Host
// 10 answers on weekdays only; 12 answered until day 12, then left; 30 was
// never seen; 40 is there every sweep, by ARP alone.
TEST(Timeline, ThirtyDaysOfAKnownPatternCountExactly) {
    TZone zone("UTC");
    const history::TTime now = 1798718400;  // 2026-12-31 12:00, a Thursday
    const std::string segment = "192.0.2";
    const std::filesystem::path file = sodrel_test::ScratchDirectory("timeline") / "hosts.sqlite";
    std::string message;
    auto store = history::TStore::Open(file.string(), message, now);
    ASSERT_TRUE(store) << message;
    const std::vector<history::TTime> bounds = timeline::DayBounds(now);
    ASSERT_EQ(bounds.size(), 31u);
    ASSERT_EQ(bounds[0], now - 29 * 86400 - 12 * 3600);  // 2026-12-02, a Wednesday
    auto weekday = [](int day) { return (2 + day) % 7 < 5; };
    auto gap = [](int day) { return day == 20 || day == 21; };
    const int elsewhere = 25;
    // Outside the 30 days, and another segment's: neither counts.
    store->WriteSweep({segment, bounds[0] - 1, 1, 40, {{10, true, false, ""}}, {}});
    store->WriteSweep({"198.51.100", bounds[5] + 60, 1, 40, {{10, true, false, ""}}, {}});
    std::vector<int> expected(30, 0);
    for (int day = 0; day < 30; ++day) {
        for (int hour = 3; hour < 24; hour += 6) {
            const history::TTime at = bounds[static_cast<std::size_t>(day)] + hour * 3600;
            if (at >= now || gap(day)) continue;
            if (day == elsewhere) {
                store->WriteUnswept(segment, at, history::TUnswept::Elsewhere);
                continue;
            }
            history::TSweepFacts sweep{segment, at, 0, 40, {{40, false, true, "00:00:5e:00:53:40"}}, {}};
            if (weekday(day)) sweep.Hosts.push_back({10, true, false, ""});
            if (day < 12) sweep.Hosts.push_back({12, true, false, ""});
            store->WriteSweep(sweep);
            ++expected[static_cast<std::size_t>(day)];
        }
    }
    const std::vector<history::TSweepBits> sweeps = store->SweepsBetween(segment, bounds.front(), bounds.back());
    const std::vector<timeline::TDay> days =
        timeline::SegmentDays(bounds, sweeps, store->UnsweptSince(segment, bounds.front()));
    ASSERT_EQ(days.size(), 30u);
    int total = 0, weekdays = 0;
    for (int day = 0; day < 30; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        const timeline::TDay& d = days[static_cast<std::size_t>(day)];
        const int swept = expected[static_cast<std::size_t>(day)];
        EXPECT_EQ(d.Sweeps, swept);
        EXPECT_EQ(d.Swept(), !gap(day) && day != elsewhere);
        EXPECT_EQ(d.Elsewhere, day == elsewhere ? 4 : 0);
        EXPECT_EQ(d.Answered[10], weekday(day) ? swept : 0);
        EXPECT_EQ(d.Answered[12], day < 12 ? swept : 0);
        EXPECT_EQ(d.Answered[30], 0);
        EXPECT_EQ(d.Answered[40], 0) << "there by ARP alone, it never answered";
        total += swept;
        if (weekday(day)) weekdays += swept;
    }
    EXPECT_EQ(days[29].Sweeps, 2) << "today's sweeps so far";

    const timeline::TStrip ten = timeline::HostStrip(10, sweeps);
    ASSERT_EQ(static_cast<int>(ten.Marks.size()), total);
    EXPECT_EQ(ten.Answered, weekdays);
    EXPECT_EQ(ten.Marks.front().At, bounds[0] + 3 * 3600);
    for (const timeline::TStripMark& m : ten.Marks) {
        const int day = static_cast<int>((m.At - bounds[0]) / 86400);
        EXPECT_EQ(m.Mark, weekday(day) ? timeline::TMark::Answered : timeline::TMark::Silent) << m.At;
    }
    const timeline::TStrip forty = timeline::HostStrip(40, sweeps), thirty = timeline::HostStrip(30, sweeps);
    EXPECT_EQ(forty.Answered, 0);
    EXPECT_EQ(thirty.Answered, 0);
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        EXPECT_EQ(forty.Marks[i].Mark, timeline::TMark::Present);
        EXPECT_EQ(thirty.Marks[i].Mark, timeline::TMark::Silent);
    }
}

}  // namespace
