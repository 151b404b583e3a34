// History: what sweeps of a segment have seen before, across runs of the
// program, and what the grid's hosts are to that past. The window hands it
// each completed sweep and the names learnt after it; it marks each host's
// change since the segment's last completed sweep (came, went, a new
// device, a device moved here from another address), gives each host what
// its hint says of the past, keeps the user's labels, and finds addresses
// that have been free. Written to the store (store.h) off the UI thread, in
// one transaction per sweep; read on the UI thread when the segment changes.
//
// Without a store (it cannot be opened, or is of a newer schema) it keeps
// the same for this run only, in memory, as if every write had failed.
// Errors: a store fault is told once, as the text TakeFault returns after a
// SHOWSTOREFAULT message; the sweep and the window go on without history.
#pragma once

#include <bitset>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/store.h"
#include "hostdetail/hostdetail.h"
#include "platform/ui/messages.h"

// The writer met a fault (wParam, lParam: 0): the window asks TakeFault.
constexpr win::UINT SHOWSTOREFAULT = 1128;
// The store has opened (wParam, lParam: 0): what waited for it may read it.
constexpr win::UINT SHOWSTOREOPEN = 1131;

namespace history {

// Marks each swept host of `hosts` with its change since a sweep completed
// at `at`, in which the hosts of `answered` answered.
void MarkChanges(THosts& hosts, const std::bitset<256>& answered, std::time_t at);

// The title of the desktop's notification of what changed on `segment`.
inline std::string ChangesTitle(const std::string& segment) { return "网段 " + segment + " 有变化"; }

// The store file of this user: hosts.sqlite in the program's data
// directory; empty when the system names none.
std::string UserStorePath();

class THistory {
public:
    // Faults are told to `window` as SHOWSTOREFAULT.
    explicit THistory(win::HWND window);
    // Waits for the writes still queued, each bounded by the store's busy
    // time-out: a completed sweep is never dropped at exit.
    ~THistory();
    THistory(const THistory&) = delete;
    THistory& operator=(const THistory&) = delete;

    // Opens the store at `path` (by default the user's) off the UI thread;
    // what the user must be told of it comes as a fault. Sweeps and changes
    // older than 400 days are pruned.
    void Open(const std::string& path = UserStorePath());
    // The store is open (never waits).
    bool On() const;

    // The segment ("a.b.c") the grid's sweep covers, or "" for none, as a
    // sweep of it starts: its history read from the store again (another
    // window may have swept it meanwhile), unless this window's own writes
    // to it are still on their way (then the view holds the latest). Only
    // a sweep changes the grid's segment.
    void Show(const std::string& segment);
    const std::string& Segment() const { return view_.Segment; }

    // What the past adds to host n of the grid's segment: its label, when
    // it last answered and as what, whether it never did, when it was
    // first and last seen.
    void Annotate(int n, THost& host) const;
    // The same for host n of another segment (a menu action about it),
    // read without changing the grid's.
    void Annotate(const std::string& segment, int n, THost& host);

    // A completed sweep of `segment` (the grid's), `elapsedMs` long: marks
    // each host's change since the segment's last completed sweep, new
    // devices and moved ones, and records it; a sweep none of whose requests
    // could be sent (NoneSent) is not recorded. The notification's text of
    // what changed (new devices first), or empty for nothing.
    std::string Complete(const std::string& segment, THosts& hosts, std::uint32_t elapsedMs, std::time_t at);
    // A name (and maybe a hardware address) learnt for host n of `segment`
    // after its sweep completed; written with others that come close to
    // it. Dropped once the grid shows another segment.
    void Learned(const std::string& segment, int n, const THost& host, std::time_t at);

    // The user's label of host n of `segment`: by its hardware address
    // where known, else by its address. An empty label removes it.
    void SetLabel(const std::string& segment, int n, const THost& host, const std::string& label, std::time_t at);

    // What host n of the grid's segment offers, where it was asked less
    // than an hour before `now`, with the card it has now (or with none
    // then and now): it need not be asked again. Empty otherwise.
    std::optional<std::uint32_t> KnownServices(int n, const THost& host, std::time_t now) const;
    // What host n of `segment` offered when asked at `at`, with its card
    // then; kept for an address a completed sweep has seen.
    void ServicesFound(const std::string& segment, int n, const THost& host, std::time_t at);

    // Host numbers of `segment` never seen (never answered nor present in
    // its completed sweeps), nor in `grid`, in order: only where it has
    // completed sweeps at all; none otherwise. `basis` says which sweeps the
    // answer rests on, or what they lack: `Known` is false where the store
    // could not be read (history off, or a fault). (Free for some days is
    // the segment's map's own figure: timeline::FreeDays.)
    enum class TGap { None, Unread, NeverSwept };
    struct TBasis {
        bool Known = false;
        TSweepSpan Sweeps;
        TGap Gap() const {
            if (!Known) return TGap::Unread;
            if (Sweeps.FirstEver == 0) return TGap::NeverSwept;
            return TGap::None;
        }
    };
    std::vector<int> NeverSeen(const std::string& segment, const THosts& grid, TBasis& basis);

    // Forgets `segment`'s history (labels stay).
    void Clear(const std::string& segment);

    // The first fault the writer met, once; empty otherwise.
    std::string TakeFault();

    // What the scheduled runs of a watched `segment` saw since the window
    // last showed it (since the watch began, the first time), in the words
    // of the window's notifications: new devices, hosts that came, hosts
    // that went, and the runs made off its network; empty for nothing (or
    // a segment not watched). From here on the window has seen them.
    std::string SinceLooked(const std::string& segment, std::time_t now);
    // The window has shown `segment` as swept at `at`: its watch's news
    // before then are seen.
    void Looked(const std::string& segment, std::time_t at);

    // The UI thread's own connection to the store, for what reads and
    // writes it at once (the watch's set-up); nullptr while history is off.
    TStore* Store() { return Ready() ? reader_.get() : nullptr; }

    // Until every queued write is done (tests, and the benchmark).
    void Flush();
    // The store is open and every write asked of it so far was done (after
    // Flush: all that this run recorded is in the file).
    bool AllWritten();

private:
    // Waits for the store to open, the first time; whether it did.
    bool Ready();
    // `segment`'s history as the store has it now, or as this run last
    // knew it where the store cannot tell.
    TSegmentHistory Read(const std::string& segment);
    // The history of `segment`, for a change of it: the grid's view, or
    // the one kept for it in this run (read first).
    TSegmentHistory& Kept(const std::string& segment);

    class TWriter;
    const win::HWND window_;
    std::string message_;  // to tell, from Open
    std::unique_ptr<TStore> reader_;
    std::unique_ptr<TWriter> writer_;
    TSegmentHistory view_;
    // Views read in this run, by segment: what a segment was when the
    // store could not be read again.
    std::map<std::string, TSegmentHistory> views_;
};

}  // namespace history
