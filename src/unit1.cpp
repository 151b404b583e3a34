#include "unit1.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "platform/services/files.h"
#include "platform/services/hostinfo.h"
#include "platform/services/winsock.h"
#include "platform/ui/application.h"
#include "platform/ui/launch.h"
#include "ui_unit1.h"
#include "watch/watch.h"

TfrmSodrel* frmSodrel = nullptr;

namespace {

constexpr char kLocalIP[] = "本机IP:";

// How often a waiting repeat looks at the clock and at the prefix.
constexpr int kRepeatPollMs = 250;

// Whether the echo library's last error says the request was never sent:
// no route to the address (ours: the socket's ENETUNREACH; the system's
// echo library: its network-unreachable and general failures, which Wine's
// gives for no route).
bool NotSent(win::DWORD lastError) {
    constexpr win::DWORD kNoRoute = 10051;            // WSAENETUNREACH
    constexpr win::DWORD kNetworkUnreachable = 1231;  // ERROR_NETWORK_UNREACHABLE
    constexpr win::DWORD kGeneralFailure = 11050;     // IP_GENERAL_FAILURE
    return lastError == kNoRoute || lastError == kNetworkUnreachable || lastError == kGeneralFailure;
}

// Byte i (in memory order) of an address in network order.
int AddrByte(win::DWORD addr, int i) {
    unsigned char b[4];
    std::memcpy(b, &addr, 4);
    return b[i];
}

}  // namespace

int HostNumber(const std::string& ip) { return AddrByte(win::inet_addr(ip.c_str()), 3); }

std::string SegmentOf(const std::string& prefix) {
    const win::DWORD first = win::inet_addr((prefix + ".1").c_str());
    if (first == win::INADDR_NONE_VALUE) return {};
    return std::to_string(AddrByte(first, 0)) + "." + std::to_string(AddrByte(first, 1)) + "." +
           std::to_string(AddrByte(first, 2));
}

// ---------------------------------------------------------------- TPing

namespace {
// A worker's stack: an echo, and a read of the neighbour table (16 KiB of
// it), need little. The default (4 MiB) made each of a sweep's starts and
// ends map and unmap page tables of their own: 254 workers started a
// quarter slower.
constexpr std::size_t kPingStackSize = 256 * 1024;
}  // namespace

TPing::TPing(TSweepEngine* AParent)
    : TThread(AParent->Threads(), kPingStackSize), FParent(AParent), FIC(std::make_unique<TICMP>()) {
    FreeOnTerminate = true;
}

TPing* TPing::CreateThread(TSweepEngine* AParent) { return win::TThread::Create<TPing>(AParent); }

TPing::~TPing() = default;  // releases FIC, closing its echo handle

bool TPing::PingIP(const std::string& IP) {
    if (IP.empty()) return false;
    FIC->SetAddress(IP);
    FIC->FSize = 32;
    FIC->FTimeOut = 50;
    // The round trip as this worker saw it, to the microsecond (the reply's
    // own figure counts whole milliseconds).
    const auto sent = std::chrono::steady_clock::now();
    const bool answered = FIC->Ping() == 1 && FIC->FReply.Status == win::IP_SUCCESS;
    const auto took = std::chrono::steady_clock::now() - sent;
    FRoundTrip = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    return answered;
}

namespace {
// One taken address, counted down on its sweep's monitor when it goes out of
// scope: after its result is posted, or, should the ping throw, as the
// exception leaves. No path can leave a sweep that never completes.
class TTakenAddress {
public:
    TTakenAddress(std::string ip, std::shared_ptr<TManageThreadCount> monitor)
        : IP(std::move(ip)), Monitor(std::move(monitor)) {}
    ~TTakenAddress() { Monitor->DecThread(1); }
    TTakenAddress(const TTakenAddress&) = delete;
    TTakenAddress& operator=(const TTakenAddress&) = delete;

    const std::string IP;
    // The monitor of the sweep this address belongs to, taken with it.
    const std::shared_ptr<TManageThreadCount> Monitor;
};
}  // namespace

void TPing::Execute() {
    while (!Terminated()) {
        std::optional<TTakenAddress> taken;
        {
            std::lock_guard lock(*FParent->FCSLock);
            TIPList& queue = *FParent->FIPList;
            // Nothing to take: the sweep is done or stopped, or the next one
            // has queued its addresses but not yet started its monitor; its
            // own workers will take them.
            if (!queue.Takeable()) return;
            taken.emplace(std::move(queue.Addresses.front()), queue.Monitor);
            queue.Addresses.pop_front();
        }
        auto rec = std::make_unique<TIPState>();
        rec->IP = taken->IP;
        rec->IOnline = PingIP(taken->IP) ? 1 : 0;
        rec->Unreachable = rec->IOnline == 0 && NotSent(FIC->FLastError);
        rec->Serial = taken->Monitor->FSerial;
        // By now the kernel has asked the link for the address (ARP), if it
        // is on one: a machine that answered is there, echo or not, and its
        // card is known.
        const win::TNeighbour neighbour = win::LookUpNeighbour(win::inet_addr(taken->IP.c_str()));
        rec->HardwareAddress = neighbour.HardwareAddress;
        if (rec->IOnline == 1) {
            rec->RoundTrip = FRoundTrip;
        } else {
            rec->Present = neighbour.Resolved;
            rec->OnLink = neighbour.OnLink;
        }
        // From a successful post on the record is the window's; a post that
        // fails (no window any more) leaves it ours to release.
        PIPState raw = rec.release();
        if (!win::PostMessage(FParent->PostTo(), SHOWIPSTATE, reinterpret_cast<win::WPARAM>(raw), 1)) delete raw;
        // Counted down after the post, so a monitor that sees its count at 0
        // knows that every result of its sweep is on its way to the window.
        taken.reset();
        win::Sleep(1);
    }
}

void ApplyResult(const TIPState& rec, THost& host) {
    host.State = rec.IOnline == 1  ? THostState::Answered
                 : rec.Present     ? THostState::Present
                 : rec.Unreachable ? THostState::Unreachable
                                   : THostState::Silent;
    // The address pinged, in plain decimal, for every word the window adds
    // (the record keeps the text as queued: "192.0.002.17" is 192.0.2.17).
    win::in_addr pinged;
    pinged.s_addr = win::inet_addr(rec.IP.c_str());
    host.IP = pinged.s_addr == win::INADDR_NONE_VALUE ? rec.IP : std::string(win::inet_ntoa(pinged));
    host.RoundTrip = rec.RoundTrip;
    host.HardwareAddress = rec.HardwareAddress;
    host.OnLink = rec.OnLink;
}

// ---------------------------------------------------------------- TManageThreadCount

namespace {
std::atomic<std::uint64_t> g_sweepSerial{0};
}

TManageThreadCount::TManageThreadCount(TSweepEngine* AParent, int ATaskCount)
    : TThread(AParent->Threads()),
      FParent(AParent),
      FThreadCount(ATaskCount),
      FLock(std::make_unique<win::TCriticalSection>()),
      FSerial(++g_sweepSerial),
      FTaskCount(ATaskCount) {}

std::shared_ptr<TManageThreadCount> TManageThreadCount::CreateThread(TSweepEngine* AParent, int ATaskCount) {
    std::shared_ptr<TManageThreadCount> monitor(new TManageThreadCount(AParent, ATaskCount));
    // The running thread holds the monitor too, until DoTerminate.
    monitor->FSelf = monitor;
    try {
        monitor->Start();
    } catch (...) {
        monitor->FSelf.reset();
        throw;
    }
    return monitor;
}

TManageThreadCount::~TManageThreadCount() = default;  // releases FLock

void TManageThreadCount::DecThread(int Count) {
    std::lock_guard lock(*FLock);
    FThreadCount.fetch_sub(Count);
}

void TManageThreadCount::Execute() {
    std::int32_t shown = -1;
    while (!Terminated()) {
        // The Stop handler has emptied the queue already (see StopSweep).
        if (FStopThread.load()) return;
        std::int32_t left = FThreadCount.load();
        if (left == 0) {
            win::DWORD elapsed = win::GetTickCount() - FParent->BeginTime.load();
            win::PostMessage(FParent->PostTo(), SHOWDONE, static_cast<win::WPARAM>(FSerial),
                             static_cast<win::LPARAM>(elapsed));
            return;
        }
        std::int32_t position = FTaskCount - left;
        if (position != shown &&
            win::PostMessage(FParent->PostTo(), SHOWPROGRESS, static_cast<win::WPARAM>(FSerial), position))
            shown = position;
        win::Sleep(1);
    }
}

void TManageThreadCount::DoTerminate() {
    // The thread's own reference goes last; the object may go with it.
    std::shared_ptr<TManageThreadCount> self = std::move(FSelf);
}

// ---------------------------------------------------------------- TSweepEngine

TSweepEngine::TSweepEngine()
    : FIPList(std::make_unique<TIPList>()),
      FCSLock(std::make_unique<win::TCriticalSection>()),
      FThreads(std::make_shared<win::TThreadGroup>()) {}

TSweepEngine::~TSweepEngine() = default;

void TSweepEngine::StartWorkers(const std::shared_ptr<TManageThreadCount>& monitor, int workers, TWorkerStart start) {
    // With the queue held, none takes an address before the last has
    // started, so this thread starts them without sharing the processors
    // with workers already pinging (that held the window's Ping handler up
    // for longer than the starts themselves).
    std::unique_lock lock(*FCSLock);
    FIPList->Monitor = monitor;
    FManageThread.store(monitor);
    if (start == TWorkerStart::EachAtOnce) lock.unlock();
    for (int i = 0; i < workers; ++i) FPing = TPing::CreateThread(this);
}

void TSweepEngine::StopWorkers() {
    if (auto m = FManageThread.load()) m->FStopThread.store(true);
    std::lock_guard lock(*FCSLock);
    FIPList->Clear();
}

// ---------------------------------------------------------------- TfrmSodrel

TfrmSodrel::TfrmSodrel() : ui(std::make_unique<Ui::TfrmSodrel>()) {
    FPostTo = Handle();
    ui->setupUi(this);
    Btnping = ui->Btnping;
    btnStop = ui->btnStop;
    edtIp = ui->edtIp;
    GroupBox1 = ui->GroupBox1;
    Label1 = ui->Label1;
    pnl = ui->pnl;
    StatusBar1 = ui->StatusBar1;
    TrackBar1 = ui->TrackBar1;

    SetUpWindow();
    FNames = std::make_unique<TNameLookups>(Handle());
    FServices = std::make_unique<TServiceProbes>(Handle());
    FTileMenu = std::make_unique<TTileMenu>(static_cast<TTileGrid&>(*this));
    pnl->OnListKey = [this] { FTileMenu->HostList(); };
    FHistory = std::make_unique<history::THistory>(Handle());
    FRepeatTimer = std::make_unique<win::TTimer>();
    FRepeatTimer->OnTimer = [this] { RepeatTick(); };
    Btnping->OnClick = [this] { BtnpingClick(); };
    btnStop->OnClick = [this] { btnStopClick(); };
    FormCreate();
}

TfrmSodrel::~TfrmSodrel() { FormDestroy(); }

void TfrmSodrel::FormCreate() {
    DrawPnl();
    std::string L = GetLocalIP();
    StatusBar1->SetText(4, kLocalIP + L);
    // The legend says red and gray; its hint says what the signs mean.
    StatusBar1->SetHint(5, kLegendHint);
    win::DWORD v = win::inet_addr(L.c_str());
    edtIp->SetText(std::to_string(AddrByte(v, 0)) + "." + std::to_string(AddrByte(v, 1)) + "." +
                   std::to_string(AddrByte(v, 2)));
    for (int n = 1; n <= 254; ++n) ShowHost(n);
    // The store opens off the UI thread; the first sweep's history waits
    // for it, the first picture does not.
    FHistory->Open();
}

void TfrmSodrel::FormDestroy() {
    // A repeat waits for nothing: it just ends, and its icon goes.
    EndRepeat();
    FRepeatTimer.reset();
    // Stop whatever runs and wait for every worker and monitor to end: none
    // may touch the queue, the lock or the window once they are released.
    StopSweep();
    while (!Threads()->WaitIdle(1000)) {
    }
    ReleaseHandle();
    // Name lookups still in progress are not waited for: their answers
    // find no window and are released where they are. No new one starts.
    FNames->Close();
    FServices->Close();
    // Results, names and services posted but not yet handled still hold
    // their records.
    DispatchPending(SHOWIPSTATE);
    DispatchPending(SHOWHOSTNAME);
    DispatchPending(SHOWSERVICES);
    DiscardPending();
    FNames.reset();
    FServices.reset();
    // The last sweep's record is written before the window goes.
    FHistory.reset();
    FManageThread.store(nullptr);
    FIPList.reset();
    FCSLock.reset();
}

void TfrmSodrel::Dispatch(win::TMessage& Msg) {
    switch (Msg.Msg) {
        case SHOWIPSTATE: ShowIPOnlineToUI(Msg); break;
        case SHOWPROGRESS: ShowProgress(Msg); break;
        case SHOWDONE: ShowDone(Msg); break;
        case SHOWHOSTNAME: ShowHostName(Msg); break;
        case SHOWSTOREFAULT: ShowStoreFault(); break;
        case SHOWSTOREOPEN: ShowSinceLooked(); break;
        case SHOWSERVICES: ShowServices(Msg); break;
        case SHOWWATCHLOOK: FTileMenu->WatchLooked(); break;
        case win::SHOWLAUNCHFAULT:
            if (const std::string fault = win::LaunchFaultText(Msg); !fault.empty()) win::ShowMessage(this, fault);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- tile grid

void TfrmSodrel::DrawPnl() {
    // Sizes from the layout, before anything is laid out or shown.
    const int W = pnl->LayoutWidth() / 16;
    const int H = pnl->LayoutHeight() / 16;
    for (int r = 1; r <= 16; ++r) {
        for (int c = 1; c <= 16; ++c) {
            if (r == 16 && c == 15) return;
            int n = (r - 1) * 16 + c;
            win::TPanel* tile = pnl->AddTile();  // owned by pnl
            tile->SetCaption(std::to_string(n));
            tile->SetName("IP" + std::to_string(n));
            tile->SetHint("双击Ping X.X.X." + std::to_string(n));
            tile->OnDblClick = [this](win::TPanel* sender) { PingClick(sender); };
            tile->OnMenu = [this](win::TPanel* sender) { return FTileMenu->Build(sender); };
            tile->Move((c - 1) * W, (r - 1) * H, W, H);
            FTiles[static_cast<std::size_t>(n)] = tile;
        }
    }
}

win::TPanel* TfrmSodrel::Tile(int n) const {
    return n >= 1 && n <= 254 ? FTiles[static_cast<std::size_t>(n)] : nullptr;
}

void TfrmSodrel::ShowIPOnlineToUI(win::TMessage& Msg) {
    std::unique_ptr<TIPState> rec(reinterpret_cast<PIPState>(Msg.WParam));
    if (!rec) return;
    // A result of a sweep that is not the one this grid was reset for (one
    // stopped before the reset) belongs to another grid: released unseen.
    if (rec->Serial != FGridSerial) return;
    int n = AddrByte(win::inet_addr(rec->IP.c_str()), 3);
    // Host numbers 0 and 255 have no tile; the result is dropped.
    if (win::TPanel* tile = (n >= 1 && n <= 254) ? Tile(n) : nullptr) {
        tile->SetColor(rec->IOnline == 1 ? win::clRed : win::clGray);
        THost& host = FHosts[static_cast<std::size_t>(n)];
        ApplyResult(*rec, host);
        FHistory->Annotate(n, host);
        // What it offers is asked once an hour, and when its card changed.
        std::optional<std::uint32_t> services;
        if (Asked(host.State)) services = FHistory->KnownServices(n, host, std::time(nullptr));
        host.Services = services.value_or(0);
        ShowHost(n);
        if (Asked(host.State)) {
            FNames->Ask(host.IP, host.HardwareAddress, rec->Serial);
            if (!services) FServices->Ask(host.IP, rec->Serial);
        }
    }
    if (rec->IOnline == 1) {
        ++FOnlineCount;
        ShowOnlineCount();
    }
}

void TfrmSodrel::ShowHost(int n) {
    win::TPanel* tile = Tile(n);
    if (!tile) return;
    const THost& host = Host(n);
    tile->SetMarked(host.State == THostState::Present);
    // Answered tiles' numbers are bold and underlined: a cue beside the red.
    tile->SetStrong(host.State == THostState::Answered);
    tile->SetCue(host.NewDevice                     ? win::TCue::New
                 : host.Change == THostChange::Came ? win::TCue::Came
                 : host.Change == THostChange::Went ? win::TCue::Went
                                                    : win::TCue::None);
    tile->SetHint(HostHint(n, host));
    tile->SetAccessibleText(HostSpoken(Prefix() + "." + std::to_string(n), host));
    if (FTileMenu) FTileMenu->HostShown(n);
}

void TfrmSodrel::ShowHostName(win::TMessage& Msg) {
    std::unique_ptr<THostName> answer(reinterpret_cast<PHostName>(Msg.WParam));
    if (!answer || answer->Serial != FGridSerial) return;  // another grid's
    int n = AddrByte(win::inet_addr(answer->IP.c_str()), 3);
    if (n < 1 || n > 254) return;
    THost& host = FHosts[static_cast<std::size_t>(n)];
    host.Learn(*answer);
    // Its label may follow the hardware address just learnt.
    FHistory->Annotate(n, host);
    if (FGridComplete) FHistory->Learned(FSweepSegment, n, host, std::time(nullptr));
    ShowHost(n);
}

void TfrmSodrel::ShowServices(win::TMessage& Msg) {
    std::unique_ptr<THostServices> answer(reinterpret_cast<PHostServices>(Msg.WParam));
    if (!answer || answer->Serial != FGridSerial) return;  // another grid's
    int n = AddrByte(win::inet_addr(answer->IP.c_str()), 3);
    if (n < 1 || n > 254) return;
    THost& host = FHosts[static_cast<std::size_t>(n)];
    host.Services = answer->Open;
    FHistory->ServicesFound(FSweepSegment, n, host, std::time(nullptr));
    ShowHost(n);
}

void TfrmSodrel::ShowOnlineCount() { StatusBar1->SetText(1, std::to_string(FOnlineCount)); }

void TfrmSodrel::ResetTiles() {
    const std::vector<win::TPanel*> tiles = pnl->Tiles();
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) (*it)->SetColor(win::clDefault);
    // What the last sweep learnt goes with its colours; the names and
    // services not yet asked for are no longer asked.
    FNames->Forget();
    FServices->Forget();
    for (int n = 1; n <= 254; ++n) {
        if (FHosts[static_cast<std::size_t>(n)].State == THostState::NotSwept) continue;
        FHosts[static_cast<std::size_t>(n)] = THost{};
        ShowHost(n);
    }
}

void TfrmSodrel::PingClick(win::TPanel* Sender) {
    if (!Sender) return;
    std::string text = Prefix() + "." + Sender->Caption();
    win::in_addr a;
    a.s_addr = win::inet_addr(text.c_str());
    if (a.s_addr == win::INADDR_NONE_VALUE) return;
    std::string why;
    if (!win::PingInConsole(win::inet_ntoa(a), &why)) win::ShowMessage(this, why);
}

std::string TfrmSodrel::ResultsCsv() const { return ::ResultsCsv(FHosts); }

std::string TfrmSodrel::PrefixSegment() const { return SegmentOf(Prefix()); }

void TfrmSodrel::ShowSinceLooked() {
    // The segment the window opened on: what its scheduled runs saw.
    const std::string text = FHistory->SinceLooked(PrefixSegment(), std::time(nullptr));
    if (!text.empty()) win::ShowMessage(this, text);
}

void TfrmSodrel::ShowStoreFault() {
    const std::string fault = FHistory->TakeFault();
    if (!fault.empty()) win::ShowMessage(this, fault);
}

// ---------------------------------------------------------------- address plan

std::string TfrmSodrel::Prefix() const { return TrimControl(edtIp->Text()); }

std::deque<std::string> AddressPlan(const std::string& prefix) {
    std::deque<std::string> list;
    for (int n = 1; n <= 254; ++n) {
        std::string ip = prefix + "." + std::to_string(n);
        if (win::inet_addr(ip.c_str()) == win::INADDR_NONE_VALUE) break;
        list.push_back(std::move(ip));
    }
    return list;
}

void TfrmSodrel::GetAllIP() {
    const std::string prefix = Prefix();
    std::deque<std::string> list = AddressPlan(prefix);
    const bool failed = list.size() < 254;
    FSweepSegment = list.size() == 254 ? SegmentOf(prefix) : std::string();
    {
        // Queued without a monitor: nothing is taken until InitThread has
        // started the one that counts these addresses.
        std::lock_guard lock(*FCSLock);
        FIPList->Addresses = std::move(list);
        FIPList->Monitor.reset();
    }
    if (failed) {
        EndRepeat();
        win::ShowMessage(this, kBadPrefix);
    }
}

std::string TfrmSodrel::GetLocalIP() {
    std::string result;
    win::WSADATA data;
    if (win::WSAStartup(win::MAKEWORD(2, 0), &data) != 0) return result;
    char name[64] = {};
    if (win::gethostname(name, 64) == 0) {
        win::hostent* host = win::gethostbyname(name);
        SetCaption(Caption() + std::string(name, strnlen(name, 64)));
        if (host && host->h_addr_list) {
            for (char** p = host->h_addr_list; *p; ++p) {
                win::in_addr a;
                std::memcpy(&a.s_addr, *p, 4);
                result = win::inet_ntoa(a);
            }
        }
    }
    win::WSACleanup();
    return result;
}

// ---------------------------------------------------------------- sweep control

void TfrmSodrel::BtnpingClick() {
    // A repeat waits for this sweep to complete, whoever started it.
    FRepeat.SweepStarted();
    // Names wait while the sweep runs: they take nothing from it.
    FNames->Hold();
    FServices->Hold();
    Btnping->SetEnabled(false);
    btnStop->SetEnabled(true);
    Init();
    InitThread();
    // Never waited for: what the user asks for goes ahead.
    FSweepLock = FSweepSegment.empty() ? nullptr : watch::LockSegment(FSweepSegment, std::chrono::milliseconds(0));
    // The segment's past, for its results as they come in: read once the
    // sweep runs (the first time, once the store has opened), so its time
    // never counts the store.
    FHistory->Show(FSweepSegment);
}

// The start of a sweep, in order:
//   Init        resets the tiles, queues the addresses (GetAllIP; the queue
//               names no monitor yet, so no worker can take any of them),
//               zeroes the panels, sets the progress maximum to the number
//               queued and notes the start tick.
//   InitThread  starts the monitor with that number as its count, then hands
//               the queue to it under FCSLock (from here workers, new or
//               still running from a stopped sweep, take addresses and count
//               each down on this monitor) and starts the workers, all
//               under the lock.
// Every address is therefore counted down once, after it was counted in,
// on the monitor of its own sweep.
void TfrmSodrel::Init() {
    ResetTiles();
    // Until InitThread names the new sweep, no result is this grid's (the
    // malformed-prefix box below runs the event loop).
    FGridSerial = kNoSweep;
    FGridComplete = false;
    GetAllIP();
    FOnlineCount = 0;
    ShowOnlineCount();
    StatusBar1->SetText(3, "0");
    std::size_t queued;
    {
        std::lock_guard lock(*FCSLock);
        queued = FIPList->Addresses.size();
    }
    TrackBar1->SetMax(static_cast<int>(queued));
    TrackBar1->SetPosition(0);
    BeginTime.store(win::GetTickCount());
}

void TfrmSodrel::InitThread() {
    // The sweep's size is the progress maximum Init set: the addresses
    // queued, none of which can have been taken yet.
    std::shared_ptr<TManageThreadCount> monitor = TManageThreadCount::CreateThread(this, TrackBar1->Max());
    // Before any address can be taken, so the grid takes its first result.
    FGridSerial = monitor->FSerial;
    FRunningSerial = monitor->FSerial;
    StartWorkers(monitor);
}

// Emptying the queue on Stop belongs here, on the UI thread, and nowhere
// else. The UI thread is the only one that fills the queue, so at this moment
// the queue holds the stopped sweep's addresses and nothing else. The monitor
// sees its stop flag only at its next pass, and by then a new sweep may have
// queued its own.
void TfrmSodrel::StopSweep() {
    StopWorkers();
    FRunningSerial = 0;
    FSweepLock.reset();
}

void TfrmSodrel::btnStopClick() {
    // A sweep is running as the window shows it (its monitor may have
    // failed to start).
    const bool running = !Btnping->Enabled();
    EndRepeat();
    // Between the sweeps of a repeat, Stop ends the repeat alone: the last
    // sweep's figures stay as they are.
    if (!running) {
        btnStop->SetEnabled(false);
        return;
    }
    StopSweep();
    FNames->Release();
    FServices->Release();
    Btnping->SetEnabled(true);
    ShowElapsed(win::GetTickCount() - BeginTime.load());
    btnStop->SetEnabled(false);
}

void TfrmSodrel::ShowProgress(const win::TMessage& Msg) {
    if (Msg.WParam != FRunningSerial) return;  // a stopped or finished sweep's
    TrackBar1->SetPosition(static_cast<int>(Msg.LParam));
}

void TfrmSodrel::ShowDone(const win::TMessage& Msg) {
    if (Msg.WParam != FRunningSerial) return;
    FRunningSerial = 0;
    FSweepLock.reset();
    TrackBar1->SetPosition(TrackBar1->Max());
    Btnping->SetEnabled(true);
    ShowElapsed(static_cast<win::DWORD>(Msg.LParam));
    FGridComplete = true;
    RecordSweep(static_cast<win::DWORD>(Msg.LParam));
    // A repeat goes on with the same prefix only; Stop stays enabled, to end it.
    if (!FRepeat.SweepDone(FSweepSegment, Prefix(), win::GetTickCount())) EndRepeat();
    btnStop->SetEnabled(FRepeat.Interval() != 0);
    // Last: the window has shown the sweep complete, and recorded it, before
    // its hosts' names and services are asked. Their threads start here,
    // and a thread just started runs ahead of this one for a while: started
    // before the record, they held the sweep's end up by up to 7 ms.
    FNames->Release();
    FServices->Release();
}

void TfrmSodrel::RecordSweep(win::DWORD elapsed) {
    if (FSweepSegment.empty()) return;
    const std::time_t at = std::time(nullptr);
    const std::string news = FHistory->Complete(FSweepSegment, FHosts, elapsed, at);
    FHistory->Looked(FSweepSegment, at);
    for (int n = 1; n <= 254; ++n) {
        const THost& host = Host(n);
        if (host.Change != THostChange::None || host.NewDevice || !host.FormerAddress.empty()) ShowHost(n);
    }
    // During a repeat the desktop tells what changed, once a sweep.
    if (FRepeat.Interval() != 0 && !news.empty()) win::Notify(this, history::ChangesTitle(FSweepSegment), news);
    // Open history windows show the sweep too.
    FTileMenu->RefreshHistoryWindows();
}

void TfrmSodrel::SetRepeat(int ms) {
    if (ms <= 0) {
        EndRepeat();
        if (FRunningSerial == 0) btnStop->SetEnabled(false);
        return;
    }
    FRepeat.Start(ms, Prefix(), SegmentOf(Prefix()), FRunningSerial != 0, win::GetTickCount());
    win::ShowNotifier(this, true, "Sodrel: " + std::string(kMenuRepeat) + " " + FRepeat.Prefix());
    btnStop->SetEnabled(true);
    FRepeatTimer->Start(kRepeatPollMs);
}

void TfrmSodrel::EndRepeat() {
    if (FRepeatTimer) FRepeatTimer->Stop();
    if (FRepeat.End()) win::ShowNotifier(this, false, {});
}

void TfrmSodrel::RepeatTick() {
    switch (FRepeat.Tick(Prefix(), FRunningSerial != 0, win::GetTickCount())) {
        case TRepeatClock::TTick::End:
            EndRepeat();
            if (FRunningSerial == 0) btnStop->SetEnabled(false);
            break;
        case TRepeatClock::TTick::Sweep: BtnpingClick(); break;
        case TRepeatClock::TTick::Wait: break;
    }
}

void TfrmSodrel::ShowElapsed(win::DWORD ms) { StatusBar1->SetText(3, std::to_string(ms)); }
