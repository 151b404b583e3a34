// The store of what sweeps have seen, across runs: one SQLite file per user,
// through SQLite's C API on every system. Every statement and the schema
// live in store.cpp, and nothing outside it speaks SQL: callers hand it
// what a sweep learnt and ask it what to show, both as values.
//
// The file is shared: two windows of the same user write to it, each in
// short transactions (WAL, with a busy time-out). A file that is not a store
// of ours is never written: Open moves it aside, or leaves history off.
// Errors: TStoreError, with SQLite's words for the cause.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

using TTime = std::int64_t;  // seconds since the epoch, UTC

// The schema this build writes.
constexpr int kSchemaVersion = 6;

// The question for a segment's last sweep (?1: the segment): the last one
// written, whatever its clock said, so a sweep made with the clock fast is
// not "last" until real time passes it. Here so that its plan can be read.
constexpr const char* kLastSweepQuery =
    "SELECT completed_at, answered_hosts FROM sweeps WHERE segment = ?1 ORDER BY id DESC LIMIT 1";

class TStoreError : public std::runtime_error {
public:
    explicit TStoreError(const std::string& what, int code = 0) : std::runtime_error(what), Code(code) {}
    // SQLite's result code, where known (0 otherwise).
    int Code;
};

// What the store knows of one address of a segment: when it was first seen
// (answered or present by ARP), first and last answered, last present, and
// the hardware address and name last seen there.
struct TAddressSeen {
    TTime FirstSeen = 0, FirstAnswered = 0, LastAnswered = 0, LastPresent = 0;
    std::string Hardware, Name, NameSource;
    // What it offered when last asked (a bit a port), when that was (0:
    // never), and the card it had then (empty: none known).
    std::uint32_t Services = 0;
    TTime ServicesAt = 0;
    std::string ServicesHardware;
};

// Where a hardware address has been seen, and when.
struct TPlace {
    std::string Segment;
    int Host = 0;
    TTime FirstSeen = 0, LastSeen = 0;
};

// A hardware address: when it was first seen, the user's label, and every
// address it has held.
struct TDeviceSeen {
    TTime FirstSeen = 0;
    std::string Label;
    std::vector<TPlace> Places;
};

// Everything the window shows of one segment's past.
struct TSegmentHistory {
    std::string Segment;
    std::map<int, TAddressSeen> Addresses;  // by host number
    // Every hardware address ever seen on the segment, with all its places.
    std::map<std::string, TDeviceSeen> Devices;
    std::map<int, std::string> AddressLabels;  // labels of hosts without a known hardware address
    // The last completed sweep: when, and which hosts answered.
    bool HasLastSweep = false;
    TTime LastSweepAt = 0;
    std::bitset<256> LastAnswered;
};

// The completed sweeps of a segment since a moment: how many, the first of
// them, and the first the store holds of that segment at all (0: none).
struct TSweepSpan {
    int Sweeps = 0;
    TTime First = 0;
    TTime FirstEver = 0;
};

// What one completed sweep wrote: its row, each host's facts, its changes.
struct TSweepFacts {
    std::string Segment;
    TTime At = 0;
    int Answered = 0;
    std::uint32_t ElapsedMs = 0;
    struct THostFact {
        int Host = 0;
        bool Answered = false, Present = false;
        std::string Hardware;
    };
    std::vector<THostFact> Hosts;  // answered or present ones
    enum class TKind { Came, Went, NewDevice, Moved };
    struct TChange {
        int Host = 0;
        TKind Kind = TKind::Came;
        std::string Hardware;
    };
    std::vector<TChange> Changes;
};

// A name learnt after its sweep.
struct TNameFact {
    std::string Segment;
    int Host = 0;
    std::string Hardware, Name, Source;
    TTime At = 0;
};

// How a watched segment's network is told from another that uses the same
// addresses.
enum class TRule {
    // Set up before set-ups proved the network, with no gateway's card:
    // its scheduled runs sweep nothing until it is set up again.
    Unproven,
    // The card of the gateway its packets go to, proven at each run.
    Gateway,
    // This machine's own address in the segment, as the user chose where
    // no gateway's card could be proven.
    Address,
};

// A segment recorded on a schedule: every how many minutes, since when, and
// how its network is known: by Rule, from what set-up found (the machine
// had an address in the segment; the gateway's card, empty for none).
// LookedAt: when the window last showed the segment (0: never since the
// watch began).
struct TWatch {
    std::string Segment;
    int EveryMinutes = 0;
    TTime Since = 0;
    bool OwnAddress = false;
    std::string GatewayHardware;
    TTime LookedAt = 0;
    TRule Rule = TRule::Unproven;
};

// One completed sweep as its bits: when, who answered, who was there by
// ARP alone (PresentKept false: a sweep made before that was kept).
struct TSweepBits {
    TTime At = 0;
    std::bitset<256> Answered, Present;
    bool PresentKept = false;
};

// A scheduled run that made no sweep, and why.
enum class TUnswept { Elsewhere };

// What changed on a segment in the sweeps written after a moment.
struct TChangeSeen {
    TTime At = 0;
    int Host = 0;
    TSweepFacts::TKind Kind = TSweepFacts::TKind::Came;
    std::string Hardware;
};

class TStore {
public:
    // Opens the store at `path` (UTF-8), making it and its directory
    // (the user's alone) where missing, and migrating an older schema.
    // nullptr when history is off for this run; `message` then says why,
    // naming the file. A file that is not a store of ours is moved aside
    // as `path`.bad-<time> and a new store starts (`message` names both).
    // A store of a newer schema is left untouched.
    static std::unique_ptr<TStore> Open(const std::string& path, std::string& message, TTime now);
    ~TStore();
    TStore(const TStore&) = delete;
    TStore& operator=(const TStore&) = delete;

    const std::string& Path() const { return path_; }

    // Another connection to the store at `path`, which Open has opened
    // before (for another thread); throws TStoreError.
    static std::unique_ptr<TStore> Connect(const std::string& path);

    TSegmentHistory Read(const std::string& segment);
    TSweepSpan SweepsSince(const std::string& segment, TTime since);
    // Each in one transaction.
    void WriteSweep(const TSweepFacts& sweep);
    void WriteNames(const std::vector<TNameFact>& names);
    // An empty label removes it.
    void SetDeviceLabel(const std::string& hardware, const std::string& label, TTime now);
    void SetAddressLabel(const std::string& segment, int host, const std::string& label);
    // What host `host` of `segment` offered when asked at `at`, with the
    // card `hardware`; kept only for an address a sweep has seen.
    void SetServices(const std::string& segment, int host, std::uint32_t services, TTime at,
                     const std::string& hardware);
    // The segment's watch, if it has one.
    std::optional<TWatch> ReadWatch(const std::string& segment);
    // Sets up or changes the watch (LookedAt kept where one was there).
    void SetWatch(const TWatch& watch);
    void RemoveWatch(const std::string& segment);
    // The window has shown the watched segment at `at`.
    void Looked(const std::string& segment, TTime at);
    // A scheduled run of `segment` at `at` made no sweep.
    void WriteUnswept(const std::string& segment, TTime at, TUnswept why);
    // The runs of `segment` since `since` that made no sweep, by time.
    std::vector<TTime> UnsweptSince(const std::string& segment, TTime since);
    // The segment's sweeps completed in [from, to), by time.
    std::vector<TSweepBits> SweepsBetween(const std::string& segment, TTime from, TTime to);
    // The changes of the segment's sweeps completed after `after`, in order.
    std::vector<TChangeSeen> ChangesSince(const std::string& segment, TTime after);
    // Forgets the segment's sweeps, changes, addresses and places; labels stay.
    void ClearSegment(const std::string& segment);
    // Drops sweeps and changes that completed before `before`.
    void Prune(TTime before);

private:
    TStore(sqlite3* db, std::string path);
    sqlite3_stmt* Statement(int which);
    // The card `hardware` seen at host `host` of `segment` at `at`.
    void SeenAt(const std::string& hardware, const std::string& segment, int host, TTime at);

    sqlite3* db_;
    std::string path_;
    std::vector<sqlite3_stmt*> statements_;
};

}  // namespace history
