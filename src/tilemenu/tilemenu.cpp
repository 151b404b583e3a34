#include "tilemenu/tilemenu.h"

#include <cstdlib>
#include <optional>

#include "hostservices/hostservices.h"
#include "platform/services/files.h"
#include "platform/services/winsock.h"
#include "platform/ui/application.h"
#include "platform/ui/launch.h"
#include "platform/ui/shell.h"
#include "timeline/views.h"
#include "watch/watch.h"

namespace {

constexpr char kMenuPing[] = "打开Ping窗口";
constexpr char kMenuCopy[] = "复制地址";
constexpr char kMenuCopyAll[] = "复制所有在线地址";
constexpr char kMenuSave[] = "将结果保存为CSV…";
constexpr char kMenuLabel[] = "备注…";
constexpr char kMenuHistory[] = "历史…";
constexpr char kMenuSegmentHistory[] = "网段历史…";
constexpr char kMenuFree[] = "复制空闲地址";
constexpr char kMenuFree30[] = "30天内未出现";
constexpr char kMenuFreeNever[] = "从未出现";
constexpr char kMenuClear[] = "清除此网段的历史…";
constexpr char kMenuWatch[] = "定时记录此网段…";
constexpr char kMenuHostList[] = "主机列表…";
constexpr char kMenuBrowser[] = "在浏览器中打开";
constexpr char kMenuShares[] = "打开共享文件夹";
constexpr char kMenuRemoteDesktop[] = "远程桌面";
constexpr char kMenuSsh[] = "SSH";
constexpr char kMenuWake[] = "唤醒 (Wake-on-LAN)";
// The keys of the grid that do what an entry does, as the menu shows them.
constexpr char kKeySpace[] = "Space";
constexpr char kKeyHostList[] = "Ctrl+L";
// How often a host list that shows changes reads them again, at most.
constexpr int kHostListMs = 250;
constexpr std::time_t kFreeDays = 30;
constexpr char kSaveTitle[] = "保存结果";
constexpr char kSaveFailed[] = "无法保存";

// The repeat's intervals, as its submenu offers them.
struct TRepeatChoice {
    const char* Caption;
    int Ms;
};
constexpr TRepeatChoice kRepeatChoices[] = {{"10 秒", 10000}, {"30 秒", 30000}, {"1 分钟", 60000}, {"5 分钟", 300000}};

// The host number a tile shows; 0 for none.
int TileNumber(win::TPanel* tile) {
    const int n = tile ? std::atoi(tile->Caption().c_str()) : 0;
    return n >= 1 && n <= 254 ? n : 0;
}

}  // namespace

std::vector<win::TMenuItem> TTileMenu::Build(win::TPanel* tile) {
    // By what a person came for: what the host offers, then the host's own
    // entries, then the segment's, each group after a separator.
    std::vector<win::TMenuItem> menu;
    const int n = TileNumber(tile);
    if (n != 0) {
        const THost& host = FGrid.TileHost(n);
        // One page opens at once; several are a submenu of one entry each.
        if (const std::vector<std::string> pages = WebPages(host.IP, host.Services); pages.size() == 1) {
            menu.push_back({kMenuBrowser, [this, page = pages[0]] { OpenWebPage(page); }, false, {}});
        } else if (!pages.empty()) {
            win::TMenuItem browser{kMenuBrowser, nullptr, false, {}};
            for (const std::string& page : pages)
                browser.Items.push_back({page, [this, page] { OpenWebPage(page); }, false, {}});
            menu.push_back(std::move(browser));
        }
        if (host.Services & ServiceBit(445))
            menu.push_back({kMenuShares, [this, tile] { OpenShares(tile); }, false, {}});
        if (host.Services & ServiceBit(3389))
            menu.push_back({kMenuRemoteDesktop, [this, tile] { OpenRemoteDesktop(tile); }, false, {}});
        if ((host.Services & ServiceBit(22)) && win::HasSsh())
            menu.push_back({kMenuSsh, [this, tile] { OpenSsh(tile); }, false, {}});
        if (!menu.empty()) menu.push_back({});
    }
    menu.push_back({kMenuPing, [this, tile] { FGrid.PingInConsole(tile); }, false, {}, kKeySpace});
    menu.push_back({kMenuCopy, [this, tile] { CopyAddress(tile); }, false, {}});
    menu.push_back({kMenuLabel, [this, tile] { EditLabel(tile); }, false, {}});
    menu.push_back({kMenuHistory, [this, tile] { HostHistory(tile); }, false, {}});
    if (n != 0 && !SleepingCard(n).empty()) menu.push_back({kMenuWake, [this, tile] { WakeHost(tile); }, false, {}});
    menu.push_back({});
    for (win::TMenuItem& entry : SegmentEntries()) menu.push_back(std::move(entry));
    return menu;
}

std::vector<win::TMenuItem> TTileMenu::SegmentEntries() {
    // The repeat's intervals: the one that runs is checked, and choosing it
    // again ends it.
    const int running = FGrid.RepeatInterval();
    win::TMenuItem repeat{kMenuRepeat, nullptr, running != 0, {}};
    for (const TRepeatChoice& choice : kRepeatChoices) {
        const int ms = running == choice.Ms ? 0 : choice.Ms;
        repeat.Items.push_back({choice.Caption, [this, ms] { FGrid.SetRepeat(ms); }, running == choice.Ms, {}});
    }
    std::vector<win::TMenuItem> entries;
    entries.push_back({kMenuCopyAll, [this] { CopyAnswering(); }, false, {}});
    entries.push_back({kMenuSave, [this] { SaveResults(); }, false, {}});
    entries.push_back(std::move(repeat));
    entries.push_back({kMenuHostList, [this] { HostList(); }, false, {}, kKeyHostList});
    entries.push_back({kMenuSegmentHistory, [this] { SegmentHistory(); }, false, {}});
    entries.push_back({kMenuFree,
                       nullptr,
                       false,
                       {{kMenuFree30, [this] { CopyFree(true); }, false, {}},
                        {kMenuFreeNever, [this] { CopyFree(false); }, false, {}}}});
    entries.push_back({kMenuWatch, [this] { Watch(); }, false, {}});
    entries.push_back({kMenuClear, [this] { ClearHistory(); }, false, {}});
    return entries;
}

std::string TTileMenu::TileAddress(win::TPanel* tile) {
    if (!tile) return {};
    if (const int n = TileNumber(tile); n != 0 && !FGrid.TileHost(n).IP.empty()) return FGrid.TileHost(n).IP;
    win::in_addr a;
    a.s_addr = win::inet_addr((FGrid.Prefix() + "." + tile->Caption()).c_str());
    if (a.s_addr == win::INADDR_NONE_VALUE) return {};
    return win::inet_ntoa(a);
}

void TTileMenu::Tell(bool done, const std::string& why) {
    if (!done && !why.empty()) win::ShowMessage(&FGrid.Window(), why);
}

void TTileMenu::OpenWebPage(const std::string& url) {
    std::string why;
    Tell(win::OpenUrl(FGrid.Window().Handle(), url, &why), why);
}

void TTileMenu::OpenShares(win::TPanel* tile) {
    std::string why;
    Tell(win::OpenShares(FGrid.Window().Handle(), TileAddress(tile), &why), why);
}

void TTileMenu::OpenRemoteDesktop(win::TPanel* tile) {
    std::string why;
    Tell(win::OpenRemoteDesktop(FGrid.Window().Handle(), TileAddress(tile), &why), why);
}

void TTileMenu::OpenSsh(win::TPanel* tile) {
    std::string why;
    Tell(win::OpenSsh(FGrid.Window().Handle(), TileAddress(tile), &why), why);
}

std::string TTileMenu::SleepingCard(int n) {
    const THost& host = FGrid.TileHost(n);
    if (host.State != THostState::Silent && host.State != THostState::Present) return {};
    if (!host.HardwareAddress.empty()) return host.HardwareAddress;
    // The card it had when it last answered, as history keeps it.
    THost known = host;
    FGrid.History().Annotate(n, known);
    return known.LastHardware;
}

void TTileMenu::WakeHost(win::TPanel* tile) {
    const int n = TileNumber(tile);
    if (n == 0) return;
    const std::string card = SleepingCard(n);
    if (card.empty()) return;
    THost& host = FGrid.TileHost(n);
    std::string why;
    if (!Wake(host.IP, card, host.OnLink, &why)) {
        win::ShowMessage(&FGrid.Window(), "无法发送唤醒包 (" + card + "):\n" + why);
        return;
    }
    host.WokenAt = std::time(nullptr);
    FGrid.ShowTileHost(n);
}

void TTileMenu::CopyAddress(win::TPanel* tile) {
    const std::string address = TileAddress(tile);
    if (!address.empty()) win::SetClipboardText(&FGrid.Window(), address);
}

void TTileMenu::CopyAnswering() {
    std::string lines;
    for (int n = 1; n <= 254; ++n)
        if (FGrid.TileHost(n).State == THostState::Answered) lines += FGrid.TileHost(n).IP + "\n";
    win::SetClipboardText(&FGrid.Window(), lines);
}

void TTileMenu::SaveResults() {
    const std::optional<std::string> file =
        win::AskSaveFileName(&FGrid.Window(), kSaveTitle, "sodrel-" + FGrid.Prefix() + ".csv", "CSV (*.csv)");
    if (!file) return;
    std::string why;
    if (!win::WriteWholeFile(*file, ResultsCsv(FGrid.Hosts()), &why))
        win::ShowMessage(&FGrid.Window(), std::string(kSaveFailed) + " " + *file + ":\n" + why);
}

void TTileMenu::EditLabel(win::TPanel* tile) {
    const int n = TileNumber(tile);
    const std::string address = TileAddress(tile);
    if (n == 0 || address.empty()) return;
    // Labels belong to the segment of the address the box names: the
    // grid's for a swept tile, whatever the prefix box says meanwhile.
    const std::string segment = address.substr(0, address.rfind('.'));
    THost& host = FGrid.TileHost(n);
    const bool ours = segment == FGrid.SweepSegment();
    THost known = ours ? host : THost{};
    history::THistory& history = FGrid.History();
    history.Annotate(segment, n, known);
    const std::optional<std::string> label = win::AskText(&FGrid.Window(), "备注 " + address + ":", known.Label);
    if (!label) return;
    history.SetLabel(segment, n, known, TrimControl(*label), std::time(nullptr));
    if (!ours) return;
    history.Annotate(n, host);
    FGrid.ShowTileHost(n);
}

// Free addresses only where completed sweeps cover the time asked about:
// the list's first line says which; otherwise nothing is copied, and the
// box says why. Free for 30 days is what the segment's map says, by the
// same rule (timeline::FreeDays); what the grid shows now is in use too.
void TTileMenu::CopyFree(bool thirtyDays) {
    const std::string segment = FGrid.PrefixSegment();
    if (segment.empty()) return;
    const THosts& grid = segment == FGrid.SweepSegment() ? FGrid.Hosts() : THosts{};
    auto inGrid = [&grid](int n) {
        const THostState state = grid[static_cast<std::size_t>(n)].State;
        return state == THostState::Answered || state == THostState::Present;
    };
    const std::string days = std::to_string(kFreeDays) + "天";
    const std::string what = thirtyDays ? days + "内未出现的地址" : "空闲地址";
    std::string why, first;
    std::vector<int> free;
    history::THistory& history = FGrid.History();
    if (thirtyDays) {
        // What the store holds, this window's own sweeps written first.
        history.Flush();
        history::TStore* store = history.Store();
        timeline::TSegmentFigures f;
        try {
            if (store) f = timeline::ReadSegment(store, segment, std::time(nullptr));
        } catch (const history::TStoreError&) {
            store = nullptr;
        }
        if (!store)
            why = "没有可读的扫描历史。";
        else if (!f.Covered)
            why = timeline::FreeGapWords(f) + "。";
        for (int n : f.Free)
            if (!inGrid(n)) free.push_back(n);
        first = " 最近" + days + "的 " + std::to_string(f.Sweeps) + " 次完整扫描 (自 " + LocalDateMinute(f.FirstSweep) +
                " 起) 中未出现的地址\n";
    } else {
        history::THistory::TBasis basis;
        free = history.NeverSeen(segment, grid, basis);
        using TGap = history::THistory::TGap;
        switch (basis.Gap()) {
            case TGap::None: break;
            case TGap::Unread: why = "没有可读的扫描历史。"; break;
            case TGap::NeverSwept: why = "网段 " + segment + " 还没有完整扫描的记录。"; break;
        }
        first = " 的 " + std::to_string(basis.Sweeps.Sweeps) + " 次完整扫描 (自 " +
                LocalDateMinute(basis.Sweeps.First) + " 起) 中从未出现的地址\n";
    }
    if (!why.empty()) {
        win::ShowMessage(&FGrid.Window(), "无法列出" + what + ": " + why);
        return;
    }
    std::string lines = "# 网段 " + segment + first;
    for (int n : free) lines += segment + "." + std::to_string(n) + "\n";
    win::SetClipboardText(&FGrid.Window(), lines);
}

void TTileMenu::ClearHistory() {
    const std::string segment = FGrid.PrefixSegment();
    if (segment.empty()) return;
    if (!win::Confirm(&FGrid.Window(), "清除网段 " + segment + " 的历史记录? 备注将保留。")) return;
    history::THistory& history = FGrid.History();
    history.Clear(segment);
    RefreshHistoryWindows();
    if (segment != FGrid.SweepSegment()) return;
    for (int n = 1; n <= 254; ++n) {
        THost& host = FGrid.TileHost(n);
        if (host.State == THostState::NotSwept) continue;
        history.Annotate(n, host);
        FGrid.ShowTileHost(n);
    }
}

TTileMenu::TTileMenu(TTileGrid& grid) : FGrid(grid), FLooks(std::make_unique<win::TJobQueue>(1)) {}

TTileMenu::~TTileMenu() = default;

void TTileMenu::ShowHistoryWindow(const std::string& key,
                                  const std::function<std::unique_ptr<win::TPictureSource>()>& make) {
    std::unique_ptr<win::TPictureWindow>& window = FHistoryWindows[key];
    if (window)
        window->Refresh();
    else
        window = std::make_unique<win::TPictureWindow>(FGrid.Window(), make());
    window->Show();
}

timeline::TStoreOf TTileMenu::StoreOf() {
    // What the writer still holds is read too.
    return [&history = FGrid.History()] {
        history.Flush();
        return history.Store();
    };
}

void TTileMenu::HostHistory(win::TPanel* tile) {
    const std::string address = TileAddress(tile);
    const int n = TileNumber(tile);
    if (address.empty() || n == 0) return;
    ShowHostHistory(address.substr(0, address.rfind('.')), n);
}

void TTileMenu::ShowHostHistory(const std::string& segment, int n) {
    ShowHistoryWindow(segment + "." + std::to_string(n), [&] { return timeline::HostSource(StoreOf(), segment, n); });
}

void TTileMenu::SegmentHistory() {
    const std::string segment = FGrid.PrefixSegment();
    if (segment.empty()) return;
    // A row chosen on the map opens that host's window.
    auto open = [this, segment](int n) { ShowHostHistory(segment, n); };
    ShowHistoryWindow(segment, [&] { return timeline::SegmentSource(StoreOf(), segment, open); });
}

void TTileMenu::RefreshHistoryWindows() {
    for (auto& [key, window] : FHistoryWindows)
        if (window->Visible()) window->Refresh();
    if (FHostListSource) FHostListSource->FreeChanged();
    if (FHostList && FHostList->Visible()) FHostList->Refresh();
}

void TTileMenu::HostList() {
    if (!FHostList) {
        hostlist::TGrid grid;
        grid.Segment = [this] {
            const std::string swept = FGrid.SweepSegment();
            return swept.empty() ? FGrid.PrefixSegment() : swept;
        };
        // The grid's own hosts where its sweep is of the segment; else what
        // the history knows of each.
        grid.Hosts = [this](const std::string& segment) {
            if (segment == FGrid.SweepSegment()) return FGrid.Hosts();
            THosts hosts{};
            for (int n = 1; n <= 254; ++n) FGrid.History().Annotate(segment, n, hosts[static_cast<std::size_t>(n)]);
            return hosts;
        };
        grid.Store = [this] { return FGrid.History().Store(); };
        grid.Menu = [this](int n) {
            win::TPanel* tile = FGrid.GridTile(n);
            return tile ? Build(tile) : std::vector<win::TMenuItem>{};
        };
        grid.Open = [this](int n) {
            const std::string swept = FGrid.SweepSegment();
            ShowHostHistory(swept.empty() ? FGrid.PrefixSegment() : swept, n);
        };
        auto source = std::make_unique<hostlist::TSource>(std::move(grid));
        FHostListSource = source.get();
        FHostList = std::make_unique<win::TListWindow>(FGrid.Window(), std::move(source));
        FHostListTimer = std::make_unique<win::TTimer>();
        FHostListTimer->OnTimer = [this] {
            if (!FHostListDirty || !FHostList->Visible()) return;
            FHostListDirty = false;
            FHostList->Refresh();
        };
        FHostListTimer->Start(kHostListMs);
    } else {
        FHostList->Refresh();
    }
    FHostList->Show();
}

void TTileMenu::HostShown(int) { FHostListDirty = FHostList != nullptr; }

namespace {

// Why no gateway's card proves the segment's network, as the window says it.
std::string UnprovenWords(const std::string& segment, const watch::TGateway& g) {
    switch (g.Fault) {
        case watch::TGatewayFault::NoRoute: return "本机没有通往 " + segment + ".0/24 的路由";
        case watch::TGatewayFault::NoGateway: return segment + ".0/24 所在的网络没有路由器 (网关)";
        case watch::TGatewayFault::NoCards:
            return "通往 " + segment + ".0/24 的路径经过隧道 (如 VPN), 没有可确认的网卡";
        case watch::TGatewayFault::NoAnswer: return "网关 " + g.AddressText() + " 未应答, 无法确认它的网卡";
        case watch::TGatewayFault::CannotAsk: return "本系统无法向网关 " + g.AddressText() + " 询问它的网卡";
        case watch::TGatewayFault::None: break;
    }
    return "网关的网卡未知";
}

// How a watch knows its network, as the window says it.
std::string KnownByWords(const history::TWatch& w) {
    switch (w.Rule) {
        case history::TRule::Gateway: return "网关的网卡 " + w.GatewayHardware + " (每次记录前确认)";
        case history::TRule::Address: return "本机在网段中的地址 (任何使用相同地址的网络都算作此网络)";
        case history::TRule::Unproven: break;
    }
    return "未经确认 (由旧版本设置, 定时记录不会扫描); 请重新设置";
}

}  // namespace

void TTileMenu::Watch() {
    const std::string segment = FGrid.PrefixSegment();
    if (segment.empty()) return;
    win::TForm* window = &FGrid.Window();
    history::TStore* store = FGrid.History().Store();
    if (!store) {
        win::ShowMessage(window, "历史记录未打开: 无法定时记录网段 " + segment + "。");
        return;
    }
    if (FLook) {
        win::ShowMessage(window, "正在确认网段 " + FLookSegment + " 所在的网络, 请稍候。");
        return;
    }
    try {
        const watch::TStatus status = watch::StatusOf(*store, segment);
        std::string text;
        int current = static_cast<int>(std::size(watch::kEvery));  // off
        if (status.Watch) {
            text = "网段 " + segment + " 每 " + std::to_string(status.Watch->EveryMinutes) + " 分钟记录一次, 自 " +
                   LocalDateMinute(static_cast<std::time_t>(status.Watch->Since)) + " 起。";
            text += "\n识别网络: " + KnownByWords(*status.Watch);
            if (!status.ScheduledEvery) text += "\n系统的计划任务中没有它。";
            for (std::size_t i = 0; i < std::size(watch::kEvery); ++i)
                if (watch::kEvery[i] == status.Watch->EveryMinutes) current = static_cast<int>(i);
        } else {
            text = "网段 " + segment + " 未定时记录。";
        }
        text += "\n最后记录的扫描: " +
                (status.LastSweep ? LocalDateMinute(static_cast<std::time_t>(status.LastSweep)) : std::string("无")) +
                "\n窗口关闭时由系统的计划任务扫描; 只在本网络中扫描: 每次扫描前先确认网关的网卡, 在其他网络中不扫描。";
        std::vector<std::string> choices;
        for (int minutes : watch::kEvery) choices.push_back("每 " + std::to_string(minutes) + " 分钟");
        choices.push_back("关闭");
        const std::optional<int> chosen = win::AskChoice(window, text, choices, current);
        if (!chosen || *chosen == current) return;
        std::string why;
        if (*chosen == static_cast<int>(std::size(watch::kEvery))) {
            if (!watch::TakeDown(*store, segment, why)) win::ShowMessage(window, "无法关闭定时记录:\n" + why);
            return;
        }
        const int minutes = watch::kEvery[*chosen];
        if (!watch::NeedsLook(*store, segment)) {
            SetUpWatch(segment, minutes, {}, false);
            return;
        }
        // The network is proven off the UI thread (an exchange with the
        // gateway may wait for the system's probes, some seconds); the
        // set-up goes on once it is (WatchLooked).
        FLook = std::make_shared<TWatchLook>();
        FLookSegment = segment;
        FLookMinutes = minutes;
        FLooks->Push([look = FLook, segment, to = window->Handle()] {
            watch::TNetwork found = watch::Look(segment);
            {
                std::lock_guard lock(look->Lock);
                look->Found = std::move(found);
            }
            win::PostMessage(to, SHOWWATCHLOOK, 0, 0);
        });
    } catch (const history::TStoreError& e) {
        win::ShowMessage(window, "历史记录无法读写: " + store->Path() + "\n" + e.what());
    }
}

void TTileMenu::WatchLooked() {
    if (!FLook) return;
    std::optional<watch::TNetwork> found;
    {
        std::lock_guard lock(FLook->Lock);
        found = std::move(FLook->Found);
    }
    if (!found) return;  // not this look's message
    FLook.reset();
    SetUpWatch(FLookSegment, FLookMinutes, *found, false);
}

void TTileMenu::SetUpWatch(const std::string& segment, int minutes, const watch::TNetwork& network, bool byAddress) {
    win::TForm* window = &FGrid.Window();
    history::TStore* store = FGrid.History().Store();
    if (!store) return;
    try {
        const watch::TSetUp done = watch::SetUp(*store, segment, minutes, network, byAddress, std::time(nullptr));
        using TFault = watch::TSetUp::TFault;
        switch (done.Fault) {
            case TFault::NoProgram:
                win::ShowMessage(window, "无法定时记录网段 " + segment + ": 系统没有给出本程序文件的位置。");
                return;
            case TFault::NotProven: {
                const std::string why = UnprovenWords(segment, done.Gateway);
                if (!network.OwnAddress) {
                    win::ShowMessage(window, "无法定时记录网段 " + segment + ": " + why +
                                                 "。\n定时记录无法区分此网络与使用相同地址的其他网络。");
                    return;
                }
                // The weaker rule, only as the user's own choice, told what it means.
                if (win::Confirm(window, "无法确认网段 " + segment + " 所在的网络: " + why +
                                             "。\n是否仅凭本机在网段中的地址识别此网络? 这样, 在使用相同地址的其他"
                                             "网络中 (如酒店或咖啡馆的网络), 定时记录也会扫描。"))
                    SetUpWatch(segment, minutes, network, true);
                return;
            }
            case TFault::NoAddress:
                win::ShowMessage(window, "无法定时记录网段 " + segment + ": 本机在 " + segment +
                                             ".0/24 中没有地址, 无法以地址识别此网络。");
                return;
            case TFault::None:
            case TFault::NotScheduled: break;
        }
        const std::string what = "已记录: 网段 " + segment + " 每 " + std::to_string(minutes) +
                                 " 分钟记录一次。\n识别网络: " + KnownByWords(done.Watch);
        if (done.Fault == TFault::None) {
            win::ShowMessage(window, what);
            return;
        }
        if (done.ManualLine.empty()) {
            win::ShowMessage(window, what + "\n无法设置系统的计划任务:\n" + done.Why);
            return;
        }
        // Nothing to schedule it with: the line that does, for the user's
        // own scheduler.
        const bool copied = win::SetClipboardText(window, done.ManualLine);
        win::ShowMessage(window, what + "\n无法设置系统的计划任务: " + done.Why +
                                     "\n请将下面一行加入 crontab (crontab -e)" + (copied ? ", 它已复制到剪贴板" : "") +
                                     ":\n" + done.ManualLine);
    } catch (const history::TStoreError& e) {
        win::ShowMessage(window, "历史记录无法读写: " + store->Path() + "\n" + e.what());
    }
}
