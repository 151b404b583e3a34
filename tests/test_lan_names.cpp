// Names as the LAN knows them, from real responders on the link segment
// (tests/lanhosts.sh): DNS from a real name server, multicast DNS from
// avahi-daemon, NetBIOS from nmbd, and responders that send hostile
// replies or none. One sweep; lanhosts.sh counts its packets afterwards.
#include <fstream>
#include <sstream>

#include "window_fixture.h"

using namespace sodrel_test;

namespace {

class LanNames : public Sweep {
protected:
    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(std::getenv("SODREL_LANHOSTS"), nullptr) << "run me through tests/lanhosts.sh";
        // The machine's own resolver, as lanhosts.sh set it up, and the
        // hosts' own responders.
        win::testing::SetHostNameLookup(nullptr);
        win::testing::SetDatagramExchange(nullptr);
        scratch = ScratchDirectory("sodrel-lan");
        // No maker registry: the rows hold no maker to parse around.
        win::testing::SetMakerRegistry((scratch / "no-registry.csv").string());
#ifdef _WIN32
        // Wine has no neighbour table to read: the present host's entry.
        win::testing::SetNeighbours({{lab::Addr(lab::kLinkPrefix, lab::kLinkArpOnly), {true, lab::kLinkArpOnlyCard}}});
#endif
    }
    void TearDown() override {
        Sweep::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    std::filesystem::path scratch;
};

// What the hostile responder's valid reply names itself, cleaned: each bad
// byte one U+FFFD, and cut to 64 characters.
std::string HostileShown() {
    const std::string bad = "\xEF\xBF\xBD";
    std::string shown = bad + "[31mcam" + bad + bad + ".";
    return shown + std::string(63 - 11, 'a') + "\xE2\x80\xA6";
}

TEST_F(LanNames, EachHostIsNamedByTheSourceThatKnowsIt) {
    auto& f = Open();
    Press(f, lab::kLinkPrefix);
    ASSERT_TRUE(Settle(f));
    // Nothing hangs: every lookup ends, whatever the responders did (the
    // slowest: two time-outs for each of two questions).
    ASSERT_TRUE(f.NameLookups().Threads()->WaitIdle(20000));
    win::ProcessMessages();
    f.DispatchPending(SHOWHOSTNAME);

    const std::string prefix = lab::kLinkPrefix + ".";
    struct {
        int host;
        std::optional<std::string> name;  // as the hint shows it
        std::string spoken, source, group;
    } const cases[] = {
        {lab::kLinkAnswering, "loud.lab (DNS)", "loud.lab", "DNS", ""},
        {21, "cam-21.local (mDNS)", "cam-21.local", "mDNS", ""},
        {22, "WINPC-22 (NetBIOS, 工作组: WORKGROUP)", "WINPC-22", "NetBIOS", "WORKGROUP"},
        // Sent in CP936, as a Chinese Windows PC sends its names.
        {26, "财务-PC (NetBIOS, 工作组: 财务部)", "财务-PC", "NetBIOS", "财务部"},
        {23, HostileShown() + " (mDNS)", HostileShown(), "mDNS", ""},
        {24, std::nullopt, "", "", ""},
        {25, std::nullopt, "", "", ""},
        {lab::kLinkArpOnly, std::nullopt, "", "", ""},
    };
    for (const auto& c : cases) {
        const win::TPanel& tile = *f.Tile(c.host);
        EXPECT_EQ(HintValue(tile, "名称"), c.name) << "host " << c.host;
        const std::string spoken = win::TProbe::AccessibleName(tile);
        if (c.name) {
            EXPECT_TRUE(spoken.size() > c.spoken.size() && spoken.substr(spoken.size() - c.spoken.size()) == c.spoken)
                << "host " << c.host << " is heard as " << spoken;
        }
        EXPECT_EQ(spoken.find('\x1b'), std::string::npos) << "host " << c.host;
    }

    // Saved through the tile's menu and the dialog.
    const auto file = scratch / "lan.csv";
    win::testing::SetSaveFileHook([&](const std::string&) { return std::optional<std::string>(file.string()); });
    win::testing::SetMenuHook([](const std::vector<std::string>& captions) {
        for (std::size_t i = 0; i < captions.size(); ++i)
            if (captions[i] == "将结果保存为CSV…") return static_cast<int>(i);
        return -1;
    });
    win::TProbe::RightClick(*f.Tile(21));
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
    for (const auto& c : cases) {
        const std::string address = prefix + std::to_string(c.host) + ",";
        const auto at = saved.find("\r\n" + address);
        ASSERT_NE(at, std::string::npos) << "host " << c.host;
        const std::string row = saved.substr(at + 2, saved.find("\r\n", at + 2) - at - 2);
        std::vector<std::string> fields;
        std::istringstream cells(row);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (row.back() == ',') fields.emplace_back();
        ASSERT_EQ(fields.size(), 13u) << row;
        EXPECT_EQ(fields[3], c.name ? c.spoken : "") << row;
        EXPECT_EQ(fields[6], c.source) << row;
        EXPECT_EQ(fields[7], c.group) << row;
        EXPECT_EQ(fields[8], "") << row << ": the segment's first sweep changes nothing";
    }
}

}  // namespace
