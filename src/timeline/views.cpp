#include "timeline/views.h"

#include <algorithm>
#include <bitset>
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

// The columns begun by `now` and not swept.
int UnsweptColumns(const std::vector<TDay>& columns, history::TTime now) {
    return static_cast<int>(std::count_if(columns.begin(), columns.end(),
                                          [now](const TDay& d) { return !d.Swept() && (now == 0 || d.Start <= now); }));
}

// ", 3 天未扫描", or nothing where every column begun was swept.
std::string Unswept(int columns, TSpan span) {
    return columns > 0 ? ", " + std::to_string(columns) + " " + SpanUnit(span) + "未扫描" : std::string();
}

// When a column of `span` began, in words: its day, or its day and hour.
std::string ColumnWords(TSpan span, history::TTime start) {
    return span == TSpan::Day ? LocalDateMinute(start) : LocalDate(start);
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

THostFigures ReadHost(history::TStore* store, const std::string& segment, int host, history::TTime now, TSpan span) {
    THostFigures f;
    f.Segment = segment;
    f.Host = host;
    f.Span = span;
    f.Now = now;
    f.Bounds = SpanBounds(span, now);
    if (f.Bounds.size() < 2) return f;
    if (!store) {
        f.DaysNotSwept = UnsweptColumns(SegmentDays(f.Bounds, {}, {}), now);
        return f;
    }
    const std::vector<history::TSweepBits> sweeps = store->SweepsBetween(segment, f.Bounds.front(), f.Bounds.back());
    f.Strip = HostStrip(host, sweeps);
    f.DaysNotSwept = UnsweptColumns(SegmentDays(f.Bounds, sweeps, {}), now);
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
    text += std::string("\n") + SpanWords(f.Span) + ": " + std::to_string(f.Strip.Marks.size()) + " 次扫描中 " +
            std::to_string(f.Strip.Answered) + " 次应答" + Unswept(f.DaysNotSwept, f.Span);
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
    return Address(f.Segment, f.Host) + " " + SpanWords(f.Span) + "的扫描: " + std::to_string(f.Strip.Marks.size()) +
           " 次中 " + std::to_string(f.Strip.Answered) + " 次应答" + Unswept(f.DaysNotSwept, f.Span);
}

std::string SweepText(const THostFigures& f, std::size_t index) {
    if (index >= f.Strip.Marks.size()) return {};
    const TStripMark& m = f.Strip.Marks[index];
    return LocalDateMinute(m.At) + " " + MarkWords(m.Mark) + " (第 " + std::to_string(index + 1) + " 次, 共 " +
           std::to_string(f.Strip.Marks.size()) + " 次)";
}

std::string SlotText(const THostFigures& f, int slot) {
    std::vector<std::size_t> in;
    for (std::size_t i = 0; i < f.Strip.Marks.size(); ++i) {
        int index = 0;
        if (SlotOf(f.Span, f.Bounds, f.Strip.Marks[i].At, index) && index == slot) in.push_back(i);
    }
    if (in.empty()) return {};
    if (in.size() == 1) return SweepText(f, in.front());
    int counts[3] = {};
    for (std::size_t i : in) ++counts[static_cast<int>(f.Strip.Marks[i].Mark)];
    std::string text = LocalDateMinute(f.Strip.Marks[in.front()].At) + " 至 " +
                       LocalDateMinute(f.Strip.Marks[in.back()].At) + ": " + std::to_string(in.size()) + " 次扫描中";
    const std::pair<TMark, const char*> parts[] = {
        {TMark::Answered, " 次应答"}, {TMark::Present, " 次仅应答ARP"}, {TMark::Silent, " 次无应答"}};
    bool first = true;
    for (const auto& [mark, words] : parts) {
        const int n = counts[static_cast<int>(mark)];
        if (n == 0) continue;
        text += (first ? " " : ", ") + std::to_string(n) + words;
        first = false;
    }
    return text;
}

std::string HostCsv(const THostFigures& f) {
    std::string csv = CsvHead("地址,时间,状态");
    for (const TStripMark& m : f.Strip.Marks)
        csv += Address(f.Segment, f.Host) + "," + LocalDateMinute(m.At) + "," + MarkWords(m.Mark) + "\r\n";
    return csv;
}

// ---------------------------------------------------------------- the segment

TSegmentFigures ReadSegment(history::TStore* store, const std::string& segment, history::TTime now, TSpan span,
                            bool seenOnly) {
    TSegmentFigures f;
    f.Segment = segment;
    f.Span = span;
    f.Now = now;
    f.SeenOnly = seenOnly;
    f.Bounds = SpanBounds(span, now);
    const std::vector<history::TTime> month = DayBounds(now);
    if (f.Bounds.size() < 2 || month.size() < 2) return f;
    const history::TTime from = std::min(f.Bounds.front(), month.front());
    const std::vector<history::TSweepBits> sweeps =
        store ? store->SweepsBetween(segment, from, month.back()) : std::vector<history::TSweepBits>{};
    std::vector<history::TSweepBits> shown;
    for (const history::TSweepBits& s : sweeps)
        if (s.At >= f.Bounds.front() && s.At < f.Bounds.back()) shown.push_back(s);
    f.Days = SegmentDays(f.Bounds, shown,
                         store ? store->UnsweptSince(segment, f.Bounds.front()) : std::vector<history::TTime>{});
    f.Sweeps = static_cast<int>(shown.size());
    // The map's rows: those seen in the span, where the user asked for them.
    if (seenOnly) {
        f.Rows.All = false;
        std::bitset<256> seen;
        for (const history::TSweepBits& s : shown) seen |= s.Answered | s.Present;
        for (int n = 1; n <= 254; ++n)
            if (seen[static_cast<std::size_t>(n)]) f.Rows.Hosts.push_back(n);
    }
    const TFreeDays free = FreeDays(month, sweeps, store ? store->SweepsSince(segment, 0).FirstEver : 0,
                                    store ? store->Read(segment).Addresses : std::map<int, history::TAddressSeen>{});
    f.FirstSweep = free.FirstSweep;
    f.LastSweep = free.LastSweep;
    f.FirstEver = free.FirstEver;
    f.InUse = free.InUse;
    f.Free = free.Free;
    f.FreeGap = free.Gap;
    f.Covered = free.Gap == TFreeGap::None;
    if (store)
        for (const history::TChangeSeen& c : store->ChangesSince(segment, month.front() - 1))
            if (c.Kind == history::TSweepFacts::TKind::NewDevice && c.At < month.back()) f.NewDevices.push_back(c);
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
    text += std::string("\n") + SpanWords(f.Span) + ": " + std::to_string(f.Sweeps) + " 次扫描" +
            Unswept(UnsweptColumns(f.Days, f.Now), f.Span);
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
    std::string text = "网段 " + f.Segment + " " + SpanWords(f.Span) + ": " + std::to_string(f.Sweeps) +
                       " 次扫描, 在用地址 " + std::to_string(f.InUse.size()) + " 个";
    if (f.Covered) text += ", 空闲 " + std::to_string(f.Free.size()) + " 个";
    return text;
}

std::string CellText(const TSegmentFigures& f, int column, int host) {
    if (column < 0 || column >= static_cast<int>(f.Days.size()) || host < 1 || host > 254) return {};
    const TDay& d = f.Days[static_cast<std::size_t>(column)];
    std::string text = Address(f.Segment, host) + ", " + ColumnWords(f.Span, d.Start) + ": ";
    if (f.Now != 0 && d.Start > f.Now) return text + "尚未开始";
    if (d.Swept())
        text += std::to_string(d.Sweeps) + " 次扫描中 " + std::to_string(d.Answered[static_cast<std::size_t>(host)]) +
                " 次应答";
    else
        text += "未扫描";
    if (d.Elsewhere > 0) text += ", " + std::to_string(d.Elsewhere) + " 次定时运行不在此网络";
    return text;
}

std::string SegmentCsv(const TSegmentFigures& f) {
    std::string csv = CsvHead(f.Span == TSpan::Day ? "地址,时间,扫描次数,应答次数,不在此网络的定时运行"
                                                   : "地址,日期,扫描次数,应答次数,不在此网络的定时运行");
    for (int host = 1; host <= 254; ++host)
        for (const TDay& d : f.Days)
            csv += Address(f.Segment, host) + "," + ColumnWords(f.Span, d.Start) + "," + std::to_string(d.Sweeps) +
                   "," + std::to_string(d.Answered[static_cast<std::size_t>(host)]) + "," +
                   std::to_string(d.Elsewhere) + "\r\n";
    return csv;
}

// ---------------------------------------------------------------- the windows' sources

namespace {

// The span's choice, as both windows offer it.
win::TPictureChoice SpanChoice(TSpan span) { return {"时间", {"24小时", "7天", "30天"}, static_cast<int>(span)}; }

// The span a window opens on: the shortest that holds the segment's record.
TSpan OpeningSpan(history::TStore* store, const std::string& segment, history::TTime now) {
    try {
        return SpanFor(store ? store->SweepsSince(segment, 0).FirstEver : 0, now);
    } catch (const history::TStoreError&) {
        return TSpan::Month;
    }
}

class THostSource final : public win::TPictureSource {
public:
    THostSource(TStoreOf store, std::string segment, int host)
        : store_(std::move(store)), segment_(std::move(segment)), host_(host) {
        span_ = OpeningSpan(store_(), segment_, std::time(nullptr));
        Read();
    }
    void Refresh() override { Read(); }
    void Read() { f_ = ReadHost(store_(), segment_, host_, std::time(nullptr), span_); }
    std::string Caption() const override { return "历史 - " + Address(segment_, host_); }
    win::TDrawing Picture(double scale) const override {
        return StripPicture(f_.Strip, f_.Span, f_.Bounds, scale, f_.Now);
    }
    std::string Summary() const override { return HostSummary(f_); }
    std::string Text() const override { return HostText(f_); }
    std::vector<win::TPictureChoice> Choices() const override { return {SpanChoice(span_)}; }
    void SetChoice(std::size_t choice, int option) override {
        if (choice != 0 || option < 0 || option >= static_cast<int>(std::size(kSpans))) return;
        span_ = kSpans[option];
        Read();
    }
    std::optional<win::TPictureSpot> SpotAt(int x, int y, double scale) const override {
        // The slot under the pointer, in words of all its sweeps (it shows
        // the strongest); its first sweep is the cursor's.
        const TStripLayout l = Layout(scale);
        if (y < l.Top || y >= l.Top + l.BarH || x < l.Left) return std::nullopt;
        const int slot = (x - l.Left) / l.HourW;
        for (std::size_t i = 0; i < f_.Strip.Marks.size(); ++i) {
            int index = 0;
            if (SlotOf(f_.Span, f_.Bounds, f_.Strip.Marks[i].At, index) && index == slot)
                return win::TPictureSpot{StripSlot(l, slot), SlotText(f_, slot), static_cast<int>(i)};
        }
        return std::nullopt;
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
        return Spot(static_cast<std::size_t>(std::clamp(i, 0, count - 1)), Layout(scale));
    }
    std::optional<win::TPictureSpot> SpotOf(int item, double scale) const override {
        if (item < 0 || item >= static_cast<int>(f_.Strip.Marks.size())) return std::nullopt;
        return Spot(static_cast<std::size_t>(item), Layout(scale));
    }
    std::string FileStem() const override { return "sodrel-" + Address(segment_, host_) + "-history"; }
    std::string Csv() const override { return HostCsv(f_); }

private:
    TStripLayout Layout(double scale) const { return StripLayout(scale, f_.Span); }
    win::TDrawBox BoxOf(std::size_t i, const TStripLayout& l) const {
        int index = 0;
        if (!SlotOf(f_.Span, f_.Bounds, f_.Strip.Marks[i].At, index)) return {};
        return StripSlot(l, index);
    }
    // The keyboard's cursor: one sweep, in its own words.
    win::TPictureSpot Spot(std::size_t i, const TStripLayout& l) const {
        return {BoxOf(i, l), SweepText(f_, i), static_cast<int>(i)};
    }

    TStoreOf store_;
    std::string segment_;
    int host_;
    TSpan span_ = TSpan::Month;
    THostFigures f_;
};

class TSegmentSource final : public win::TPictureSource {
public:
    TSegmentSource(TStoreOf store, std::string segment, std::function<void(int)> open)
        : store_(std::move(store)), segment_(std::move(segment)), open_(std::move(open)) {
        span_ = OpeningSpan(store_(), segment_, std::time(nullptr));
        Read();
    }
    void Refresh() override { Read(); }
    void Read() { f_ = ReadSegment(store_(), segment_, std::time(nullptr), span_, seenOnly_); }
    std::string Caption() const override { return "网段历史 - " + segment_ + ".0/24"; }
    win::TDrawing Picture(double scale) const override { return MapPicture(f_.Days, scale, f_.Rows, f_.Now); }
    std::string Summary() const override { return SegmentSummary(f_); }
    std::string Text() const override { return SegmentText(f_); }
    std::vector<win::TPictureChoice> Choices() const override {
        return {SpanChoice(span_), {"地址", {"全部地址", "出现过的地址"}, seenOnly_ ? 1 : 0}};
    }
    void SetChoice(std::size_t choice, int option) override {
        if (choice == 0 && option >= 0 && option < static_cast<int>(std::size(kSpans))) span_ = kSpans[option];
        if (choice == 1 && (option == 0 || option == 1)) seenOnly_ = option == 1;
        Read();
    }
    std::optional<win::TPictureSpot> SpotAt(int x, int y, double scale) const override {
        int column = 0, row = 0;
        if (!MapCellAt(Layout(scale), x, y, column, row)) return std::nullopt;
        return Spot(column, row, scale);
    }
    std::optional<win::TPictureSpot> Step(const std::optional<win::TPictureSpot>& from, win::TPictureKey key,
                                          double scale) const override {
        // Items are column * 256 + row; the first cursor is the last
        // column's first row.
        const int columns = static_cast<int>(f_.Days.size()), rows = f_.Rows.Count();
        if (columns == 0 || rows == 0) return std::nullopt;
        int column = from ? from->Item / 256 : columns - 1, row = from ? from->Item % 256 : 1;
        if (from) {
            switch (key) {
                case win::TPictureKey::Left: --column; break;
                case win::TPictureKey::Right: ++column; break;
                case win::TPictureKey::Up: --row; break;
                case win::TPictureKey::Down: ++row; break;
                case win::TPictureKey::Home: column = 0; break;
                case win::TPictureKey::End: column = columns - 1; break;
                case win::TPictureKey::PageUp: row -= 10; break;
                case win::TPictureKey::PageDown: row += 10; break;
            }
        }
        return Spot(std::clamp(column, 0, columns - 1), std::clamp(row, 1, rows), scale);
    }
    std::optional<win::TPictureSpot> SpotOf(int item, double scale) const override {
        if (item / 256 >= static_cast<int>(f_.Days.size()) || item % 256 > f_.Rows.Count()) return std::nullopt;
        return Spot(item / 256, item % 256, scale);
    }
    void Choose(const win::TPictureSpot& spot) override {
        if (open_) open_(f_.Rows.HostOf(spot.Item % 256));
    }
    std::string FileStem() const override { return "sodrel-" + segment_ + "-history"; }
    std::string Csv() const override { return SegmentCsv(f_); }

private:
    TMapLayout Layout(double scale) const {
        return MapLayout(scale, static_cast<int>(f_.Days.size()), f_.Rows.Count());
    }
    win::TPictureSpot Spot(int column, int row, double scale) const {
        return {MapCell(Layout(scale), column, row), CellText(f_, column, f_.Rows.HostOf(row)), column * 256 + row};
    }

    TStoreOf store_;
    std::string segment_;
    std::function<void(int)> open_;
    TSpan span_ = TSpan::Month;
    bool seenOnly_ = false;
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
