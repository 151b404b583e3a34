// History across runs: the store itself (the real SQLite), and the window
// that remembers each segment, closed and started again, as a user does.
// In a test network of its own: its hosts come, go and move.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "history/store.h"
#include "hostdetail/hostdetail.h"
#include "store_files.h"
#include "timeline/picture.h"
#include "timeline/views.h"
#include "watch/watch.h"
#include "window_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#endif

using namespace sodrel_test;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the store

TEST(Store, WhatASweepLearntReadsBackAsTheSegmentsHistory) {
    const fs::path dir = ScratchDirectory("store"), file = dir / "d" / "hosts.sqlite";
    std::string message;
    auto store = history::TStore::Open(file.string(), message, 1000);
    ASSERT_TRUE(store) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(store_files::Value(file, "PRAGMA user_version"), std::to_string(history::kSchemaVersion));

    history::TSweepFacts first{"192.0.2", 1000, 2, 40, {}, {}};
    first.Hosts = {{5, true, false, ""}, {7, true, false, "00:00:5e:00:53:07"}, {9, false, true, "00:00:5e:00:53:09"}};
    store->WriteSweep(first);
    history::TSweepFacts second{"192.0.2", 2000, 1, 41, {}, {}};
    second.Hosts = {{8, true, false, "00:00:5e:00:53:07"}};
    second.Changes = {{5, history::TSweepFacts::TKind::Went, ""},
                      {8, history::TSweepFacts::TKind::Moved, "00:00:5e:00:53:07"}};
    store->WriteSweep(second);
    // Another segment's sweeps stay its own.
    store->WriteSweep({"198.51.100", 3000, 1, 5, {{5, true, false, ""}}, {}});
    // A name that means harm to a careless store is just a name.
    const std::string hostile = "x'); DROP TABLE addresses;--";
    store->WriteNames({{"192.0.2", 8, "00:00:5e:00:53:07", hostile, "DNS", 2001}});
    store->SetDeviceLabel("00:00:5e:00:53:07", "printer \"2F\"", 2002);
    store->SetAddressLabel("192.0.2", 5, "old router");

    const history::TSegmentHistory h = store->Read("192.0.2");
    ASSERT_TRUE(h.HasLastSweep);
    EXPECT_EQ(h.LastSweepAt, 2000);
    EXPECT_TRUE(h.LastAnswered[8]);
    // Each sweep keeps who answered (5 and 7) and who was there by ARP
    // alone (9), a bit a host; the latter up to its last host (none: empty).
    EXPECT_EQ(
        store_files::Query(file,
                           "SELECT hex(answered_hosts), hex(present_hosts), present_hosts IS NULL "
                           "FROM sweeps WHERE segment = '192.0.2' ORDER BY id"),
        (store_files::Rows{{"A0" + std::string(62, '0'), "0002", "0"}, {"0001" + std::string(60, '0'), "", "0"}}));
    EXPECT_EQ(h.LastAnswered.count(), 1u);
    ASSERT_EQ(h.Addresses.size(), 4u);
    const history::TAddressSeen& five = h.Addresses.at(5);
    EXPECT_EQ(std::tie(five.FirstSeen, five.FirstAnswered, five.LastAnswered, five.LastPresent),
              std::make_tuple(history::TTime{1000}, history::TTime{1000}, history::TTime{1000}, history::TTime{0}));
    EXPECT_EQ(h.Addresses.at(9).LastPresent, 1000);
    EXPECT_EQ(h.Addresses.at(9).LastAnswered, 0);
    EXPECT_EQ(h.Addresses.at(8).Name, hostile);
    EXPECT_EQ(h.Addresses.at(8).NameSource, "DNS");
    EXPECT_EQ(h.Addresses.at(8).Hardware, "00:00:5e:00:53:07");
    ASSERT_EQ(h.Devices.count("00:00:5e:00:53:07"), 1u);
    const history::TDeviceSeen& moved = h.Devices.at("00:00:5e:00:53:07");
    EXPECT_EQ(moved.FirstSeen, 1000);
    EXPECT_EQ(moved.Label, "printer \"2F\"");
    ASSERT_EQ(moved.Places.size(), 2u);
    EXPECT_EQ(moved.Places[0].Host, 7);
    EXPECT_EQ(moved.Places[1].Host, 8);
    EXPECT_EQ(h.AddressLabels.at(5), "old router");
    EXPECT_EQ(store->Read("198.51.100").Addresses.size(), 1u);
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM sweeps"), "3");
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM changes"), "2");

    // Pruned: sweeps (and their changes) before the time; what each address
    // showed stays.
    store->Prune(1500);
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM sweeps"), "2");
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM changes"), "2");
    store->Prune(2500);
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM changes"), "0");
    EXPECT_EQ(store->Read("192.0.2").Addresses.size(), 4u);

    // Cleared: the segment's past is gone, its labels stay.
    store->ClearSegment("192.0.2");
    const history::TSegmentHistory cleared = store->Read("192.0.2");
    EXPECT_FALSE(cleared.HasLastSweep);
    EXPECT_TRUE(cleared.Addresses.empty());
    EXPECT_TRUE(cleared.Devices.empty()) << "no place on the segment any more";
    EXPECT_EQ(cleared.AddressLabels.at(5), "old router");
    EXPECT_EQ(store_files::Value(file, "SELECT label FROM devices"), "printer \"2F\"");
    EXPECT_EQ(store_files::Value(file, "PRAGMA integrity_check"), "ok");
}

// The clock went back between two sweeps (the first was made with it an
// hour fast): the last sweep is the one written last, and when a host was
// last seen never moves back.
TEST(Store, TheLastSweepIsTheLastWrittenWhateverTheClockSaid) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    std::string message;
    auto store = history::TStore::Open(file.string(), message, 1000);
    ASSERT_TRUE(store) << message;
    history::TSweepFacts fast{"192.0.2", 5600, 2, 40, {}, {}};
    fast.Hosts = {{5, true, false, ""}, {9, false, true, "00:00:5e:00:53:09"}};
    store->WriteSweep(fast);
    history::TSweepFacts now{"192.0.2", 2000, 2, 40, {}, {}};
    now.Hosts = {{5, true, false, ""}, {6, true, false, ""}, {9, false, true, "00:00:5e:00:53:09"}};
    store->WriteSweep(now);

    const history::TSegmentHistory h = store->Read("192.0.2");
    ASSERT_TRUE(h.HasLastSweep);
    EXPECT_EQ(h.LastSweepAt, 2000);
    EXPECT_TRUE(h.LastAnswered[6]) << "the sweep written last";
    EXPECT_EQ(h.Addresses.at(5).LastAnswered, 5600);
    EXPECT_EQ(h.Addresses.at(6).LastAnswered, 2000);
    EXPECT_EQ(h.Addresses.at(9).LastPresent, 5600);
    EXPECT_EQ(h.Devices.at("00:00:5e:00:53:09").Places.at(0).LastSeen, 5600);
}

// A segment's last sweep is found through an index, also in a store made
// by the version before: found by sorting all the segment's sweeps, a
// year's took 16 ms to read, on the UI thread, at every press of Ping.
TEST(Store, TheLastSweepIsFoundWithoutSortingTheSegmentsSweeps) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    store_files::MakeStore(file, 3);  // before the index
    store_files::Query(file,
                       "INSERT INTO sweeps(segment, completed_at, answered, elapsed_ms, answered_hosts) VALUES"
                       "('192.0.2', 5600, 1, 30, x'20'), ('192.0.2', 2000, 1, 30, x'40'),"
                       "('198.51.100', 9000, 0, 30, x'00');");
    std::string message;
    auto store = history::TStore::Open(file.string(), message, 1000);
    ASSERT_TRUE(store) << message;
    const history::TSegmentHistory h = store->Read("192.0.2");
    EXPECT_EQ(h.LastSweepAt, 2000);
    EXPECT_TRUE(h.LastAnswered[6]) << "the sweep written last";
    store.reset();
    // The plan of the store's own question for it.
    std::string plan;
    for (const auto& row : store_files::Query(file, std::string("EXPLAIN QUERY PLAN ") + history::kLastSweepQuery))
        plan += row.back() + "\n";
    ASSERT_NE(plan.find("sweeps"), std::string::npos) << "no plan read: " << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// A watched segment: its watch, the runs made off its network (never a
// sweep: the free addresses' proof counts sweeps only), the changes the
// scheduled runs saw since the window last looked, in a store migrated
// from the version before.
TEST(Store, AWatchKeepsItsNetworkItsUnsweptRunsAndTheChangesSinceTheWindowLooked) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    store_files::MakeStore(file, history::kSchemaVersion - 1);
    // Watches of the version before rules were kept: one that knew its
    // gateway's card, and one that only knew this machine had an address
    // there (and was never asked to settle for it).
    store_files::Query(file,
                       "INSERT INTO watches(segment, every_minutes, since, own_address, gateway_hardware) "
                       "VALUES('198.51.100', 15, 900, 1, '00:00:5e:00:53:02'), ('203.0.113', 5, 900, 1, NULL)");
    std::string message;
    auto store = history::TStore::Open(file.string(), message, 1000);
    ASSERT_TRUE(store) << message;
    EXPECT_FALSE(store->ReadWatch("192.0.2"));
    EXPECT_EQ(store->ReadWatch("198.51.100")->Rule, history::TRule::Gateway);
    EXPECT_EQ(store->ReadWatch("203.0.113")->Rule, history::TRule::Unproven) << "set up again before it sweeps";

    store->SetWatch({"192.0.2", 15, 1000, true, "00:00:5e:00:53:01", 0, history::TRule::Gateway});
    store->Looked("192.0.2", 1100);
    // A new interval keeps the look.
    store->SetWatch({"192.0.2", 5, 1000, true, "00:00:5e:00:53:01", 0, history::TRule::Gateway});
    std::optional<history::TWatch> w = store->ReadWatch("192.0.2");
    ASSERT_TRUE(w);
    EXPECT_EQ(std::tie(w->EveryMinutes, w->Since, w->OwnAddress, w->GatewayHardware, w->LookedAt, w->Rule),
              std::make_tuple(5, history::TTime{1000}, true, std::string("00:00:5e:00:53:01"), history::TTime{1100},
                              history::TRule::Gateway));
    store->SetWatch({"203.0.113", 5, 1000, true, "", 0, history::TRule::Address});
    EXPECT_EQ(store->ReadWatch("203.0.113")->Rule, history::TRule::Address);

    history::TSweepFacts before{
        "192.0.2", 1050, 1, 40, {{5, true, false, ""}}, {{5, history::TSweepFacts::TKind::Came, ""}}};
    history::TSweepFacts after{"192.0.2", 1200, 1, 40, {{6, true, false, ""}}, {}};
    after.Changes = {{5, history::TSweepFacts::TKind::Went, ""},
                     {6, history::TSweepFacts::TKind::NewDevice, "00:00:5e:00:53:06"}};
    store->WriteSweep(before);
    store->WriteUnswept("192.0.2", 1150, history::TUnswept::Elsewhere);
    store->WriteSweep(after);
    store->WriteUnswept("198.51.100", 1160, history::TUnswept::Elsewhere);

    const std::vector<history::TChangeSeen> seen = store->ChangesSince("192.0.2", w->LookedAt);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::tie(seen[0].At, seen[0].Host, seen[0].Kind),
              std::make_tuple(history::TTime{1200}, 5, history::TSweepFacts::TKind::Went));
    EXPECT_EQ(std::tie(seen[1].Host, seen[1].Kind, seen[1].Hardware),
              std::make_tuple(6, history::TSweepFacts::TKind::NewDevice, std::string("00:00:5e:00:53:06")));
    EXPECT_EQ(store->UnsweptSince("192.0.2", 0), std::vector<history::TTime>{1150});
    EXPECT_EQ(store->SweepsSince("192.0.2", 0).Sweeps, 2) << "a run off the network is no sweep";

    store->Prune(1155);
    EXPECT_TRUE(store->UnsweptSince("192.0.2", 0).empty());
    EXPECT_EQ(store->UnsweptSince("198.51.100", 0).size(), 1u);
    store->ClearSegment("198.51.100");
    EXPECT_TRUE(store->UnsweptSince("198.51.100", 0).empty());
    EXPECT_TRUE(store->ReadWatch("192.0.2")) << "clearing another segment leaves this one's watch";
    store->RemoveWatch("192.0.2");
    EXPECT_FALSE(store->ReadWatch("192.0.2"));
    EXPECT_EQ(store->SweepsSince("192.0.2", 0).Sweeps, 1) << "the recorded sweeps stay";
    EXPECT_EQ(store_files::Value(file, "PRAGMA integrity_check"), "ok");
}

// The writer does what it is asked in the order it was asked, also when
// another program's write lock holds it up and several requests wait: a
// name learnt before "clear" is cleared with the rest, never written after
// it.
TEST(HistoryOfASegment, TheWriterKeepsTheOrderItWasAskedIn) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    history::THistory h(0);
    h.Open(file.string());
    h.Show("192.0.2");
    THosts hosts;
    for (int n = 1; n <= 254; ++n) {
        hosts[static_cast<std::size_t>(n)].State = THostState::Silent;
        hosts[static_cast<std::size_t>(n)].IP = "192.0.2." + std::to_string(n);
    }
    hosts[7].State = THostState::Answered;
    hosts[7].HardwareAddress = "00:00:5e:00:53:07";
    h.Complete("192.0.2", hosts, 100, 1000);
    h.Flush();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    THost unnamed;
    h.SetLabel("192.0.2", 9, unnamed, "printer", 1100);  // waits for the lock
    THost seven = hosts[7];
    seven.Name = "seven.lab";
    h.Learned("192.0.2", 7, seven, 1100);
    h.Clear("192.0.2");
    win::Sleep(300);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    h.Flush();
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM addresses"), "0") << "the name came back after clear";
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM device_addresses"), "0");
    EXPECT_EQ(store_files::Value(file, "SELECT label FROM address_labels WHERE host = 9"), "printer");
    EXPECT_EQ(h.TakeFault(), "");
}

// A store of the first schema, as the program of that version left it, is
// taken up: migrated one step, its rows kept.
// What a host offers is asked once an hour, and again when its card
// changed; what was found outlives the window (a second history on the same
// store, as after a restart, knows it), and a clock that went back asks.
TEST(HistoryOfASegment, WhatAHostOffersIsAskedOnceAnHourAndWhenItsCardChanged) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    const std::string card = "00:00:5e:00:53:07", other = "00:00:5e:00:53:08";
    THosts hosts;
    for (int n = 1; n <= 254; ++n) {
        hosts[static_cast<std::size_t>(n)].State = THostState::Silent;
        hosts[static_cast<std::size_t>(n)].IP = "192.0.2." + std::to_string(n);
    }
    hosts[7].State = THostState::Answered;
    hosts[7].HardwareAddress = card;
    hosts[9].State = THostState::Answered;  // off the link: no card known
    {
        history::THistory h(0);
        h.Open(file.string());
        h.Show("192.0.2");
        EXPECT_FALSE(h.KnownServices(7, hosts[7], 1000)) << "never asked";
        h.Complete("192.0.2", hosts, 100, 1000);
        hosts[7].Services = 0x5;
        hosts[9].Services = 0x2;
        h.ServicesFound("192.0.2", 7, hosts[7], 1000);
        h.ServicesFound("192.0.2", 9, hosts[9], 1000);
        THost never = hosts[20];
        h.ServicesFound("192.0.2", 20, never, 1000);  // an address no sweep has seen: not kept
        EXPECT_EQ(h.KnownServices(7, hosts[7], 1100), std::optional<std::uint32_t>(0x5)) << "the same window";
        h.Flush();
        EXPECT_EQ(h.TakeFault(), "");
    }
    history::THistory h(0);
    h.Open(file.string());
    h.Show("192.0.2");
    THost moved = hosts[7];
    moved.HardwareAddress = other;
    struct {
        const char* what;
        int n;
        const THost& host;
        std::time_t now;
        std::optional<std::uint32_t> known;
    } const cases[] = {
        {"asked a minute ago", 7, hosts[7], 1060, 0x5},
        {"with no card, asked 59 minutes ago", 9, hosts[9], 1000 + 59 * 60, 0x2},
        {"asked an hour ago", 7, hosts[7], 1000 + 3600, std::nullopt},
        {"another card at the address", 7, moved, 1060, std::nullopt},
        {"the clock went back", 7, hosts[7], 900, std::nullopt},
        {"never asked", 20, hosts[20], 1060, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(h.KnownServices(c.n, c.host, c.now), c.known) << c.what;
    EXPECT_EQ(store_files::Value(file, "SELECT count(*) FROM addresses WHERE services_at IS NOT NULL"), "2");
}

TEST(Store, AnOlderStoreIsMigratedAndKeepsItsData) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    store_files::MakeStore(file, 1);
    store_files::Query(file,
                       "INSERT INTO sweeps VALUES(1, '192.0.2', 500, 1, 30, x'00');"
                       "INSERT INTO addresses VALUES('192.0.2', 3, 500, 500, 500, NULL, '00:00:5e:00:53:03', 'nas');"
                       "INSERT INTO devices VALUES('00:00:5e:00:53:03', 500);"
                       "INSERT INTO device_addresses VALUES('00:00:5e:00:53:03', '192.0.2', 3, 500, 500);");
    std::string message;
    auto store = history::TStore::Open(file.string(), message, 1000);
    ASSERT_TRUE(store) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(store_files::Value(file, "PRAGMA user_version"), std::to_string(history::kSchemaVersion));
    const history::TSegmentHistory h = store->Read("192.0.2");
    EXPECT_TRUE(h.HasLastSweep);
    EXPECT_EQ(h.Addresses.at(3).Name, "nas");
    EXPECT_EQ(h.Addresses.at(3).NameSource, "");
    EXPECT_EQ(h.Devices.at("00:00:5e:00:53:03").Places.size(), 1u);
    // What the new version added works on the old data.
    store->SetDeviceLabel("00:00:5e:00:53:03", "backup", 1000);
    EXPECT_EQ(store->Read("192.0.2").Devices.at("00:00:5e:00:53:03").Label, "backup");
    store->SetServices("192.0.2", 3, 0x5, 1000, "00:00:5e:00:53:03");
    const history::TAddressSeen three = store->Read("192.0.2").Addresses.at(3);
    EXPECT_EQ(std::tie(three.Services, three.ServicesAt, three.ServicesHardware),
              std::make_tuple(std::uint32_t{0x5}, history::TTime{1000}, std::string("00:00:5e:00:53:03")));
    EXPECT_EQ(store_files::Value(file, "PRAGMA integrity_check"), "ok");
}

// What history makes of a segment's sweeps, without a window: each host's
// change against the last completed sweep, new and moved cards, and the
// notification's text, new devices first.
TEST(HistoryOfASegment, ChangesNewAndMovedDevicesAndTheirNotification) {
    const fs::path file = ScratchDirectory("store") / "hosts.sqlite";
    history::THistory h(0);  // no window: its faults go nowhere
    h.Open(file.string());
    h.Show("192.0.2");
    auto host = [](THostState state, const std::string& ip, const std::string& card) {
        THost x;
        x.State = state;
        x.IP = ip;
        x.HardwareAddress = card;
        return x;
    };
    THosts first;
    for (int n = 1; n <= 254; ++n)
        first[static_cast<std::size_t>(n)] = host(THostState::Silent, "192.0.2." + std::to_string(n), "");
    first[5] = host(THostState::Answered, "192.0.2.5", "00:00:5e:00:53:05");
    first[9] = host(THostState::Present, "192.0.2.9", "00:00:5e:00:53:09");
    EXPECT_EQ(h.Complete("192.0.2", first, 100, 1000), "") << "a segment's first sweep finds nothing new";
    THosts second = first;
    second[5] = host(THostState::Silent, "192.0.2.5", "");
    second[6] = host(THostState::Answered, "192.0.2.6", "00:00:5e:00:53:06");
    second[7] = host(THostState::Answered, "192.0.2.7", "");
    second[9] = host(THostState::Silent, "192.0.2.9", "");
    second[10] = host(THostState::Present, "192.0.2.10", "00:00:5e:00:53:09");
    EXPECT_EQ(h.Complete("192.0.2", second, 100, 2000),
              "新设备: 192.0.2.6\n新出现: 192.0.2.6, 192.0.2.7\n已消失: 192.0.2.5");
    EXPECT_TRUE(second[6].NewDevice);
    EXPECT_EQ(second[6].Change, THostChange::Came);
    EXPECT_EQ(second[5].Change, THostChange::Went);
    EXPECT_EQ(second[5].ComparedWith, 1000);
    EXPECT_FALSE(second[10].NewDevice) << "seen on the segment before, at another address";
    EXPECT_EQ(second[10].FormerAddress, "192.0.2.9");
    EXPECT_EQ(second[10].FormerAt, 1000);
    EXPECT_EQ(second[10].Change, THostChange::None) << "present is not answering";
    // What the past tells a tile: when it last answered, as what.
    THost gone = host(THostState::Silent, "192.0.2.5", "");
    h.Annotate(5, gone);
    EXPECT_EQ(gone.LastAnswered, 1000);
    EXPECT_EQ(gone.LastHardware, "00:00:5e:00:53:05");
    THost never = host(THostState::Silent, "192.0.2.99", "");
    h.Annotate(99, never);
    EXPECT_TRUE(never.NeverSeen);
    h.Flush();
    EXPECT_EQ(store_files::Value(file, "SELECT group_concat(kind, ' ') FROM (SELECT kind FROM changes ORDER BY id)"),
              "went new-device came came moved");
}

// ---------------------------------------------------------------- the window

#ifndef _WIN32
// Reads `fd` until a line `line` comes, for at most `ms`; whether it came.
bool WaitForLine(int fd, const std::string& line, int ms) {
    std::string seen;
    const win::DWORD start = win::GetTickCount();
    while (win::GetTickCount() - start < static_cast<win::DWORD>(ms)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) return false;
        if (c != '\n') {
            seen += c;
            continue;
        }
        if (seen == line) return true;
        seen.clear();
    }
    return false;
}

#endif

class History : public Sweep {
protected:
    void TearDown() override {
        Sweep::TearDown();
#ifndef _WIN32
        for (const auto& m : mounted) umount2(m.c_str(), MNT_DETACH);
        // The link's hosts back where the other tests of this program expect them.
        if (movedLinkHosts) {
            EXPECT_EQ(lab::MoveLinkHost("loud", lab::kLinkAnswering), "");
            EXPECT_EQ(lab::MoveLinkHost("quiet", lab::kLinkArpOnly), "");
            EXPECT_EQ(lab::MoveLinkHost("spare", 0), "");
        }
#endif
        for (auto [n, up] : switched) EXPECT_EQ(lab::SwitchLabHost(n, !up), "") << "host " << n;
    }

    // Switches a lab host, and back when the test ends.
    void Switch(int n, bool up) {
        ASSERT_EQ(lab::SwitchLabHost(n, up), "");
        if (!switched.erase(n)) switched[n] = up;
    }

    // A window that sweeps `prefix` once, its names learnt, and the
    // moments just before it was pressed and just after it completed.
    std::pair<std::time_t, std::time_t> SweepAndName(const std::string& prefix) {
        auto& f = *form;
        const std::time_t before = std::time(nullptr);
        Press(f, prefix);
        EXPECT_TRUE(Settle(f));
        const std::time_t after = std::time(nullptr);
        EXPECT_TRUE(f.NameLookups().Threads()->WaitIdle(20000));
        win::ProcessMessages();
        f.DispatchPending(SHOWHOSTNAME);
        return {before, after};
    }

    // Closes the window, as the user does; its history is written by then,
    // and its name lookups and service probes have ended (before the fakes
    // they ask go).
    void Close() {
        std::shared_ptr<win::TThreadGroup> names = form->NameLookups().Threads();
        std::shared_ptr<win::TThreadGroup> probes = form->ServiceProbes().Threads();
        form.reset();
        ASSERT_TRUE(names->WaitIdle(60000));
        ASSERT_TRUE(probes->WaitIdle(60000));
    }

    std::string Hint(int n) const { return win::TProbe::Hint(*form->Tile(n)); }
    std::string Spoken(int n) const { return win::TProbe::AccessibleName(*form->Tile(n)); }
    // Host n's row of the results, field by field (no field is quoted).
    std::vector<std::string> Row(int n) const {
        std::istringstream in(form->ResultsCsv());
        std::string line;
        for (int i = 0; i <= n && std::getline(in, line);) {
            if (line.rfind(form->Host(n).IP + ",", 0) == 0) break;
            ++i;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        return fields;
    }

    // Chooses `path` (a caption, then a submenu's) in tile n's menu.
    void Choose(int n, std::vector<std::string> path) {
        win::testing::SetMenuHook([path, level = std::size_t{0}](const std::vector<std::string>& captions) mutable {
            if (level >= path.size()) return -1;
            const auto it = std::find(captions.begin(), captions.end(), path[level++]);
            return it == captions.end() ? -1 : static_cast<int>(it - captions.begin());
        });
        win::TProbe::RightClick(*form->Tile(n));
    }

    // The local times as a hint shows them, from `around.first` to
    // `around.second`, in `format`.
    static std::set<std::string> Times(std::pair<std::time_t, std::time_t> around, const char* format) {
        std::set<std::string> times;
        for (std::time_t t = around.first; t <= around.second; ++t) {
            char text[32];
            std::strftime(text, sizeof text, format, std::localtime(&t));
            times.insert(text);
        }
        return times;
    }

    // The value after "`label`: " on the hint's line of it, or "".
    static std::string Line(const std::string& hint, const std::string& label) {
        const std::size_t at = hint.find("\n" + label + ": ");
        if (at == std::string::npos) return {};
        const std::size_t from = at + label.size() + 3;
        return hint.substr(from, hint.find('\n', from) - from);
    }

    std::map<int, bool> switched;  // hosts switched, and how
    std::vector<std::string> mounted;
    bool movedLinkHosts = false;
};

// Sweep the lab and close the window; one host leaves, one comes; start it
// again and sweep: the changes are told against the sweep before the
// restart, and the gone host's hint says when it last answered.
TEST_F(History, AcrossARestartCameAndWentAreToldAgainstTheLastSweepInTheStore) {
    win::testing::SetHostNameLookup([](const std::string& address) {
        return address == lab::Addr(lab::kLabPrefix, 17) ? std::string("files.lab") : std::string();
    });
    Open();
    const auto first = SweepAndName(lab::kLabPrefix);
    Close();

    Switch(17, false);
    Switch(5, true);
    Open();
    // Before any sweep the tiles say nothing of the past.
    EXPECT_EQ(Hint(17), "双击Ping X.X.X.17");
    SweepAndName(lab::kLabPrefix);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;

    const std::set<std::string> minutes = Times(first, "%Y-%m-%d %H:%M");
    const std::set<std::string> seconds = Times(first, "%Y-%m-%d %H:%M:%S");
    // Gone: its cue, the change against the sweep before the restart, and
    // when it last answered, as what.
    EXPECT_EQ(form->Tile(17)->Cue(), win::TCue::Went);
    const std::string gone = Hint(17);
    const std::optional<std::string> lastSeen = Between(gone, "\n上次在线: ", ", files.lab\n");
    ASSERT_TRUE(lastSeen) << gone;
    EXPECT_TRUE(minutes.count(*lastSeen)) << gone;
    const std::optional<std::string> against = Between(gone, "\n变化: 已消失 (与 ", " 的扫描相比)");
    ASSERT_TRUE(against) << gone;
    EXPECT_TRUE(seconds.count(*against)) << gone;
    EXPECT_EQ(Spoken(17).substr(Spoken(17).size() - 10), " 已消失") << Spoken(17);
    const std::vector<std::string> row17 = Row(17);
    ASSERT_EQ(row17.size(), 13u);
    EXPECT_EQ(row17[8], "已消失");
    EXPECT_TRUE(Times(first, "%Y-%m-%d %H:%M:%S").count(row17[10])) << "last seen: " << row17[10];
    // Came: a tile never seen before.
    EXPECT_EQ(form->Tile(5)->Cue(), win::TCue::Came);
    EXPECT_NE(Hint(5).find("\n变化: 新出现 (与 "), std::string::npos) << Hint(5);
    EXPECT_EQ(Row(5)[8], "新出现");
    // Still there: no change; first seen in the first run.
    EXPECT_EQ(form->Tile(1)->Cue(), win::TCue::None);
    EXPECT_TRUE(seconds.count(Row(1)[9])) << "first seen: " << Row(1)[9];
    EXPECT_EQ(Line(Hint(1), "上次在线"), "") << "an answering tile needs no past";
    // Never there, with the segment's history known.
    EXPECT_NE(Hint(40).find("\n从未在线"), std::string::npos) << Hint(40);
}

// The user's labels: asked from the tile's menu, shown first, kept across a
// restart; by address where no hardware address is known. Free addresses
// are copied, one a line, by how long they have been free.
TEST_F(History, LabelsAreKeptAndFreeAddressesAreCopied) {
    Open();
    SweepAndName(lab::kLabPrefix);
    std::vector<std::pair<std::string, std::string>> asked;
    win::testing::SetTextHook([&](const std::string& prompt, const std::string& initial) {
        asked.push_back({prompt, initial});
        return std::optional<std::string>("  core switch ");
    });
    Choose(2, {"备注…"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair("备注 " + lab::Addr(lab::kLabPrefix, 2) + ":", std::string()));
    EXPECT_EQ(Lines(Hint(2))[1], "备注: core switch") << "first, after the line that always comes first";
    EXPECT_EQ(Spoken(2).rfind("core switch " + lab::Addr(lab::kLabPrefix, 2), 0), 0u) << Spoken(2);
    EXPECT_EQ(Row(2)[11], "core switch");
    Close();

    // An address last seen 40 days ago: free for 30 days, not "never".
    const std::time_t now = std::time(nullptr);
    {
        std::string message;
        auto store = history::TStore::Open(StoreFile().string(), message, now);
        ASSERT_TRUE(store) << message;
        store->WriteSweep({lab::kLabPrefix, now - 40 * 24 * 3600, 1, 50, {{33, true, false, ""}}, {}});
    }
    Open();
    SweepAndName(lab::kLabPrefix);
    EXPECT_EQ(Lines(Hint(2))[1], "备注: core switch");
    asked.clear();
    Choose(2, {"备注…"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, "core switch") << "the label to edit";
    // Cancel changes nothing.
    win::testing::SetTextHook([](const std::string&, const std::string&) { return std::nullopt; });
    Choose(2, {"备注…"});
    EXPECT_EQ(Row(2)[11], "core switch");

    std::string never, month;
    for (int n = 1; n <= 254; ++n) {
        if (lab::kLabAnswering.count(n)) continue;
        month += lab::Addr(lab::kLabPrefix, n) + "\n";
        if (n != 33) never += lab::Addr(lab::kLabPrefix, n) + "\n";
    }
    // The first line says which sweeps the list rests on: all three for
    // "never", the two of this run for the last 30 days.
    const std::string segment = "# 网段 " + lab::kLabPrefix;
    Choose(1, {"复制空闲地址", "从未出现"});
    std::string copied = win::TProbe::ClipboardText();
    EXPECT_EQ(copied.substr(0, copied.find('\n') + 1),
              segment + " 的 3 次完整扫描 (自 " + LocalDateMinute(now - 40 * 24 * 3600) + " 起) 中从未出现的地址\n");
    EXPECT_EQ(copied.substr(copied.find('\n') + 1), never);
    Choose(1, {"复制空闲地址", "30天内未出现"});
    copied = win::TProbe::ClipboardText();
    EXPECT_EQ(copied.rfind(segment + " 最近30天的 2 次完整扫描 (自 ", 0), 0u) << copied;
    EXPECT_EQ(copied.substr(copied.find('\n') + 1), month);
}

// Free addresses only where completed sweeps of the segment cover the time
// asked about; otherwise nothing is copied and the box says why.
TEST_F(History, FreeAddressesAreListedOnlyWhereCompletedSweepsCoverTheTime) {
    const std::time_t now = std::time(nullptr);
    const std::string never = "从未出现", month = "30天内未出现";
    const std::string noRecord = "无法列出空闲地址: 网段 " + lab::kLabPrefix + " 还没有完整扫描的记录。";
    struct {
        const char* what;
        std::function<void()> before;  // the store before the window opens
        std::function<void()> then;    // what the user does in it
        std::string ever, thirty;      // the box's text, or the list's first line's start
    } const cases[] = {
        {"a segment never swept", nullptr, nullptr, noRecord,
         "无法列出30天内未出现的地址: 网段 " + lab::kLabPrefix + " 还没有完整扫描的记录。"},
        {"a segment whose history was cleared", nullptr,
         [this] {
             SweepAndName(lab::kLabPrefix);
             boxAnswer = win::IDOK;
             Choose(1, {"清除此网段的历史…"});
         },
         noRecord, "无法列出30天内未出现的地址: 网段 " + lab::kLabPrefix + " 还没有完整扫描的记录。"},
        {"history off (a store of a newer version)",
         [this] {
             fs::create_directories(StoreDirectory());
             store_files::MakeStore(StoreFile(), 2);
             store_files::Query(StoreFile(), "PRAGMA user_version = 99; PRAGMA wal_checkpoint(TRUNCATE)");
         },
         [this] { SweepAndName(lab::kLabPrefix); }, "无法列出空闲地址: 没有可读的扫描历史。",
         "无法列出30天内未出现的地址: 没有可读的扫描历史。"},
        {"a last sweep 40 days old",
         [this, now] {
             std::string message;
             auto store = history::TStore::Open(StoreFile().string(), message, now);
             ASSERT_TRUE(store) << message;
             store->WriteSweep({lab::kLabPrefix, now - 40 * 24 * 3600, 1, 50, {{33, true, false, ""}}, {}});
         },
         nullptr, "# 网段 " + lab::kLabPrefix + " 的 1 次完整扫描 (自 ",
         "无法列出30天内未出现的地址: 网段 " + lab::kLabPrefix + " 最近30天没有完整的扫描。"},
        {"one sweep seconds long", nullptr, [this] { SweepAndName(lab::kLabPrefix); },
         "# 网段 " + lab::kLabPrefix + " 的 1 次完整扫描 (自 ",
         "无法列出30天内未出现的地址: 网段 " + lab::kLabPrefix + " 的扫描记录始于 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dataDir = ScratchDirectory("sodrel-data");
        UseDataDirectory(dataDir);
        if (c.before) c.before();
        Open();
        form->edtIp->SetText(lab::kLabPrefix);
        if (c.then) c.then();
        for (const auto& [entry, expected] : {std::pair{never, c.ever}, std::pair{month, c.thirty}}) {
            SCOPED_TRACE(entry);
            win::SetClipboardText(form.get(), "as it was");
            boxes.clear();
            Choose(1, {"复制空闲地址", entry});
            if (expected.rfind("# ", 0) == 0) {
                EXPECT_TRUE(boxes.empty()) << boxes[0].text;
                EXPECT_EQ(win::TProbe::ClipboardText().rfind(expected, 0), 0u) << win::TProbe::ClipboardText();
            } else {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text.rfind(expected, 0), 0u) << boxes[0].text;
                EXPECT_EQ(win::TProbe::ClipboardText(), "as it was") << "nothing copied";
            }
        }
        Close();
    }
}

// A prefix the system's conversion reads otherwise than it is written
// ("192.0.002": its last part octal) sweeps 192.0.2, as the box always has:
// every word the window adds names what was swept, in plain decimal (the
// hint's address, the CSV, the address copied, the history's window, the
// watch's box).
TEST_F(History, TheWindowsOwnWordsNameTheSegmentSweptInPlainDecimal) {
    Open();
    SweepAndName("192.0.002");
    const std::string address = lab::Addr(lab::kLabPrefix, 17);
    EXPECT_EQ(HintValue(*form->Tile(17), "地址"), address) << Hint(17);
    EXPECT_EQ(form->Host(17).IP, address);
    EXPECT_EQ(Row(17).at(0), address);
    Choose(17, {"复制地址"});
    EXPECT_EQ(win::TProbe::ClipboardText(), address);
    Choose(17, {"历史…"});
    EXPECT_NE(form->TileMenu().HistoryWindow(address), nullptr) << "the host's window, by its address";
    std::vector<std::string> asked;
    win::testing::SetChoiceHook([&](const std::string& text, const std::vector<std::string>&, int) {
        asked.push_back(text);
        return std::optional<int>();
    });
    Choose(17, {"定时记录此网段…"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("网段 " + lab::kLabPrefix + " 未定时记录。", 0), 0u) << asked[0];
}

// The host list: every address of the segment a row, with what the grid
// and the history know of it; sorted by any column (addresses by number),
// filtered, kept up to date while a sweep runs; a row's menu is its tile's,
// Enter opens its history, its rows copy as text. Opened from the grid's
// key (Ctrl+L) and from the tile menu.
TEST_F(History, TheHostListShowsEveryHostSortedAndFilteredAndKeptUpToDate) {
    Open();
    SweepAndName(lab::kLabPrefix);
    win::TProbe::PressKey(*form, "pnl", win::TKey::List);
    win::TListWindow* list = form->TileMenu().HostListWindow();
    ASSERT_NE(list, nullptr) << "Ctrl+L in the grid opens it";
    win::TListLook look = win::TProbe::Look(*list);
    EXPECT_TRUE(look.Visible);
    EXPECT_EQ(look.Caption, "主机列表 - " + lab::kLabPrefix + ".0/24");
    EXPECT_EQ(look.Headers, (std::vector<std::string>{"地址", "状态", "往返时间", "名称", "备注", "硬件地址", "厂商",
                                                      "服务", "最后出现", "变化"}));
    ASSERT_EQ(look.Rows.size(), 254u);
    EXPECT_NE(look.Note.find("应答了ARP但未应答Ping"), std::string::npos) << "it says what its words mean";
    auto addresses = [](const win::TListLook& l) {
        std::vector<std::string> a;
        for (const auto& row : l.Rows) a.push_back(row.at(0));
        return a;
    };
    std::vector<std::string> lab;
    for (int n : lab::kLabAnswering) lab.push_back(lab::Addr(lab::kLabPrefix, n));
    // Addresses in numeric order (.10 before .100), the answering ones
    // with their state and round trip.
    EXPECT_EQ(look.Rows[9][0], lab::Addr(lab::kLabPrefix, 10));
    EXPECT_EQ(look.Rows[16][1], "已应答Ping");
    EXPECT_FALSE(look.Rows[16][2].empty());
    EXPECT_EQ(look.Rows[3][1], "无应答");
    EXPECT_EQ(look.SortColumn, 0);

    // By state: what answered first, by address among itself; again, the other way.
    win::TProbe::ClickHeader(*list, 1);
    look = win::TProbe::Look(*list);
    const std::vector<std::string> byState = addresses(look);
    EXPECT_EQ((std::vector<std::string>(byState.begin(), byState.begin() + 8)), lab);
    EXPECT_EQ(look.SortColumn, 1);
    EXPECT_FALSE(look.Descending);
    win::TProbe::ClickHeader(*list, 1);
    look = win::TProbe::Look(*list);
    EXPECT_TRUE(look.Descending);
    EXPECT_EQ(look.Rows.back()[1], "已应答Ping");
    EXPECT_EQ(look.SortChoice, 1) << "the sort's own list and box show the header's sort";
    EXPECT_TRUE(look.DescendingChecked);
    // The same from the keyboard: a column in the sort's list, the way its
    // check box says; then the box again.
    win::TProbe::PickSort(*list, 0);
    look = win::TProbe::Look(*list);
    EXPECT_EQ(look.SortColumn, 0);
    EXPECT_TRUE(look.Descending);
    EXPECT_EQ(look.Rows.front()[0], lab::Addr(lab::kLabPrefix, 254));
    win::TProbe::ClickDescending(*list);
    look = win::TProbe::Look(*list);
    EXPECT_FALSE(look.Descending);
    EXPECT_FALSE(look.DescendingChecked);
    EXPECT_EQ(look.Rows.front()[0], lab::Addr(lab::kLabPrefix, 1));
    // By address again, and only those there now.
    win::TProbe::PickFilter(*list, 1);
    look = win::TProbe::Look(*list);
    EXPECT_EQ(look.Filter, 1);
    EXPECT_EQ(addresses(look), lab);

    // A sweep with host 7 up: the list follows while the window sweeps.
    Switch(7, true);
    Press(*form, lab::kLabPrefix);
    EXPECT_TRUE(PumpUntil([&] {
        const win::TListLook now = win::TProbe::Look(*list);
        return now.Rows.size() == 9 && now.Rows[3][0] == lab::Addr(lab::kLabPrefix, 7);
    })) << "host 7 listed as there";
    EXPECT_TRUE(Settle(*form));

    // A row's menu is its tile's.
    std::vector<std::vector<std::string>> menus;
    win::testing::SetMenuHook([&](const std::vector<std::string>& captions) {
        menus.push_back(captions);
        return -1;
    });
    win::TProbe::PressKey(*list, 3, win::TKey::Menu);
    win::TProbe::RightClick(*form->Tile(7));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], menus[1]);
    EXPECT_NE(std::find(menus[0].begin(), menus[0].end(), "主机列表…"), menus[0].end());
    // Enter opens the host's history.
    win::TProbe::PressKey(*list, 3, win::TKey::Return);
    ASSERT_NE(form->TileMenu().HistoryWindow(lab::Addr(lab::kLabPrefix, 7)), nullptr);
    // Two rows copied as text, the headers first.
    win::TProbe::SelectRows(*list, {0, 1});
    win::TProbe::PressKey(*list, 0, win::TKey::Copy);
    const std::vector<std::string> copied = Lines(win::TProbe::ClipboardText());
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[0].rfind("地址\t状态\t往返时间\t", 0), 0u) << copied[0];
    EXPECT_EQ(copied[1].rfind(lab::Addr(lab::kLabPrefix, 1) + "\t已应答Ping\t", 0), 0u) << copied[1];
    EXPECT_EQ(copied[2].rfind(lab::Addr(lab::kLabPrefix, 2) + "\t", 0), 0u) << copied[2];
}

// A segment with no route (the test network has none to 10.9.9): every
// tile gray as for silence, as specified, but every word the window adds
// says nothing could be sent, no host is told gone, and the history keeps
// no such sweep (it saw nothing).
TEST_F(History, ASegmentWithNoRouteIsToldUnreachableAndNeverRecorded) {
    Open();
    auto unreachable = [this](const std::string& segment) {
        SweepAndName(segment);
        for (int n = 1; n <= 254; ++n) {
            SCOPED_TRACE(segment + "." + std::to_string(n));
            ASSERT_EQ(form->Tile(n)->Color(), win::clGray);
            ASSERT_EQ(HintValue(*form->Tile(n), "状态"), "无法到达 (没有路由)");
            ASSERT_NE(Hint(n).find("\n(本机没有通往此地址的路由: 回显请求未能发出)"), std::string::npos) << Hint(n);
            ASSERT_EQ(Row(n).at(1), "无法到达 (没有路由)");
            ASSERT_EQ(form->Tile(n)->Cue(), win::TCue::None) << "nothing is known: no host went";
        }
    };
    unreachable("10.9.9");
#ifndef _WIN32
    // The lab swept, then its route gone: its answering hosts are not told
    // gone, and only the first sweep is its.
    SweepAndName(lab::kLabPrefix);
    ASSERT_EQ(std::system("ip route del 192.0.2.0/24"), 0);
    unreachable(lab::kLabPrefix);
    EXPECT_EQ(std::system("ip route add 192.0.2.0/24 via 169.254.77.2 dev lab0"), 0);
#endif
    Close();
    EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps WHERE segment = '10.9.9'"), "0");
#ifndef _WIN32
    EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps WHERE segment = '192.0.2'"), "1");
#endif
}

// "Free for 30 days" is one rule, so the segment's map and the menu's list
// say the same of one store, whatever lies near the edges of the 30 days:
// each case a store of its own, written through the store's own API.
TEST_F(History, TheMapAndTheMenuAgreeOnWhatHasBeenFreeFor30Days) {
    const std::string segment = lab::kLabPrefix;
    const std::time_t now = std::time(nullptr);
    const std::vector<history::TTime> bounds = timeline::DayBounds(now);
    const history::TTime today = std::max<history::TTime>(now - 60, bounds[timeline::kDays - 1]);
    auto sweep = [&](history::TTime at, int host, bool answered) {
        history::TSweepFacts facts{segment, at, answered ? 1 : 0, 50, {}, {}};
        if (host) facts.Hosts.push_back({host, answered, !answered, "00:00:5e:00:53:0" + std::to_string(host)});
        return facts;
    };
    struct {
        const char* what;
        std::vector<history::TSweepFacts> sweeps;
        const char* then;                    // SQL run on the store afterwards
        std::optional<std::set<int>> inUse;  // nullopt: cannot tell
    } const cases[] = {
        {"host 6 last answered between 30 x 24 hours ago and the map's first midnight",
         {sweep((now - 30 * 24 * 3600 + bounds.front()) / 2, 6, true), sweep(today, 0, false)},
         nullptr,
         std::set<int>{}},
        {"host 7 there by ARP alone, in sweeps written before presence was kept in them",
         {sweep(bounds.front() + 3600, 7, false), sweep(today, 0, false)},
         "UPDATE sweeps SET present_hosts = NULL",
         std::set<int>{7}},
        {"the record starting a minute into the map's first day",
         {sweep(bounds.front() + 60, 0, false), sweep(today, 0, false)},
         nullptr,
         std::set<int>{}},
        {"the last sweep yesterday",
         {sweep(bounds.front() + 3600, 0, false), sweep(bounds[timeline::kDays - 2] + 3600, 0, false)},
         nullptr,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dataDir = ScratchDirectory("sodrel-data");
        UseDataDirectory(dataDir);
        std::string message;
        {
            auto store = history::TStore::Open(StoreFile().string(), message, now);
            ASSERT_TRUE(store) << message;
            for (const history::TSweepFacts& facts : c.sweeps) store->WriteSweep(facts);
        }
        if (c.then) store_files::Query(StoreFile(), c.then);
        auto store = history::TStore::Open(StoreFile().string(), message, now);
        ASSERT_TRUE(store) << message;
        const timeline::TSegmentFigures map = timeline::ReadSegment(store.get(), segment, now);

        Open();
        form->edtIp->SetText(segment);
        win::SetClipboardText(form.get(), "as it was");
        boxes.clear();
        Choose(1, {"复制空闲地址", "30天内未出现"});
        const std::vector<std::string> listed = Lines(win::TProbe::ClipboardText());
        Close();

        EXPECT_EQ(map.Covered, c.inUse.has_value());
        if (!c.inUse) {
            EXPECT_TRUE(map.Free.empty());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "无法列出30天内未出现的地址: 网段 " + segment + " 今天还没有完整的扫描。");
            EXPECT_NE(
                timeline::SegmentText(map).find("\n30天内空闲: 无法判断 (网段 " + segment + " 今天还没有完整的扫描)"),
                std::string::npos)
                << timeline::SegmentText(map);
            continue;
        }
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_EQ(std::set<int>(map.InUse.begin(), map.InUse.end()), *c.inUse);
        std::vector<std::string> free;
        for (int n : map.Free) free.push_back(lab::Addr(segment, n));
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()), free)
            << "the menu lists what the map shows";
        EXPECT_EQ(free.size(), 254 - c.inUse->size());
    }
}

#ifndef _WIN32
// The watch from the tile menu: the box tells how the segment is watched
// and offers the intervals and off. The link segment has no router, so its
// network is known by this machine's address only if the user confirms
// that weaker rule. No user manager can be asked from here (none is named
// to this process, so none of the machine's is reached): the watch is
// recorded, and the box gives the crontab line that runs it,
// also put on the clipboard. Off takes the watch down again.
TEST_F(History, TheTileMenuTellsTheWatchAndSetsItUpAndTakesItDown) {
    struct TUnset {
        std::vector<std::pair<std::string, std::string>> kept;
        TUnset() {
            for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
                if (const char* v = std::getenv(name)) kept.emplace_back(name, v);
            ::unsetenv("XDG_RUNTIME_DIR");
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        ~TUnset() {
            for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
        }
    } noManager;
    struct TAsked {
        std::string text;
        std::vector<std::string> choices;
        int current;
    };
    std::vector<TAsked> asked;
    std::optional<int> answer;
    win::testing::SetChoiceHook([&](const std::string& text, const std::vector<std::string>& choices, int current) {
        asked.push_back({text, choices, current});
        return answer;
    });
    auto watched = [this] { return store_files::Query(StoreFile(), "SELECT every_minutes FROM watches"); };
    Open();
    form->edtIp->SetText(lab::kLinkPrefix);
    const std::vector<std::string> choices{"每 5 分钟", "每 15 分钟", "每 60 分钟", "关闭"};

    Choose(1, {"定时记录此网段…"});  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("网段 " + lab::kLinkPrefix + " 未定时记录。\n最后记录的扫描: 无\n", 0), 0u)
        << asked[0].text;
    EXPECT_EQ(asked[0].choices, choices);
    EXPECT_EQ(asked[0].current, 3);
    EXPECT_TRUE(boxes.empty());

    // The link has no router: nothing proves its network but this
    // machine's own address there, which only the user may settle for,
    // told what it means. The look runs off the UI thread.
    const std::string weaker = "无法确认网段 " + lab::kLinkPrefix + " 所在的网络: " + lab::kLinkPrefix +
                               ".0/24 所在的网络没有路由器 (网关)。\n是否仅凭本机在网段中的地址识别此网络? ";
    answer = 1;
    boxAnswer = win::IDCANCEL;
    Choose(1, {"定时记录此网段…"});
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, win::TBoxKind::Question);
    EXPECT_EQ(boxes[0].text.rfind(weaker, 0), 0u) << boxes[0].text;
    EXPECT_TRUE(watched().empty()) << "declined: nothing recorded";

    boxes.clear();
    boxAnswer = win::IDOK;
    Choose(1, {"定时记录此网段…"});
    ASSERT_TRUE(PumpUntil([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[0].text.rfind(weaker, 0), 0u) << boxes[0].text;
    const std::string& box = boxes[1].text;
    EXPECT_EQ(
        box.rfind("已记录: 网段 " + lab::kLinkPrefix +
                      " 每 15 分钟记录一次。\n识别网络: 本机在网段中的地址 (任何使用相同地址的网络都算作此网络)\n",
                  0),
        0u)
        << box;
    EXPECT_NE(box.find("no systemd user manager runs for this user"), std::string::npos) << box;
    const std::string line = box.substr(box.rfind('\n') + 1);
    EXPECT_EQ(line.rfind("*/15 * * * * '", 0), 0u) << line;
    EXPECT_NE(line.find("' '--sweep' '" + lab::kLinkPrefix + "' '--scheduled'"), std::string::npos) << line;
    EXPECT_EQ(win::TProbe::ClipboardText(), line);
    EXPECT_EQ(watched(), store_files::Rows{{"15"}});
    EXPECT_EQ(store_files::Query(StoreFile(), "SELECT rule FROM watches"), store_files::Rows{{"address"}});

    SweepAndName(lab::kLinkPrefix);
    answer = std::nullopt;
    boxes.clear();
    Choose(1, {"定时记录此网段…"});
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3].text.rfind("网段 " + lab::kLinkPrefix + " 每 15 分钟记录一次, 自 ", 0), 0u) << asked[3].text;
    EXPECT_NE(asked[3].text.find(" 起。\n识别网络: 本机在网段中的地址 (任何使用相同地址的网络都算作此网络)\n"
                                 "系统的计划任务中没有它。\n最后记录的扫描: 20"),
              std::string::npos)
        << asked[3].text;
    EXPECT_EQ(asked[3].current, 1);

    answer = 3;
    Choose(1, {"定时记录此网段…"});
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_TRUE(watched().empty());
}
#endif

// Clearing asks first; Cancel keeps everything, OK forgets the segment's
// past (its labels stay): the next sweep is a first one again.
TEST_F(History, ClearingTheSegmentsHistoryAsksFirstAndKeepsTheLabels) {
    Open();
    SweepAndName(lab::kLabPrefix);
    win::testing::SetTextHook([](const std::string&, const std::string&) { return std::optional<std::string>("gw"); });
    Choose(1, {"备注…"});
    Switch(6, true);
    boxAnswer = win::IDCANCEL;
    Choose(1, {"清除此网段的历史…"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, win::TBoxKind::Question);
    EXPECT_NE(boxes[0].text.find(lab::kLabPrefix), std::string::npos) << boxes[0].text;
    SweepAndName(lab::kLabPrefix);
    EXPECT_EQ(form->Tile(6)->Cue(), win::TCue::Came) << "Cancel cleared nothing";

    boxAnswer = win::IDOK;
    Choose(1, {"清除此网段的历史…"});
    Close();
    Switch(6, false);
    Open();
    SweepAndName(lab::kLabPrefix);
    EXPECT_EQ(form->Tile(6)->Cue(), win::TCue::None) << "no past to compare with";
    EXPECT_EQ(Line(Hint(6), "上次在线"), "");
    EXPECT_EQ(Hint(6).find("从未在线"), std::string::npos) << "a segment without history says nothing of never";
    EXPECT_EQ(Lines(Hint(1))[1], "备注: gw");
}

// Everything a sweep writes belongs to the segment it swept, whatever the
// prefix box says meanwhile: the menu's actions about the box's segment
// (another one, or none at all), used while the lab is swept and after it,
// never take the grid's place. Each lab sweep is recorded as the lab's and
// compared with the lab's last sweep.
TEST_F(History, ASweepIsRecordedUnderTheSegmentItSweptWhateverTheBoxSays) {
    win::testing::SetTextHook(
        [](const std::string&, const std::string&) { return std::optional<std::string>("mine"); });
    const std::vector<std::string> actions[] = {
        {"备注…"}, {"复制空闲地址", "从未出现"}, {"复制空闲地址", "30天内未出现"}, {"清除此网段的历史…"}};
    Open();
    SweepAndName(lab::kLabPrefix);
    int sweeps = 1;
    for (const std::string& box : {lab::kSilentPrefix, std::string("1.2.3.4.5")}) {
        for (const auto& action : actions) {
            for (const bool during : {true, false}) {
                SCOPED_TRACE("box " + box + ", " + action.back() + (during ? ", during the sweep" : ", after it"));
                Press(*form, lab::kLabPrefix);
                if (!during) {
                    ASSERT_TRUE(Settle(*form));
                }
                form->edtIp->SetText(box);
                Choose(2, action);
                EXPECT_EQ(form->History().Segment(), lab::kLabPrefix) << "the grid's history stays the lab's";
                ASSERT_TRUE(Settle(*form));
                ++sweeps;
                form->History().Flush();
                EXPECT_EQ(store_files::Value(StoreFile(), "SELECT group_concat(DISTINCT segment) FROM sweeps"),
                          lab::kLabPrefix);
                EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"), std::to_string(sweeps));
                EXPECT_EQ(store_files::Value(StoreFile(), "SELECT group_concat(DISTINCT segment) FROM addresses"),
                          lab::kLabPrefix);
                for (int n = 1; n <= 254; ++n) {
                    ASSERT_EQ(form->Tile(n)->Cue(), win::TCue::None) << "host " << n << ": compared with the lab";
                }
            }
        }
    }
}

// Files that must not be written: each is told once, with its path and its
// cause; the sweep is exact; no file is lost.
TEST_F(History, AStoreThatIsNotOursIsNeverWrittenAndTheSweepIsExact) {
    struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool movedAside;   // else left as it was, and history off
        const char* says;  // in the message
    } const cases[] = {
        {"another program's database", store_files::MakeForeignDatabase, true, "不是 Sodrel 的历史记录"},
        {"a corrupt store",
         [](const fs::path& p) {
             store_files::MakeStore(p, 2);
             store_files::Query(p, "PRAGMA wal_checkpoint(TRUNCATE)");
             std::string bytes = store_files::Bytes(p);
             for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
             store_files::WriteBytes(p, bytes);
         },
         true, "已损坏"},
        {"a truncated store",
         [](const fs::path& p) {
             store_files::MakeStore(p, 2);
             store_files::Query(p, "PRAGMA wal_checkpoint(TRUNCATE)");
             const std::string bytes = store_files::Bytes(p);
             store_files::WriteBytes(p, bytes.substr(0, bytes.size() / 2));
         },
         true, "已损坏"},
        {"not a database at all", [](const fs::path& p) { store_files::WriteBytes(p, "hosts: 10, 20\n"); }, true,
         "不是 Sodrel 的历史记录"},
        {"a store of a newer schema",
         [](const fs::path& p) {
             store_files::MakeStore(p, 2);
             store_files::Query(p, "PRAGMA user_version = 99; PRAGMA wal_checkpoint(TRUNCATE)");
         },
         false, "更新版本"},
        // Known from its header: its schema is never read.
        {"a store of a newer schema that this SQLite cannot read",
         [](const fs::path& p) {
             store_files::MakeStore(p, 2);
             store_files::Query(p, "PRAGMA journal_mode = DELETE");
             store_files::Query(p,
                                "PRAGMA user_version = 99; PRAGMA writable_schema = ON;"
                                "INSERT INTO sqlite_schema VALUES('view', 'seen', 'seen', 0, "
                                "'CREATE VIEW seen AS SELECT string_agg(host, '','' ORDER BY host) FROM addresses')");
         },
         false, "更新版本"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dataDir = ScratchDirectory("sodrel-data");
        UseDataDirectory(dataDir);
        fs::create_directories(StoreDirectory());
        c.make(StoreFile());
        const std::string bytes = store_files::Bytes(StoreFile());
        boxes.clear();
        Open();
        SweepAndName(lab::kLabPrefix);
        for (int n = 1; n <= 254; ++n)
            ASSERT_EQ(Color(n), lab::kLabAnswering.count(n) ? win::clRed : win::clGray) << "host " << n;
        EXPECT_EQ(form->StatusBar1->Text(1), std::to_string(lab::kLabAnswering.size()));
        ASSERT_EQ(boxes.size(), 1u) << "told once";
        const std::string& text = boxes[0].text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find(StoreFile().string()), std::string::npos) << text;
        Close();
        if (c.movedAside) {
            // "已移至 <folder>hosts.sqlite.bad-<yyyymmdd>-<hhmmss>", a line of its own
            const std::optional<std::string> aside = Between(text, "已移至 ", "\n");
            ASSERT_TRUE(aside) << text;
            const std::string kind = "hosts.sqlite.bad-", shape = "dddddddd-dddddd";
            const std::size_t at = aside->rfind(kind);
            ASSERT_TRUE(at != std::string::npos && aside->size() == at + kind.size() + shape.size()) << text;
            for (std::size_t i = 0; i < shape.size(); ++i) {
                const char c = (*aside)[at + kind.size() + i];
                ASSERT_TRUE(shape[i] == 'd' ? c >= '0' && c <= '9' : c == shape[i]) << text;
            }
            EXPECT_EQ(store_files::Bytes(*aside), bytes) << "the file moved aside is as it was";
            // A new store took its place, and the sweep is in it.
            EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"), "1");
        } else {
            EXPECT_EQ(store_files::Bytes(StoreFile()), bytes) << "left untouched";
        }
    }
}

#ifndef _WIN32
// The user's data is the user's alone.
TEST_F(History, TheStoreAndItsDirectoryAreTheUsersAlone) {
    Open();
    SweepAndName(lab::kLabPrefix);
    struct stat st {};
    ASSERT_EQ(stat(StoreDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = StoreFile().string() + suffix;
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
        EXPECT_EQ(st.st_uid, getuid()) << file;
    }
}

// Faults of the system under the store: a read-only place, a full disk, a
// lock that another program holds past the time-out. Each told once with
// its cause; every sweep exact; what the store held is still there.
TEST_F(History, AStoreThatCannotBeWrittenIsToldOnceAndTheSweepsGoOnExactly) {
    auto exact = [&] {
        for (int n = 1; n <= 254; ++n)
            if (Color(n) != (lab::kLabAnswering.count(n) ? win::clRed : win::clGray)) return false;
        return true;
    };
    // A read-only place: mounted so, which even root cannot write.
    {
        SCOPED_TRACE("read-only directory");
        Open();
        SweepAndName(lab::kLabPrefix);
        Close();
        const std::string dir = StoreDirectory().string();
        ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
        mounted.push_back(dir);
        ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << strerror(errno);
        boxes.clear();
        Open();
        for (int i = 0; i < 2; ++i) {
            SweepAndName(lab::kLabPrefix);
            EXPECT_TRUE(exact());
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("历史记录不可用"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(StoreFile().string()), std::string::npos) << boxes[0].text;
        Close();
        umount2(dir.c_str(), MNT_DETACH);
        mounted.pop_back();
        EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"), "1") << "the first run's sweep";
    }
    // A full disk: a small file system, filled up once the store is open.
    {
        SCOPED_TRACE("full disk");
        dataDir = ScratchDirectory("sodrel-data");
        UseDataDirectory(dataDir);
        const std::string disk = dataDir.string();
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m"), 0) << strerror(errno);
        mounted.push_back(disk);
        boxes.clear();
        Open();
        SweepAndName(lab::kLabPrefix);
        // That sweep is written before the disk fills: the writer is a
        // thread of its own, and the filler was at times first.
        form->History().Flush();
        {
            std::ofstream filler(dataDir / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        for (int i = 0; i < 3; ++i) {
            SweepAndName(lab::kLabPrefix);
            EXPECT_TRUE(exact());
        }
        ASSERT_EQ(boxes.size(), 1u) << "told once";
        EXPECT_NE(boxes[0].text.find("历史记录无法写入"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(StoreFile().string()), std::string::npos) << boxes[0].text;
        Close();
        fs::remove(dataDir / "filler");
        EXPECT_EQ(store_files::Value(StoreFile(), "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"), "1") << "the sweep before it filled";
    }
    // A lock held by another program for longer than the store waits.
    {
        SCOPED_TRACE("lock held by another process");
        dataDir = ScratchDirectory("sodrel-data");
        UseDataDirectory(dataDir);
        boxes.clear();
        Open();
        SweepAndName(lab::kLabPrefix);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const std::string file = StoreFile().string();
        const pid_t holder = fork();
        if (holder == 0) {
            dup2(ready[1], 1);
            execl("/usr/bin/python3", "python3", "-c",
                  "import sqlite3, sys, time\n"
                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                  "c.execute('BEGIN IMMEDIATE')\n"
                  "print('held', flush=True)\n"
                  "time.sleep(6)\n",
                  file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        const bool held = WaitForLine(ready[0], "held", 30000);
        close(ready[0]);
        ASSERT_TRUE(held) << "the other program never took the lock";
        const std::time_t start = std::time(nullptr);
        SweepAndName(lab::kLabPrefix);
        EXPECT_TRUE(exact());
        EXPECT_LE(std::time(nullptr) - start, 2) << "the sweep never waits for the store";
        EXPECT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 10000)) << "the writer gives up, and says so";
        int status = 0;
        waitpid(holder, &status, 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("locked"), std::string::npos) << boxes[0].text;
        // The lock gone, the next sweep is written again, and said nothing.
        SweepAndName(lab::kLabPrefix);
        Close();
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"), "2");
    }
}

// On the link segment, whose cards the neighbour table tells: sweep and
// close; one host leaves, one moves to another address, a card never seen
// joins; start again and sweep.
TEST_F(History, AcrossARestartNewAndMovedDevicesAreToldByCueHintSpokenNameAndCsv) {
    win::testing::SetHostNameLookup([](const std::string& address) {
        return address == lab::Addr(lab::kLinkPrefix, lab::kLinkAnswering) ? std::string("loud.lab") : std::string();
    });
    Open();
    const auto first = SweepAndName(lab::kLinkPrefix);
    Close();

    movedLinkHosts = true;
    ASSERT_EQ(lab::MoveLinkHost("loud", 0), "");    // leaves
    ASSERT_EQ(lab::MoveLinkHost("quiet", 21), "");  // moves from .20
    ASSERT_EQ(lab::MoveLinkHost("spare", 40), "");  // a card never seen
    Open();
    SweepAndName(lab::kLinkPrefix);
    EXPECT_TRUE(boxes.empty());

    // The new card: its own cue, the hint's line, the spoken name, the CSV.
    EXPECT_EQ(form->Host(40).HardwareAddress, lab::kLinkSpareCard);
    EXPECT_EQ(form->Tile(40)->Cue(), win::TCue::New);
    EXPECT_NE(Hint(40).find("\n变化: 新设备\n"), std::string::npos) << Hint(40);
    EXPECT_NE(Spoken(40).find(" 新设备"), std::string::npos) << Spoken(40);
    EXPECT_EQ(Row(40)[8], "新设备 新出现");
    // The moved card: where it was, and since when.
    const std::string moved = Hint(21);
    const std::optional<std::string> since = Between(moved, "\n此前地址: 198.18.7.20 (", ")");
    ASSERT_TRUE(since) << moved;
    EXPECT_TRUE(Times(first, "%Y-%m-%d").count(*since)) << moved;
    EXPECT_EQ(form->Tile(21)->Cue(), win::TCue::None) << "not new: seen on this segment before";
    EXPECT_TRUE(form->Tile(21)->Marked());
    // The gone host: when it last answered, with its card and name.
    EXPECT_EQ(form->Tile(lab::kLinkAnswering)->Cue(), win::TCue::Went);
    const std::string gone = Hint(lab::kLinkAnswering);
    const std::optional<std::string> lastSeen =
        Between(gone, "\n上次在线: ", ", " + lab::kLinkAnsweringCard + ", loud.lab\n");
    ASSERT_TRUE(lastSeen) << gone;
    EXPECT_TRUE(Times(first, "%Y-%m-%d %H:%M").count(*lastSeen)) << gone;
    // The address the moved card left says nothing of never.
    EXPECT_EQ(Hint(lab::kLinkArpOnly).find("从未在线"), std::string::npos);

    // The labels follow the card to its new address.
    win::testing::SetTextHook([](const std::string&, const std::string&) { return std::optional<std::string>("nas"); });
    Choose(21, {"备注…"});
    Close();
    ASSERT_EQ(lab::MoveLinkHost("quiet", 22), "");
    Open();
    SweepAndName(lab::kLinkPrefix);
    EXPECT_EQ(Lines(Hint(22))[1], "备注: nas");
    EXPECT_EQ(Row(22)[11], "nas");
    EXPECT_EQ(Lines(Hint(21)).size() > 1 ? Lines(Hint(21))[1] : "", "地址: 198.18.7.21") << "no label left behind";
}

// ---------------------------------------------------------------- processes

// Starts `program` with `args`; its pid. Standard output to `out` when given.
pid_t Start(const std::string& program, const std::vector<std::string>& args, int out = -1, int in = -1) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (out >= 0) dup2(out, 1);
        if (in >= 0) dup2(in, 0);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// No sweep of the store is half written: each answered host of a sweep has
// its address's last answer at that sweep or later, and each change
// belongs to a sweep that is there. Empty when so; else what is wrong.
std::string HalfWritten(const fs::path& file) {
    const std::string half =
        store_files::Value(file,
                           "SELECT count(*) FROM sweeps s WHERE s.answered > (SELECT count(*) FROM addresses a "
                           "WHERE a.segment = s.segment AND a.last_answered >= s.completed_at)");
    const std::string orphans =
        store_files::Value(file, "SELECT count(*) FROM changes WHERE sweep NOT IN (SELECT id FROM sweeps)");
    if (half == "0" && orphans == "0") return {};
    return half + " sweeps without their addresses, " + orphans + " changes without their sweep";
}

// Killed at random moments while it sweeps and writes, a hundred sweeps
// long: after each kill the store passes SQLite's integrity check and holds
// whole sweeps only. Loopback, where every host answers: each sweep writes
// 254 addresses. Each kill comes a random few milliseconds after a random
// sweep completed, while its record is being written or the next sweep
// runs; the program's own speed (a sanitizer's build is slower) sets when.
TEST_F(History, KilledWhileWritingTheStoreHoldsWholeSweepsOnly) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> after(1, 4), delay(0, 25);
    long sweeps = 0;
    int cycle = 0;
    // At least 30 kills, and 100 sweeps written.
    for (; sweeps < 100 || cycle < 30; ++cycle) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = Start(SODREL_SWEEPER, {"127.0.0", "0"}, out[1]);
        close(out[1]);
        ASSERT_GT(pid, 0);
        const bool swept = WaitForLine(out[0], "swept " + std::to_string(after(random)), 60000);
        usleep(static_cast<useconds_t>(delay(random)) * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(out[0]);
        ASSERT_TRUE(swept) << "cycle " << cycle << ": the window swept nothing in a minute";
        ASSERT_EQ(store_files::Value(StoreFile(), "PRAGMA integrity_check"), "ok") << "cycle " << cycle;
        ASSERT_EQ(HalfWritten(StoreFile()), "") << "cycle " << cycle;
        sweeps = std::stol(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"));
    }
}

// Two windows of the same user, each sweeping the same segment a hundred
// times at once: every sweep of both is recorded.
TEST_F(History, TwoWindowsAtOnceRecordEverySweepOfBoth) {
    Open();  // makes the store, then goes
    Close();
    int out[2][2];
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pipe(out[i]), 0);
        pids[i] = Start(SODREL_SWEEPER, {"127.0.0", "100"}, out[i][1]);
        close(out[i][1]);
    }
    for (int i = 0; i < 2; ++i) {
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = read(out[i][0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
        close(out[i][0]);
        int status = 0;
        ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "window " << i;
        EXPECT_NE(said.find("swept 100\n"), std::string::npos)
            << said.substr(said.size() > 200 ? said.size() - 200 : 0);
    }
    EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps WHERE segment = '127.0.0'"), "200");
    EXPECT_EQ(HalfWritten(StoreFile()), "");
}

// Two windows on one segment: each sweep's cues compare with the last sweep
// of the segment in the store, whichever window made it. The other window
// swept with host 7 up; this one's next sweep finds 7 as it was then.
TEST_F(History, TheCuesCompareWithTheLastSweepOfEitherWindow) {
    Open();
    SweepAndName(lab::kLabPrefix);
    Switch(7, true);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t other = Start(SODREL_SWEEPER, {lab::kLabPrefix, "1"}, out[1]);
    close(out[1]);
    ASSERT_GT(other, 0);
    const bool swept = WaitForLine(out[0], "swept 1", 60000);
    close(out[0]);
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(swept) << "the other window swept nothing in a minute";
    SweepAndName(lab::kLabPrefix);
    EXPECT_EQ(form->Tile(7)->Cue(), win::TCue::None) << Hint(7);
    form->History().Flush();
    EXPECT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM changes WHERE host = 7"), "1")
        << "the other window's \"came\" only";
}

// Two windows started together on a new home make one new store at the
// same moment: neither takes the other's store, half made, for a file that
// is not ours; nothing is moved aside, and both sweeps are in the one store.
TEST(Store, TwoWindowsMakingOneNewStoreAtOnceShareIt) {
    for (int round = 1; round <= 100; ++round) {
        const fs::path dir = ScratchDirectory("store"), file = dir / "hosts.sqlite";
        int go[2];
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        pid_t pids[2];
        for (pid_t& pid : pids) pid = Start(SODREL_STORE_OPENER, {file.string(), "192.0.2"}, -1, go[0]);
        close(go[0]);
        ASSERT_EQ(write(go[1], "gg", 2), 2);
        close(go[1]);
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "round " << round << ": window " << i << " was told something of its new store";
        }
        for (const auto& entry : fs::directory_iterator(dir))
            ASSERT_EQ(entry.path().filename().string().find(".bad-"), std::string::npos)
                << "round " << round << ": " << entry.path() << " moved aside";
        ASSERT_EQ(store_files::Value(file, "SELECT count(*) FROM sweeps"), "2") << "round " << round;
    }
}

// What the scheduled runs of a watched segment saw while the window was
// closed is told when the window opens on it, in its notification's words:
// three runs of the real program, as the scheduler starts it, with a card
// moving to another address and a new card plugged in between them. Told
// once: the window has seen it, and opened again tells nothing.
TEST_F(History, TheWindowTellsWhatTheScheduledRunsSawSinceItWasLastOpen) {
    const std::time_t since = std::time(nullptr) - 60;
    {
        std::string message;
        auto store = history::TStore::Open(StoreFile().string(), message, since);
        ASSERT_TRUE(store) << message;
        // Known by this machine's own address on the link, as chosen (the
        // link has no router).
        store->SetWatch({lab::kLinkPrefix, 15, since, true, "", 0, history::TRule::Address});
    }
    auto scheduledRun = [](int run) {
        const pid_t pid = Start(SODREL_PROGRAM, {"--sweep", lab::kLinkPrefix, "--scheduled", "--no-names"});
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": status " << status;
    };
    scheduledRun(1);
    ASSERT_EQ(lab::MoveLinkHost("loud", 11), "");
    scheduledRun(2);
    ASSERT_EQ(lab::MoveLinkHost("spare", 40), "");
    scheduledRun(3);
    ASSERT_EQ(store_files::Value(StoreFile(), "SELECT count(*) FROM sweeps"), "3");

    hostAddresses = {lab::Addr(lab::kLinkPrefix, lab::kLinkOwn)};  // the window opens on the link
    auto opened = [this] {
        Open();
        EXPECT_TRUE(PumpUntil([&] { return form->Log.storeOpened == 1; }));
        Close();
    };
    opened();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "网段 " + lab::kLinkPrefix + " 自 " + LocalDateMinute(since) + " 以来的定时记录:\n" +
                                 "新设备: 198.18.7.40\n新出现: 198.18.7.11, 198.18.7.40\n已消失: 198.18.7.10");
    boxes.clear();
    opened();
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    ASSERT_EQ(lab::MoveLinkHost("loud", 10), "");
    ASSERT_EQ(lab::MoveLinkHost("spare", 0), "");
}

// A scheduled run that starts while the window sweeps its segment waits for
// the window's sweep, then sweeps: both end as they should, and both are
// recorded whole.
TEST_F(History, AScheduledRunWaitsForTheWindowsSweepOfItsSegmentAndBothAreRecorded) {
    {
        std::string message;
        auto store = history::TStore::Open(StoreFile().string(), message, std::time(nullptr));
        ASSERT_TRUE(store) << message;
        store->SetWatch({lab::kLinkPrefix, 15, std::time(nullptr), true, "", 0, history::TRule::Address});
    }
    auto& f = Open();
    Press(f, lab::kLinkPrefix);
    EXPECT_FALSE(watch::LockSegment(lab::kLinkPrefix, std::chrono::milliseconds(0))) << "the window holds its segment";
    const pid_t run = Start(SODREL_PROGRAM, {"--sweep", lab::kLinkPrefix, "--scheduled", "--no-names"});
    EXPECT_TRUE(Settle(f));
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Close();
    // Each saw the link's two answering hosts: the loud one, and this machine.
    const store_files::Rows sweeps = store_files::Query(StoreFile(), "SELECT answered FROM sweeps ORDER BY id");
    EXPECT_EQ(sweeps, (store_files::Rows{{"2"}, {"2"}}));
}
#endif

// ---------------------------------------------------------------- the history's windows

// 30 days of a known pattern on a segment no test sweeps, written into the
// store before the window opens: four sweeps a day, at 03:00, 09:00, 15:00
// and 21:00 (those still to come today left out), none on days 20 and 21,
// and on day 25 four scheduled runs made off the network. Host 10 answers
// on weekdays; 12 answered until day 12 and went then; 40 is there by ARP
// alone, a card first seen on day 0; every other host was never seen.
class HistoryWindows : public History {
protected:
    const std::string segment = "192.0.2";
    std::vector<history::TTime> bounds;
    std::vector<history::TTime> sweepTimes;

    static bool Weekday(history::TTime at) {
        const std::time_t t = static_cast<std::time_t>(at);
        const std::tm* local = std::localtime(&t);
        return local->tm_wday >= 1 && local->tm_wday <= 5;
    }
    static bool Gap(int day) { return day == 20 || day == 21; }
    static constexpr int kElsewhere = 25;

    void WritePattern() {
        const history::TTime now = std::time(nullptr);
        bounds = timeline::DayBounds(now);
        std::string message;
        auto store = history::TStore::Open(StoreFile().string(), message, now);
        ASSERT_TRUE(store) << message;
        for (int day = 0; day < timeline::kDays; ++day) {
            for (int hour = 3; hour < 24; hour += 6) {
                const history::TTime at = bounds[static_cast<std::size_t>(day)] + hour * 3600;
                if (at >= now || Gap(day)) continue;
                if (day == kElsewhere) {
                    store->WriteUnswept(segment, at, history::TUnswept::Elsewhere);
                    continue;
                }
                history::TSweepFacts sweep{segment, at, 0, 40, {{40, false, true, "00:00:5e:00:53:40"}}, {}};
                if (Weekday(at)) sweep.Hosts.push_back({10, true, false, ""});
                if (day < 12) sweep.Hosts.push_back({12, true, false, ""});
                if (sweepTimes.empty())
                    sweep.Changes.push_back({40, history::TSweepFacts::TKind::NewDevice, "00:00:5e:00:53:40"});
                if (day == 12 && hour == 3) sweep.Changes.push_back({12, history::TSweepFacts::TKind::Went, ""});
                store->WriteSweep(sweep);
                sweepTimes.push_back(at);
            }
        }
    }

    win::TPictureWindow* Window(const std::string& key) { return form->TileMenu().HistoryWindow(key); }

    // The scale the window's picture is drawn at: the one whose layout is
    // as wide as what the control paints.
    // It is the window's own, and the one the run expects, where it says
    // (SODREL_EXPECT_SCALE: the runs at 150 %).
    template <class Layout>
    static double ScaleOf(const win::TPictureWindow& w, const win::TPicture& painted, Layout (*layout)(double)) {
        double found = 0;
        for (double scale : {1.0, 1.25, 1.5, 2.0})
            if (layout(scale).Width == painted.Width) found = scale;
        EXPECT_EQ(found, w.Scale());
        if (const char* want = std::getenv("SODREL_EXPECT_SCALE")) {
            EXPECT_EQ(found, std::atof(want));
        }
        return found;
    }
};

TEST_F(HistoryWindows, AHostsWindowShowsItsSweepsAndStepsThroughThemFromTheKeyboard) {
    WritePattern();
    Open();
    form->edtIp->SetText(segment);
    Choose(10, {"历史…"});
    ASSERT_NE(Window(segment + ".10"), nullptr);
    win::TPictureWindow& w = *Window(segment + ".10");
    const int weekdaySweeps = static_cast<int>(std::count_if(sweepTimes.begin(), sweepTimes.end(), Weekday));
    const int total = static_cast<int>(sweepTimes.size());
    const std::string summary = segment + ".10 近30天的扫描: " + std::to_string(total) + " 次中 " +
                                std::to_string(weekdaySweeps) + " 次应答, 3 天未扫描";
    win::TPictureLook look = win::TProbe::Look(w);
    EXPECT_TRUE(look.Visible);
    EXPECT_EQ(look.Caption, "历史 - " + segment + ".10");
    EXPECT_TRUE(look.PictureFocused) << "the picture takes the focus";
    EXPECT_EQ(look.AccessibleName, summary);
    EXPECT_EQ(look.AccessibleDescription, summary);
    EXPECT_EQ(look.CursorLine, summary);
    EXPECT_NE(look.Figures.find("\n近30天: " + std::to_string(total) + " 次扫描中 " + std::to_string(weekdaySweeps) +
                                " 次应答, 3 天未扫描"),
              std::string::npos)
        << look.Figures;
    EXPECT_NE(look.Figures.find("\n首次出现: " + LocalDateMinute(sweepTimes.front())), std::string::npos)
        << look.Figures;

    // Each sweep in turn, by its date and state, told as the control's name.
    auto said = [&](std::size_t i) {
        return LocalDateMinute(sweepTimes[i]) + (Weekday(sweepTimes[i]) ? " 已应答Ping" : " 无应答") + " (第 " +
               std::to_string(i + 1) + " 次, 共 " + std::to_string(total) + " 次)";
    };
    const struct {
        win::TKey key;
        std::size_t at;
    } steps[] = {{win::TKey::Home, 0},
                 {win::TKey::Right, 1},
                 {win::TKey::Right, 2},
                 {win::TKey::Left, 1},
                 {win::TKey::End, static_cast<std::size_t>(total - 1)},
                 {win::TKey::Right, static_cast<std::size_t>(total - 1)}};
    for (const auto& s : steps) {
        win::TProbe::PressKey(w, s.key);
        look = win::TProbe::Look(w);
        EXPECT_EQ(look.CursorLine, said(s.at)) << "sweep " << s.at;
        EXPECT_EQ(look.AccessibleName, said(s.at)) << "sweep " << s.at;
    }

    // The picture as the control paints it: day 0's 03:00 slot by the
    // pattern, the gap hatched; the pointer there says that sweep.
    const win::TPicture painted = win::TProbe::Picture(w);
    const double scale = ScaleOf(
        w, painted, +[](double at) { return timeline::StripLayout(at); });
    ASSERT_GT(scale, 0) << painted.Width;
    const timeline::TStripLayout l = timeline::StripLayout(scale);
    auto pixel = [&](int x, int y) { return painted.Pixels[static_cast<std::size_t>(y * painted.Width + x)]; };
    const win::TDrawBox first = timeline::StripSlot(l, 0, 3);
    EXPECT_EQ(pixel(first.X, first.Y), Weekday(sweepTimes[0]) ? timeline::kAnsweredColour : 0xFFFFFFu);
    EXPECT_EQ(pixel(first.X, first.Y + first.H - 1),
              Weekday(sweepTimes[0]) ? timeline::kAnsweredColour : timeline::kSilentColour);
    const win::TDrawBox gap = timeline::StripSlot(l, 20, 12);
    for (int y = gap.Y; y < gap.Y + gap.H; ++y)
        EXPECT_EQ(pixel(gap.X, y), (gap.X + y) % l.HatchStep == 0 ? timeline::kHatchColour : 0xFFFFFFu) << y;
    EXPECT_EQ(win::TProbe::HintAt(w, first.X, first.Y + first.H - 1), said(0));
    EXPECT_EQ(win::TProbe::HintAt(w, gap.X, gap.Y), "") << "no sweep: nothing to tell";

    win::TProbe::PressKey(w, win::TKey::Escape);
    EXPECT_FALSE(win::TProbe::Look(w).Visible) << "Escape closes it";
    Choose(10, {"历史…"});
    EXPECT_TRUE(win::TProbe::Look(w).Visible) << "asked again, the same window shows again";
}

TEST_F(HistoryWindows, TheSegmentsWindowMapsEveryHostAndEmptiesWhenTheHistoryIsCleared) {
    WritePattern();
    Open();
    form->edtIp->SetText(segment);
    Choose(1, {"网段历史…"});
    ASSERT_NE(Window(segment), nullptr);
    win::TPictureWindow& w = *Window(segment);
    const int total = static_cast<int>(sweepTimes.size());
    win::TPictureLook look = win::TProbe::Look(w);
    EXPECT_EQ(look.Caption, "网段历史 - " + segment + ".0/24");
    EXPECT_EQ(look.AccessibleDescription,
              "网段 " + segment + " 近30天: " + std::to_string(total) + " 次扫描, 在用地址 3 个, 空闲 251 个");
    for (const std::string& line :
         {"\n近30天: " + std::to_string(total) + " 次扫描, 3 天未扫描", std::string("\n在用地址: 3 个: 10, 12, 40"),
          "\n30天内空闲: 251 个 (依据 " + LocalDateMinute(sweepTimes.front()) + " 至 " +
              LocalDateMinute(sweepTimes.back()) + " 的 " + std::to_string(total) + " 次扫描): 1-9, 11, 13-39, 41-254",
          "\n本月新设备: 1 个\n    " + segment + ".40 00:00:5e:00:53:40 (" + LocalDateMinute(sweepTimes.front()) + ")"})
        EXPECT_NE(look.Figures.find(line), std::string::npos) << line << "\nin\n" << look.Figures;

    // The cursor starts on the last day's first host; the keys move it.
    const struct {
        win::TKey key;
        int day, host;
    } steps[] = {{win::TKey::Left, 29, 1},  {win::TKey::Down, 29, 2}, {win::TKey::PageDown, 29, 12},
                 {win::TKey::Up, 29, 11},   {win::TKey::Up, 29, 10},  {win::TKey::Home, 0, 10},
                 {win::TKey::Right, 1, 10}, {win::TKey::Left, 0, 10}, {win::TKey::Left, 0, 10}};
    const history::TTime now = std::time(nullptr);
    for (const auto& s : steps) {
        win::TProbe::PressKey(w, s.key);
        const std::string cell =
            timeline::CellText(timeline::ReadSegment(form->History().Store(), segment, now), s.day, s.host);
        EXPECT_EQ(win::TProbe::Look(w).CursorLine, cell);
        EXPECT_EQ(win::TProbe::Look(w).AccessibleName, cell);
    }
    const std::string day0 = LocalDate(bounds[0]);
    const int day0Sweeps = static_cast<int>(
        std::count_if(sweepTimes.begin(), sweepTimes.end(), [&](history::TTime t) { return t < bounds[1]; }));
    EXPECT_EQ(win::TProbe::Look(w).CursorLine,
              segment + ".10, " + day0 + ": " + std::to_string(day0Sweeps) + " 次扫描中 " +
                  std::to_string(Weekday(bounds[0] + 3 * 3600) ? day0Sweeps : 0) + " 次应答");

    // The picture: host 12's cells full before day 12 and empty after; the
    // gap and the day off the network hatched; the pointer gives the figures.
    const win::TPicture painted = win::TProbe::Picture(w);
    const double scale = ScaleOf(
        w, painted, +[](double at) { return timeline::MapLayout(at); });
    ASSERT_GT(scale, 0) << painted.Width;
    const timeline::TMapLayout l = timeline::MapLayout(scale);
    auto pixel = [&](int x, int y) { return painted.Pixels[static_cast<std::size_t>(y * painted.Width + x)]; };
    for (const auto& [day, colour] : std::vector<std::pair<int, std::uint32_t>>{
             {5, timeline::kAnsweredColour}, {11, timeline::kAnsweredColour}, {13, timeline::kGroundColour}}) {
        const win::TDrawBox cell = timeline::MapCell(l, day, 12);
        EXPECT_EQ(pixel(cell.X + cell.W - 1, cell.Y), colour) << "day " << day;
    }
    for (int day : {20, 21, kElsewhere}) {
        const win::TDrawBox cell = timeline::MapCell(l, day, 200);
        int ink = 0;
        for (int x = cell.X; x < cell.X + cell.W; ++x) {
            EXPECT_EQ(pixel(x, cell.Y), (x + cell.Y) % l.HatchStep == 0 ? timeline::kHatchColour : 0xFFFFFFu);
            ink += pixel(x, cell.Y) == timeline::kHatchColour;
        }
        EXPECT_GT(ink, 0) << "day " << day;
    }
    const win::TDrawBox eleven = timeline::MapCell(l, 11, 12);
    const std::string hint = win::TProbe::HintAt(w, eleven.X + 1, eleven.Y);
    EXPECT_EQ(hint.substr(hint.find(": ")), ": 4 次扫描中 4 次应答") << hint;
    const win::TDrawBox away = timeline::MapCell(l, kElsewhere, 12);
    const std::string awayHint = win::TProbe::HintAt(w, away.X + 1, away.Y);
    EXPECT_EQ(awayHint.substr(awayHint.find(": ")), ": 未扫描, 4 次定时运行不在此网络") << awayHint;

    // The figures as CSV, a row for every host and day.
    const std::string csv = w.Source().Csv();
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF地址,日期,扫描次数,应答次数,不在此网络的定时运行\r\n", 0), 0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 254 * 30);
    EXPECT_NE(csv.find("\r\n" + segment + ".12," + LocalDate(bounds[11]) + ",4,4,0\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\n" + segment + ".12," + LocalDate(bounds[kElsewhere]) + ",0,0,4\r\n"), std::string::npos);

    // Its buttons save the figures and the picture where the user says.
    std::vector<std::string> offered;
    const std::filesystem::path saved = dataDir / "saved";
    win::testing::SetSaveFileHook([&](const std::string& suggested) {
        offered.push_back(suggested);
        return std::optional<std::string>((saved.string() + "-" + std::to_string(offered.size())));
    });
    win::TProbe::ClickButton(w, "保存数据…");
    win::TProbe::ClickButton(w, "保存图片…");
    EXPECT_EQ(offered,
              (std::vector<std::string>{"sodrel-" + segment + "-history.csv", "sodrel-" + segment + "-history.png"}));
    auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytes(saved.string() + "-1"), csv);
    EXPECT_EQ(bytes(saved.string() + "-2").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // A row chosen opens its host's window.
    const win::TDrawBox forty = timeline::MapCell(l, 3, 40);
    win::TProbe::Click(w, forty.X, forty.Y);
    ASSERT_NE(Window(segment + ".40"), nullptr);
    win::TPictureWindow& fortyWindow = *Window(segment + ".40");
    const win::TPictureLook host = win::TProbe::Look(fortyWindow);
    EXPECT_TRUE(host.Visible);
    EXPECT_NE(host.Figures.find("\n硬件地址: 00:00:5e:00:53:40 (" + LocalDate(sweepTimes.front()) + " 至 "),
              std::string::npos)
        << host.Figures;

    // Cleared meanwhile: both windows empty, nothing swept any more.
    boxAnswer = win::IDOK;
    Choose(1, {"清除此网段的历史…"});
    look = win::TProbe::Look(w);
    EXPECT_NE(look.Figures.find("\n近30天: 0 次扫描, 30 天未扫描"), std::string::npos) << look.Figures;
    EXPECT_NE(look.Figures.find("\n在用地址: 0 个"), std::string::npos) << look.Figures;
    const win::TPicture empty = win::TProbe::Picture(w);
    const win::TDrawBox cell = timeline::MapCell(l, 5, 12);
    EXPECT_EQ(empty.Pixels[static_cast<std::size_t>(cell.Y * empty.Width + cell.X + cell.W - 1)],
              (cell.X + cell.W - 1 + cell.Y) % l.HatchStep == 0 ? timeline::kHatchColour : 0xFFFFFFu);
    EXPECT_NE(win::TProbe::Look(fortyWindow).Figures.find("\n从未出现"), std::string::npos);
}

// Each window offers the spans a person asks about, opening on the shortest
// that holds the record (30 days of it: the 30 days), and the map a choice
// of rows: every host, or those seen, at a height an eye and a pointer can
// hit. Either way the window fits its screen's available area.
TEST_F(HistoryWindows, TheWindowsOfferSpansAndRowsAndFitTheScreen) {
    WritePattern();
    Open();
    form->edtIp->SetText(segment);
    Choose(1, {"网段历史…"});
    ASSERT_NE(Window(segment), nullptr);
    win::TPictureWindow& map = *Window(segment);
    const std::vector<win::TPictureChoice> choices = win::TProbe::Choices(map);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].Options, (std::vector<std::string>{"24小时", "7天", "30天"}));
    EXPECT_EQ(choices[0].Current, 2) << "a record of 30 days opens on the 30 days";
    EXPECT_EQ(choices[1].Options, (std::vector<std::string>{"全部地址", "出现过的地址"}));
    EXPECT_EQ(choices[1].Current, 0);
    const double scale = map.Scale();
    auto fits = [](win::TPictureWindow& w) {
        const win::TBox frame = win::TProbe::Frame(w), room = win::TProbe::ScreenArea(w);
        EXPECT_GE(frame.Left, room.Left);
        EXPECT_GE(frame.Top, room.Top);
        EXPECT_LE(frame.Left + frame.Width, room.Left + room.Width) << frame.Width << " wide in " << room.Width;
        EXPECT_LE(frame.Top + frame.Height, room.Top + room.Height) << frame.Height << " high in " << room.Height;
    };
    fits(map);

    // The hosts seen, a row each, labelled by number.
    win::TProbe::Pick(map, 1, 1);
    EXPECT_EQ(win::TProbe::Choices(map)[1].Current, 1);
    win::TPicture painted = win::TProbe::Picture(map);
    timeline::TMapLayout l = timeline::MapLayout(scale, timeline::kDays, 3);
    EXPECT_EQ(painted.Height, l.Height);
    EXPECT_GE(l.CellH, 12 * scale - 1) << "a row an eye can read";
    std::vector<std::string> labels;
    for (const win::TDrawText& t : map.Source().Picture(scale).Texts) labels.push_back(t.Text);
    for (const char* host : {"10", "12", "40"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), host), labels.end()) << host;
    // Its row's cell names its host.
    const win::TDrawBox forty = timeline::MapCell(l, 3, 3);
    EXPECT_EQ(win::TProbe::HintAt(map, forty.X + 1, forty.Y + 1).rfind(segment + ".40, ", 0), 0u);
    fits(map);

    // The last 7 days, a column a day.
    win::TProbe::Pick(map, 0, 1);
    painted = win::TProbe::Picture(map);
    l = timeline::MapLayout(scale, 7, 3);
    EXPECT_EQ(painted.Width, l.Width);
    EXPECT_EQ(win::TProbe::Look(map).AccessibleDescription.rfind("网段 " + segment + " 近7天: ", 0), 0u)
        << win::TProbe::Look(map).AccessibleDescription;
    fits(map);

    // A host's window: the same spans; the last 24 hours an hour a slot.
    Choose(10, {"历史…"});
    ASSERT_NE(Window(segment + ".10"), nullptr);
    win::TPictureWindow& strip = *Window(segment + ".10");
    ASSERT_EQ(win::TProbe::Choices(strip).size(), 1u);
    EXPECT_EQ(win::TProbe::Choices(strip)[0].Current, 2);
    win::TProbe::Pick(strip, 0, 0);
    EXPECT_EQ(win::TProbe::Picture(strip).Width, timeline::StripLayout(scale, timeline::TSpan::Day).Width);
    EXPECT_EQ(win::TProbe::Look(strip).AccessibleDescription.rfind(segment + ".10 近24小时的扫描: ", 0), 0u)
        << win::TProbe::Look(strip).AccessibleDescription;
    fits(strip);
}

// A slot holds every sweep of its hour and shows the strongest: the pointer
// over it says what all of them saw; the keyboard still steps through each.
// A record minutes old opens on the last 24 hours.
TEST_F(HistoryWindows, ASlotOfSeveralSweepsSaysWhatItShows) {
    const history::TTime now = std::time(nullptr);
    const history::TTime hour = now - now % 3600;
    {
        std::string message;
        auto store = history::TStore::Open(StoreFile().string(), message, now);
        ASSERT_TRUE(store) << message;
        // Three sweeps this hour (so far): answered, silent, answered.
        for (int i = 0; i < 3; ++i) {
            const history::TTime at = hour + (now - hour) * i / 3;
            history::TSweepFacts sweep{segment, at, 0, 40, {}, {}};
            if (i != 1) sweep.Hosts.push_back({10, true, false, ""});
            store->WriteSweep(sweep);
        }
    }
    Open();
    form->edtIp->SetText(segment);
    Choose(10, {"历史…"});
    ASSERT_NE(Window(segment + ".10"), nullptr);
    win::TPictureWindow& w = *Window(segment + ".10");
    EXPECT_EQ(win::TProbe::Choices(w)[0].Current, 0) << "opened on the last 24 hours";
    const timeline::TStripLayout l = timeline::StripLayout(w.Scale(), timeline::TSpan::Day);
    const win::TDrawBox last = timeline::StripSlot(l, 23);
    const std::string hint = win::TProbe::HintAt(w, last.X + last.W / 2, last.Y + 1);
    EXPECT_NE(hint.find(": 3 次扫描中 2 次应答, 1 次无应答"), std::string::npos) << hint;
    const win::TPicture painted = win::TProbe::Picture(w);
    EXPECT_EQ(painted.Pixels[static_cast<std::size_t>(last.Y * painted.Width + last.X)], timeline::kAnsweredColour)
        << "the slot shows the strongest";
    win::TProbe::PressKey(w, win::TKey::Home);
    EXPECT_NE(win::TProbe::Look(w).AccessibleName.find(" 已应答Ping (第 1 次, 共 3 次)"), std::string::npos)
        << win::TProbe::Look(w).AccessibleName;
}

}  // namespace
