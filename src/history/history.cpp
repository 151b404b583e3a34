#include "history/history.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/services/files.h"

namespace history {

namespace {

// Sweeps and changes are kept this long.
constexpr TTime kKeptSeconds = 400LL * 24 * 3600;
// What a host offers is asked again after this long (or when its card
// changed): a repeat every few seconds would otherwise knock at every port
// of every host every few seconds, which reads as a port scan.
constexpr TTime kServicesSeconds = 3600;
// At most this many addresses are named in a notification, per kind.
constexpr std::size_t kNotifiedAddresses = 10;

std::string Address(const std::string& segment, int host) { return segment + "." + std::to_string(host); }

// The most recent place of `device`, other than host n of `segment`.
const TPlace* LastPlaceElsewhere(const TDeviceSeen& device, const std::string& segment, int n) {
    const TPlace* last = nullptr;
    for (const TPlace& p : device.Places)
        if ((p.Segment != segment || p.Host != n) && (!last || p.LastSeen > last->LastSeen)) last = &p;
    return last;
}

const TPlace* PlaceAt(const TDeviceSeen& device, const std::string& segment, int n) {
    for (const TPlace& p : device.Places)
        if (p.Segment == segment && p.Host == n) return &p;
    return nullptr;
}

bool SeenOn(const TDeviceSeen& device, const std::string& segment) {
    return std::any_of(device.Places.begin(), device.Places.end(),
                       [&](const TPlace& p) { return p.Segment == segment; });
}

// Whether sweeps of the segment have seen anything yet.
bool Known(const TSegmentHistory& h) { return h.HasLastSweep || !h.Addresses.empty(); }

// What the past in `view` adds to host n of its segment.
void AnnotateFrom(const TSegmentHistory& view, int n, THost& host) {
    host.Label.clear();
    if (!host.HardwareAddress.empty()) {
        auto d = view.Devices.find(host.HardwareAddress);
        if (d != view.Devices.end()) host.Label = d->second.Label;
    }
    if (host.Label.empty()) {
        auto l = view.AddressLabels.find(n);
        if (l != view.AddressLabels.end() && host.HardwareAddress.empty()) host.Label = l->second;
    }
    host.LastAnswered = 0;
    host.LastHardware.clear();
    host.LastName.clear();
    host.FirstSeen = host.LastSeen = 0;
    auto a = view.Addresses.find(n);
    if (a != view.Addresses.end()) {
        host.LastAnswered = a->second.LastAnswered;
        host.LastHardware = a->second.Hardware;
        host.LastName = a->second.Name;
        host.FirstSeen = a->second.FirstSeen;
        host.LastSeen = std::max(a->second.LastAnswered, a->second.LastPresent);
    }
    host.NeverSeen = Known(view) && host.FirstSeen == 0 && host.State != THostState::NotSwept;
}

// `h` once cleared: its labels stay, as the store keeps them.
TSegmentHistory Cleared(const TSegmentHistory& h) {
    TSegmentHistory cleared;
    cleared.Segment = h.Segment;
    cleared.AddressLabels = h.AddressLabels;
    for (const auto& [hw, device] : h.Devices)
        if (!device.Label.empty()) cleared.Devices[hw] = TDeviceSeen{device.FirstSeen, device.Label, {}};
    return cleared;
}

// "新设备: a, b 等 12 台"
void AddLine(std::string& text, const char* words, const std::vector<std::string>& list) {
    if (list.empty()) return;
    if (!text.empty()) text += "\n";
    text += std::string(words) + ": ";
    for (std::size_t i = 0; i < list.size() && i < kNotifiedAddresses; ++i) text += (i ? ", " : "") + list[i];
    if (list.size() > kNotifiedAddresses) text += " 等 " + std::to_string(list.size()) + " 台";
}

}  // namespace

void MarkChanges(THosts& hosts, const std::bitset<256>& answered, std::time_t at) {
    for (int n = 1; n <= 254; ++n) {
        THost& h = hosts[static_cast<std::size_t>(n)];
        // Nothing known of a host no request reached: no change to tell.
        if (h.State == THostState::NotSwept || h.State == THostState::Unreachable) continue;
        const bool now = h.State == THostState::Answered, then = answered[static_cast<std::size_t>(n)];
        h.Change = now == then ? THostChange::None : now ? THostChange::Came : THostChange::Went;
        h.ComparedWith = at;
    }
}

std::string UserStorePath() {
    const std::string dir = win::UserDataDirectory();
    if (dir.empty()) return {};
#ifdef _WIN32
    return dir + "\\hosts.sqlite";
#else
    return dir + "/hosts.sqlite";
#endif
}

// ---------------------------------------------------------------- TWriter

// The store's writer: one thread, which opens the store (checking it,
// moving aside a file that is not ours, migrating an older one: none of
// which the window waits for), then writes what it is given in the order
// it was given, on its own connection; names that come one after another
// go in one transaction.
class THistory::TWriter {
public:
    enum class TState { Opening, Open, Off };

    TWriter(std::string path, win::HWND window) : path_(std::move(path)), window_(window), thread_([this] { Run(); }) {}
    ~TWriter() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    const std::string& Path() const { return path_; }

    // Until the store is open, or history off.
    TState WaitOpen() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return state_ != TState::Opening; });
        return state_;
    }
    TState State() {
        std::lock_guard lock(mutex_);
        return state_;
    }

    // Nothing is queued once history is off.
    void Queue(std::function<void(TStore&)> job) { Add(TItem{std::move(job), {}}); }
    void QueueName(TNameFact name) { Add(TItem{nullptr, std::move(name)}); }
    bool Idle() {
        std::lock_guard lock(mutex_);
        return items_.empty() && !busy_ && state_ != TState::Opening;
    }
    void Flush() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return items_.empty() && !busy_ && state_ != TState::Opening; });
    }
    std::string TakeFault() {
        std::lock_guard lock(mutex_);
        return std::exchange(fault_, std::string());
    }
    // A write failed, or history went off with writes queued.
    bool Failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    // A job, or (without one) a name learnt.
    struct TItem {
        std::function<void(TStore&)> Job;
        TNameFact Name;
    };

    void Add(TItem item) {
        {
            std::lock_guard lock(mutex_);
            if (state_ == TState::Off) {
                failed_ = true;
                return;
            }
            items_.push_back(std::move(item));
        }
        wake_.notify_all();
    }

    void Run() {
        const TTime now = std::time(nullptr);
        std::string message;
        std::unique_ptr<TStore> store = TStore::Open(path_, message, now);
        std::unique_lock lock(mutex_);
        state_ = store ? TState::Open : TState::Off;
        if (store) win::PostMessage(window_, SHOWSTOREOPEN, 0, 0);
        if (!store) {
            failed_ = !items_.empty();
            items_.clear();
        } else {
            items_.push_front({[before = now - kKeptSeconds](TStore& s) { s.Prune(before); }, {}});
        }
        Tell(message);
        idle_.notify_all();
        for (;;) {
            wake_.wait(lock, [&] { return closing_ || !items_.empty(); });
            if (items_.empty()) return;  // closing, and nothing left
            std::deque<TItem> items = std::exchange(items_, {});
            busy_ = true;
            lock.unlock();
            // In the order given: a name asked for before "clear" is gone
            // with the rest, one asked for after it stays.
            std::string fault;
            std::vector<TNameFact> names;
            auto writeNames = [&] {
                Do(
                    *store, [&](TStore& s) { s.WriteNames(names); }, fault);
                names.clear();
            };
            for (TItem& item : items) {
                if (!item.Job) {
                    names.push_back(std::move(item.Name));
                    continue;
                }
                writeNames();
                Do(*store, item.Job, fault);
            }
            writeNames();
            lock.lock();
            busy_ = false;
            failed_ = failed_ || !fault.empty();
            if (!fault.empty() && !told_) {
                told_ = true;
                Tell("历史记录无法写入: " + path_ + "\n" + fault);
            }
            idle_.notify_all();
        }
    }
    // For the window, once it asks (mutex_ held).
    void Tell(const std::string& text) {
        if (text.empty()) return;
        fault_ = fault_.empty() ? text : fault_ + "\n\n" + text;
        win::PostMessage(window_, SHOWSTOREFAULT, 0, 0);
    }
    static void Do(TStore& store, const std::function<void(TStore&)>& job, std::string& fault) {
        try {
            job(store);
        } catch (const TStoreError& e) {
            if (fault.empty()) fault = e.what();
        }
    }

    const std::string path_;
    const win::HWND window_;
    std::mutex mutex_;  // guards the fields below
    std::condition_variable wake_, idle_;
    TState state_ = TState::Opening;
    std::deque<TItem> items_;
    bool busy_ = false, closing_ = false, told_ = false, failed_ = false;
    std::string fault_;
    std::thread thread_;  // last: starts once the fields above are made
};

// ---------------------------------------------------------------- THistory

THistory::THistory(win::HWND window) : window_(window) {}

THistory::~THistory() = default;  // the writer finishes its queue first

void THistory::Open(const std::string& path) {
    writer_.reset();
    reader_.reset();
    views_.clear();
    view_ = TSegmentHistory{};
    if (path.empty()) {
        // Told as a writer's fault would be.
        message_ = "历史记录不可用: 系统没有给出存放用户数据的目录";
        win::PostMessage(window_, SHOWSTOREFAULT, 0, 0);
        return;
    }
    writer_ = std::make_unique<TWriter>(path, window_);
}

bool THistory::On() const { return reader_ || (writer_ && writer_->State() == TWriter::TState::Open); }

bool THistory::Ready() {
    if (reader_) return true;
    if (!writer_ || writer_->WaitOpen() != TWriter::TState::Open) return false;
    try {
        reader_ = TStore::Connect(writer_->Path());
    } catch (const TStoreError&) {
        return false;  // read as if empty; the writer tells its own faults
    }
    return true;
}

TSegmentHistory THistory::Read(const std::string& segment) {
    auto kept = views_.find(segment);
    // Read again what another window may have added, unless this one's own
    // writes are still on their way (then it holds the latest already).
    if (Ready() && (kept == views_.end() || writer_->Idle())) {
        try {
            return reader_->Read(segment);
        } catch (const TStoreError&) {
        }
    }
    if (kept != views_.end()) return kept->second;
    TSegmentHistory none;
    none.Segment = segment;
    return none;
}

TSegmentHistory& THistory::Kept(const std::string& segment) {
    if (segment == view_.Segment) return view_;
    auto kept = views_.find(segment);
    if (kept == views_.end()) kept = views_.emplace(segment, Read(segment)).first;
    return kept->second;
}

void THistory::Show(const std::string& segment) {
    if (!view_.Segment.empty()) views_[view_.Segment] = view_;
    if (segment.empty()) {
        view_ = TSegmentHistory{};
        return;
    }
    view_ = Read(segment);
    view_.Segment = segment;
}

void THistory::Annotate(int n, THost& host) const {
    if (view_.Segment.empty()) return;
    AnnotateFrom(view_, n, host);
}

void THistory::Annotate(const std::string& segment, int n, THost& host) {
    if (segment.empty()) return;
    if (segment == view_.Segment) {
        AnnotateFrom(view_, n, host);
        return;
    }
    AnnotateFrom(Read(segment), n, host);
}

std::string THistory::Complete(const std::string& swept, THosts& hosts, std::uint32_t elapsedMs, std::time_t at) {
    // A sweep no request of which could be sent saw nothing: it is no
    // sweep of the segment (it would tell every host gone).
    if (swept.empty() || NoneSent(hosts)) return {};
    if (swept != view_.Segment) Show(swept);
    const std::string& segment = view_.Segment;
    TSweepFacts facts;
    facts.Segment = segment;
    facts.At = at;
    facts.ElapsedMs = elapsedMs;
    std::vector<std::string> fresh, came, went;
    if (view_.HasLastSweep) MarkChanges(hosts, view_.LastAnswered, static_cast<std::time_t>(view_.LastSweepAt));
    for (int n = 1; n <= 254; ++n) {
        THost& h = hosts[static_cast<std::size_t>(n)];
        if (h.State == THostState::NotSwept) continue;
        const bool answered = h.State == THostState::Answered, present = h.State == THostState::Present;
        if (answered) ++facts.Answered;
        h.NewDevice = false;
        h.FormerAddress.clear();
        h.FormerAt = 0;
        if (!h.HardwareAddress.empty() && (answered || present)) {
            auto d = view_.Devices.find(h.HardwareAddress);
            // Only against a past: a segment's first sweep finds no device new.
            if (view_.HasLastSweep && (d == view_.Devices.end() || !SeenOn(d->second, segment))) {
                h.NewDevice = true;
                facts.Changes.push_back({n, TSweepFacts::TKind::NewDevice, h.HardwareAddress});
                fresh.push_back(h.IP);
            }
            if (d != view_.Devices.end()) {
                const TPlace* here = PlaceAt(d->second, segment, n);
                const TPlace* before = LastPlaceElsewhere(d->second, segment, n);
                if (before && (!here || here->LastSeen < before->LastSeen)) {
                    h.FormerAddress = Address(before->Segment, before->Host);
                    h.FormerAt = static_cast<std::time_t>(before->LastSeen);
                    facts.Changes.push_back({n, TSweepFacts::TKind::Moved, h.HardwareAddress});
                }
            }
        }
        if (h.Change == THostChange::Came) {
            facts.Changes.push_back({n, TSweepFacts::TKind::Came, h.HardwareAddress});
            came.push_back(h.IP);
        } else if (h.Change == THostChange::Went) {
            facts.Changes.push_back({n, TSweepFacts::TKind::Went, h.HardwareAddress});
            went.push_back(h.IP);
        }
        if (answered || present) facts.Hosts.push_back({n, answered, present, h.HardwareAddress});
    }
    // The view takes the sweep as the store will.
    view_.HasLastSweep = true;
    view_.LastSweepAt = at;
    view_.LastAnswered.reset();
    for (const TSweepFacts::THostFact& f : facts.Hosts) {
        TAddressSeen& a = view_.Addresses[f.Host];
        if (a.FirstSeen == 0) a.FirstSeen = at;
        // "Last" never moves back, as in the store.
        if (f.Answered) {
            view_.LastAnswered[static_cast<std::size_t>(f.Host)] = true;
            if (a.FirstAnswered == 0) a.FirstAnswered = at;
            a.LastAnswered = std::max<TTime>(a.LastAnswered, at);
        } else {
            a.LastPresent = std::max<TTime>(a.LastPresent, at);
        }
        if (!f.Hardware.empty()) {
            a.Hardware = f.Hardware;
            TDeviceSeen& d = view_.Devices[f.Hardware];
            if (d.FirstSeen == 0) d.FirstSeen = at;
            auto place = std::find_if(d.Places.begin(), d.Places.end(),
                                      [&](const TPlace& p) { return p.Segment == segment && p.Host == f.Host; });
            if (place == d.Places.end())
                d.Places.push_back({segment, f.Host, at, at});
            else
                place->LastSeen = std::max<TTime>(place->LastSeen, at);
        }
    }
    for (int n = 1; n <= 254; ++n) {
        THost& h = hosts[static_cast<std::size_t>(n)];
        if (h.State == THostState::NotSwept) continue;
        // What the hint says of the past stays as it was before this sweep;
        // the first and last seen take it in.
        auto a = view_.Addresses.find(n);
        if (a != view_.Addresses.end()) {
            h.FirstSeen = a->second.FirstSeen;
            h.LastSeen = std::max(a->second.LastAnswered, a->second.LastPresent);
        }
    }
    if (writer_) writer_->Queue([facts = std::move(facts)](TStore& s) { s.WriteSweep(facts); });
    std::string text;
    AddLine(text, kNewDeviceText, fresh);
    AddLine(text, ChangeText(THostChange::Came), came);
    AddLine(text, ChangeText(THostChange::Went), went);
    return text;
}

void THistory::Learned(const std::string& segment, int n, const THost& host, std::time_t at) {
    // A name of an earlier sweep of another segment is not this one's.
    if (segment.empty() || segment != view_.Segment || host.Name.empty()) return;
    TAddressSeen& a = view_.Addresses[n];
    a.Name = host.Name;
    a.NameSource = SourceText(host.NameSource);
    if (!host.HardwareAddress.empty()) a.Hardware = host.HardwareAddress;
    if (writer_) writer_->QueueName({segment, n, host.HardwareAddress, host.Name, SourceText(host.NameSource), at});
}

void THistory::SetLabel(const std::string& segment, int n, const THost& host, const std::string& label,
                        std::time_t at) {
    if (segment.empty()) return;
    TSegmentHistory& h = Kept(segment);
    if (!host.HardwareAddress.empty()) {
        // The card's label, wherever this run shows the card.
        for (TSegmentHistory* v : {&h, &view_}) {
            if (v != &h && !v->Devices.count(host.HardwareAddress)) continue;
            TDeviceSeen& d = v->Devices[host.HardwareAddress];
            d.Label = label;
            if (d.FirstSeen == 0) d.FirstSeen = at;
        }
        if (writer_)
            writer_->Queue([hw = host.HardwareAddress, label, at](TStore& s) { s.SetDeviceLabel(hw, label, at); });
        return;
    }
    if (label.empty())
        h.AddressLabels.erase(n);
    else
        h.AddressLabels[n] = label;
    if (writer_) writer_->Queue([segment, n, label](TStore& s) { s.SetAddressLabel(segment, n, label); });
}

std::optional<std::uint32_t> THistory::KnownServices(int n, const THost& host, std::time_t now) const {
    auto a = view_.Addresses.find(n);
    if (view_.Segment.empty() || a == view_.Addresses.end()) return std::nullopt;
    const TAddressSeen& seen = a->second;
    // A clock that went back asks again.
    if (seen.ServicesAt == 0 || now < seen.ServicesAt || now - seen.ServicesAt >= kServicesSeconds) return std::nullopt;
    if (seen.ServicesHardware != host.HardwareAddress) return std::nullopt;
    return seen.Services;
}

void THistory::ServicesFound(const std::string& segment, int n, const THost& host, std::time_t at) {
    if (segment.empty()) return;
    TSegmentHistory& h = Kept(segment);
    auto a = h.Addresses.find(n);
    if (a == h.Addresses.end() || a->second.FirstSeen == 0) return;
    a->second.Services = host.Services;
    a->second.ServicesAt = at;
    a->second.ServicesHardware = host.HardwareAddress;
    if (writer_)
        writer_->Queue([segment, n, services = host.Services, at, hw = host.HardwareAddress](TStore& s) {
            s.SetServices(segment, n, services, at, hw);
        });
}

std::vector<int> THistory::NeverSeen(const std::string& segment, const THosts& grid, TBasis& basis) {
    std::vector<int> free;
    basis = {};
    if (segment.empty()) return free;
    // What the store holds, this window's own sweeps written first.
    Flush();
    if (!Ready()) return free;
    try {
        basis.Sweeps = reader_->SweepsSince(segment, 0);
        basis.Known = true;
    } catch (const TStoreError&) {
        return free;
    }
    if (basis.Gap() != TGap::None) return free;
    // The grid's view as it is; another segment read for this once.
    TSegmentHistory other;
    const TSegmentHistory& h = segment == view_.Segment ? view_ : (other = Read(segment));
    for (int n = 1; n <= 254; ++n) {
        const THostState state = grid[static_cast<std::size_t>(n)].State;
        if (state == THostState::Answered || state == THostState::Present) continue;
        auto a = h.Addresses.find(n);
        if (a != h.Addresses.end() && a->second.FirstSeen != 0) continue;
        free.push_back(n);
    }
    return free;
}

void THistory::Clear(const std::string& segment) {
    if (segment.empty()) return;
    TSegmentHistory& h = Kept(segment);
    h = Cleared(h);
    if (writer_) writer_->Queue([segment](TStore& s) { s.ClearSegment(segment); });
}

std::string THistory::TakeFault() {
    std::string fault = std::exchange(message_, std::string());
    if (writer_) fault += writer_->TakeFault();
    return fault;
}

void THistory::Flush() {
    if (writer_) writer_->Flush();
}

bool THistory::AllWritten() {
    Flush();
    return writer_ && writer_->State() == TWriter::TState::Open && !writer_->Failed();
}

void THistory::Looked(const std::string& segment, std::time_t at) {
    if (writer_ && !segment.empty()) writer_->Queue([segment, at](TStore& s) { s.Looked(segment, at); });
}

std::string THistory::SinceLooked(const std::string& segment, std::time_t now) {
    if (segment.empty() || !Ready()) return {};
    try {
        const std::optional<TWatch> watch = reader_->ReadWatch(segment);
        if (!watch) return {};
        const TTime since = watch->LookedAt ? watch->LookedAt : watch->Since;
        const std::vector<TChangeSeen> changes = reader_->ChangesSince(segment, since);
        const std::size_t elsewhere = reader_->UnsweptSince(segment, since + 1).size();
        Looked(segment, now);
        // Each address once a kind, by number.
        std::map<TSweepFacts::TKind, std::set<int>> kinds;
        for (const TChangeSeen& c : changes) kinds[c.Kind].insert(c.Host);
        auto list = [&](TSweepFacts::TKind kind) {
            std::vector<std::string> addresses;
            for (int n : kinds[kind]) addresses.push_back(Address(segment, n));
            return addresses;
        };
        std::string text;
        AddLine(text, kNewDeviceText, list(TSweepFacts::TKind::NewDevice));
        AddLine(text, ChangeText(THostChange::Came), list(TSweepFacts::TKind::Came));
        AddLine(text, ChangeText(THostChange::Went), list(TSweepFacts::TKind::Went));
        if (elsewhere > 0) {
            if (!text.empty()) text += "\n";
            text += std::to_string(elsewhere) + " 次不在本网络中, 未扫描";
        }
        if (text.empty()) return {};
        return "网段 " + segment + " 自 " + LocalDateMinute(static_cast<std::time_t>(since)) + " 以来的定时记录:\n" +
               text;
    } catch (const TStoreError&) {
        return {};  // read as if nothing was seen; the writer tells its own faults
    }
}

}  // namespace history
