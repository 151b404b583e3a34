// The window's look and its console ping on Windows, beyond what every
// system shares (test_window.cpp): the glyphs' masks, and the command line
// a double-click starts (recorded, never started).
#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <utility>
#include <vector>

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

// The menus' Chinese as the system draws it: a real tile menu, open, its
// pixels read off its window. The system's menu font draws every
// character it lacks as the same empty box, so the glyphs of "复制地址"
// must not all be alike: drawn glyphs differ. (Windows links its menu
// fonts to its CJK fonts; the tests' Wine prefix is given the same link,
// tests/wine.sh.)
TEST_F(WindowTest, TheTileMenuDrawsItsChinese) {
    auto& f = Open();
    struct TSeen {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        bool inked = false;
    } seen;
    // The user, once the menu shows: its picture, then Escape.
    std::thread user([&] {
        for (int i = 0; i < 500 && !seen.inked; ++i, Sleep(20)) {
            HWND menu = FindWindowW(L"#32768", nullptr);
            RECT r{};
            if (!menu || !IsWindowVisible(menu) || !GetClientRect(menu, &r) || r.right < 8 || r.bottom < 8) continue;
            HDC screen = GetDC(menu);
            HDC mem = CreateCompatibleDC(screen);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = r.right;
            bi.bmiHeader.biHeight = -r.bottom;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HBITMAP picture = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            HGDIOBJ was = SelectObject(mem, picture);
            BitBlt(mem, 0, 0, r.right, r.bottom, screen, 0, 0, SRCCOPY);
            GdiFlush();
            const auto* p = static_cast<const std::uint32_t*>(bits);
            seen.width = r.right;
            seen.height = r.bottom;
            seen.pixels.assign(p, p + r.right * r.bottom);
            const std::uint32_t ground = seen.pixels[seen.pixels.size() / 2 - r.right / 2 + 2];
            for (std::uint32_t px : seen.pixels) seen.inked = seen.inked || (px & 0xFFFFFF) != (ground & 0xFFFFFF);
            SelectObject(mem, was);
            DeleteObject(picture);
            DeleteDC(mem);
            ReleaseDC(menu, screen);
        }
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        EndMenu();
    });
    const std::vector<win::TMenuItem> items = {{"复制地址", [] {}, false, {}}};
    win::SystemMenu(&f, items, 100, 100);
    user.join();
    ASSERT_TRUE(seen.inked) << "no picture of the open menu";
    // The text's ink, split into marks at the columns with none (the frame's
    // columns and rows apart); a mark that is an empty box (a column, then
    // columns inked at its top and bottom alone, then a column) is a
    // character the font lacks.
    const std::uint32_t ground = seen.pixels[static_cast<std::size_t>(seen.height / 2) * seen.width + seen.width - 4];
    auto ink = [&](int x, int y) {
        return (seen.pixels[static_cast<std::size_t>(y) * seen.width + x] & 0xFFFFFF) != (ground & 0xFFFFFF);
    };
    std::vector<std::vector<std::string>> marks(1);
    for (int x = 3; x < seen.width - 3; ++x) {
        std::string column;
        for (int y = 3; y < seen.height - 3; ++y) column += ink(x, y) ? '#' : '.';
        if (column.find('#') != std::string::npos)
            marks.back().push_back(column);
        else if (!marks.back().empty())
            marks.emplace_back();
    }
    if (marks.back().empty()) marks.pop_back();
    auto box = [](const std::vector<std::string>& m) {
        // Its ink's rows; a box's frame is whole, and nothing lies within it
        // (its sides may be two pixels thick).
        const std::size_t w = m.size(), top = m.front().find('#'), bottom = m.front().rfind('#');
        if (w < 4 || top == std::string::npos || bottom - top < 3) return false;
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t y = 0; y < m[x].size(); ++y) {
                const bool frame = y == top || y == bottom || x == 0 || x + 1 == w;
                const bool inside = y > top && y < bottom && x >= 2 && x + 2 < w;
                if (y < top || y > bottom) {
                    if (m[x][y] == '#') return false;
                } else if ((frame && m[x][y] != '#') || (inside && m[x][y] == '#')) {
                    return false;
                }
            }
        return true;
    };
    ASSERT_FALSE(marks.empty()) << "no text in the open menu";
    const auto boxes = std::count_if(marks.begin(), marks.end(), box);
    std::string shown;
    for (const auto& m : marks) {
        for (std::size_t y = 0; y < m.front().size(); ++y) {
            for (const std::string& column : m) shown += column[y];
            shown += "\n";
        }
        shown += "\n";
    }
    EXPECT_EQ(boxes, 0) << boxes << " of " << marks.size() << " marks are empty boxes:\n" << shown;
}

}  // namespace
