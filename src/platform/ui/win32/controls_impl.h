// platform/ui/win32: the desktop of platform/ui as native Win32 controls.
//
// The control types of platform/ui/controls.h on Windows: native Win32
// controls (BUTTON, EDIT, STATIC, the common controls' track bar and status
// bar) and two small window classes of our own (the tile container and the
// tiles). Public is what the contract names and nothing else; the window is
// built from the layout by TLayout, which the code tools/ui2win32.py
// generates from res/unit1.ui calls. No Win32 header here: handles travel as
// HWND (messages.h).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"  // the contract these types fulfil
#include "platform/ui/messages.h"

namespace win {

// A control's place in its form's client area.
struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

class TForm;
class TLayout;
struct TBackEnd;
class TAccessibleModel;
class TAccessibleServer;
// What a test reads that the window does not (tests/probe.h): it sees inside.
struct TProbe;

// The application object: the message loop of the UI thread.
class TApplication {
public:
    TApplication(int& argc, char** argv);
    // The event loop, until the main window has closed.
    int Run();
};

// The application object of a command with no window: nothing to set up.
class TConsoleApplication {
public:
    TConsoleApplication(int& /*argc*/, char** /*argv*/) {}
};

// What every control is to the back-end; nothing of it is the window's.
class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

protected:
    friend class TForm;
    friend class TLayout;
    friend struct TBackEnd;
    friend struct TProbe;

    TControl(TForm* form, const std::string& name, TRect bounds);
    // Creates the control's window as a child of `parent` (0: the form).
    void CreateHandle(const wchar_t* windowClass, unsigned long style, unsigned long exStyle, HWND parent = 0);

    HWND Handle() const { return handle_; }
    std::string Name() const { return name_; }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // In the layout's pixels (96 DPI); the window has them scaled to its
    // monitor's DPI (TForm::Scaled).
    TRect Bounds() const { return bounds_; }
    bool Focused() const;
    TForm* Form() const { return form_; }
    // Sets or clears window styles (the layout's look: a frame, a tab stop).
    void SetStyle(unsigned long style, bool on);
    // Lays the control out again at its form's DPI, with its form's font.
    virtual void Rescale();
    // What the form's window procedure hands on: a notification sent by this
    // control (WM_COMMAND code). Runs guarded.
    virtual void Command(int /*code*/) {}
    // The text the control's window shows (a caption, a title).
    void SetWindowCaption(const std::string& text);
    // Gives the control an accessible object of its own (accessible.h),
    // described by `model`, answered to WM_GETOBJECT; the window procedure
    // of a system class is subclassed for it.
    void MakeAccessible(std::unique_ptr<TAccessibleModel> model, bool subclass);
    // WM_GETOBJECT: true, with the result, where the control answers it.
    bool AnswerAccessible(WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Tells screen readers of an event on one of its children (0: itself).
    void TellAccessible(unsigned long event, long child) const;
    // Cuts the accessible object off: before anything it reads goes.
    void EndAccessible();

    TForm* form_;
    std::string accessibleName_;  // from the layout

private:
    std::unique_ptr<TAccessibleModel> accessibleModel_;
    std::unique_ptr<TAccessibleServer> accessible_;
    std::string name_;
    TRect bounds_;
    HWND handle_ = 0;
};

class TButton : public TControl {
public:
    TButton(TForm* form, const std::string& name, TRect bounds);
    ~TButton() override;

    using TControl::Enabled;
    using TControl::SetEnabled;
    // As the user's click: nothing while disabled.
    void Click();

    std::function<void()> OnClick;

private:
    friend class TForm;
    friend class TLayout;
    void SetDefault(bool isDefault);
    bool Default() const { return default_; }
    void SetGlyph(TGlyph glyph);
    void Command(int code) override;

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
};

class TGroupBox : public TControl {
public:
    TGroupBox(TForm* form, const std::string& name, TRect bounds);
};

class TTrackBar : public TControl {
public:
    TTrackBar(TForm* form, const std::string& name, TRect bounds);
    friend class TTrackBarModel;
    int Max() const;
    void SetMax(int max);
    int Position() const;
    void SetPosition(int position);

private:
    friend class TLayout;
    // From the layout: the orientation, where the ticks go, how far Page Up
    // and Page Down move, a tick every `interval` positions.
    void SetHorizontal(bool horizontal);
    void SetTicksBelow(bool below);
    void SetPageStep(int step);
    void SetTickInterval(int interval);
};

class TStatusBar : public TControl {
public:
    TStatusBar(TForm* form, const std::string& name, TRect bounds);
    ~TStatusBar() override;
    friend class TStatusBarModel;
    std::string Text(std::size_t panel) const;
    void SetText(std::size_t panel, const std::string& text);
    std::string Hint(std::size_t panel) const;
    void SetHint(std::size_t panel, const std::string& text);

private:
    friend class TLayout;
    friend struct TProbe;
    // The layout's description of the panels (controls.h: TPanelSpec).
    void SetPanelLayout(const std::vector<std::string>& lines);
    void ShowPanel(std::size_t i);
    void SetParts();
    // Each hinted panel's tool of the tooltip, at the panel's place now.
    void PlaceHints();
    void Rescale() override;
    std::vector<TPanelSpec> panels_;
    HWND tooltips_ = 0;  // made with the first hint
};

class TTileHost;

// A tile: raised one-pixel edge, caption centred, its colour, a hint.
// Marked: a black frame inside the edge and a black corner at its top right.
class TPanel {
public:
    explicit TPanel(TTileHost* host);
    ~TPanel();
    TPanel(const TPanel&) = delete;
    TPanel& operator=(const TPanel&) = delete;

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    std::string Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    void SetHint(const std::string& hint);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool Marked() const { return marked_; }
    void SetMarked(bool marked);
    bool Strong() const { return strong_; }
    void SetStrong(bool strong);
    std::string AccessibleText() const { return accessibleText_; }
    void SetAccessibleText(const std::string& text);
    TCue Cue() const { return cue_; }
    void SetCue(TCue cue);
    void Move(int left, int top, int width, int height);

    std::function<void(TPanel* sender)> OnDblClick;
    std::function<std::vector<TMenuItem>(TPanel* sender)> OnMenu;

private:
    friend class TTileHost;
    friend class TTileHostModel;
    friend struct TBackEnd;
    friend struct TProbe;
    void Place();     // at its place in the layout, scaled to the form's DPI
    void Activate();  // what a double-click does

    TTileHost* host_;
    HWND handle_ = 0;
    TRect bounds_;  // in the layout's pixels
    std::string caption_, name_;
    TColor color_ = clDefault;
    bool marked_ = false;
    bool strong_ = false;
    TCue cue_ = TCue::None;
    std::string accessibleText_;
    std::string hint_;
};

// A timer of the UI thread (controls.h): a thread timer of the system's,
// whose WM_TIMER any message loop of the thread dispatches.
class TTimer {
public:
    TTimer() = default;
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    void Start(int ms);
    void Stop();
    bool Active() const { return id_ != 0; }
    std::function<void()> OnTimer;

private:
    std::uintptr_t id_ = 0;
};

class TTileHost : public TControl {
public:
    TTileHost(TForm* form, const std::string& name, TRect bounds);
    ~TTileHost() override;
    friend class TTileHostModel;

    TPanel* AddTile();
    std::vector<TPanel*> Tiles() const;
    TPanel* FindTile(const std::string& name) const;
    int LayoutWidth() const { return Bounds().Width; }
    int LayoutHeight() const { return Bounds().Height; }
    TPanel* Current() const { return current_; }
    void SetCurrent(TPanel* tile);
    std::function<void()> OnListKey;

private:
    friend class TPanel;
    friend struct TBackEnd;
    friend class TLayout;
    friend struct TProbe;
    // From the layout: a frame around the tiles, or none.
    void SetFramed(bool framed);
    HWND Tooltips() const { return tooltips_; }
    void Rescale() override;
    // The keyboard: a key that moves the current tile or acts on it; false
    // for one the host leaves to the window.
    bool Key(unsigned key);
    // The current tile's menu, at its middle (the context-menu key).
    void MenuFromKeyboard();
    // A tile's accessible text changed: its window text (its name to a
    // screen reader) follows with the next batch.
    void TextChanged(TPanel* tile);
    void TellScreenReaders();
    // A tile's child id to a screen reader: its place, from 1; 0 for none.
    long ChildId(const TPanel* tile) const;
    std::vector<std::unique_ptr<TPanel>> tiles_;
    HWND tooltips_ = 0;
    TPanel* current_ = nullptr;
    std::vector<TPanel*> changed_;  // since the last batch
    bool batching_ = false;
};

class TForm {
public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    void SetUpWindow();
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    HWND Handle() const { return handle_; }
    // From here on PostMessage to this window fails; the window itself lives
    // on until the form is destroyed, so that the messages still queued for
    // it can be handled.
    void ReleaseHandle();
    void Show();

    void DispatchPending(UINT msg);
    void DiscardPending();

protected:
    // The message map.
    virtual void Dispatch(TMessage& /*msg*/) {}

private:
    friend class TControl;
    friend class TPanel;
    friend class TTileHost;
    friend class TStatusBar;
    friend class TLayout;
    friend struct TBackEnd;
    friend struct TProbe;

    // Return: the focused button, else the default button, unless disabled.
    void Enter();
    // The window procedure's work.
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void* Font() const { return font_; }
    // The window's DPI (96 is the layout's own), and a length or a rectangle
    // of the layout scaled to it. The window follows its monitor's DPI
    // (per-monitor awareness): on WM_DPICHANGED it takes the new DPI, a font
    // of the new size, and lays every control out again.
    int Dpi() const { return dpi_; }
    int Scale(int length) const;
    TRect Scaled(TRect layout) const;
    void ChangeDpi(int dpi, const void* suggested);

    HWND handle_ = 0;
    bool released_ = false;
    int dpi_ = 96;
    int clientWidth_ = 0, clientHeight_ = 0;  // in the layout's pixels
    void* font_ = nullptr;                    // HFONT of every control, at dpi_
    std::vector<std::unique_ptr<TControl>> controls_;
};

// Builds a form from the layout: what the code generated from res/unit1.ui
// (tools/ui2win32.py) calls, one property at a time.
class TLayout {
public:
    explicit TLayout(TForm* form) : form_(form) {}

    void SetClientSize(int width, int height);
    template <class T>
    T* Add(const std::string& name, TRect bounds) {
        auto control = std::make_unique<T>(form_, name, bounds);
        T* raw = control.get();
        form_->controls_.push_back(std::move(control));
        return raw;
    }
    void SetCaption(const std::string& caption);  // the form's
    void SetCaption(TControl* control, const std::string& caption);
    void SetText(TEdit* edit, const std::string& text) { edit->SetText(text); }
    void SetEnabled(TButton* button, bool enabled) { button->SetEnabled(enabled); }
    void SetDefault(TButton* button, bool isDefault) { button->SetDefault(isDefault); }
    void SetGlyph(TButton* button, TGlyph glyph) { button->SetGlyph(glyph); }
    void SetHorizontal(TTrackBar* bar, bool horizontal) { bar->SetHorizontal(horizontal); }
    void SetTicksBelow(TTrackBar* bar, bool below) { bar->SetTicksBelow(below); }
    void SetTabStop(TControl* control, bool stop);
    // What a screen reader names the control by, where its label does not.
    void SetAccessibleName(TControl* control, const std::string& name);
    void SetMax(TTrackBar* bar, int max) { bar->SetMax(max); }
    void SetPageStep(TTrackBar* bar, int step) { bar->SetPageStep(step); }
    void SetTickInterval(TTrackBar* bar, int interval) { bar->SetTickInterval(interval); }
    void SetFramed(TTileHost* host, bool framed) { host->SetFramed(framed); }
    void SetPanelLayout(TStatusBar* bar, const std::vector<std::string>& lines) { bar->SetPanelLayout(lines); }
    void SetTabOrder(std::initializer_list<TControl*> order);

private:
    TForm* form_;
};

// The back-end's own ways into its controls: the window procedures and the
// message loop (controls.cpp, application.cpp, shell.cpp).
struct TBackEnd {
    // The form whose window (or a window inside it) `window` is; null for
    // any other window.
    static TForm* FormOf(HWND window);
    static void Enter(TForm& form) { form.Enter(); }
    static bool FormMessage(TForm& form, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return form.HandleMessage(msg, wParam, lParam, result);
    }
    static void* Font(const TForm& form) { return form.Font(); }
    static HWND TileWindow(const TPanel& tile) { return tile.handle_; }
    static void ActivateTile(TPanel& tile) { tile.Activate(); }
    static bool TileKey(TTileHost& host, unsigned key) { return host.Key(key); }
    static void TileMenuFromKeyboard(TTileHost& host) { host.MenuFromKeyboard(); }
    static void TellScreenReaders(TTileHost& host) { host.TellScreenReaders(); }
    static bool AnswerAccessible(TControl& control, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return control.AnswerAccessible(wParam, lParam, result);
    }
    // A screen reader's default action on child `child` of the grid.
    static void ActivateChild(TTileHost& host, long child);
    // The grid has the focus: screen readers hear of its current tile.
    static void TellFocus(TTileHost& host);
    // The forms PostMessage reaches (messages.cpp): from OpenForPosting to
    // CloseForPosting, after which no PostMessage to it is in progress or
    // succeeds.
    static void OpenForPosting(HWND form);
    static void CloseForPosting(HWND form);
};

}  // namespace win
