// What the two history windows show, read from the store and said in
// words: a host's 30 days (its strip, first and last seen, how many sweeps
// it answered in, its cards and their other addresses, its label and
// changes), and the segment's (the map, the addresses in use, those free
// for all 30 days with the sweeps that show it, the new devices). Each
// also answers the picture window (pictureview.h): what the pointer or the
// keyboard's cursor is on, the screen reader's one-line summary, and the
// figures as CSV.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/store.h"
#include "platform/ui/pictureview.h"
#include "timeline/picture.h"
#include "timeline/timeline.h"

namespace timeline {

// The words for what one sweep saw of a host.
const char* MarkWords(TMark mark);

struct THostFigures {
    std::string Segment;
    int Host = 0;
    TSpan Span = TSpan::Month;
    history::TTime Now = 0;
    std::vector<history::TTime> Bounds;  // SpanBounds
    TStrip Strip;
    int DaysNotSwept = 0;        // columns of the span (hours or days) begun and not swept
    history::TAddressSeen Seen;  // FirstSeen 0: never seen
    std::string Label;
    struct TCard {
        std::string Hardware;
        history::TTime FirstSeen = 0, LastSeen = 0;  // at this address
        std::vector<history::TPlace> Elsewhere;      // its other addresses
    };
    std::vector<TCard> Cards;
    std::vector<history::TChangeSeen> Changes;  // of this host, in the span
};
// Without a store (history off): nothing seen, nothing swept.
THostFigures ReadHost(history::TStore* store, const std::string& segment, int host, history::TTime now,
                      TSpan span = TSpan::Month);
std::string HostText(const THostFigures& f);
std::string HostSummary(const THostFigures& f);
// The words for sweep `index` of the strip.
std::string SweepText(const THostFigures& f, std::size_t index);
// The words for the strip's slot `slot` (StripSlots): when, and what its
// sweeps saw (the slot shows the strongest); empty where it has none.
std::string SlotText(const THostFigures& f, int slot);

struct TSegmentFigures {
    std::string Segment;
    TSpan Span = TSpan::Month;
    history::TTime Now = 0;
    std::vector<history::TTime> Bounds;  // SpanBounds
    std::vector<TDay> Days;              // the span's columns (hours or days)
    // The map's rows: every host, or (Seen) those seen in the span.
    bool SeenOnly = false;
    TMapRows Rows;
    int Sweeps = 0;
    history::TTime FirstSweep = 0, LastSweep = 0;
    // Of the 30 days, whatever the span: the one rule for free addresses.
    std::vector<int> InUse;  // seen in the 30 days (FreeDays)
    std::vector<int> Free;   // not seen in them, where the sweeps cover them
    TFreeGap FreeGap = TFreeGap::NeverSwept;
    history::TTime FirstEver = 0;  // the segment's first completed sweep
    bool Covered = false;          // FreeGap is None
    std::vector<history::TChangeSeen> NewDevices;
};
TSegmentFigures ReadSegment(history::TStore* store, const std::string& segment, history::TTime now,
                            TSpan span = TSpan::Month, bool seenOnly = false);
std::string SegmentText(const TSegmentFigures& f);
// Why the 30 days' free addresses cannot be told (FreeGap), in a few words.
std::string FreeGapWords(const TSegmentFigures& f);
std::string SegmentSummary(const TSegmentFigures& f);
// The words for the map's cell of `column` and `host`.
std::string CellText(const TSegmentFigures& f, int column, int host);
// Every host's every day: address, date, sweeps, answered, runs made off
// the network; UTF-8 with its mark and CRLF lines, as the results' CSV.
std::string SegmentCsv(const TSegmentFigures& f);
std::string HostCsv(const THostFigures& f);

// The windows' sources: each Refresh reads the store `store` gives then
// (nullptr, history being off: nothing swept). `open` opens a host's
// window (the map's rows).
using TStoreOf = std::function<history::TStore*()>;
std::unique_ptr<win::TPictureSource> HostSource(TStoreOf store, const std::string& segment, int host);
std::unique_ptr<win::TPictureSource> SegmentSource(TStoreOf store, const std::string& segment,
                                                   std::function<void(int host)> open);

}  // namespace timeline
