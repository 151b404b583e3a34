#include "hostlist/hostlist.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "hostservices/hostservices.h"
#include "timeline/views.h"

namespace hostlist {

namespace {

// A number as text that sorts as the number does.
std::string Sortable(long long n) {
    char text[24];
    std::snprintf(text, sizeof text, "%020lld", n);
    return text;
}

// What a state tells, first what is most there.
int Rank(THostState state) {
    switch (state) {
        case THostState::Answered: return 0;
        case THostState::Present: return 1;
        case THostState::Silent: return 2;
        case THostState::Unreachable: return 3;
        case THostState::NotSwept: break;
    }
    return 4;
}

std::string ChangeWords(const THost& h) {
    std::string words = h.NewDevice ? kNewDeviceText : "";
    if (h.Change != THostChange::None) words += std::string(words.empty() ? "" : ", ") + ChangeText(h.Change);
    return words;
}

}  // namespace

std::vector<win::TListRow> RowsOf(const std::string& segment, const THosts& hosts, const std::vector<int>& free) {
    std::vector<win::TListRow> rows;
    for (int n = 1; n <= 254; ++n) {
        const THost& h = hosts[static_cast<std::size_t>(n)];
        const bool answered = h.State == THostState::Answered, there = answered || h.State == THostState::Present;
        win::TListRow row;
        row.Key = n;
        row.Cells = {h.IP.empty() ? segment + "." + std::to_string(n) : h.IP,
                     StateText(h.State),
                     answered ? ShownRoundTrip(h.RoundTrip) : "",
                     h.Name,
                     h.Label,
                     h.HardwareAddress,
                     h.Maker,
                     ServicesText(h.Services),
                     h.LastSeen ? LocalDateMinute(h.LastSeen) : "",
                     ChangeWords(h)};
        // Empty cells last, whichever way a column is sorted, is not asked:
        // an empty text sorts first, as a spreadsheet's does.
        row.SortKeys = {Sortable(n),
                        Sortable(Rank(h.State)),
                        answered ? Sortable(h.RoundTrip) : "~",
                        h.Name,
                        h.Label,
                        h.HardwareAddress,
                        h.Maker,
                        row.Cells[kServices],
                        Sortable(h.LastSeen),
                        row.Cells[kChange]};
        row.Filters = 1u << kAll;
        if (there) row.Filters |= 1u << kThere;
        if (there || h.FirstSeen != 0) row.Filters |= 1u << kEverSeen;
        if (!there && std::find(free.begin(), free.end(), n) != free.end()) row.Filters |= 1u << kFree;
        rows.push_back(std::move(row));
    }
    return rows;
}

TSource::TSource(TGrid grid) : grid_(std::move(grid)) {}

std::string TSource::Caption() const { return "主机列表 - " + grid_.Segment() + ".0/24"; }

std::vector<std::string> TSource::Columns() const {
    return {"地址", "状态", "往返时间", "名称", "备注", "硬件地址", "厂商", "服务", "最后出现", "变化"};
}

std::vector<std::string> TSource::Filters() const { return {"全部地址", "在线或在场", "出现过的地址", "30天内空闲"}; }

std::vector<win::TListRow> TSource::Rows() const {
    const std::string segment = grid_.Segment();
    if (segment != freeOf_) {
        // The segment map's own figure, read once a sweep.
        free_.clear();
        if (history::TStore* store = grid_.Store()) {
            try {
                const timeline::TSegmentFigures f = timeline::ReadSegment(store, segment, std::time(nullptr));
                if (f.Covered) free_ = f.Free;
            } catch (const history::TStoreError&) {
            }
        }
        freeOf_ = segment;
    }
    return RowsOf(segment, grid_.Hosts(segment), free_);
}

std::string TSource::Note() const {
    return "状态与图块相同: 已应答Ping (红色)、应答了ARP但未应答Ping (灰色带黑框, 设备在线)、无应答 (灰色)、"
           "无法到达 (没有路由)、未扫描。变化: 与此网段上次扫描相比。30天内空闲: 与网段历史的地图同一规则。"
           "右键或菜单键打开行的菜单, 回车打开主机的历史, Ctrl+C 复制选中的行。";
}

}  // namespace hostlist
