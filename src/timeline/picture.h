// The pictures of a segment's history, laid out once for both back-ends to
// draw (platform/ui/drawing.h), at the screen's scale (1 at 96 DPI, 1.5 at
// 144): every size is a whole number of device pixels, so each picture is
// crisp at any scale. Each shows a span (timeline.h: the last 24 hours by
// the hour, the last 7 or 30 days by the day), and explains its marks in a
// legend below it.
//
// The map: a row for each host shown (all 254, or those seen), a column for
// each hour or day of the span. A column that was swept gives each of its
// cells the light ground and, from the left, a red bar as long as the
// share of the column's sweeps the host answered in: a host that never
// answered has no bar, one that always answered fills its cell. A column
// with no sweep (none made, or only runs made off the network) is hatched
// over its whole height: it was not seen, rather than seen empty. A column
// that has not begun yet (the future) is left blank. Length and hatching
// carry what the colour says, for a user who does not see red.
//
// The strip: one host's span, each hour one slot. Each sweep marks its
// hour by what it saw, told apart by height as well as colour: answered a
// red bar of the whole height, present by ARP alone a dark bar of two
// thirds, silent a gray bar of one third. An hour with no sweep is
// hatched; one still to come is blank. Ticks below mark the days (long)
// and every 6 hours (short).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/drawing.h"
#include "timeline/timeline.h"

namespace timeline {

// The pictures' colours, 0xRRGGBB.
inline constexpr std::uint32_t kAnsweredColour = 0xFF0000;  // the tiles' red
inline constexpr std::uint32_t kPresentColour = 0x404040;
inline constexpr std::uint32_t kSilentColour = 0xA0A0A0;
inline constexpr std::uint32_t kGroundColour = 0xE8E8E8;  // a swept cell
inline constexpr std::uint32_t kHatchColour = 0x808080;
inline constexpr std::uint32_t kTickColour = 0x606060;

// The rows of a map: every host, or those given (in order).
struct TMapRows {
    bool All = true;
    std::vector<int> Hosts;  // where not All
    int Count() const { return All ? 254 : static_cast<int>(Hosts.size()); }
    // The host of row `row` (1: the top one); 0 for none.
    int HostOf(int row) const;
    // The row of `host`; 0 where it is not shown.
    int RowOf(int host) const;
};

// How the map is laid out at `scale`, for `columns` columns and `rows`:
// all 254 rows two pixels high, or fewer rows of a readable height.
struct TMapLayout {
    int Left = 0, Top = 0;     // the first cell's corner
    int CellW = 0, CellH = 0;  // a cell's pitch; a one-pixel gap ends each column
    int Columns = kDays, Rows = 254;
    int HatchStep = 0;
    int LegendTop = 0;  // where the legend's row starts
    int Width = 0, Height = 0;
};
TMapLayout MapLayout(double scale, int columns = kDays, int rows = 254);
// The cell of `column` (0: the oldest) and `row` (1: the top), as drawn.
win::TDrawBox MapCell(const TMapLayout& layout, int column, int row);
// The column and row under a point of the picture; false where none.
bool MapCellAt(const TMapLayout& layout, int x, int y, int& column, int& row);
// The map of `columns` (SegmentDays over the span's bounds), its rows
// `rows`, as at `now` (columns that start after it are blank; 0: none is).
win::TDrawing MapPicture(const std::vector<TDay>& columns, double scale, const TMapRows& rows = {},
                         history::TTime now = 0);

// How the strip of `span` is laid out at `scale`: 24 slots of an hour for
// the last 24 hours, or 24 a day for 7 or 30 days.
struct TStripLayout {
    int Left = 0, Top = 0;
    int HourW = 0, DayW = 0, BarH = 0;
    int Slots = kDays * 24;
    int HatchStep = 0;
    int LegendTop = 0;
    int Width = 0, Height = 0;
};
TStripLayout StripLayout(double scale, TSpan span = TSpan::Month);
// Slot `index` (day * 24 + hour; for 24 hours, the hour from the oldest).
win::TDrawBox StripSlot(const TStripLayout& layout, int index);
inline win::TDrawBox StripSlot(const TStripLayout& layout, int day, int hour) {
    return StripSlot(layout, day * 24 + hour);
}
// The slot of `at` among the span's bounds (SpanBounds); false outside
// them. By day: day * 24 + the hour the local clock showed (on the day the
// clock is put back its repeated hour shares a slot; on the day it is put
// forward the skipped hour's slot stays empty). By hour: the hour from the
// oldest.
bool SlotOf(TSpan span, const std::vector<history::TTime>& bounds, history::TTime at, int& index);
// The same by day (DayBounds): its day (0: the oldest) and clock hour.
bool SlotOf(const std::vector<history::TTime>& bounds, history::TTime at, int& day, int& hour);
// When slot `index` begins.
history::TTime SlotStart(TSpan span, const std::vector<history::TTime>& bounds, int index);
// What a slot shows: the strongest of its sweeps' marks, or nothing swept.
enum class TSlot { NotSwept, Silent, Present, Answered };
// The slots of the span between `bounds`, from the strip's marks.
std::vector<TSlot> StripSlots(const TStrip& strip, TSpan span, const std::vector<history::TTime>& bounds);
inline std::vector<TSlot> StripSlots(const TStrip& strip, const std::vector<history::TTime>& bounds) {
    return StripSlots(strip, TSpan::Month, bounds);
}
// The strip of `span` as at `now` (slots that begin after it are blank;
// 0: none is).
win::TDrawing StripPicture(const TStrip& strip, TSpan span, const std::vector<history::TTime>& bounds, double scale,
                           history::TTime now = 0);
inline win::TDrawing StripPicture(const TStrip& strip, const std::vector<history::TTime>& bounds, double scale) {
    return StripPicture(strip, TSpan::Month, bounds, scale);
}

// A column's label as the pictures write it: "1月5日" where the month is
// new (the first label, and where it changes), "12日" otherwise; an hour's
// "9时".
std::string DayLabel(history::TTime at, bool withMonth);
std::string HourLabel(history::TTime at);

}  // namespace timeline
