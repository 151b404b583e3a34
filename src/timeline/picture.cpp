#include "timeline/picture.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace timeline {

namespace {

int Scaled(double pixels, double scale) { return std::max(1, static_cast<int>(std::lround(pixels * scale))); }

// `at` in local time; false where the system cannot tell it.
bool Local(history::TTime at, std::tm& local) {
    const std::time_t t = static_cast<std::time_t>(at);
#ifdef _WIN32
    return localtime_s(&local, &t) == 0;
#else
    return localtime_r(&t, &local) != nullptr;
#endif
}

// Labels above the picture: each column's start from `starts` that `every`
// picks (counted back from the last), `pitch` pixels apart.
void AddLabels(win::TDrawing& drawing, const std::vector<history::TTime>& starts, bool hours, int left, int pitch,
               int top, double scale) {
    const int size = Scaled(11, scale);
    const int count = static_cast<int>(starts.size());
    const int every = hours ? 3 : count <= 7 ? 1 : 7;
    std::vector<int> shown;
    for (int c = count - 1; c >= 0; c -= every) shown.insert(shown.begin(), c);
    int month = -1;
    for (int c : shown) {
        const history::TTime at = starts[static_cast<std::size_t>(c)];
        std::tm local{};
        if (!Local(at, local)) continue;
        std::string text;
        if (hours) {
            text = local.tm_hour == 0 ? DayLabel(at, true) : HourLabel(at);
        } else {
            text = DayLabel(at, local.tm_mon != month);
            month = local.tm_mon;
        }
        drawing.Texts.push_back({left + c * pitch, top - size - Scaled(4, scale), size, kTickColour, text});
    }
}

// One entry of a legend: what it looks like, and its words.
enum class TSwatch { Answered, Present, Silent, Share, Ground, Hatch };
struct TLegendEntry {
    TSwatch Swatch;
    const char* Words;
};

// The legend's row at (left, top): each entry's swatch, then its words.
void AddLegend(win::TDrawing& drawing, int left, int top, double scale, std::initializer_list<TLegendEntry> entries) {
    const int size = Scaled(11, scale), w = Scaled(14, scale), h = Scaled(12, scale), step = Scaled(4, scale);
    int x = left;
    for (const TLegendEntry& e : entries) {
        const win::TDrawBox box{x, top, w, h};
        switch (e.Swatch) {
            case TSwatch::Answered: drawing.Rects.push_back({box, kAnsweredColour}); break;
            case TSwatch::Present:
                drawing.Rects.push_back({{box.X, box.Y + h - h * 2 / 3, w, h * 2 / 3}, kPresentColour});
                break;
            case TSwatch::Silent: drawing.Rects.push_back({{box.X, box.Y + h - h / 3, w, h / 3}, kSilentColour}); break;
            case TSwatch::Share:
                drawing.Rects.push_back({box, kGroundColour});
                drawing.Rects.push_back({{box.X, box.Y, w / 2, h}, kAnsweredColour});
                break;
            case TSwatch::Ground: drawing.Rects.push_back({box, kGroundColour}); break;
            case TSwatch::Hatch: win::AddHatch(drawing, box, kHatchColour, step); break;
        }
        drawing.Texts.push_back({x + w + Scaled(4, scale), top, size, kTickColour, e.Words});
        // Room for the words, at about a character's width each.
        const int characters = static_cast<int>(std::string(e.Words).size()) / 3 + 1;
        x += w + Scaled(4, scale) + characters * Scaled(12, scale) + Scaled(10, scale);
    }
}

// The legend's height, and the margin above and below it.
int LegendRoom(double scale) { return Scaled(12, scale) + Scaled(14, scale); }

}  // namespace

std::string DayLabel(history::TTime at, bool withMonth) {
    std::tm local{};
    if (!Local(at, local)) return {};
    return (withMonth ? std::to_string(local.tm_mon + 1) + "月" : std::string()) + std::to_string(local.tm_mday) + "日";
}

std::string HourLabel(history::TTime at) {
    std::tm local{};
    if (!Local(at, local)) return {};
    return std::to_string(local.tm_hour) + "时";
}

int TMapRows::HostOf(int row) const {
    if (All) return row >= 1 && row <= 254 ? row : 0;
    return row >= 1 && row <= Count() ? Hosts[static_cast<std::size_t>(row - 1)] : 0;
}

int TMapRows::RowOf(int host) const {
    if (All) return host >= 1 && host <= 254 ? host : 0;
    const auto it = std::find(Hosts.begin(), Hosts.end(), host);
    return it == Hosts.end() ? 0 : static_cast<int>(it - Hosts.begin()) + 1;
}

TMapLayout MapLayout(double scale, int columns, int rows) {
    TMapLayout l;
    l.Columns = std::max(1, columns);
    l.Rows = std::max(1, rows);
    l.Left = Scaled(32, scale);
    l.Top = Scaled(20, scale);
    // About 360 pixels across at 100 %, whatever the span.
    l.CellW = Scaled(columns == 24 ? 15 : columns == 7 ? 51 : 12, scale);
    l.CellH = Scaled(rows >= 254 ? 2 : 12, scale);
    l.HatchStep = Scaled(4, scale);
    // Room on the right for the last column's label.
    l.Width = l.Left + l.Columns * l.CellW + Scaled(40, scale);
    l.LegendTop = l.Top + l.Rows * l.CellH + Scaled(8, scale);
    l.Width = std::max(l.Width, Scaled(360, scale));
    l.Height = l.LegendTop + LegendRoom(scale);
    return l;
}

win::TDrawBox MapCell(const TMapLayout& l, int column, int row) {
    // A line of the ground between rows tall enough to be told apart.
    return {l.Left + column * l.CellW, l.Top + (row - 1) * l.CellH, l.CellW - 1, l.CellH > 4 ? l.CellH - 1 : l.CellH};
}

bool MapCellAt(const TMapLayout& l, int x, int y, int& column, int& row) {
    if (x < l.Left || y < l.Top) return false;
    column = (x - l.Left) / l.CellW;
    row = (y - l.Top) / l.CellH + 1;
    return column < l.Columns && row <= l.Rows;
}

win::TDrawing MapPicture(const std::vector<TDay>& columns, double scale, const TMapRows& rows, history::TTime now) {
    const int count = static_cast<int>(columns.size());
    const TMapLayout l = MapLayout(scale, count, rows.Count());
    win::TDrawing drawing;
    drawing.Width = l.Width;
    drawing.Height = l.Height;
    for (int c = 0; c < count; ++c) {
        const TDay& column = columns[static_cast<std::size_t>(c)];
        // Not begun yet: nothing to tell, not even "not swept".
        if (now != 0 && column.Start > now) continue;
        if (!column.Swept()) {
            const win::TDrawBox first = MapCell(l, c, 1);
            win::AddHatch(drawing, {first.X, first.Y, first.W, l.Rows * l.CellH}, kHatchColour, l.HatchStep);
            continue;
        }
        for (int row = 1; row <= rows.Count(); ++row) {
            const win::TDrawBox cell = MapCell(l, c, row);
            drawing.Rects.push_back({cell, kGroundColour});
            const int answered = column.Answered[static_cast<std::size_t>(rows.HostOf(row))];
            if (answered == 0) continue;
            // Never shorter than a pixel, and full only when every sweep answered.
            int bar = static_cast<int>(std::lround(static_cast<double>(cell.W) * answered / column.Sweeps));
            bar = std::clamp(bar, 1, answered < column.Sweeps ? cell.W - 1 : cell.W);
            drawing.Rects.push_back({{cell.X, cell.Y, bar, cell.H}, kAnsweredColour});
        }
    }
    // Host numbers at the left: every 50 rows of all, every row of a few.
    const int size = Scaled(11, scale);
    std::vector<int> labelled;
    if (rows.All)
        labelled = {1, 50, 100, 150, 200, 254};
    else
        for (int row = 1; row <= rows.Count(); ++row) labelled.push_back(row);
    for (int row : labelled)
        drawing.Texts.push_back({Scaled(2, scale), MapCell(l, 0, row).Y + l.CellH / 2 - size / 2, size, kTickColour,
                                 std::to_string(rows.HostOf(row))});
    std::vector<history::TTime> starts;
    for (const TDay& column : columns) starts.push_back(column.Start);
    AddLabels(drawing, starts, count == 24, l.Left, l.CellW, l.Top, scale);
    AddLegend(drawing, l.Left, l.LegendTop, scale,
              {{TSwatch::Share, "应答的比例"}, {TSwatch::Ground, "未应答"}, {TSwatch::Hatch, "未扫描"}});
    return drawing;
}

TStripLayout StripLayout(double scale, TSpan span) {
    TStripLayout l;
    l.Left = Scaled(8, scale);
    l.Top = Scaled(20, scale);
    // About 600 to 720 pixels across at 100 %, whatever the span.
    l.HourW = Scaled(span == TSpan::Day ? 24 : span == TSpan::Week ? 4 : 1, scale);
    l.DayW = 24 * l.HourW;
    l.Slots = span == TSpan::Day ? 24 : span == TSpan::Week ? 7 * 24 : kDays * 24;
    l.BarH = Scaled(40, scale);
    l.HatchStep = Scaled(4, scale);
    // Room on the right for the last day's label.
    l.Width = l.Left + l.Slots * l.HourW + Scaled(40, scale);
    l.LegendTop = l.Top + l.BarH + Scaled(12, scale) + Scaled(6, scale);
    l.Height = l.LegendTop + LegendRoom(scale);
    return l;
}

win::TDrawBox StripSlot(const TStripLayout& l, int index) { return {l.Left + index * l.HourW, l.Top, l.HourW, l.BarH}; }

bool SlotOf(const std::vector<history::TTime>& bounds, history::TTime at, int& day, int& hour) {
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), at);
    if (next == bounds.begin() || next == bounds.end()) return false;
    // The hour its clock showed: on a day of 23 or 25 hours a share of the
    // day would be an hour off after the clock changed.
    std::tm local{};
    if (!Local(at, local)) return false;
    day = static_cast<int>(next - bounds.begin() - 1);
    hour = std::clamp(local.tm_hour, 0, 23);
    return true;
}

bool SlotOf(TSpan span, const std::vector<history::TTime>& bounds, history::TTime at, int& index) {
    if (span != TSpan::Day) {
        int day = 0, hour = 0;
        if (!SlotOf(bounds, at, day, hour)) return false;
        index = day * 24 + hour;
        return true;
    }
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), at);
    if (next == bounds.begin() || next == bounds.end()) return false;
    index = static_cast<int>(next - bounds.begin() - 1);
    return true;
}

history::TTime SlotStart(TSpan span, const std::vector<history::TTime>& bounds, int index) {
    if (index < 0 || bounds.empty()) return 0;
    if (span == TSpan::Day)
        return index < static_cast<int>(bounds.size()) ? bounds[static_cast<std::size_t>(index)] : 0;
    const int day = index / 24, hour = index % 24;
    if (day + 1 >= static_cast<int>(bounds.size())) return 0;
    // That clock hour of its day.
    std::tm local{};
    if (!Local(bounds[static_cast<std::size_t>(day)], local)) return 0;
    local.tm_hour = hour;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<history::TTime>(std::mktime(&local));
}

std::vector<TSlot> StripSlots(const TStrip& strip, TSpan span, const std::vector<history::TTime>& bounds) {
    const std::size_t columns = bounds.empty() ? 0 : bounds.size() - 1;
    std::vector<TSlot> slots(span == TSpan::Day ? columns : columns * 24, TSlot::NotSwept);
    for (const TStripMark& m : strip.Marks) {
        int index = 0;
        if (!SlotOf(span, bounds, m.At, index) || index >= static_cast<int>(slots.size())) continue;
        const TSlot seen = m.Mark == TMark::Answered  ? TSlot::Answered
                           : m.Mark == TMark::Present ? TSlot::Present
                                                      : TSlot::Silent;
        TSlot& slot = slots[static_cast<std::size_t>(index)];
        slot = std::max(slot, seen);
    }
    return slots;
}

win::TDrawing StripPicture(const TStrip& strip, TSpan span, const std::vector<history::TTime>& bounds, double scale,
                           history::TTime now) {
    const TStripLayout l = StripLayout(scale, span);
    win::TDrawing drawing;
    drawing.Width = l.Width;
    drawing.Height = l.Height;
    const std::vector<TSlot> slots = StripSlots(strip, span, bounds);
    const int count = std::min(static_cast<int>(slots.size()), l.Slots);
    for (int i = 0; i < count; ++i) {
        const win::TDrawBox box = StripSlot(l, i);
        const TSlot slot = slots[static_cast<std::size_t>(i)];
        if (slot == TSlot::NotSwept) {
            // Still to come: blank; past and unswept: hatched.
            if (now == 0 || SlotStart(span, bounds, i) <= now) win::AddHatch(drawing, box, kHatchColour, l.HatchStep);
            continue;
        }
        const int height = slot == TSlot::Answered ? box.H : slot == TSlot::Present ? box.H * 2 / 3 : box.H / 3;
        const std::uint32_t colour = slot == TSlot::Answered  ? kAnsweredColour
                                     : slot == TSlot::Present ? kPresentColour
                                                              : kSilentColour;
        drawing.Rects.push_back({{box.X, box.Y + box.H - height, box.W, height}, colour});
    }
    // Ticks: a day's start long, every 6 hours short.
    for (int i = 0; i < count; ++i) {
        const history::TTime start = SlotStart(span, bounds, i);
        std::tm local{};
        const int hour = span == TSpan::Day ? (Local(start, local) ? local.tm_hour : 1) : i % 24;
        if (hour % 6 != 0) continue;
        const win::TDrawBox box = StripSlot(l, i);
        drawing.Rects.push_back({{box.X, box.Y + box.H, 1, Scaled(hour == 0 ? 6 : 3, scale)}, kTickColour});
    }
    std::vector<history::TTime> starts;
    const int pitch = span == TSpan::Day ? l.HourW : l.DayW;
    for (std::size_t c = 0; c + 1 < bounds.size(); ++c) starts.push_back(bounds[c]);
    AddLabels(drawing, starts, span == TSpan::Day, l.Left, pitch, l.Top, scale);
    AddLegend(drawing, l.Left, l.LegendTop, scale,
              {{TSwatch::Answered, "已应答Ping"},
               {TSwatch::Present, "应答了ARP"},
               {TSwatch::Silent, "无应答"},
               {TSwatch::Hatch, "未扫描"}});
    return drawing;
}

}  // namespace timeline
