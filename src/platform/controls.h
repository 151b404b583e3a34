// Controls the window is laid out with, beyond Qt's stock widgets: a panel
// with a caption and a colour in the toolkit's encoding (the address tiles),
// and a status bar of fixed-width panels.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace win {

// Colours in the toolkit's encoding: 0x00BBGGRR, or clDefault for the
// control's own default look.
using TColor = std::uint32_t;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clGray = 0x00808080;

QColor ToQColor(TColor c);

// A panel: raised one-pixel bevel, caption centred, no keyboard focus.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // Called on a double-click with the panel as the sender.
    std::function<void(QObject* sender)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QString caption_;
    TColor color_ = clDefault;
};

enum class TBevel { None, Lowered };

struct TStatusPanel {
    QString Text;
    int Width = 50;
    TBevel Bevel = TBevel::Lowered;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// A status bar of panels laid out from the left, each as wide as its
// width; the last one always reaches the right edge. No size grip.
class TStatusBar : public QWidget {
    Q_OBJECT
    // The layout's description of the panels: "text|width|none or
    // lowered|left or right" each.
    Q_PROPERTY(QStringList panels READ PanelLayout WRITE SetPanelLayout)
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    QStringList PanelLayout() const;
    void SetPanelLayout(const QStringList& lines);

    std::vector<TStatusPanel> Panels;
    void SetText(std::size_t panel, const QString& text);
    QString Text(std::size_t panel) const { return panel < Panels.size() ? Panels[panel].Text : QString(); }
    // Where panel i is drawn, in the bar's coordinates.
    QRect PanelRect(std::size_t panel) const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace win
