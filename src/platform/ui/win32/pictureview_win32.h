// Inside the Windows back-end: a picture window's parts (pictureview.cpp),
// for the message loop and for the tests' probe.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/drawing.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/win32/accessible.h"
#include "platform/ui/win32/win32.h"

namespace win {

struct TPictureWindow::TImpl : TAccessibleModel {
    TPictureWindow* Owner = nullptr;
    // The picture lies in Frame, which scrolls it where the screen has no
    // room for all of it.
    ::HWND Top = nullptr, Frame = nullptr, Picture = nullptr, CursorLine = nullptr, Figures = nullptr, Tip = nullptr;
    ::HWND Buttons[3] = {};
    std::vector<::HWND> ChoiceLabels, ChoiceBoxes;  // the source's choices
    int ScrollX = 0, ScrollY = 0;                   // the picture's offset in Frame
    HFONT Font = nullptr;
    TDrawnPixels Drawn;
    std::wstring Hint;  // what the tooltip says now
    ::HWND LastFocus = nullptr;
    std::unique_ptr<TAccessibleServer> Accessible;

    ~TImpl() override {
        Accessible.reset();  // disconnected before the model goes
        if (Top) ::DestroyWindow(Top);
        if (Font) ::DeleteObject(Font);
    }

    // What a screen reader gets of the picture: its name is what the cursor
    // is on (the summary before a key moved it), its value the summary.
    ::HWND Window() const override { return Picture; }
    std::wstring Name(long) const override {
        return Wide(Owner->cursor_ ? Owner->cursor_->Text : Owner->source_->Summary());
    }
    std::wstring Value(long) const override { return Wide(Owner->source_->Summary()); }
    long Role(long) const override { return ROLE_SYSTEM_GRAPHIC; }
    long State(long) const override {
        return STATE_SYSTEM_FOCUSABLE | (::GetFocus() == Picture ? STATE_SYSTEM_FOCUSED : 0);
    }

    double Scale() const { return WindowDpi(Top) / 96.0; }
    int Scaled(int pixels) const { return static_cast<int>(pixels * Scale() + 0.5); }

    // Every part in its place for the picture's size, the window within
    // its monitor's work area: where the picture does not fit, its frame
    // shows as much as there is room for, and scrolls.
    void Lay() {
        const int margin = Scaled(8), line = Scaled(20), figures = Scaled(100), button = Scaled(26),
                  buttonW = Scaled(96), label = Scaled(40), list = Scaled(120), row = Scaled(24);
        const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
        RECT chrome{0, 0, 0, 0};
        ::AdjustWindowRectEx(&chrome, static_cast<DWORD>(::GetWindowLongW(Top, GWL_STYLE)), FALSE, 0);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(Top, MONITOR_DEFAULTTONEAREST), &monitor);
        const int roomW = monitor.rcWork.right - monitor.rcWork.left - (chrome.right - chrome.left);
        const int roomH = monitor.rcWork.bottom - monitor.rcWork.top - (chrome.bottom - chrome.top);
        const int choices = ChoiceBoxes.empty() ? 0 : row + margin / 2;
        const int others = margin + choices + margin + line + margin / 2 + figures + margin + button + margin;
        int frameW = Drawn.Width, frameH = Drawn.Height;
        if (frameH > roomH - others) frameH = std::max(4 * bar, roomH - others);
        if (frameW > roomW - 2 * margin) frameW = std::max(4 * bar, roomW - 2 * margin);
        const bool vertical = frameH < Drawn.Height, horizontal = frameW + (vertical ? bar : 0) < Drawn.Width;
        if (vertical) frameW = std::min(frameW + bar, Drawn.Width + bar);
        if (horizontal) frameH += bar;
        const int w = std::max(frameW, 3 * buttonW + 2 * margin);
        int y = margin;
        for (std::size_t i = 0; i < ChoiceBoxes.size(); ++i) {
            const int x = margin + static_cast<int>(i) * (label + list + margin);
            ::MoveWindow(ChoiceLabels[i], x, y + Scaled(4), label, line, TRUE);
            ::MoveWindow(ChoiceBoxes[i], x + label, y, list, Scaled(200), TRUE);
        }
        y += choices;
        ::MoveWindow(Frame, margin, y, frameW, frameH, TRUE);
        Scroll(vertical, horizontal);
        y += frameH + margin;
        ::MoveWindow(CursorLine, margin, y, w, line, TRUE);
        y += line + margin / 2;
        ::MoveWindow(Figures, margin, y, w, figures, TRUE);
        y += figures + margin;
        for (int i = 0; i < 3; ++i)
            ::MoveWindow(Buttons[i], margin + w - (3 - i) * buttonW - (2 - i) * margin / 2, y, buttonW, button, TRUE);
        y += button + margin;
        RECT outer{0, 0, w + 2 * margin, y};
        ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongW(Top, GWL_STYLE)), FALSE, 0);
        const int outerW = outer.right - outer.left, outerH = outer.bottom - outer.top;
        // On the monitor, its title bar reachable.
        RECT at{};
        ::GetWindowRect(Top, &at);
        const int x = std::clamp<int>(at.left, monitor.rcWork.left,
                                      std::max<int>(monitor.rcWork.left, monitor.rcWork.right - outerW));
        const int top = std::clamp<int>(at.top, monitor.rcWork.top,
                                        std::max<int>(monitor.rcWork.top, monitor.rcWork.bottom - outerH));
        ::SetWindowPos(Top, nullptr, x, top, outerW, outerH, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The frame's scroll bars for the picture's size, and the picture at
    // their offset.
    void Scroll(bool vertical, bool horizontal) {
        ::ShowScrollBar(Frame, SB_VERT, vertical);
        ::ShowScrollBar(Frame, SB_HORZ, horizontal);
        RECT client{};
        ::GetClientRect(Frame, &client);
        ScrollX = horizontal ? std::clamp(ScrollX, 0, std::max(0, Drawn.Width - static_cast<int>(client.right))) : 0;
        ScrollY = vertical ? std::clamp(ScrollY, 0, std::max(0, Drawn.Height - static_cast<int>(client.bottom))) : 0;
        for (const auto& [which, size, page, pos] : {std::tuple{SB_VERT, Drawn.Height, client.bottom, ScrollY},
                                                     std::tuple{SB_HORZ, Drawn.Width, client.right, ScrollX}}) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMax = size - 1;
            info.nPage = static_cast<UINT>(page);
            info.nPos = pos;
            ::SetScrollInfo(Frame, which, &info, TRUE);
        }
        ::MoveWindow(Picture, -ScrollX, -ScrollY, Drawn.Width, Drawn.Height, TRUE);
    }

    // Scrolls so that `box` (the cursor's, in the picture) is in sight.
    void Reveal(const TDrawBox& box) {
        RECT client{};
        ::GetClientRect(Frame, &client);
        const int w = client.right, h = client.bottom, pad = Scaled(8);
        if (box.X - pad < ScrollX) ScrollX = box.X - pad;
        if (box.X + box.W + pad > ScrollX + w) ScrollX = box.X + box.W + pad - w;
        if (box.Y - pad < ScrollY) ScrollY = box.Y - pad;
        if (box.Y + box.H + pad > ScrollY + h) ScrollY = box.Y + box.H + pad - h;
        const LONG style = ::GetWindowLongW(Frame, GWL_STYLE);
        Scroll((style & WS_VSCROLL) != 0, (style & WS_HSCROLL) != 0);
    }
};

// Gives a message for a picture window (or a part of it) the dialog's keys;
// true where it took it.
bool PictureWindowMessage(MSG& m);

}  // namespace win
