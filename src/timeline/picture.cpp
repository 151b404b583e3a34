#include "timeline/picture.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace timeline {

namespace {

int Scaled(double pixels, double scale) { return std::max(1, static_cast<int>(std::lround(pixels * scale))); }

// The day of the month of `at`, local time.
int DayOfMonth(history::TTime at) {
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return 0;
#else
    if (!localtime_r(&t, &local)) return 0;
#endif
    return local.tm_mday;
}

// Day labels above the picture, every 7 days back from the last.
void AddDayLabels(win::TDrawing& drawing, const std::vector<history::TTime>& starts, int left, int pitch, int top,
                  double scale) {
    const int size = Scaled(11, scale);
    const int days = static_cast<int>(starts.size());
    for (int d = days - 1; d >= 0; d -= 7)
        drawing.Texts.push_back({left + d * pitch, top - size - Scaled(4, scale), size, kTickColour,
                                 std::to_string(DayOfMonth(starts[static_cast<std::size_t>(d)]))});
}

}  // namespace

TMapLayout MapLayout(double scale) {
    TMapLayout l;
    l.Left = Scaled(32, scale);
    l.Top = Scaled(20, scale);
    l.CellW = Scaled(12, scale);
    l.CellH = Scaled(2, scale);
    l.HatchStep = Scaled(4, scale);
    l.Width = l.Left + kDays * l.CellW + Scaled(8, scale);
    l.Height = l.Top + 254 * l.CellH + Scaled(8, scale);
    return l;
}

win::TDrawBox MapCell(const TMapLayout& l, int day, int host) {
    return {l.Left + day * l.CellW, l.Top + (host - 1) * l.CellH, l.CellW - 1, l.CellH};
}

bool MapCellAt(const TMapLayout& l, int x, int y, int& day, int& host) {
    if (x < l.Left || y < l.Top) return false;
    day = (x - l.Left) / l.CellW;
    host = (y - l.Top) / l.CellH + 1;
    return day < kDays && host <= 254;
}

win::TDrawing MapPicture(const std::vector<TDay>& days, double scale) {
    const TMapLayout l = MapLayout(scale);
    win::TDrawing drawing;
    drawing.Width = l.Width;
    drawing.Height = l.Height;
    const int count = std::min(static_cast<int>(days.size()), kDays);
    for (int d = 0; d < count; ++d) {
        const TDay& day = days[static_cast<std::size_t>(d)];
        if (!day.Swept()) {
            const win::TDrawBox first = MapCell(l, d, 1);
            win::AddHatch(drawing, {first.X, first.Y, first.W, 254 * l.CellH}, kHatchColour, l.HatchStep);
            continue;
        }
        for (int host = 1; host <= 254; ++host) {
            const win::TDrawBox cell = MapCell(l, d, host);
            drawing.Rects.push_back({cell, kGroundColour});
            const int answered = day.Answered[static_cast<std::size_t>(host)];
            if (answered == 0) continue;
            // Never shorter than a pixel, and full only when every sweep answered.
            int bar = static_cast<int>(std::lround(static_cast<double>(cell.W) * answered / day.Sweeps));
            bar = std::clamp(bar, 1, answered < day.Sweeps ? cell.W - 1 : cell.W);
            drawing.Rects.push_back({{cell.X, cell.Y, bar, cell.H}, kAnsweredColour});
        }
    }
    // Host numbers at the left, every 50 rows.
    const int size = Scaled(11, scale);
    for (int host : {1, 50, 100, 150, 200, 254})
        drawing.Texts.push_back(
            {Scaled(2, scale), MapCell(l, 0, host).Y - size / 2, size, kTickColour, std::to_string(host)});
    std::vector<history::TTime> starts;
    for (int d = 0; d < count; ++d) starts.push_back(days[static_cast<std::size_t>(d)].Start);
    AddDayLabels(drawing, starts, l.Left, l.CellW, l.Top, scale);
    return drawing;
}

TStripLayout StripLayout(double scale) {
    TStripLayout l;
    l.Left = Scaled(8, scale);
    l.Top = Scaled(20, scale);
    l.HourW = Scaled(1, scale);
    l.DayW = 24 * l.HourW;
    l.BarH = Scaled(40, scale);
    l.HatchStep = Scaled(4, scale);
    l.Width = l.Left + kDays * l.DayW + Scaled(8, scale);
    l.Height = l.Top + l.BarH + Scaled(12, scale);
    return l;
}

win::TDrawBox StripSlot(const TStripLayout& l, int day, int hour) {
    return {l.Left + day * l.DayW + hour * l.HourW, l.Top, l.HourW, l.BarH};
}

bool SlotOf(const std::vector<history::TTime>& bounds, history::TTime at, int& day, int& hour) {
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), at);
    if (next == bounds.begin() || next == bounds.end()) return false;
    // The hour its clock showed: on a day of 23 or 25 hours a share of the
    // day would be an hour off after the clock changed.
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return false;
#else
    if (!localtime_r(&t, &local)) return false;
#endif
    day = static_cast<int>(next - bounds.begin() - 1);
    hour = std::clamp(local.tm_hour, 0, 23);
    return true;
}

std::vector<TSlot> StripSlots(const TStrip& strip, const std::vector<history::TTime>& bounds) {
    const std::size_t days = bounds.empty() ? 0 : bounds.size() - 1;
    std::vector<TSlot> slots(days * 24, TSlot::NotSwept);
    for (const TStripMark& m : strip.Marks) {
        int day = 0, hour = 0;
        if (!SlotOf(bounds, m.At, day, hour)) continue;
        const TSlot seen = m.Mark == TMark::Answered  ? TSlot::Answered
                           : m.Mark == TMark::Present ? TSlot::Present
                                                      : TSlot::Silent;
        TSlot& slot = slots[static_cast<std::size_t>(day * 24 + hour)];
        slot = std::max(slot, seen);
    }
    return slots;
}

win::TDrawing StripPicture(const TStrip& strip, const std::vector<history::TTime>& bounds, double scale) {
    const TStripLayout l = StripLayout(scale);
    win::TDrawing drawing;
    drawing.Width = l.Width;
    drawing.Height = l.Height;
    const std::vector<TSlot> slots = StripSlots(strip, bounds);
    const int days = std::min(static_cast<int>(slots.size() / 24), kDays);
    for (int d = 0; d < days; ++d) {
        for (int h = 0; h < 24; ++h) {
            const win::TDrawBox box = StripSlot(l, d, h);
            const TSlot slot = slots[static_cast<std::size_t>(d * 24 + h)];
            if (slot == TSlot::NotSwept) {
                win::AddHatch(drawing, box, kHatchColour, l.HatchStep);
                continue;
            }
            const int height = slot == TSlot::Answered ? box.H : slot == TSlot::Present ? box.H * 2 / 3 : box.H / 3;
            const std::uint32_t colour = slot == TSlot::Answered  ? kAnsweredColour
                                         : slot == TSlot::Present ? kPresentColour
                                                                  : kSilentColour;
            drawing.Rects.push_back({{box.X, box.Y + box.H - height, box.W, height}, colour});
        }
        // Ticks: the day's start long, every 6 hours short.
        for (int h = 0; h < 24; h += 6) {
            const win::TDrawBox box = StripSlot(l, d, h);
            drawing.Rects.push_back({{box.X, box.Y + box.H, 1, Scaled(h == 0 ? 6 : 3, scale)}, kTickColour});
        }
    }
    AddDayLabels(drawing, {bounds.begin(), bounds.begin() + days}, l.Left, l.DayW, l.Top, scale);
    return drawing;
}

}  // namespace timeline
