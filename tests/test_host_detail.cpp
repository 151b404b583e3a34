// What a sweep learns about each host beside its echo, in the private test
// network: presence by ARP on a directly connected link, the round trip,
// names and makers, and the tile's context menu (console ping, copy, save).
#include <algorithm>
#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>

#include "window_fixture.h"

using namespace sodrel_test;

namespace {

// One CSV record's fields (quoted fields with doubled quotes).
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostDetail : public Sweep {
protected:
    std::filesystem::path scratch;
    std::vector<std::string> menus;  // the captions of each menu shown, joined by "|"

    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure()) return;
        scratch = ScratchDirectory("sodrel-detail");
        // A registry of one maker: the documentation range's cards.
        const auto registry = scratch / "oui.csv";
        std::ofstream(registry) << "Registry,Assignment,Organization Name,Organization Address\n"
                                   "MA-L,00005E,\"Lab Cards, Ltd.\",1 Example Street\n";
        win::testing::SetMakerRegistry(registry.string());
#ifdef _WIN32
        // Wine has no neighbour table to read (GetIpNetEntry2 is a stub
        // there): the entries the kernel holds for the link segment.
        win::testing::SetNeighbours(
            {{lab::Addr(lab::kLinkPrefix, lab::kLinkAnswering), {true, lab::kLinkAnsweringCard, true}},
             {lab::Addr(lab::kLinkPrefix, lab::kLinkArpOnly), {true, lab::kLinkArpOnlyCard, true}}},
            lab::kLinkPrefix);
#endif
    }
    void TearDown() override {
        Sweep::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    // The user right-clicks tile n and chooses `caption` from its menu.
    void Choose(int n, const std::string& caption) {
        win::testing::SetMenuHook([this, caption](const std::vector<std::string>& captions) {
            std::string shown;
            for (const auto& c : captions) shown += (shown.empty() ? "" : "|") + c;
            menus.push_back(shown);
            for (std::size_t i = 0; i < captions.size(); ++i)
                if (captions[i] == caption) return static_cast<int>(i);
            return -1;
        });
        win::TProbe::RightClick(*form->Tile(n));
    }

    // Sweeps `prefix` and waits for every name lookup it started.
    void SweepAndName(TObservedForm& f, const std::string& prefix) {
        Press(f, prefix);
        ASSERT_TRUE(Settle(f));
        ASSERT_TRUE(f.NameLookups().Threads()->WaitIdle(20000));
        win::ProcessMessages();
        f.DispatchPending(SHOWHOSTNAME);
    }
};

TEST_F(HostDetail, PresentButSilentHostIsGrayWithAMarkAndNamesItsCard) {
    auto& f = Open();
    SweepAndName(f, lab::kLinkPrefix);
    struct {
        int host;
        win::TColor colour;
        bool marked;
        const char* state;
        std::string card;
    } const cases[] = {
        {lab::kLinkAnswering, win::clRed, false, "已应答Ping", lab::kLinkAnsweringCard + " (Lab Cards, Ltd.)"},
        {lab::kLinkArpOnly, win::clGray, true, "应答了ARP但未应答Ping", lab::kLinkArpOnlyCard + " (Lab Cards, Ltd.)"},
        // No one holds it: ARP went unanswered.
        {30, win::clGray, false, "无应答", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("host " + std::to_string(c.host) + ":\n" + win::TProbe::Hint(*f.Tile(c.host)));
        const win::TPanel& tile = *f.Tile(c.host);
        EXPECT_EQ(tile.Color(), c.colour);
        EXPECT_EQ(tile.Marked(), c.marked);
        // The first line stays what it always was.
        EXPECT_EQ(Lines(win::TProbe::Hint(tile)).front(), "双击Ping X.X.X." + std::to_string(c.host));
        EXPECT_EQ(HintValue(tile, "地址"), lab::Addr(lab::kLinkPrefix, c.host));
        EXPECT_EQ(HintValue(tile, "状态"), c.state);
        EXPECT_EQ(HintValue(tile, "硬件地址").value_or(""), c.card);
    }
    int marked = 0;
    for (int n = 1; n <= 254; ++n) marked += f.Tile(n)->Marked();
    EXPECT_EQ(marked, 1);

    // A routed segment has no neighbours: its silent hosts carry no mark, and
    // the next sweep takes the last one's away.
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(Settle(f));
    for (int n = 1; n <= 254; ++n) {
        EXPECT_FALSE(f.Tile(n)->Marked()) << "host " << n;
        EXPECT_FALSE(HintValue(*f.Tile(n), "硬件地址")) << "host " << n;
    }
}

// "Presence is judged on a directly connected link only": said of a silent
// tile only where its segment is not one, and never in the spoken name or
// the CSV, which give the state alone.
constexpr const char* kLinkCaveat = "(是否在线只能在直连网段内由ARP判断)";

void ExpectCaveat(TObservedForm& f, const std::string& prefix, int host, bool shown) {
    SCOPED_TRACE(prefix + "." + std::to_string(host) + ":\n" + win::TProbe::Hint(*f.Tile(host)));
    const std::vector<std::string> lines = Lines(win::TProbe::Hint(*f.Tile(host)));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kLinkCaveat), shown ? 1 : 0);
    EXPECT_EQ(f.Tile(host)->AccessibleText().find("直连"), std::string::npos);
}

TEST_F(HostDetail, TheLinkCaveatStandsOnlyWhereTheTableCouldNotJudge) {
    auto& f = Open();
    const struct {
        std::string prefix;
        int host;
        bool caveat;
    } cases[] = {
        // A directly connected link: every state stands alone.
        {lab::kLinkPrefix, lab::kLinkAnswering, false},
        {lab::kLinkPrefix, lab::kLinkArpOnly, false},
        {lab::kLinkPrefix, 30, false},
        // A routed segment: silence is all that can be known.
        {lab::kLabPrefix, 1, false},
        {lab::kLabPrefix, 4, true},
        {lab::kLabPrefix, lab::kLabUnreachableFirst, true},
    };
    std::string swept;
    for (const auto& c : cases) {
        if (c.prefix != swept) {
            SweepAndName(f, swept = c.prefix);
            EXPECT_EQ(f.ResultsCsv().find("直连"), std::string::npos);
        }
        ExpectCaveat(f, c.prefix, c.host, c.caveat);
    }
}

#ifdef _WIN32
// Wine's own neighbour table, which it does not have: nothing can be judged,
// on the link segment either.
TEST_F(Sweep, WithoutANeighbourTableEverySilentTileCarriesTheCaveat) {
    auto& f = Open();
    Press(f, lab::kLinkPrefix);
    ASSERT_TRUE(Settle(f));
    for (int n : {lab::kLinkArpOnly, 30}) ExpectCaveat(f, lab::kLinkPrefix, n, true);
    ExpectCaveat(f, lab::kLinkPrefix, lab::kLinkAnswering, false);
}
#endif

// A desktop whose locale writes numbers with a decimal comma (German,
// French, Russian, ...): the saved CSV keeps its columns and its decimal
// point, and the hint shows the same number.
TEST_F(HostDetail, CsvNumbersKeepTheirPointInADecimalCommaLocale) {
#ifdef _WIN32
    // The program sets no locale of its own; one set by anything else must
    // change nothing.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
    struct Restore {
        std::string name;
        ~Restore() { std::setlocale(LC_ALL, name.c_str()); }
    } restore{before};
#endif
    // Qt took the locale from the desktop's environment (LANG).
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "run me with LANG=de_DE.UTF-8";
    auto& f = Open();
    SweepAndName(f, lab::kLabPrefix);
    const std::vector<std::string> rows = Lines(f.ResultsCsv());
    ASSERT_EQ(rows.size(), 255u);
    int answered = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::string row = rows[i];
        if (!row.empty() && row.back() == '\r') row.pop_back();
        const std::vector<std::string> fields = CsvFields(row);
        ASSERT_EQ(fields.size(), 13u) << row;
        if (fields[1] != "已应答Ping") continue;
        ++answered;
        const std::string& ms = fields[2];
        // "0.123": digits, one point, three decimals.
        ASSERT_EQ(ms.find_first_not_of("0123456789."), std::string::npos) << row;
        EXPECT_EQ(ms.find('.'), ms.size() - 4) << row;
        const int n = std::stoi(fields[0].substr(fields[0].rfind('.') + 1));
        const std::string hint = HintValue(*f.Tile(n), "往返时间").value_or("");
        EXPECT_EQ(hint.find(','), std::string::npos) << hint;
        EXPECT_NE(hint.find('.'), std::string::npos) << hint;
    }
    EXPECT_EQ(answered, static_cast<int>(lab::kLabAnswering.size()));
}

// The round trip as the hint shows it: two decimals below a millisecond,
// one from there on, by the value shown (999.6 us is "1.0 ms", not "1.00").
TEST(HostHintText, TheRoundTripHasTwoDecimalsBelowAMillisecondAndOneFromThere) {
    const std::pair<std::uint32_t, const char*> cases[] = {{120, "0.12 ms"}, {994, "0.99 ms"}, {996, "1.0 ms"},
                                                           {999, "1.0 ms"},  {1000, "1.0 ms"}, {3449, "3.4 ms"}};
    for (const auto& [us, shown] : cases) {
        THost host;
        host.IP = "192.0.2.9";
        host.State = THostState::Answered;
        host.RoundTrip = us;
        const std::string lines = HostHint(9, host) + "\n";
        EXPECT_NE(lines.find(std::string("\n往返时间: ") + shown + "\n"), std::string::npos) << us << " us: " << lines;
    }
}

TEST_F(HostDetail, AnAnsweringHostsHintGivesItsRoundTrip) {
    auto& f = Open();
    SweepAndName(f, lab::kLabPrefix);
    for (int n : lab::kLabAnswering) {
        const auto rtt = HintValue(*f.Tile(n), "往返时间");
        ASSERT_TRUE(rtt) << "host " << n << ":\n" << win::TProbe::Hint(*f.Tile(n));
        // "0.12 ms" below a millisecond, "3.4 ms" above.
        ASSERT_GT(rtt->size(), 3u);
        EXPECT_EQ(rtt->substr(rtt->size() - 3), " ms");
        const double ms = std::stod(*rtt);
        EXPECT_GT(ms, 0.0) << *rtt;
        EXPECT_EQ(rtt->find('.') + (ms < 1.0 ? 3 : 2), rtt->size() - 3) << *rtt;
    }
    EXPECT_FALSE(HintValue(*f.Tile(4), "往返时间"));
}

#ifndef _WIN32
TEST_F(HostDetail, ALateReplyIsStillSilent) {
    REQUIRE_TUN();
    lab::TunResponder responder;
    responder.Script(5, {lab::Act::Answer});
    responder.Script(6, {lab::Act::Late, 200});
    auto& f = Open();
    SweepAndName(f, lab::kTunPrefix);
    EXPECT_EQ(f.Tile(5)->Color(), win::clRed);
    EXPECT_TRUE(HintValue(*f.Tile(5), "往返时间"));
    EXPECT_EQ(f.Tile(6)->Color(), win::clGray);
    EXPECT_FALSE(f.Tile(6)->Marked());
    EXPECT_EQ(HintValue(*f.Tile(6), "状态"), "无应答");
    EXPECT_FALSE(HintValue(*f.Tile(6), "往返时间"));
}
#endif

// A name server that keeps every lookup waiting until the test lets it
// answer; on every way out of a test it answers, and waits for the lookups
// to end.
class HangingNameServer {
public:
    HangingNameServer() {
        win::testing::SetHostNameLookup([this](const std::string& address) {
            std::unique_lock guard(lock_);
            asked_.push_back(address);
            changed_.wait(guard, [this] { return answering_; });
            return "host-" + address.substr(address.rfind('.') + 1) + ".lab";
        });
    }
    ~HangingNameServer() {
        Answer();
        if (lookups && !lookups->WaitIdle(20000)) std::abort();  // they would outlive what they use
    }
    HangingNameServer(const HangingNameServer&) = delete;
    HangingNameServer& operator=(const HangingNameServer&) = delete;

    void Answer() {
        std::lock_guard guard(lock_);
        answering_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Asked() {
        std::lock_guard guard(lock_);
        return asked_;
    }
    // The window's lookups, waited for at the end.
    std::shared_ptr<win::TThreadGroup> lookups;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool answering_ = false;
    std::vector<std::string> asked_;
};

// A lookup that throws (no memory for its answer, no random source for its
// question's id) ends its thread and gives its place back: once every one
// of them has thrown, the next sweep's names are still looked up.
TEST_F(HostDetail, ALookupThatThrowsGivesItsPlaceBack) {
    std::atomic<bool> named{false};
    std::atomic<int> thrown{0};
    win::testing::SetHostNameLookup([&named](const std::string& address) {
        return named ? "host-" + address.substr(address.rfind('.') + 1) + ".lab" : std::string();
    });
    win::testing::SetDatagramExchange(
        [&thrown](const std::string&, win::WORD,
                  const std::vector<std::uint8_t>&) -> std::optional<std::vector<std::uint8_t>> {
            if (thrown.fetch_add(1) < TNameLookups::kLookups) throw std::bad_alloc();
            return std::nullopt;
        });
    auto& f = Open();
    SweepAndName(f, lab::kLabPrefix);
    ASSERT_GE(thrown.load(), TNameLookups::kLookups);
    named = true;
    SweepAndName(f, lab::kLabPrefix);
    for (int n : lab::kLabAnswering)
        EXPECT_EQ(HintValue(*f.Tile(n), "名称"), "host-" + std::to_string(n) + ".lab (DNS)") << "host " << n;
}

TEST_F(HostDetail, NamesComeAfterTheResultsAndNeverHoldTheSweep) {
    HangingNameServer server;
    auto& f = Open();
    server.lookups = f.NameLookups().Threads();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(FinishesBySelf(f, 10000));
    EXPECT_EQ(f.StatusBar1->Text(1), std::to_string(lab::kLabAnswering.size()));
    // The sweep is done, every answering host shown; then the lookups
    // start, and every one the window may run at once hangs.
    ASSERT_TRUE(PumpUntil([&] { return f.NameLookups().Busy() == TNameLookups::kLookups; }, 5000));
    // Ping and Stop still answer at once.
    Press(f, lab::kSilentPrefix);
    EXPECT_FALSE(f.Btnping->Enabled());
    f.btnStop->Click();
    EXPECT_TRUE(Idle());
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(FinishesBySelf(f, 10000));
    // Only answering hosts are asked for, never more at once than allowed.
    const auto asked = server.Asked();
    for (const auto& a : asked) EXPECT_TRUE(lab::kLabAnswering.count(std::stoi(a.substr(a.rfind('.') + 1)))) << a;
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(TNameLookups::kLookups));

    server.Answer();
    ASSERT_TRUE(f.NameLookups().Threads()->WaitIdle(20000));
    win::ProcessMessages();
    f.DispatchPending(SHOWHOSTNAME);
    // The last sweep's hosts all have their names; the answers of the first
    // sweep's lookups found another grid and were dropped.
    for (int n : lab::kLabAnswering)
        EXPECT_EQ(HintValue(*f.Tile(n), "名称"), "host-" + std::to_string(n) + ".lab (DNS)") << "host " << n;
    EXPECT_FALSE(HintValue(*f.Tile(4), "名称"));
}

TEST_F(HostDetail, ClosingTheWindowDoesNotWaitForAHangingLookup) {
    HangingNameServer server;
    auto& f = Open();
    server.lookups = f.NameLookups().Threads();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(FinishesBySelf(f, 10000));
    ASSERT_TRUE(PumpUntil([&] { return f.NameLookups().Busy() > 0; }, 5000));
    form.reset();
    EXPECT_GT(server.lookups->Count(), 0) << "the window closed only once its lookups had ended";
    // Let go, their answers find no window, and their threads end.
    server.Answer();
    EXPECT_TRUE(server.lookups->WaitIdle(20000));
}

// The answer a responder gives to `question`: its id and question, then
// one record (type, data) whose owner is the question's name.
std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& question, std::uint16_t type, bool echoQuestion,
                                 const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> reply(question.begin(), question.begin() + 12);
    reply[2] = 0x84;                                                                  // a response, authoritative
    reply[5] = echoQuestion ? 1 : 0;                                                  // questions
    reply[7] = 1;                                                                     // one answer
    const std::vector<std::uint8_t> body(question.begin() + 12, question.end() - 4);  // the name
    if (echoQuestion) reply.insert(reply.end(), question.begin() + 12, question.end());
    reply.insert(reply.end(), body.begin(), body.end());
    for (std::uint8_t b : {std::uint8_t(type >> 8), std::uint8_t(type), std::uint8_t(0), std::uint8_t(1),
                           std::uint8_t(0), std::uint8_t(0), std::uint8_t(0), std::uint8_t(10),
                           std::uint8_t(data.size() >> 8), std::uint8_t(data.size())})
        reply.push_back(b);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// Each host's name from the first source that has one: the resolver, then
// the host's multicast-DNS responder, then its NetBIOS name service; no
// source is asked once one has named the host, and silent hosts never. (The
// responders here are the test's; tests/lanhosts.sh has real ones.)
TEST_F(HostDetail, NamesComeFromTheResolverThenMulticastDnsThenNetbios) {
    const std::string named = lab::Addr(lab::kLabPrefix, 1), cam = lab::Addr(lab::kLabPrefix, 2),
                      pc = lab::Addr(lab::kLabPrefix, 3);
    win::testing::SetHostNameLookup(
        [named](const std::string& address) { return address == named ? std::string("host-1.lab") : std::string(); });
    std::mutex lock;
    std::map<std::string, int> asked;  // "address:port" -> questions
    win::testing::SetDatagramExchange(
        [&](const std::string& address, win::WORD port,
            const std::vector<std::uint8_t>& question) -> std::optional<std::vector<std::uint8_t>> {
            {
                std::lock_guard hold(lock);
                ++asked[address + ":" + std::to_string(port)];
            }
            if (address == cam && port == 5353)
                return Answer(question, 12, true, {3, 'c', 'a', 'm', 5, 'l', 'o', 'c', 'a', 'l', 0});
            if (address == pc && port == 137) {
                std::vector<std::uint8_t> data{2};
                for (const auto& [name, flags] : {std::pair{std::string("PC-3"), 0x04}, {std::string("LAB"), 0x84}}) {
                    std::string padded = name;
                    padded.resize(15, ' ');
                    data.insert(data.end(), padded.begin(), padded.end());
                    data.insert(data.end(), {0x00, static_cast<std::uint8_t>(flags), 0x00});
                }
                data.resize(data.size() + 46, 0);
                return Answer(question, 0x21, false, data);
            }
            return std::nullopt;
        });
    auto& f = Open();
    SweepAndName(f, lab::kLabPrefix);
    EXPECT_EQ(HintValue(*f.Tile(1), "名称"), "host-1.lab (DNS)");
    EXPECT_EQ(HintValue(*f.Tile(2), "名称"), "cam.local (mDNS)");
    EXPECT_EQ(HintValue(*f.Tile(3), "名称"), "PC-3 (NetBIOS, 工作组: LAB)");
    EXPECT_FALSE(HintValue(*f.Tile(17), "名称"));
    std::map<std::string, int> want;
    for (int n : lab::kLabAnswering) {
        const std::string a = lab::Addr(lab::kLabPrefix, n);
        if (a == named) continue;
        want[a + ":5353"] = 1;
        if (a != cam) want[a + ":137"] = 1;
    }
    EXPECT_EQ(asked, want);
}

TEST_F(HostDetail, TheContextMenuPingsCopiesAndSaves) {
    win::testing::SetHostNameLookup([](const std::string& address) {
        if (address == lab::Addr(lab::kLinkPrefix, lab::kLinkAnswering)) return std::string("loud.lab");
        // A name a spreadsheet would run as a formula, with a comma and quotes.
        if (address == lab::Addr(lab::kLinkPrefix, lab::kLinkArpOnly)) return std::string("=quiet,\"lab\"");
        return std::string();
    });
    auto& f = Open();
    SweepAndName(f, lab::kLinkPrefix);

    Choose(lab::kLinkArpOnly, "打开Ping窗口");
    ASSERT_EQ(menus.size(), 1u);
    // A gray tile whose card is known can be woken. By what a person came
    // for: the host's own entries (it offers nothing), then the segment's.
    EXPECT_EQ(menus[0],
              "打开Ping窗口|复制地址|备注…|历史…|唤醒 (Wake-on-LAN)||"
              "复制所有在线地址|将结果保存为CSV…|自动重复扫描|主机列表…|网段历史…|复制空闲地址|定时记录此网段…|"
              "清除此网段的历史…");
    EXPECT_EQ(launched, std::vector<std::string>{lab::Addr(lab::kLinkPrefix, lab::kLinkArpOnly)});

    Choose(lab::kLinkArpOnly, "复制地址");
    EXPECT_EQ(win::TProbe::ClipboardText(), lab::Addr(lab::kLinkPrefix, lab::kLinkArpOnly));
    Choose(3, "复制所有在线地址");
    EXPECT_EQ(win::TProbe::ClipboardText(), lab::Addr(lab::kLinkPrefix, lab::kLinkAnswering) + "\n" +
                                                lab::Addr(lab::kLinkPrefix, lab::kLinkOwn) + "\n");

    const auto file = scratch / "results.csv";
    std::vector<std::string> suggested;
    win::testing::SetSaveFileHook([&](const std::string& name) {
        suggested.push_back(name);
        return std::optional<std::string>(file.string());
    });
    Choose(1, "将结果保存为CSV…");
    EXPECT_EQ(suggested, std::vector<std::string>{"sodrel-" + lab::kLinkPrefix + ".csv"});
    EXPECT_TRUE(boxes.empty());
    const std::string saved = ReadFile(file);
    // UTF-8 with its byte-order mark: spreadsheets in any locale read it so.
    ASSERT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
    const std::string csv = saved.substr(3);
    std::vector<std::string> rows;
    for (std::string row : Lines(csv)) {
        ASSERT_FALSE(row.empty());
        ASSERT_EQ(row.back(), '\r') << "rows end in CR LF";
        row.pop_back();
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 255u);
    EXPECT_EQ(CsvFields(rows[0]),
              (std::vector<std::string>{"地址", "状态", "往返时间(ms)", "名称", "硬件地址", "厂商", "名称来源",
                                        "工作组", "变化", "首次出现", "最后出现", "备注", "服务"}));
    const auto loud = CsvFields(rows[lab::kLinkAnswering]);
    ASSERT_EQ(loud.size(), 13u);
    EXPECT_EQ(loud[0], lab::Addr(lab::kLinkPrefix, lab::kLinkAnswering));
    EXPECT_EQ(loud[1], "已应答Ping");
    EXPECT_GT(std::stod(loud[2]), 0.0);
    EXPECT_EQ(loud[2].size() - loud[2].find('.'), 4u) << loud[2];  // three decimals
    EXPECT_EQ(loud[3], "loud.lab");
    EXPECT_EQ(loud[4], lab::kLinkAnsweringCard);
    EXPECT_EQ(loud[5], "Lab Cards, Ltd.");
    EXPECT_EQ(loud[6], "DNS");
    EXPECT_EQ(loud[7], "");
    EXPECT_EQ(loud[8], "") << "the first sweep of a segment changes nothing";
    const auto quiet = CsvFields(rows[lab::kLinkArpOnly]);
    ASSERT_EQ(quiet.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(quiet.begin(), quiet.begin() + 9),
              (std::vector<std::string>{lab::Addr(lab::kLinkPrefix, lab::kLinkArpOnly), "应答了ARP但未应答Ping", "",
                                        "'=quiet,\"lab\"", lab::kLinkArpOnlyCard, "Lab Cards, Ltd.", "DNS", "", ""}));
    // First and last seen: both this sweep, as "2026-12-16 10:40:57"; no label.
    EXPECT_EQ(quiet[9].size(), 19u) << quiet[9];
    EXPECT_EQ(quiet[9], quiet[10]);
    EXPECT_EQ(quiet[11], "");
    EXPECT_EQ(quiet[12], "") << "it offers no service";
    EXPECT_EQ(CsvFields(rows[30]), (std::vector<std::string>{lab::Addr(lab::kLinkPrefix, 30), "无应答", "", "", "", "",
                                                             "", "", "", "", "", "", ""}));
    for (int n = 1; n <= 254; ++n)
        EXPECT_EQ(CsvFields(rows[n])[0], lab::Addr(lab::kLinkPrefix, n)) << "rows in host order";

    // Cancel in the dialog writes nothing.
    win::testing::SetSaveFileHook([](const std::string&) { return std::optional<std::string>(); });
    Choose(1, "将结果保存为CSV…");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HostDetail, AFailedSaveSaysWhyAndChangesNothing) {
    auto& f = Open();
    SweepAndName(f, lab::kLinkPrefix);
    const auto missing = scratch / "no such folder" / "results.csv";
    win::testing::SetSaveFileHook([&](const std::string&) { return std::optional<std::string>(missing.string()); });
    Choose(1, "将结果保存为CSV…");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("无法保存 " + missing.string() + ":\n", 0), 0u) << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), ("无法保存 " + missing.string() + ":\n").size()) << "the system's reason";
    // The window and its results are as they were.
    EXPECT_EQ(f.Tile(lab::kLinkAnswering)->Color(), win::clRed);
    EXPECT_TRUE(Idle());
}

}  // namespace
