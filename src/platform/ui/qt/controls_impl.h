// platform/ui/qt: the desktop of platform/ui on Qt (Linux).
//
// The control types of platform/ui/controls.h on Qt: each is the Qt widget
// it looks like, with the contract's members added and no others (what a
// widget inherits from Qt stays Qt's). The layout (res/unit1.ui) names these classes, and
// uic builds the window from it.
#pragma once

#include <QAccessibleInterface>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"  // the contract these types fulfil
#include "platform/ui/messages.h"

namespace win {

// What a test reads that the window does not (tests/probe.h,
// tests/qt/): they see inside.
struct TProbe;
struct TQtProbe;

// What screen readers see of the window's own controls (accessible.cpp):
// the tiles as a list of named items with the double-click as their action,
// the status panels as labelled values, the track bar as a progress bar.
QAccessibleInterface* AccessibleFor(const QString& className, QObject* object);

// The application object: QApplication, reporting what escapes a handler.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    // The event loop, until the main window has closed.
    int Run() { return exec(); }

    // Catches whatever escapes an event handler and reports it.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application object of a command with no window: QCoreApplication,
// which loads no display's platform. What escapes a handler ends the
// process with status 3, saying so on standard error.
class TConsoleApplication : public QCoreApplication {
public:
    TConsoleApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

QColor ToQColor(TColor c);

// A posted message as it travels through Qt's event loop. Message numbers of
// the application range (WM_USER and up) lie in Qt's user event range, so the
// message number is the event type.
class TMessageEvent : public QEvent {
public:
    explicit TMessageEvent(const TMessage& m) : QEvent(static_cast<QEvent::Type>(m.Msg)), Message(m) {}
    TMessage Message;

    // The message of a posted message event.
    static TMessage& Received(QEvent* e);
};

// The Qt back-end's handle table (messages.cpp): RegisterWindow gives a
// window a handle that PostMessage can reach until UnregisterWindow, after
// which no PostMessage to it is in progress or succeeds.
HWND RegisterWindow(QObject* window);
void UnregisterWindow(HWND handle);

class TButton;
class TTileHost;

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // A fixed-size window with title bar, system menu, minimise and close
    // buttons, of the client size the layout gives, centred on the whole
    // desktop, with the application's icon.
    void SetUpWindow();

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Set once, before any thread can read it; ReleaseHandle only takes it
    // out of the handle table.
    HWND Handle() const { return handle_; }
    void ReleaseHandle();
    void Show() { show(); }

    void DispatchPending(UINT msg);
    void DiscardPending();

protected:
    // The message map.
    virtual void Dispatch(TMessage& /*msg*/) {}

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    const HWND handle_;
    bool released_ = false;
};

class TButton : public QPushButton {
    Q_OBJECT
    // The layout's stock glyph, by its name in glyphs.def.
    Q_PROPERTY(QString glyph READ GlyphName WRITE SetGlyphName)
public:
    explicit TButton(QWidget* parent = nullptr);

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    void Click() { click(); }

    std::function<void()> OnClick;

private:
    // For the layout (uic sets the property; moc's code calls these).
    QString GlyphName() const { return glyphName_; }
    void SetGlyphName(const QString& name);
    void SetGlyph(TGlyph glyph);
    QString glyphName_;
};

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
};

class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
};

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr) : QSlider(parent) {}

    int Max() const { return maximum(); }
    void SetMax(int max) { setMaximum(max); }
    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
};

// A tile: a panel with a raised one-pixel bevel, its caption centred, no
// keyboard focus. Marked: a black frame inside the bevel and a black corner
// at its top right.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    std::string Caption() const { return caption_.toStdString(); }
    void SetCaption(const std::string& caption);
    std::string Name() const { return objectName().toStdString(); }
    void SetName(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void SetHint(const std::string& hint);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool Marked() const { return marked_; }
    void SetMarked(bool marked);
    bool Strong() const { return strong_; }
    void SetStrong(bool strong);
    std::string AccessibleText() const { return accessibleText_.toStdString(); }
    void SetAccessibleText(const std::string& text);
    TCue Cue() const { return cue_; }
    void SetCue(TCue cue);
    void Move(int left, int top, int width, int height) { setGeometry(left, top, width, height); }

    // What a double-click does, from the keyboard or a screen reader.
    void Activate();

    // Called on a double-click with the tile as the sender.
    std::function<void(TPanel* sender)> OnDblClick;
    // The items of the tile's context menu.
    std::function<std::vector<TMenuItem>(TPanel* sender)> OnMenu;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class TTileHost;
    TTileHost* Host() const;
    // The box the number's ink fills, as last measured, and the size and
    // scale it was measured at; a new caption, weight or font drops it.
    struct TMeasuredBox {
        QSize Size;
        qreal Ratio = 0;
        TCueRect Box{};
    };
    const TCueRect& NumberBoxNow(const QFont& number);
    std::optional<TMeasuredBox> box_;
    QString caption_;
    TColor color_ = clDefault;
    bool marked_ = false;
    bool strong_ = false;
    TCue cue_ = TCue::None;
    QString accessibleText_;
};

// A timer of the UI thread (controls.h).
class TTimer {
public:
    TTimer();
    void Start(int ms) { timer_.start(ms); }
    void Stop() { timer_.stop(); }
    bool Active() const { return timer_.isActive(); }
    std::function<void()> OnTimer;

private:
    QTimer timer_;
};

// The tiles' container: a plain frame that owns its tiles, and the
// keyboard's way over them (controls.h).
class TTileHost : public QFrame {
    Q_OBJECT
public:
    explicit TTileHost(QWidget* parent = nullptr);

    TPanel* AddTile();  // owned by this host
    std::vector<TPanel*> Tiles() const { return tiles_; }
    TPanel* FindTile(const std::string& name) const;
    int LayoutWidth() const { return width(); }
    int LayoutHeight() const { return height(); }
    TPanel* Current() const { return current_; }
    void SetCurrent(TPanel* tile);
    std::function<void()> OnListKey;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    friend class TPanel;
    // A tile's accessible text changed: screen readers hear of it with the
    // next batch.
    void TextChanged(TPanel* tile);
    void TellScreenReaders();

    std::vector<TPanel*> tiles_;
    TPanel* current_ = nullptr;
    std::vector<TPanel*> changed_;  // since the last batch
    QTimer batch_;
};

// A status bar of panels laid out from the left, each as wide as its
// width; the last one always reaches the right edge. No size grip.
class TStatusBar : public QWidget {
    Q_OBJECT
    friend class TStatusAccessible;
    // The layout's description of the panels (controls.h: TPanelSpec).
    Q_PROPERTY(QStringList panels READ PanelLayout WRITE SetPanelLayout)
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void SetText(std::size_t panel, const std::string& text);
    std::string Text(std::size_t panel) const { return panel < panels_.size() ? panels_[panel].Text : std::string(); }
    void SetHint(std::size_t panel, const std::string& text);
    std::string Hint(std::size_t panel) const { return panel < panels_.size() ? panels_[panel].Hint : std::string(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    // A panel's hint, where the pointer rests.
    bool event(QEvent* e) override;

private:
    friend struct TProbe;
    friend struct TQtProbe;
    // For the layout (uic sets the property; moc's code calls these).
    QStringList PanelLayout() const { return layout_; }
    void SetPanelLayout(const QStringList& lines);
    // Where panel i is drawn, in the bar's coordinates.
    QRect PanelRect(std::size_t panel) const;
    // Where its text goes: inside the panel's bevel, if it has one.
    QRect TextRect(std::size_t panel) const;

    QStringList layout_;
    std::vector<TPanelSpec> panels_;
};

}  // namespace win
