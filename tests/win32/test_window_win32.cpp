// The window's look and its console ping on Windows, beyond what every
// system shares (test_window.cpp): the glyphs' masks, and the command line
// a double-click starts (recorded, never started).
#include <thread>

#include "platform/ui/application.h"
#include "win32_probe.h"
#include "window_fixture.h"

// After the program's own headers, whose names the system's macros would
// otherwise replace.
#include <windows.h>

using namespace sodrel_test;

namespace {

// A disabled button draws its glyph grayed from the icon's mask: the mask
// must follow the glyph's shape, or the whole square turns gray.
TEST_F(WindowTest, ButtonGlyphsAreMaskedToTheirShape) {
    auto& f = Open();
    for (const char* name : {"Btnping", "btnStop"}) {
        const int transparent = win32_probe::TransparentGlyphPixels(f, name);
        ASSERT_GE(transparent, 0) << name << ": no glyph icon";
        EXPECT_GT(transparent, 128) << name << ": most of the square is not the glyph";
        EXPECT_LT(transparent, 256) << name << ": the glyph has a shape";
    }
}

TEST_F(WindowTest, DoubleClickStartsTheConsolePingOfThatHost) {
    auto& f = Open();
    win::testing::SetConsoleLauncher(nullptr);  // the system's own launcher...
    std::vector<std::string> started;
    win::testing::SetProcessStarter([&](const std::string&, const std::string& line) {
        started.push_back(line);  // ...whose process is recorded, not started
        return true;
    });
    const std::string dir = win32_probe::SystemDirectory();
    const std::string console = dir + "\\cmd.exe /k " + dir + "\\ping.exe ";
    const struct {
        const char* prefix;
        int tile;
        std::vector<std::string> expect;
    } cases[] = {
        {"192.0.2", 12, {console + "192.0.2.12"}},
        {"198.51", 9, {console + "198.51.0.9"}},
        // No address: nothing reaches the command line.
        {"192.0.2 & calc", 12, {}},
        {"no address", 12, {}},
    };
    for (const auto& c : cases) {
        started.clear();
        f.edtIp->SetText(c.prefix);
        win::TProbe::DoubleClick(*f.Tile(c.tile));
        EXPECT_EQ(started, c.expect) << c.prefix;
    }
}

// The box that asks for a label is the system's own dialog, and answers the
// keyboard as one: the label to edit starts selected, typing replaces it,
// Enter takes it, Escape cancels.
TEST_F(WindowTest, TheLabelBoxIsADialogThatAnswersTheKeyboard) {
    auto& f = Open();
    const std::wstring title = [] {
        const std::string t = win::ApplicationTitle();
        std::wstring w(t.size(), L'\0');
        w.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, t.data(), static_cast<int>(t.size()),
                                                              w.data(), static_cast<int>(w.size()))));
        return w;
    }();
    const struct {
        std::string initial;
        std::wstring typed;
        WPARAM key;
        std::optional<std::string> answer;
    } cases[] = {
        {"old", L"nas", VK_RETURN, std::string("nas")},
        {"old", L"nas", VK_ESCAPE, std::nullopt},
        {"财务部", L"", VK_RETURN, std::string("财务部")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial);
        // The user, at the dialog once it shows (set up and visible): its
        // keys go through the dialog's own loop, as typed keys do. A dialog
        // that never becomes usable is cancelled, and the test fails.
        bool typed = false;
        std::thread user([&] {
            HWND dialog = nullptr;
            for (int i = 0; i < 1000; ++i, Sleep(10)) {
                dialog = FindWindowW(L"#32770", title.c_str());
                HWND edit = dialog ? GetNextDlgTabItem(dialog, nullptr, FALSE) : nullptr;
                if (!edit || !IsWindowVisible(dialog)) continue;
                for (wchar_t ch : c.typed) PostMessageW(edit, WM_CHAR, ch, 0);
                PostMessageW(edit, WM_KEYDOWN, c.key, 0);
                typed = true;
                return;
            }
            if (dialog) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        const std::optional<std::string> answer = win::SystemAskText(&f, "备注 192.0.2.2:", c.initial);
        user.join();
        ASSERT_TRUE(typed) << "the dialog never took keys";
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace
