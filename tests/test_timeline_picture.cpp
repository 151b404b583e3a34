// The history's pictures as the back-end draws them (QPainter here, GDI
// under Wine), at 100 % and 150 %: 30 days of a known pattern, checked
// pixel by pixel at known cells and slots, and the hatching of the days
// and hours that were not swept.
#include <gtest/gtest.h>

#include <ctime>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch.h"
#include "timeline/picture.h"
#include "timeline/views.h"

namespace {

using timeline::TDay;

constexpr int kSweepsADay = 4;  // at 03:00, 09:00, 15:00, 21:00 of the day's clock
bool Weekday(int day) { return (2 + day) % 7 < 5; }
bool Gap(int day) { return day == 20 || day == 21; }
constexpr int kElsewhere = 25;  // that day's four runs were made off the network

// Host 10 answers on weekdays only; 12 answered until day 12, then left;
// 30 was never seen; 40 is there by ARP alone; 50 answers in the first
// and third sweep of each day (half of them).
struct TPattern {
    std::vector<history::TTime> bounds;
    std::vector<TDay> days;
    std::vector<history::TSweepBits> sweeps;
};

TPattern Pattern() {
    TPattern p;
    // The local days from 2026-12-02, a Wednesday, to 2026-12-31: in no
    // zone does the clock change in them, so each is 24 hours long.
    std::tm last{};
    last.tm_year = 126;
    last.tm_mon = 11;
    last.tm_mday = 31;
    last.tm_hour = 12;
    last.tm_isdst = -1;
    p.bounds = timeline::DayBounds(std::mktime(&last));
    for (int d = 0; d < timeline::kDays; ++d) {
        TDay day;
        day.Start = p.bounds[static_cast<std::size_t>(d)];
        day.End = p.bounds[static_cast<std::size_t>(d) + 1];
        if (d == kElsewhere) day.Elsewhere = kSweepsADay;
        if (!Gap(d) && d != kElsewhere) {
            for (int i = 0; i < kSweepsADay; ++i) {
                history::TSweepBits s;
                s.At = day.Start + (3 + 6 * i) * 3600;
                s.Answered[10] = Weekday(d);
                s.Answered[12] = d < 12;
                s.Present[40] = true;
                s.Answered[50] = i % 2 == 0;
                for (int n = 1; n <= 254; ++n) day.Answered[static_cast<std::size_t>(n)] += s.Answered[n] ? 1 : 0;
                ++day.Sweeps;
                p.sweeps.push_back(s);
            }
        }
        p.days.push_back(day);
    }
    return p;
}

// Every pixel of `box` in `drawn`: the hatch's where x + y is a multiple of
// `step`, the background elsewhere. Empty when so; else the first pixel that is not.
std::string HatchedExactly(const win::TDrawnPixels& drawn, const win::TDrawBox& box, int step) {
    for (int y = box.Y; y < box.Y + box.H; ++y)
        for (int x = box.X; x < box.X + box.W; ++x) {
            const std::uint32_t want = (x + y) % step == 0 ? timeline::kHatchColour : 0xFFFFFFu;
            if (drawn.At(x, y) != want) return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return {};
}

// The length of the run of red from a cell's left, in its middle row.
int RedRun(const win::TDrawnPixels& drawn, const win::TDrawBox& cell) {
    int run = 0;
    while (run < cell.W && drawn.At(cell.X + run, cell.Y + cell.H / 2) == timeline::kAnsweredColour) ++run;
    return run;
}

TEST(TimelinePicture, TheMapShowsEachDaysShareAndHatchesWhatWasNotSwept) {
    const TPattern p = Pattern();
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const timeline::TMapLayout l = timeline::MapLayout(scale);
        const win::TDrawnPixels drawn = win::DrawPixels(timeline::MapPicture(p.days, scale));
        ASSERT_EQ(drawn.Width, l.Width);
        ASSERT_EQ(drawn.Height, l.Height);
        const int w = timeline::MapCell(l, 0, 1).W;
        EXPECT_EQ(w, static_cast<int>(std::lround(12 * scale)) - 1) << "whole pixels at every scale";
        for (int day = 0; day < timeline::kDays; ++day) {
            SCOPED_TRACE("day " + std::to_string(day));
            if (Gap(day) || day == kElsewhere) {
                const win::TDrawBox top = timeline::MapCell(l, day, 1);
                EXPECT_EQ(HatchedExactly(drawn, {top.X, top.Y, top.W, 254 * l.CellH}, l.HatchStep), "")
                    << "not swept: hatched, never silent";
                continue;
            }
            const struct {
                int host, red;
            } cells[] = {
                {10, Weekday(day) ? w : 0},
                {12, day < 12 ? w : 0},
                {30, 0},
                {40, 0},
                {50, static_cast<int>(std::lround(w / 2.0))},
            };
            for (const auto& c : cells) {
                const win::TDrawBox cell = timeline::MapCell(l, day, c.host);
                EXPECT_EQ(RedRun(drawn, cell), c.red) << "host " << c.host;
                // The rest of the cell is the swept ground, in each of its rows.
                for (int y = cell.Y; y < cell.Y + cell.H; ++y)
                    for (int x = cell.X + c.red; x < cell.X + cell.W; ++x)
                        ASSERT_EQ(drawn.At(x, y), timeline::kGroundColour)
                            << "host " << c.host << " at " << x << "," << y;
                EXPECT_EQ(drawn.At(cell.X + cell.W, cell.Y), 0xFFFFFFu) << "the gap that ends a day";
            }
        }
        // A point on a cell names it; one in the margin none.
        int day = -1, host = -1;
        const win::TDrawBox cell = timeline::MapCell(l, 17, 123);
        EXPECT_TRUE(timeline::MapCellAt(l, cell.X + 1, cell.Y + cell.H - 1, day, host));
        EXPECT_EQ(day, 17);
        EXPECT_EQ(host, 123);
        EXPECT_FALSE(timeline::MapCellAt(l, 0, cell.Y, day, host));
    }
}

TEST(TimelinePicture, TheStripMarksEachSweepByHeightAndHatchesHoursWithNone) {
    const TPattern p = Pattern();
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const timeline::TStripLayout l = timeline::StripLayout(scale);
        struct {
            int host;
            int day, hour;
            std::uint32_t colour;
            int thirds;  // of the bar's height, from the bottom; 0: hatched
        } const cases[] = {
            {10, 0, 3, timeline::kAnsweredColour, 3},  // a Wednesday
            {10, 3, 9, timeline::kSilentColour, 1},    // a Saturday
            {12, 11, 15, timeline::kAnsweredColour, 3},
            {12, 12, 15, timeline::kSilentColour, 1},  // gone
            {40, 5, 21, timeline::kPresentColour, 2},
            {30, 7, 3, timeline::kSilentColour, 1},
            {10, 0, 4, 0, 0},   // an hour with no sweep
            {10, 20, 3, 0, 0},  // the gap
            {10, kElsewhere, 9, 0, 0},
        };
        for (const auto& s : cases) {
            SCOPED_TRACE("host " + std::to_string(s.host) + ", day " + std::to_string(s.day) + ", hour " +
                         std::to_string(s.hour));
            const timeline::TStrip strip = timeline::HostStrip(s.host, p.sweeps);
            const win::TDrawnPixels drawn = win::DrawPixels(timeline::StripPicture(strip, p.bounds, scale));
            ASSERT_EQ(drawn.Width, l.Width);
            const win::TDrawBox box = timeline::StripSlot(l, s.day, s.hour);
            if (s.thirds == 0) {
                EXPECT_EQ(HatchedExactly(drawn, box, l.HatchStep), "");
                continue;
            }
            const int height = s.thirds == 3 ? box.H : box.H * s.thirds / 3;
            for (int y = box.Y; y < box.Y + box.H; ++y)
                for (int x = box.X; x < box.X + box.W; ++x)
                    ASSERT_EQ(drawn.At(x, y), y >= box.Y + box.H - height ? s.colour : 0xFFFFFFu) << x << "," << y;
        }
    }
}

// Each day's 24 slots follow the day's own length, and a run made off the
// network marks nothing.
TEST(TimelinePicture, StripSlotsFollowTheDaysAndTheSweeps) {
    const TPattern p = Pattern();
    const std::vector<timeline::TSlot> hours = timeline::StripSlots(timeline::HostStrip(50, p.sweeps), p.bounds);
    ASSERT_EQ(hours.size(), 30u * 24u);
    int answered = 0, silent = 0, none = 0;
    for (timeline::TSlot s : hours) {
        answered += s == timeline::TSlot::Answered;
        silent += s == timeline::TSlot::Silent;
        none += s == timeline::TSlot::NotSwept;
    }
    EXPECT_EQ(answered, 27 * 2);
    EXPECT_EQ(silent, 27 * 2);
    EXPECT_EQ(none, 30 * 24 - 27 * 4);
    // A slot is the hour the clock showed: 00:30 and 23:30 of the first day.
    // (Days on which the clock changes: test_timeline, in their zones.)
    const std::time_t first = static_cast<std::time_t>(p.bounds.front());
    std::tm at = *std::localtime(&first);
    at.tm_isdst = -1;
    at.tm_min = 30;
    at.tm_hour = 23;
    const history::TTime late = std::mktime(&at);
    at.tm_hour = 0;
    at.tm_isdst = -1;
    const history::TTime early = std::mktime(&at);
    timeline::TStrip strip;
    strip.Marks = {{late, timeline::TMark::Answered}, {early, timeline::TMark::Present}};
    const std::vector<timeline::TSlot> two = timeline::StripSlots(strip, p.bounds);
    EXPECT_EQ(two[23], timeline::TSlot::Answered);
    EXPECT_EQ(two[0], timeline::TSlot::Present);
    EXPECT_EQ(two[1], timeline::TSlot::NotSwept);
}

// What is still to come is blank, not hatched; each picture explains its
// marks in a legend; its labels name the month where it is new; the last
// 24 hours are an hour a slot.
TEST(TimelinePicture, TheFutureIsBlankTheLegendExplainsAndTheLabelsNameTheMonth) {
    const TPattern p = Pattern();
    const history::TTime now = p.bounds[timeline::kDays - 1] + 10 * 3600 + 60;  // 10:01 on the last day
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const timeline::TStripLayout l = timeline::StripLayout(scale);
        timeline::TStrip none;
        const win::TDrawing strip = timeline::StripPicture(none, timeline::TSpan::Month, p.bounds, scale, now);
        const win::TDrawnPixels drawn = win::DrawPixels(strip);
        ASSERT_EQ(drawn.Height, l.Height);
        const int last = timeline::kDays - 1;
        EXPECT_EQ(HatchedExactly(drawn, timeline::StripSlot(l, last, 10), l.HatchStep), "") << "begun: hatched";
        const win::TDrawBox later = timeline::StripSlot(l, last, 11);
        for (int y = later.Y; y < later.Y + later.H; ++y)
            for (int x = later.X; x < later.X + later.W; ++x)
                ASSERT_EQ(drawn.At(x, y), 0xFFFFFFu) << "still to come, at " << x << "," << y;
        // The legend: a red swatch below the slots, and its words.
        bool red = false;
        for (int y = l.LegendTop; y < l.Height; ++y)
            for (int x = 0; x < drawn.Width; ++x) red = red || drawn.At(x, y) == timeline::kAnsweredColour;
        EXPECT_TRUE(red) << "the legend's swatch of an answer";
        std::vector<std::string> texts;
        for (const win::TDrawText& t : strip.Texts) texts.push_back(t.Text);
        for (const char* words : {"已应答Ping", "应答了ARP", "无应答", "未扫描", "12月3日", "10日", "31日"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), words), texts.end()) << words;
        texts.clear();
        for (const win::TDrawText& t : timeline::MapPicture(p.days, scale).Texts) texts.push_back(t.Text);
        for (const char* words : {"应答的比例", "未应答", "未扫描", "12月3日"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), words), texts.end()) << words;
    }
    // The last 24 hours: an hour a slot, 24 of them, the current one last.
    const std::vector<history::TTime> hours = timeline::SpanBounds(timeline::TSpan::Day, now);
    ASSERT_EQ(hours.size(), 25u);
    EXPECT_LE(hours[23], now);
    EXPECT_GT(hours[24], now);
    timeline::TStrip strip;
    strip.Marks = {{now - 30, timeline::TMark::Answered}, {now - 23 * 3600, timeline::TMark::Silent}};
    const std::vector<timeline::TSlot> hourly = timeline::StripSlots(strip, timeline::TSpan::Day, hours);
    ASSERT_EQ(hourly.size(), 24u);
    EXPECT_EQ(hourly[23], timeline::TSlot::Answered);
    EXPECT_EQ(hourly[0], timeline::TSlot::Silent);
    EXPECT_EQ(timeline::SpanFor(now - 3600, now), timeline::TSpan::Day);
    EXPECT_EQ(timeline::SpanFor(now - 3 * 86400, now), timeline::TSpan::Week);
    EXPECT_EQ(timeline::SpanFor(now - 40 * 86400, now), timeline::TSpan::Month);
    EXPECT_EQ(timeline::SpanFor(0, now), timeline::TSpan::Day) << "no record yet: the shortest";
}

// With history off there is no store: both windows read as nothing seen and
// nothing swept, never as silence.
TEST(TimelinePicture, WithoutAStoreNothingIsSwept) {
    const history::TTime now = 1798718400;
    const timeline::TSegmentFigures segment = timeline::ReadSegment(nullptr, "192.0.2", now);
    ASSERT_EQ(segment.Days.size(), 30u);
    for (const TDay& d : segment.Days) EXPECT_FALSE(d.Swept());
    const std::string text = timeline::SegmentText(segment);
    for (const char* line : {"\n近30天: 0 次扫描, 30 天未扫描", "\n在用地址: 0 个", "\n30天内空闲: 无法判断"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    const timeline::THostFigures host = timeline::ReadHost(nullptr, "192.0.2", 7, now);
    EXPECT_NE(timeline::HostText(host).find("\n从未出现\n近30天: 0 次扫描中 0 次应答, 30 天未扫描"), std::string::npos)
        << timeline::HostText(host);
    EXPECT_EQ(timeline::HostSummary(host), "192.0.2.7 近30天的扫描: 0 次中 0 次应答, 30 天未扫描");
}

// Saved, the picture is a PNG file of its size; where the file cannot be
// made, saving says why.
TEST(TimelinePicture, SavedAsPngAtItsSize) {
    const TPattern p = Pattern();
    const win::TDrawing map = timeline::MapPicture(p.days, 1.5);
    const std::filesystem::path file = sodrel_test::ScratchDirectory("picture") / "map.png";
    std::string why;
    ASSERT_TRUE(win::SavePng(map, file.string(), &why)) << why;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    auto word = [&](std::size_t at) {
        return static_cast<int>(
            static_cast<unsigned char>(bytes[at]) << 24 | static_cast<unsigned char>(bytes[at + 1]) << 16 |
            static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]));
    };
    EXPECT_EQ(word(16), map.Width);
    EXPECT_EQ(word(20), map.Height);
    EXPECT_FALSE(win::SavePng(map, (file.parent_path() / "none" / "map.png").string(), &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
