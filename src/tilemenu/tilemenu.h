// A tile's context menu and every action behind it: the entries every tile
// has had (a console ping, copying, saving, the repeat), the history's
// (label, free addresses, clearing, the watch), and what the tile's host offers (its
// web pages, shares, remote desktop, SSH, the wake-up packet).
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controls_impl.h"  // the controls of the back-end the build chose
#include "history/history.h"
#include "hostdetail/hostdetail.h"
#include "hostlist/hostlist.h"
#include "platform/services/threads.h"
#include "platform/ui/controls.h"
#include "platform/ui/listview.h"
#include "platform/ui/pictureview.h"
#include "timeline/views.h"
#include "watch/watch.h"

// The watch's look at the network has ended (wParam, lParam: 0): the
// window calls WatchLooked.
constexpr win::UINT SHOWWATCHLOOK = 1132;

// The repeat's entry, which also names it where it runs.
constexpr char kMenuRepeat[] = "自动重复扫描";

// What the menu needs of the window whose grid it serves.
class TTileGrid {
public:
    virtual ~TTileGrid() = default;
    // The window: owner of the menu's boxes, dialogs and launches.
    virtual win::TForm& Window() = 0;
    // The prefix box's text, trimmed; the segment it names ("" for none);
    // the segment the grid's sweep covers whole ("" for none).
    virtual std::string Prefix() const = 0;
    virtual std::string PrefixSegment() const = 0;
    virtual const std::string& SweepSegment() const = 0;
    // What the grid's sweep learnt about host n (1 to 254); a change to it
    // shows once ShowTileHost(n) is called.
    virtual THost& TileHost(int n) = 0;
    // Host n's tile (nullptr for none).
    virtual win::TPanel* GridTile(int n) = 0;
    virtual const THosts& Hosts() const = 0;
    virtual void ShowTileHost(int n) = 0;
    virtual history::THistory& History() const = 0;
    // The tile's double-click: a console ping of its host.
    virtual void PingInConsole(win::TPanel* tile) = 0;
    // The repeat: its interval (0 while off), and starting or ending it.
    virtual int RepeatInterval() const = 0;
    virtual void SetRepeat(int ms) = 0;
};

class TTileMenu {
public:
    explicit TTileMenu(TTileGrid& grid);
    ~TTileMenu();
    TTileMenu(const TTileMenu&) = delete;
    TTileMenu& operator=(const TTileMenu&) = delete;

    // The menu of a tile, in three groups divided by separators: what its
    // host offers (where it offers anything), the host's own entries, and
    // the segment's (SegmentEntries).
    std::vector<win::TMenuItem> Build(win::TPanel* tile);
    // The segment's entries: its addresses copied and saved, the repeat,
    // its history and free addresses, the watch, clearing.
    std::vector<win::TMenuItem> SegmentEntries();

    void CopyAddress(win::TPanel* tile);
    void CopyAnswering();
    void SaveResults();
    // The user's label of the tile's host; the free addresses of the
    // prefix's segment, one a line (for the last 30 days, or never seen);
    // clearing its history, once the user confirms.
    void EditLabel(win::TPanel* tile);
    void CopyFree(bool thirtyDays);
    void ClearHistory();
    // The watch of the prefix's segment: how it is watched, and the user's
    // choice of its interval, or off. Where the network must be proven
    // first, that runs off the UI thread and the set-up goes on in
    // WatchLooked, on SHOWWATCHLOOK.
    void Watch();
    void WatchLooked();
    // A look at the network is under way.
    bool Looking() const { return FLook != nullptr; }
    // The history's windows: the tile's host's 30 days, and those of the
    // prefix's segment; one window each, raised again when asked again.
    void HostHistory(win::TPanel* tile);
    void SegmentHistory();
    // Every shown history window reads the store again (a sweep recorded,
    // a history cleared), the host list's free addresses too.
    void RefreshHistoryWindows();
    // The host list of the grid's segment: one window, raised again when
    // asked again; kept up to date as hosts change (HostShown: host n of
    // the grid changed), a few times a second at most.
    void HostList();
    void HostShown(int n);
    win::TListWindow* HostListWindow() { return FHostList.get(); }
    // The history window of `key` (an address, or a segment), where open.
    win::TPictureWindow* HistoryWindow(const std::string& key) {
        auto it = FHistoryWindows.find(key);
        return it == FHistoryWindows.end() ? nullptr : it->second.get();
    }
    void OpenWebPage(const std::string& url);
    void OpenShares(win::TPanel* tile);
    void OpenRemoteDesktop(win::TPanel* tile);
    void OpenSsh(win::TPanel* tile);
    void WakeHost(win::TPanel* tile);
    // The card a gray tile's host had, from this sweep or from history;
    // empty for none, and for a tile that is not gray.
    std::string SleepingCard(int n);

private:
    // The address a tile stands for: the one its sweep pinged, else the
    // prefix and its number; empty when they make no address.
    std::string TileAddress(win::TPanel* tile);
    // A launcher's refusal, told in a box (a launcher that says nothing
    // has already shown the user why).
    void Tell(bool done, const std::string& why);

    void ShowHistoryWindow(const std::string& key, const std::function<std::unique_ptr<win::TPictureSource>()>& make);
    // Host n's window of `segment`.
    void ShowHostHistory(const std::string& segment, int n);
    timeline::TStoreOf StoreOf();

    // Sets the watch up with what the look found, and tells what it did.
    void SetUpWatch(const std::string& segment, int minutes, const watch::TNetwork& network, bool byAddress);

    TTileGrid& FGrid;
    std::map<std::string, std::unique_ptr<win::TPictureWindow>> FHistoryWindows;
    // The host list's source is its window's; this names it.
    hostlist::TSource* FHostListSource = nullptr;
    std::unique_ptr<win::TListWindow> FHostList;
    std::unique_ptr<win::TTimer> FHostListTimer;
    bool FHostListDirty = false;
    // What a look at the network found, handed from its job to the UI
    // thread (the job may outlive the menu).
    struct TWatchLook {
        std::mutex Lock;  // guards Found
        std::optional<watch::TNetwork> Found;
    };
    std::shared_ptr<TWatchLook> FLook;  // the look under way, or none
    std::string FLookSegment;
    int FLookMinutes = 0;
    std::unique_ptr<win::TJobQueue> FLooks;
};
