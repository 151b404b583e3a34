// The host list: every address of the grid's segment as a row of a table
// (platform/ui/listview.h) beside the form: its address, state, round trip,
// name, label, card and maker, what it offers, when it was last seen and
// its change since the segment's last sweep; sorted by any column, and
// filtered to those there now, those ever seen, or those free for 30 days
// (the segment map's own rule). A row's menu is its tile's; Enter opens the
// host's history.
//
// The form hands it what it reads, as functions (the grid's hosts, the
// store, the tile's menu, the history's window); it reads them at each
// refresh. Errors: none; a store that cannot be read lists no free address.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/history.h"
#include "hostdetail/hostdetail.h"
#include "platform/ui/listview.h"

namespace hostlist {

// The columns, in order.
enum TColumn { kAddress, kState, kRoundTrip, kName, kLabel, kCard, kMaker, kServices, kLastSeen, kChange, kColumns };
// The filters, in order: all, answered or present now, ever seen, free for 30 days.
enum TFilter { kAll, kThere, kEverSeen, kFree };

// The rows of `segment` ("a.b.c"): host n's from `hosts`, those of `free`
// passing the free filter. Sort keys: addresses and round trips by number,
// states by what they tell (answered first), times by time.
std::vector<win::TListRow> RowsOf(const std::string& segment, const THosts& hosts, const std::vector<int>& free);

// What the list reads of the window.
struct TGrid {
    // The segment it lists, and its hosts as the grid knows them (history's
    // words added, where the grid's sweep is of another segment).
    std::function<std::string()> Segment;
    std::function<THosts(const std::string& segment)> Hosts;
    // The store, for the free addresses (nullptr: history off).
    std::function<history::TStore*()> Store;
    std::function<std::vector<win::TMenuItem>(int host)> Menu;
    std::function<void(int host)> Open;
};

// The list's source. FreeChanged: the store holds another sweep, or was
// cleared: the free addresses are read again at the next refresh.
class TSource final : public win::TListSource {
public:
    explicit TSource(TGrid grid);
    std::string Caption() const override;
    std::vector<std::string> Columns() const override;
    std::vector<std::string> Filters() const override;
    std::vector<win::TListRow> Rows() const override;
    std::vector<win::TMenuItem> Menu(int key) override { return grid_.Menu(key); }
    void Activate(int key) override { grid_.Open(key); }
    std::string Note() const override;
    void FreeChanged() { freeOf_.clear(); }

private:
    TGrid grid_;
    // The free addresses as last read, and of which segment.
    mutable std::string freeOf_;
    mutable std::vector<int> free_;
};

}  // namespace hostlist
