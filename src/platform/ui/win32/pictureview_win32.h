// Inside the Windows back-end: a picture window's parts (pictureview.cpp),
// for the message loop and for the tests' probe.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "platform/ui/drawing.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/win32/accessible.h"
#include "platform/ui/win32/win32.h"

namespace win {

struct TPictureWindow::TImpl : TAccessibleModel {
    TPictureWindow* Owner = nullptr;
    ::HWND Top = nullptr, Picture = nullptr, CursorLine = nullptr, Figures = nullptr, Tip = nullptr;
    ::HWND Buttons[3] = {};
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

    // Every part in its place for the picture's size.
    void Lay() {
        const int margin = Scaled(8), line = Scaled(20), figures = Scaled(100), button = Scaled(26),
                  buttonW = Scaled(96);
        const int w = std::max(Drawn.Width, 3 * buttonW + 2 * margin);
        int y = margin;
        ::MoveWindow(Picture, margin, y, Drawn.Width, Drawn.Height, TRUE);
        y += Drawn.Height + margin;
        ::MoveWindow(CursorLine, margin, y, w, line, TRUE);
        y += line + margin / 2;
        ::MoveWindow(Figures, margin, y, w, figures, TRUE);
        y += figures + margin;
        for (int i = 0; i < 3; ++i)
            ::MoveWindow(Buttons[i], margin + w - (3 - i) * buttonW - (2 - i) * margin / 2, y, buttonW, button, TRUE);
        y += button + margin;
        RECT outer{0, 0, w + 2 * margin, y};
        ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongW(Top, GWL_STYLE)), FALSE, 0);
        ::SetWindowPos(Top, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

// Gives a message for a picture window (or a part of it) the dialog's keys;
// true where it took it.
bool PictureWindowMessage(MSG& m);

}  // namespace win
