// Host detail: what a sweep learns about each host beyond its colour, kept
// for the grid the window shows. The host records, their names (looked up
// off the sweep by TNameLookups), and the texts made of them: the tile's
// hint, what a screen reader hears, and the saved CSV. The form calls in
// here; nothing here touches a control.
// Errors: none are reported; what cannot be learnt stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/services/threads.h"
#include "platform/ui/messages.h"

// A name lookup's answer (wParam: PHostName).
constexpr win::UINT SHOWHOSTNAME = 1127;

// Where a host's name came from.
enum class TNameSource { None, Resolver, Mdns, Netbios };
// Its name as the hint and the CSV give it: "DNS", "mDNS", "NetBIOS", "".
constexpr const char* SourceText(TNameSource source) {
    switch (source) {
        case TNameSource::Resolver: return "DNS";
        case TNameSource::Mdns: return "mDNS";
        case TNameSource::Netbios: return "NetBIOS";
        case TNameSource::None: break;
    }
    return "";
}

// A name lookup's answer for one host of a sweep.
struct THostName {
    std::string IP;
    std::string Name;
    TNameSource Source = TNameSource::None;
    std::string Group;  // the NetBIOS workgroup or domain it reports
    std::string HardwareAddress;
    std::string Maker;  // of its hardware address
    std::uint64_t Serial = 0;
};
using PHostName = THostName*;

// What the window knows about one host of the sweep its grid shows.
// Unreachable: the request could not be sent (no route): as silent on the
// tile, but nothing is known of the host, and no change is told.
enum class THostState { NotSwept, Answered, Silent, Present, Unreachable };
// Whether a host in `state` is asked its name and what it offers after its
// sweep: one that answered, or is there by ARP.
inline bool Asked(THostState state) { return state == THostState::Answered || state == THostState::Present; }
// How a completed sweep's answer differs from the last completed sweep of
// the same segment: Came answers now and did not then, Went answered then
// and does not now (a present but silent host does not answer).
enum class THostChange { None, Came, Went };
// `s` without its leading and trailing characters of code 32 or less.
std::string TrimControl(const std::string& s);
// The local time of `at` as "2026-12-17 08:30" (dashes where the system
// cannot tell it).
std::string LocalDateMinute(std::time_t at);
// The same, the day alone ("2026-12-03").
std::string LocalDate(std::time_t at);

struct THost {
    THostState State = THostState::NotSwept;
    THostChange Change = THostChange::None;
    std::time_t ComparedWith = 0;  // when the sweep it is compared with completed
    std::string IP;
    std::uint32_t RoundTrip = 0;  // microseconds, when answered
    // Not answered: whether the address is on a directly connected link,
    // where the neighbour table judged presence; elsewhere it could not.
    bool OnLink = false;
    std::string Name;
    TNameSource NameSource = TNameSource::None;
    std::string Group;
    std::string HardwareAddress, Maker;

    // What history knows of the host (history/history.h). The user's label.
    std::string Label;
    // Its hardware address is one the segment's history has never seen.
    bool NewDevice = false;
    // Where its hardware address was seen before, when that was elsewhere.
    std::string FormerAddress;
    std::time_t FormerAt = 0;
    // Before this sweep: when the address last answered, and the hardware
    // address and name it had then; 0 for never.
    std::time_t LastAnswered = 0;
    std::string LastHardware, LastName;
    // The segment has a history, and the address never answered nor was
    // present in it.
    bool NeverSeen = false;
    // When the address was first seen (answered or present), and last.
    std::time_t FirstSeen = 0, LastSeen = 0;

    // What the host offers (hostservices/hostservices.h): the services
    // whose ports accepted a connection, one bit each.
    std::uint32_t Services = 0;
    // When the user last sent its card the wake-up packet; 0 for never.
    std::time_t WokenAt = 0;

    // Takes what a name lookup found.
    void Learn(const THostName& answer);
};

// The hosts of one grid, by host number (0 and 255 unused).
using THosts = std::array<THost, 256>;
// Whether the sweep behind `hosts` could send none of its requests (the
// system has no route to the segment): some host swept, and every one
// unreachable.
bool NoneSent(const THosts& hosts);

// The tile's hint: "双击Ping X.X.X.n", then what is known of host n.
std::string HostHint(int n, const THost& host);
// A host's state in the window's words ("已应答Ping", ...), and a round trip
// as the hint shows it ("0.12 ms").
const char* StateText(THostState state);
std::string ShownRoundTrip(std::uint32_t us);
// What the tiles' colours and signs mean: the legend panel's hint.
extern const char kLegendHint[];
// What a screen reader names the tile by: the address (`address` until the
// sweep gives one), the state, the round trip and the name.
std::string HostSpoken(const std::string& address, const THost& host);
// The swept hosts as CSV, ready to save: the UTF-8 byte-order mark (so that
// spreadsheets in any locale read it as UTF-8), a header row, one row per
// swept host, CR LF line ends.
std::string ResultsCsv(const THosts& hosts);
// Its two parts: the byte-order mark with the header row, and the rows.
std::string ResultsCsvHeader();
std::string ResultsCsvRows(const THosts& hosts);
// The words for a change: "新出现", "已消失", or "" for none.
constexpr const char* ChangeText(THostChange change) {
    switch (change) {
        case THostChange::Came: return "新出现";
        case THostChange::Went: return "已消失";
        case THostChange::None: break;
    }
    return "";
}
// The words for a hardware address the segment has never seen.
inline constexpr char kNewDeviceText[] = "新设备";

// The names, cards and makers of the hosts a sweep found, looked up off the
// UI thread and outside the sweep: held while a sweep runs, then at most
// kLookups at once, each on a thread of its own (in a group the window never
// waits for) that ends when no question is left. Each host's name comes from
// the resolver, else its multicast-DNS responder, else its NetBIOS name
// service. Answers reach the window as SHOWHOSTNAME. Nothing waits for them:
// a lookup that hangs on a silent name server holds its own thread only, and
// its answer goes nowhere once the window has gone.
//
// Forget drops the questions not yet asked (a new sweep); Close drops them
// and asks nothing from here on (the window is going); while held (Hold),
// questions wait, and Release starts their lookups.
class TNameLookups : public win::TJobQueue {
public:
    static constexpr int kLookups = 4;
    explicit TNameLookups(win::HWND window) : TJobQueue(kLookups), window_(window) {}

    // Queues the name of `ip`, its card (unless `hardware` gives it) and
    // the card's maker, for `serial`'s sweep.
    void Ask(const std::string& ip, const std::string& hardware, std::uint64_t serial);

private:
    const win::HWND window_;
};
