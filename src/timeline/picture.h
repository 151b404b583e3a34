// The pictures of a segment's history, laid out once for both back-ends to
// draw (platform/ui/drawing.h), at the screen's scale (1 at 96 DPI, 1.5 at
// 144): every size is a whole number of device pixels, so each picture is
// crisp at any scale.
//
// The map: a row for each host, 1 to 254, a column for each of the 30 days.
// A day that was swept gives each of its cells the light ground and, from
// the left, a red bar as long as the share of the day's sweeps the host
// answered in: a host that never answered has no bar, one that always
// answered fills its cell. A day with no sweep (none made, or only runs
// made off the network) is hatched over its whole column: it was not
// seen, rather than seen empty. Length and hatching carry what the colour
// says, for a user who does not see red.
//
// The strip: one host's 30 days, each hour one slot. Each sweep marks its
// hour by what it saw, told apart by height as well as colour: answered a
// red bar of the whole height, present by ARP alone a dark bar of two
// thirds, silent a gray bar of one third. An hour with no sweep is
// hatched. Ticks below mark the days (long) and every 6 hours (short).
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

// How the map is laid out at `scale`.
struct TMapLayout {
    int Left = 0, Top = 0;     // the first cell's corner
    int CellW = 0, CellH = 0;  // a cell's pitch; a one-pixel gap ends each day
    int HatchStep = 0;
    int Width = 0, Height = 0;
};
TMapLayout MapLayout(double scale);
// The cell of `day` (0: the oldest) and `host` (1 to 254), as drawn.
win::TDrawBox MapCell(const TMapLayout& layout, int day, int host);
// The day and host under a point of the picture; false where none.
bool MapCellAt(const TMapLayout& layout, int x, int y, int& day, int& host);
win::TDrawing MapPicture(const std::vector<TDay>& days, double scale);

// How the strip is laid out at `scale`.
struct TStripLayout {
    int Left = 0, Top = 0;
    int HourW = 0, DayW = 0, BarH = 0;
    int HatchStep = 0;
    int Width = 0, Height = 0;
};
TStripLayout StripLayout(double scale);
// The slot of hour `hour` (0 to 23) of day `day` (0: the oldest).
win::TDrawBox StripSlot(const TStripLayout& layout, int day, int hour);
// The day (0: the oldest) and hour (0 to 23, the hour the local clock
// showed) of `at` among the days between `bounds` (DayBounds); false
// outside them. On the day the clock is put back its repeated hour shares
// a slot; on the day it is put forward the skipped hour's slot stays empty.
bool SlotOf(const std::vector<history::TTime>& bounds, history::TTime at, int& day, int& hour);
// What a slot shows: the strongest of its sweeps' marks, or nothing swept.
enum class TSlot { NotSwept, Silent, Present, Answered };
// The slots of the days between `bounds` (DayBounds), each day's 24 as
// long as a 24th of that day, from the strip's marks.
std::vector<TSlot> StripSlots(const TStrip& strip, const std::vector<history::TTime>& bounds);
win::TDrawing StripPicture(const TStrip& strip, const std::vector<history::TTime>& bounds, double scale);

}  // namespace timeline
