#include "timeline/views.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "hostdetail/hostdetail.h"

namespace timeline {

namespace {

std::string Address(const std::string& segment, int host) { return segment + "." + std::to_string(host); }

// "2-9, 11, 13-20": host numbers in order, runs joined.
std::string Runs(const std::vector<int>& hosts) {
    std::string text;
    for (std::size_t i = 0; i < hosts.size();) {
        std::size_t j = i;
        while (j + 1 < hosts.size() && hosts[j + 1] == hosts[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(hosts[i]);
        if (j > i) text += "-" + std::to_string(hosts[j]);
        i = j + 1;
    }
    return text;
}

const char* ChangeWords(history::TSweepFacts::TKind kind) {
    switch (kind) {
        case history::TSweepFacts::TKind::Came: return ChangeText(THostChange::Came);
        case history::TSweepFacts::TKind::Went: return ChangeText(THostChange::Went);
        case history::TSweepFacts::TKind::NewDevice: return kNewDeviceText;
        case history::TSweepFacts::TKind::Moved: return "换了地址";
    }
    return "";
}

// The CSV's start: its mark, so spreadsheets read it as UTF-8, and its header.
std::string CsvHead(const char* header) { return std::string("\xEF\xBB\xBF") + header + "\r\n"; }

int UnsweptDays(const std::vector<TDay>& days) {
    return static_cast<int>(std::count_if(days.begin(), days.end(), [](const TDay& d) { return !d.Swept(); }));
}

}  // namespace

const char* MarkWords(TMark mark) {
    switch (mark) {
        case TMark::Answered: return "已应答Ping";
        case TMark::Present: return "应答了ARP但未应答Ping";
        case TMark::Silent: break;
    }
    return "无应答";
}

// ---------------------------------------------------------------- a host

THostFigures ReadHost(history::TStore* store, const std::string& segment, int host, history::TTime now) {
    THostFigures f;
    f.Segment = segment;
    f.Host = host;
    f.Bounds = DayBounds(now);
    if (f.Bounds.size() < 2) return f;
    if (!store) {
        f.DaysNotSwept = static_cast<int>(f.Bounds.size()) - 1;
        return f;
    }
    const std::vector<history::TSweepBits> sweeps = store->SweepsBetween(segment, f.Bounds.front(), f.Bounds.back());
    f.Strip = HostStrip(host, sweeps);
    f.DaysNotSwept = UnsweptDays(SegmentDays(f.Bounds, sweeps, {}));
    const history::TSegmentHistory past = store->Read(segment);
    if (auto it = past.Addresses.find(host); it != past.Addresses.end()) f.Seen = it->second;
    if (auto it = past.AddressLabels.find(host); it != past.AddressLabels.end()) f.Label = it->second;
    for (const auto& [hardware, device] : past.Devices) {
        THostFigures::TCard card;
        card.Hardware = hardware;
        for (const history::TPlace& place : device.Places) {
            if (place.Segment == segment && place.Host == host) {
                card.FirstSeen = place.FirstSeen;
                card.LastSeen = place.LastSeen;
            } else {
                card.Elsewhere.push_back(place);
            }
        }
        if (card.FirstSeen == 0) continue;
        if (!device.Label.empty() && (f.Label.empty() || hardware == f.Seen.Hardware)) f.Label = device.Label;
        f.Cards.push_back(std::move(card));
    }
    std::sort(f.Cards.begin(), f.Cards.end(), [](const auto& a, const auto& b) { return a.LastSeen > b.LastSeen; });
    for (const history::TChangeSeen& c : store->ChangesSince(segment, f.Bounds.front() - 1))
        if (c.Host == host && c.At < f.Bounds.back()) f.Changes.push_back(c);
    return f;
}

std::string HostText(const THostFigures& f) {
    std::string text = "地址: " + Address(f.Segment, f.Host);
    if (!f.Label.empty()) text += "\n备注: " + f.Label;
    if (f.Seen.FirstSeen == 0) {
        text += "\n从未出现";
    } else {
        text += "\n首次出现: " + LocalDateMinute(f.Seen.FirstSeen);
        text += "\n最后出现: " + LocalDateMinute(std::max(f.Seen.LastAnswered, f.Seen.LastPresent));
    }
    text += "\n近30天: " + std::to_string(f.Strip.Marks.size()) + " 次扫描中 " + std::to_string(f.Strip.Answered) +
            " 次应答";
    if (f.DaysNotSwept > 0) text += ", " + std::to_string(f.DaysNotSwept) + " 天未扫描";
    for (const THostFigures::TCard& card : f.Cards) {
        text +=
            "\n硬件地址: " + card.Hardware + " (" + LocalDate(card.FirstSeen) + " 至 " + LocalDate(card.LastSeen) + ")";
        for (const history::TPlace& place : card.Elsewhere)
            text += "\n    也曾在 " + Address(place.Segment, place.Host) + " (" + LocalDate(place.FirstSeen) + " 至 " +
                    LocalDate(place.LastSeen) + ")";
    }
    for (const history::TChangeSeen& c : f.Changes) {
        text += "\n变化: " + LocalDateMinute(c.At) + " " + ChangeWords(c.Kind);
        if (!c.Hardware.empty()) text += " " + c.Hardware;
    }
    return text;
}

std::string HostSummary(const THostFigures& f) {
    std::string text = Address(f.Segment, f.Host) + " 近30天的扫描: " + std::to_string(f.Strip.Marks.size()) +
                       " 次中 " + std::to_string(f.Strip.Answered) + " 次应答";
    if (f.DaysNotSwept > 0) text += ", " + std::to_string(f.DaysNotSwept) + " 天未扫描";
    return text;
}

std::string SweepText(const THostFigures& f, std::size_t index) {
    if (index >= f.Strip.Marks.size()) return {};
    const TStripMark& m = f.Strip.Marks[index];
    return LocalDateMinute(m.At) + " " + MarkWords(m.Mark) + " (第 " + std::to_string(index + 1) + " 次, 共 " +
           std::to_string(f.Strip.Marks.size()) + " 次)";
}

std::string HostCsv(const THostFigures& f) {
    std::string csv = CsvHead("地址,时间,状态");
    for (const TStripMark& m : f.Strip.Marks)
        csv += Address(f.Segment, f.Host) + "," + LocalDateMinute(m.At) + "," + MarkWords(m.Mark) + "\r\n";
    return csv;
}

// ---------------------------------------------------------------- the segment

TSegmentFigures ReadSegment(history::TStore* store, const std::string& segment, history::TTime now) {
    TSegmentFigures f;
    f.Segment = segment;
    f.Bounds = DayBounds(now);
    if (f.Bounds.size() < 2) return f;
    const std::vector<history::TSweepBits> sweeps =
        store ? store->SweepsBetween(segment, f.Bounds.front(), f.Bounds.back()) : std::vector<history::TSweepBits>{};
    f.Days = SegmentDays(f.Bounds, sweeps,
                         store ? store->UnsweptSince(segment, f.Bounds.front()) : std::vector<history::TTime>{});
    f.Sweeps = static_cast<int>(sweeps.size());
    const TFreeDays free = FreeDays(f.Bounds, sweeps, store ? store->SweepsSince(segment, 0).FirstEver : 0,
                                    store ? store->Read(segment).Addresses : std::map<int, history::TAddressSeen>{});
    f.FirstSweep = free.FirstSweep;
    f.LastSweep = free.LastSweep;
    f.FirstEver = free.FirstEver;
    f.InUse = free.InUse;
    f.Free = free.Free;
    f.FreeGap = free.Gap;
    f.Covered = free.Gap == TFreeGap::None;
    if (store)
        for (const history::TChangeSeen& c : store->ChangesSince(segment, f.Bounds.front() - 1))
            if (c.Kind == history::TSweepFacts::TKind::NewDevice && c.At < f.Bounds.back()) f.NewDevices.push_back(c);
    return f;
}

std::string FreeGapWords(const TSegmentFigures& f) {
    switch (f.FreeGap) {
        case TFreeGap::NeverSwept: return "网段 " + f.Segment + " 还没有完整扫描的记录";
        case TFreeGap::NoneDuring: return "网段 " + f.Segment + " 最近30天没有完整的扫描";
        case TFreeGap::RecordTooShort:
            return "网段 " + f.Segment + " 的扫描记录始于 " + LocalDateMinute(f.FirstEver) + ", 不足30天";
        case TFreeGap::NotSweptToday: return "网段 " + f.Segment + " 今天还没有完整的扫描";
        case TFreeGap::None: break;
    }
    return {};
}

std::string SegmentText(const TSegmentFigures& f) {
    std::string text = "网段: " + f.Segment + ".0/24";
    text += "\n近30天: " + std::to_string(f.Sweeps) + " 次扫描";
    if (const int unswept = UnsweptDays(f.Days); unswept > 0) text += ", " + std::to_string(unswept) + " 天未扫描";
    text += "\n在用地址: " + std::to_string(f.InUse.size()) + " 个" + (f.InUse.empty() ? "" : ": " + Runs(f.InUse));
    if (f.Covered)
        text += "\n30天内空闲: " + std::to_string(f.Free.size()) + " 个 (依据 " + LocalDateMinute(f.FirstSweep) +
                " 至 " + LocalDateMinute(f.LastSweep) + " 的 " + std::to_string(f.Sweeps) + " 次扫描)" +
                (f.Free.empty() ? "" : ": " + Runs(f.Free));
    else
        text += "\n30天内空闲: 无法判断 (" + FreeGapWords(f) + ")";
    text += "\n本月新设备: " + std::to_string(f.NewDevices.size()) + " 个";
    for (const history::TChangeSeen& c : f.NewDevices)
        text += "\n    " + Address(f.Segment, c.Host) + " " + c.Hardware + " (" + LocalDateMinute(c.At) + ")";
    return text;
}

std::string SegmentSummary(const TSegmentFigures& f) {
    std::string text = "网段 " + f.Segment + " 近30天: " + std::to_string(f.Sweeps) + " 次扫描, 在用地址 " +
                       std::to_string(f.InUse.size()) + " 个";
    if (f.Covered) text += ", 空闲 " + std::to_string(f.Free.size()) + " 个";
    return text;
}

std::string CellText(const TSegmentFigures& f, int day, int host) {
    if (day < 0 || day >= static_cast<int>(f.Days.size()) || host < 1 || host > 254) return {};
    const TDay& d = f.Days[static_cast<std::size_t>(day)];
    std::string text = Address(f.Segment, host) + ", " + LocalDate(d.Start) + ": ";
    if (d.Swept())
        text += std::to_string(d.Sweeps) + " 次扫描中 " + std::to_string(d.Answered[static_cast<std::size_t>(host)]) +
                " 次应答";
    else
        text += "未扫描";
    if (d.Elsewhere > 0) text += ", " + std::to_string(d.Elsewhere) + " 次定时运行不在此网络";
    return text;
}

std::string SegmentCsv(const TSegmentFigures& f) {
    std::string csv = CsvHead("地址,日期,扫描次数,应答次数,不在此网络的定时运行");
    for (int host = 1; host <= 254; ++host)
        for (const TDay& d : f.Days)
            csv += Address(f.Segment, host) + "," + LocalDate(d.Start) + "," + std::to_string(d.Sweeps) + "," +
                   std::to_string(d.Answered[static_cast<std::size_t>(host)]) + "," + std::to_string(d.Elsewhere) +
                   "\r\n";
    return csv;
}

// ---------------------------------------------------------------- the windows' sources

namespace {

class THostSource final : public win::TPictureSource {
public:
    THostSource(TStoreOf store, std::string segment, int host)
        : store_(std::move(store)), segment_(std::move(segment)), host_(host) {
        Read();
    }
    void Refresh() override { Read(); }
    void Read() { f_ = ReadHost(store_(), segment_, host_, std::time(nullptr)); }
    std::string Caption() const override { return "历史 - " + Address(segment_, host_); }
    win::TDrawing Picture(double scale) const override { return StripPicture(f_.Strip, f_.Bounds, scale); }
    std::string Summary() const override { return HostSummary(f_); }
    std::string Text() const override { return HostText(f_); }
    std::optional<win::TPictureSpot> SpotAt(int x, int y, double scale) const override {
        // The sweep nearest the pointer within its slot's hour.
        const TStripLayout l = StripLayout(scale);
        if (y < l.Top || y >= l.Top + l.BarH) return std::nullopt;
        std::optional<win::TPictureSpot> best;
        int distance = 0;
        for (std::size_t i = 0; i < f_.Strip.Marks.size(); ++i) {
            const win::TDrawBox box = BoxOf(i, l);
            if (x < box.X || x >= box.X + box.W) continue;
            const int d = std::abs(box.X - x);
            if (!best || d < distance) {
                best = Spot(i, l);
                distance = d;
            }
        }
        return best;
    }
    std::optional<win::TPictureSpot> Step(const std::optional<win::TPictureSpot>& from, win::TPictureKey key,
                                          double scale) const override {
        const int count = static_cast<int>(f_.Strip.Marks.size());
        if (count == 0) return std::nullopt;
        int i = from ? from->Item : -1;
        switch (key) {
            case win::TPictureKey::Left:
            case win::TPictureKey::Up: i = i < 0 ? count - 1 : i - 1; break;
            case win::TPictureKey::Right:
            case win::TPictureKey::Down: i = i < 0 ? count - 1 : i + 1; break;
            case win::TPictureKey::Home: i = 0; break;
            case win::TPictureKey::End: i = count - 1; break;
            case win::TPictureKey::PageUp: i = i < 0 ? count - 1 : i - 10; break;
            case win::TPictureKey::PageDown: i = i < 0 ? count - 1 : i + 10; break;
        }
        return Spot(static_cast<std::size_t>(std::clamp(i, 0, count - 1)), StripLayout(scale));
    }
    std::optional<win::TPictureSpot> SpotOf(int item, double scale) const override {
        if (item < 0 || item >= static_cast<int>(f_.Strip.Marks.size())) return std::nullopt;
        return Spot(static_cast<std::size_t>(item), StripLayout(scale));
    }
    std::string FileStem() const override { return "sodrel-" + Address(segment_, host_) + "-history"; }
    std::string Csv() const override { return HostCsv(f_); }

private:
    win::TDrawBox BoxOf(std::size_t i, const TStripLayout& l) const {
        const history::TTime at = f_.Strip.Marks[i].At;
        int day = 0, hour = 0;
        if (!SlotOf(f_.Bounds, at, day, hour)) return {};
        return StripSlot(l, day, hour);
    }
    win::TPictureSpot Spot(std::size_t i, const TStripLayout& l) const {
        return {BoxOf(i, l), SweepText(f_, i), static_cast<int>(i)};
    }

    TStoreOf store_;
    std::string segment_;
    int host_;
    THostFigures f_;
};

class TSegmentSource final : public win::TPictureSource {
public:
    TSegmentSource(TStoreOf store, std::string segment, std::function<void(int)> open)
        : store_(std::move(store)), segment_(std::move(segment)), open_(std::move(open)) {
        Read();
    }
    void Refresh() override { Read(); }
    void Read() { f_ = ReadSegment(store_(), segment_, std::time(nullptr)); }
    std::string Caption() const override { return "网段历史 - " + segment_ + ".0/24"; }
    win::TDrawing Picture(double scale) const override { return MapPicture(f_.Days, scale); }
    std::string Summary() const override { return SegmentSummary(f_); }
    std::string Text() const override { return SegmentText(f_); }
    std::optional<win::TPictureSpot> SpotAt(int x, int y, double scale) const override {
        int day = 0, host = 0;
        if (!MapCellAt(MapLayout(scale), x, y, day, host)) return std::nullopt;
        return Spot(day, host, scale);
    }
    std::optional<win::TPictureSpot> Step(const std::optional<win::TPictureSpot>& from, win::TPictureKey key,
                                          double scale) const override {
        // Items are day * 256 + host; the first cursor is the last day's first host.
        int day = from ? from->Item / 256 : kDays - 1, host = from ? from->Item % 256 : 1;
        if (from) {
            switch (key) {
                case win::TPictureKey::Left: --day; break;
                case win::TPictureKey::Right: ++day; break;
                case win::TPictureKey::Up: --host; break;
                case win::TPictureKey::Down: ++host; break;
                case win::TPictureKey::Home: day = 0; break;
                case win::TPictureKey::End: day = kDays - 1; break;
                case win::TPictureKey::PageUp: host -= 10; break;
                case win::TPictureKey::PageDown: host += 10; break;
            }
        }
        return Spot(std::clamp(day, 0, kDays - 1), std::clamp(host, 1, 254), scale);
    }
    std::optional<win::TPictureSpot> SpotOf(int item, double scale) const override {
        return Spot(item / 256, item % 256, scale);
    }
    void Choose(const win::TPictureSpot& spot) override {
        if (open_) open_(spot.Item % 256);
    }
    std::string FileStem() const override { return "sodrel-" + segment_ + "-history"; }
    std::string Csv() const override { return SegmentCsv(f_); }

private:
    win::TPictureSpot Spot(int day, int host, double scale) const {
        return {MapCell(MapLayout(scale), day, host), CellText(f_, day, host), day * 256 + host};
    }

    TStoreOf store_;
    std::string segment_;
    std::function<void(int)> open_;
    TSegmentFigures f_;
};

}  // namespace

std::unique_ptr<win::TPictureSource> HostSource(TStoreOf store, const std::string& segment, int host) {
    return std::make_unique<THostSource>(std::move(store), segment, host);
}

std::unique_ptr<win::TPictureSource> SegmentSource(TStoreOf store, const std::string& segment,
                                                   std::function<void(int host)> open) {
    return std::make_unique<TSegmentSource>(std::move(store), segment, std::move(open));
}

}  // namespace timeline
