// The main window, its tile grid and address plan, and the sweep engine: the
// ping workers, the monitor that counts a sweep down, and what they share.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls_impl.h"  // the controls of the back-end the build chose
#include "history/history.h"
#include "hostdetail/hostdetail.h"
#include "hostservices/hostservices.h"
#include "icmp.h"
#include "platform/services/files.h"
#include "platform/services/threads.h"
#include "platform/ui/console.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/shell.h"
#include "repeat/repeat.h"
#include "tilemenu/tilemenu.h"

namespace Ui {
class TfrmSodrel;
}

// Carries one result (wParam: PIPState, lParam: 1); the record names its sweep.
constexpr win::UINT SHOWIPSTATE = 1124;
// The monitor's hand-over to the UI thread: wParam the sweep's serial,
// lParam the progress position, or the elapsed milliseconds.
constexpr win::UINT SHOWPROGRESS = 1125;
constexpr win::UINT SHOWDONE = 1126;

constexpr int THREADCOUNT = 30;
// What a prefix that does not make all 254 addresses is told with.
inline constexpr char kBadPrefix[] = "网段格式错误!";

struct TIPState {
    std::string IP;
    std::int32_t IOnline = 0;
    // The sweep it belongs to: the serial of the monitor that counts its
    // address. The window applies it only to the grid that sweep reset.
    std::uint64_t Serial = 0;
    // What else the sweep learnt: the round trip in microseconds (answered
    // only), whether a machine answered ARP for the address though not the
    // echo, and its hardware address from the neighbour table.
    std::uint32_t RoundTrip = 0;
    bool Present = false;
    std::string HardwareAddress;
    // Unanswered only: the address is on a directly connected link, where
    // the neighbour table judged whether a machine is there.
    bool OnLink = false;
    // Unanswered only: the request could not even be sent (the system has
    // no route to the address): nothing is known of the host.
    bool Unreachable = false;
};
using PIPState = TIPState*;
// What a result tells of its host: its state, address, round trip and card.
// The rest of the record (its name, its history) is left as it is.
void ApplyResult(const TIPState& rec, THost& host);
// The host number of `ip` ("a.b.c.n"): n.
int HostNumber(const std::string& ip);
// The segment a prefix's addresses lie in, as its first address spells it
// ("192.000.2" is "192.0.2"); empty for a prefix that makes no address.
std::string SegmentOf(const std::string& prefix);

class TSweepEngine;
class TManageThreadCount;

// The address queue. While a sweep runs it holds that sweep's addresses and
// names its monitor: an address taken from it is counted down there, whatever
// sweep runs when its result is reported. Between queueing the addresses and
// starting the monitor it names none, and nothing can be taken, so no
// address is ever counted down on a monitor whose count is not yet set.
// Guarded by the engine's FCSLock.
struct TIPList {
    std::deque<std::string> Addresses;
    std::shared_ptr<TManageThreadCount> Monitor;

    // Addresses that can be taken: none while no monitor counts them.
    bool Takeable() const { return Monitor && !Addresses.empty(); }
    void Clear() {
        Addresses.clear();
        Monitor.reset();
    }
};

// The address plan: "<prefix>.1" to "<prefix>.254" in order, up to the
// first that does not parse as an address (none when host 1 already fails).
std::deque<std::string> AddressPlan(const std::string& prefix);

// A ping worker: takes addresses off the window's queue, pings each with its
// own echo client and posts each result to the window.
class TPing : public win::TThread {
public:
    // Starts a worker; throws TICMPException (no echo client) or EThread.
    static TPing* CreateThread(TSweepEngine* AParent);
    ~TPing() override;

    bool PingIP(const std::string& IP);

    TSweepEngine* FParent;
    std::unique_ptr<TICMP> FIC;
    std::uint32_t FRoundTrip = 0;  // of the last answered ping, in microseconds

protected:
    void Execute() override;

private:
    explicit TPing(TSweepEngine* AParent);
    friend class win::TThread;
};

// The monitor of one sweep: counts its addresses down, moves the progress bar
// and ends the sweep when the count reaches 0, or stops it early.
//
// It lives as long as anything can still reach it: the window (current
// sweep), every queued address of its sweep and every worker holding one,
// and its own thread while that runs. The last of them releases it.
class TManageThreadCount : public win::TThread {
public:
    // Starts a monitor counting `ATaskCount` addresses down; its count is
    // set before anything can reach it. Throws EThread.
    static std::shared_ptr<TManageThreadCount> CreateThread(TSweepEngine* AParent, int ATaskCount);
    ~TManageThreadCount() override;

    void DecThread(int Count);

    TSweepEngine* FParent;
    std::atomic<std::int32_t> FThreadCount;
    std::atomic<bool> FStopThread{false};
    std::unique_ptr<win::TCriticalSection> FLock;
    // Names this sweep in its progress and completion messages, so the
    // window can tell them from those of a sweep it has stopped.
    const std::uint64_t FSerial;

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    TManageThreadCount(TSweepEngine* AParent, int ATaskCount);
    const int FTaskCount;
    std::shared_ptr<TManageThreadCount> FSelf;  // set while the thread runs
};

// What a sweep's monitor and workers share, and reach as their FParent: the
// address queue and its lock, the sweep's start tick, the group their
// threads run in, and where they post results, progress and completion.
// The window is one; a sweep with no window would be another.
class TSweepEngine {
public:
    TSweepEngine();
    virtual ~TSweepEngine();
    TSweepEngine(const TSweepEngine&) = delete;
    TSweepEngine& operator=(const TSweepEngine&) = delete;

    // Where the workers and the monitor post. A post there fails once
    // nothing takes their messages any more, and the poster keeps its record.
    win::HWND PostTo() const { return FPostTo; }
    const std::shared_ptr<win::TThreadGroup>& Threads() const { return FThreads; }

    TPing* FPing = nullptr;  // the most recently started worker; never dereferenced
    std::atomic<std::shared_ptr<TManageThreadCount>> FManageThread;
    std::unique_ptr<TIPList> FIPList;
    std::atomic<win::DWORD> BeginTime{0};
    std::unique_ptr<win::TCriticalSection> FCSLock;

protected:
    // Set by the maker, before any thread is started; read by the threads.
    win::HWND FPostTo = 0;

    // How the workers of a sweep start.
    enum class TWorkerStart {
        // All of them with the queue held: none pings before the last has
        // started, so the thread starting them (the window's UI thread)
        // never shares the processors with pinging workers meanwhile.
        QueueHeld,
        // Each takes its first address as soon as it runs: the first
        // echoes' time-outs run while the later workers start (a sweep
        // with no window, of many workers).
        EachAtOnce,
    };
    // Hands the queue to `monitor`, already counting what it holds, makes
    // it the current one, and starts `workers` workers (the window's
    // THREADCOUNT, or up to one per address). Throws what a
    // worker's start throws; the workers started before it run on.
    void StartWorkers(const std::shared_ptr<TManageThreadCount>& monitor, int workers = THREADCOUNT,
                      TWorkerStart start = TWorkerStart::QueueHeld);
    // Sets the current monitor's stop flag and empties the queue: only the
    // workers' pings in hand are still reported.
    void StopWorkers();

private:
    const std::shared_ptr<win::TThreadGroup> FThreads;
};

class TfrmSodrel : public win::TForm, public TSweepEngine, private TTileGrid {
public:
    TfrmSodrel();
    ~TfrmSodrel() override;

    // Controls, from the layout.
    win::TButton* Btnping = nullptr;
    win::TButton* btnStop = nullptr;
    win::TEdit* edtIp = nullptr;
    win::TGroupBox* GroupBox1 = nullptr;
    win::TLabel* Label1 = nullptr;
    win::TTileHost* pnl = nullptr;
    win::TStatusBar* StatusBar1 = nullptr;
    win::TTrackBar* TrackBar1 = nullptr;

    int FOnlineCount = 0;  // online results since the sweep's reset; shown in panel 1

    void FormCreate();
    void FormDestroy();

    // Tile grid.
    void DrawPnl();
    void ShowIPOnlineToUI(win::TMessage& Msg);
    void ResetTiles();
    void PingClick(win::TPanel* Sender);
    win::TPanel* Tile(int n) const;

    // What the grid's sweep learnt about host n (1 to 254).
    const THost& Host(int n) const { return FHosts.at(static_cast<std::size_t>(n)); }
    // The results as CSV: a header row, then one row per swept host.
    std::string ResultsCsv() const;
    TNameLookups& NameLookups() const { return *FNames; }
    TServiceProbes& ServiceProbes() const { return *FServices; }
    // The tile menu, and the history windows it opened.
    TTileMenu& TileMenu() const { return *FTileMenu; }
    history::THistory& History() const override { return *FHistory; }

    // Repeat: a sweep of the same prefix starts by itself `ms` milliseconds
    // after the last one completed, until Stop, an edit of the prefix or a
    // malformed prefix ends it; 0 ends it now. RepeatInterval is 0 while off.
    void SetRepeat(int ms) override;
    int RepeatInterval() const override { return FRepeat.Interval(); }

    // Address plan.
    void GetAllIP();
    std::string GetLocalIP();

    // Sweep control.
    void BtnpingClick();
    void btnStopClick();
    void Init();
    void InitThread();

    // The prefix as the address plan reads it: the text of edtIp without
    // leading and trailing characters of code 32 or less.
    std::string Prefix() const override;

protected:
    // The message map: SHOWIPSTATE, SHOWPROGRESS and SHOWDONE, the name
    // lookups' SHOWHOSTNAME, the probes' SHOWSERVICES, the store's
    // SHOWSTOREFAULT and the launchers' SHOWLAUNCHFAULT.
    void Dispatch(win::TMessage& Msg) override;

private:
    // What the tile menu asks of the window.
    win::TForm& Window() override { return *this; }
    std::string PrefixSegment() const override;
    const std::string& SweepSegment() const override { return FSweepSegment; }
    THost& TileHost(int n) override { return FHosts.at(static_cast<std::size_t>(n)); }
    win::TPanel* GridTile(int n) override { return Tile(n); }
    const THosts& Hosts() const override { return FHosts; }
    void ShowTileHost(int n) override { ShowHost(n); }
    void PingInConsole(win::TPanel* tile) override { PingClick(tile); }

    void ShowHost(int n);
    void ShowProgress(const win::TMessage& Msg);
    void ShowDone(const win::TMessage& Msg);
    void ShowElapsed(win::DWORD ms);
    void ShowOnlineCount();
    void ShowHostName(win::TMessage& Msg);
    void ShowServices(win::TMessage& Msg);
    // Sets the current monitor's stop flag and empties the queue.
    void StopSweep();
    // A completed sweep: its changes since the last completed one of its
    // segment, recorded in history.
    void RecordSweep(win::DWORD elapsed);
    void ShowStoreFault();
    // What the scheduled runs of the segment it opened on saw meanwhile.
    void ShowSinceLooked();
    void RepeatTick();
    void EndRepeat();

    std::unique_ptr<Ui::TfrmSodrel> ui;
    std::uint64_t FRunningSerial = 0;  // serial of the sweep the window shows as running; 0 when idle
    // Serial of the sweep whose reset the grid shows, running or stopped;
    // only its results colour tiles and count. 0 for the grid as built,
    // kNoSweep from a reset until its sweep's monitor exists.
    static constexpr std::uint64_t kNoSweep = ~std::uint64_t{0};
    std::uint64_t FGridSerial = 0;
    // Indexed by host number; reset with the grid. The names in it are the
    // cache of the grid's sweep.
    THosts FHosts;
    std::array<win::TPanel*, 256> FTiles{};  // by host number, as DrawPnl made them
    std::unique_ptr<TNameLookups> FNames;
    std::unique_ptr<TServiceProbes> FServices;
    std::unique_ptr<TTileMenu> FTileMenu;

    // The segment ("a.b.c") the grid's sweep covers whole; empty when its
    // prefix gave fewer than 254 addresses.
    std::string FSweepSegment;
    bool FGridComplete = false;  // the grid's sweep completed: what it learns from here on is recorded
    // Held while a sweep of FSweepSegment runs: a scheduled run of the
    // segment waits for it, or leaves the segment to it.
    std::unique_ptr<win::TFileLock> FSweepLock;
    std::unique_ptr<history::THistory> FHistory;

    TRepeatClock FRepeat;
    std::unique_ptr<win::TTimer> FRepeatTimer;
};

extern TfrmSodrel* frmSodrel;
