// Names from the system's own resolver, on a machine made by tests/names.sh:
// a hosts file that names two hosts of the test network and a name server
// that never answers. And a save into a read-only directory.
#include <cstdlib>
#include <fstream>

#include "window_fixture.h"

using namespace sodrel_test;

namespace {

class Names : public Sweep {
protected:
    void SetUp() override {
        Sweep::SetUp();
        ASSERT_NE(std::getenv("SODREL_READONLY_DIR"), nullptr) << "run me through tests/names.sh";
        // The resolver itself, as the machine has it.
        win::testing::SetHostNameLookup(nullptr);
    }

    std::string Name(int n) {
        const std::string hint = win::TProbe::Hint(*form->Tile(n));
        const auto at = hint.find("名称: ");
        return at == std::string::npos ? std::string() : hint.substr(at + 8, hint.find('\n', at) - at - 8);
    }
};

TEST_F(Names, TheHostsFileNamesAnAnsweringAndAPresentHost) {
    auto& f = Open();
    for (const auto& [prefix, host, name] : {std::tuple{lab::kLabPrefix, 17, "printer.lab (DNS)"},
                                             std::tuple{lab::kLinkPrefix, lab::kLinkArpOnly, "quiet.lab (DNS)"}}) {
        Press(f, prefix);
        ASSERT_TRUE(Settle(f));
        ASSERT_TRUE(PumpUntil([&] { return !Name(host).empty(); }, 30000)) << prefix << "." << host;
        EXPECT_EQ(Name(host), name);
    }
    // The name server never answered for the others.
    ASSERT_TRUE(f.NameLookups().Threads()->WaitIdle(30000));
    f.DispatchPending(SHOWHOSTNAME);
    EXPECT_EQ(Name(lab::kLinkAnswering), "");
}

TEST_F(Names, ANameServerThatNeverAnswersHoldsNeitherTheSweepNorTheWindow) {
    auto& f = Open();
    std::shared_ptr<win::TThreadGroup> lookups = f.NameLookups().Threads();
    Press(f, lab::kLabPrefix);
    ASSERT_TRUE(FinishesBySelf(f, 10000));
    EXPECT_EQ(f.StatusBar1->Text(1), std::to_string(lab::kLabAnswering.size()));
    // Its hosts' lookups start once it is done, and wait for the server.
    ASSERT_TRUE(PumpUntil([&] { return f.NameLookups().Busy() > 0; }, 5000));
    // Ping and Stop answer at once; so does closing the window.
    Press(f, lab::kLabPrefix);
    f.btnStop->Click();
    EXPECT_TRUE(Idle());
    ASSERT_GT(f.NameLookups().Busy(), 0);
    form.reset();
    EXPECT_GT(lookups->Count(), 0) << "the window closed only once its lookups had ended";
    EXPECT_TRUE(lookups->WaitIdle(60000));
}

TEST_F(Names, SavingIntoAReadOnlyDirectorySaysWhyAndKeepsTheOldFile) {
    auto& f = Open();
    Press(f, lab::kLinkPrefix);
    ASSERT_TRUE(Settle(f));
    const std::filesystem::path dir = std::getenv("SODREL_READONLY_DIR");
    const auto file = dir / "results.csv";
    win::testing::SetSaveFileHook([&](const std::string&) { return std::optional<std::string>(file.string()); });
    win::testing::SetMenuHook([](const std::vector<std::string>& captions) {
        return static_cast<int>(std::find(captions.begin(), captions.end(), "将结果保存为CSV…") - captions.begin());
    });
    win::TProbe::RightClick(*f.Tile(1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "无法保存 " + file.string() + ":\nRead-only file system");
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old results\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "nothing left beside it";
}

}  // namespace
