// The controls of controls.h on Windows: native Win32 controls (BUTTON,
// EDIT, STATIC, the common controls' track bar and status bar) and two small
// window classes of our own (the tile container and the tiles). The window
// is built from the layout by the code res/ui2win32.py generates from
// res/unit1.ui. No Win32 header here: handles travel as HWND (messages.h).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"  // the common definitions (TColor, TGlyph)
#include "platform/messages.h"

namespace win {

// A control's place in its form's client area.
struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

class TForm;

class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    HWND Handle() const { return handle_; }
    std::string Name() const { return name_; }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // In the layout's pixels (96 DPI); the window has them scaled to its
    // monitor's DPI (TForm::Scaled).
    TRect Bounds() const { return bounds_; }
    bool Focused() const;
    TForm* Form() const { return form_; }
    // Lays the control out again at its form's DPI, with its form's font.
    virtual void Rescale();

    // What the form's window procedure hands on: a notification sent by this
    // control (WM_COMMAND code), a double-click. Both run guarded.
    virtual void Command(int /*code*/) {}

protected:
    TControl(TForm* form, const std::string& name, TRect bounds);
    // Creates the control's window as a child of `parent` (0: the form).
    void CreateHandle(const wchar_t* windowClass, unsigned long style, unsigned long exStyle, HWND parent = 0);

    TForm* form_;

private:
    std::string name_;
    TRect bounds_;
    HWND handle_ = 0;
};

class TButton : public TControl {
public:
    TButton(TForm* form, const std::string& name, TRect bounds);
    ~TButton() override;

    void SetCaption(const std::string& caption);
    void SetDefault(bool isDefault);
    bool Default() const { return default_; }
    void SetGlyph(TGlyph glyph);
    void Click();

    std::function<void()> OnClick;
    void Command(int code) override;

private:
    bool default_ = false;
    void* icon_ = nullptr;  // HICON of the glyph
};

class TEdit : public TControl {
public:
    TEdit(TForm* form, const std::string& name, TRect bounds);
    std::string Text() const;
    void SetText(const std::string& text);
};

class TLabel : public TControl {
public:
    TLabel(TForm* form, const std::string& name, TRect bounds);
    void SetCaption(const std::string& caption);
};

class TGroupBox : public TControl {
public:
    TGroupBox(TForm* form, const std::string& name, TRect bounds);
    void SetCaption(const std::string& caption);
};

class TTrackBar : public TControl {
public:
    TTrackBar(TForm* form, const std::string& name, TRect bounds);
    int Max() const;
    void SetMax(int max);
    int Position() const;
    void SetPosition(int position);
    // From the layout: how far Page Up and Page Down move, and a tick every
    // `interval` positions.
    void SetPageStep(int step);
    void SetTickInterval(int interval);
};

class TStatusBar : public TControl {
public:
    TStatusBar(TForm* form, const std::string& name, TRect bounds);
    // The layout's description of the panels: "text|width|none or
    // lowered|left or right" each.
    void SetPanelLayout(const std::vector<std::string>& lines);
    std::string Text(std::size_t panel) const;
    void SetText(std::size_t panel, const std::string& text);

private:
    struct Panel {
        std::string text;
        int width = 50;
        bool lowered = true;
        bool right = false;
    };
    void ShowPanel(std::size_t i);
    void SetParts();
    void Rescale() override;
    std::vector<Panel> panels_;
};

class TTileHost;

// A tile: raised one-pixel edge, caption centred, its colour, a hint.
class TPanel {
public:
    TPanel(TTileHost* host);
    ~TPanel();
    TPanel(const TPanel&) = delete;
    TPanel& operator=(const TPanel&) = delete;

    HWND Handle() const { return handle_; }
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    std::string Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    void SetHint(const std::string& hint);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    void Move(int left, int top, int width, int height);

    std::function<void(TPanel* sender)> OnDblClick;

private:
    friend class TTileHost;
    void Place();  // at its place in the layout, scaled to the form's DPI

    TTileHost* host_;
    HWND handle_ = 0;
    TRect bounds_;  // in the layout's pixels
    std::string caption_, name_;
    TColor color_ = clDefault;
};

class TTileHost : public TControl {
public:
    TTileHost(TForm* form, const std::string& name, TRect bounds);
    ~TTileHost() override;

    TPanel* AddTile();
    std::vector<TPanel*> Tiles() const;
    TPanel* FindTile(const std::string& name) const;
    int LayoutWidth() const { return Bounds().Width; }
    int LayoutHeight() const { return Bounds().Height; }
    HWND Tooltips() const { return tooltips_; }

private:
    void Rescale() override;
    std::vector<std::unique_ptr<TPanel>> tiles_;
    HWND tooltips_ = 0;
};

class TForm {
public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Layout (the code generated from res/unit1.ui calls these).
    void SetClientSize(int width, int height);
    template <class T>
    T* Add(const std::string& name, TRect bounds) {
        auto control = std::make_unique<T>(this, name, bounds);
        T* raw = control.get();
        controls_.push_back(std::move(control));
        return raw;
    }
    void SetTabOrder(std::initializer_list<TControl*> order);

    void SetUpWindow();
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    HWND Handle() const { return handle_; }
    // The window lives on until the form is destroyed, so that the messages
    // still queued for it can be handled; the form's owner must make sure
    // nothing posts to it any more.
    void ReleaseHandle() {}
    void Show();

    void DispatchPending(UINT msg);
    void DiscardPending();

    // Enter: the focused button, else the default button, unless disabled.
    // The message loop calls this for a Return key pressed in the window.
    void Enter();

    // The window procedure's work, for the back-end.
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void* Font() const { return font_; }

    // The window's DPI (96 is the layout's own), and a length or a rectangle
    // of the layout scaled to it. The window follows its monitor's DPI
    // (per-monitor awareness): on WM_DPICHANGED it takes the new DPI, a font
    // of the new size, and lays every control out again.
    int Dpi() const { return dpi_; }
    int Scale(int length) const;
    TRect Scaled(TRect layout) const;

protected:
    // The message map.
    virtual void Dispatch(TMessage& /*msg*/) {}

private:
    void ChangeDpi(int dpi, const void* suggested);

    HWND handle_ = 0;
    int dpi_ = 96;
    int clientWidth_ = 0, clientHeight_ = 0;  // in the layout's pixels
    void* font_ = nullptr;                    // HFONT of every control, at dpi_
    std::vector<std::unique_ptr<TControl>> controls_;
};

// The form whose window (or a window inside it) `window` is; null for any
// other window.
TForm* FormOf(HWND window);

}  // namespace win
