#include "platform/controls.h"

#include <qdrawutil.h>
#include <QPainter>

namespace win {

QColor ToQColor(TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void TPanel::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        // The default look is the parent's background, drawn by Qt already.
        if (color_ != clDefault) p.fillRect(rect(), ToQColor(color_));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, caption_);
    }
    QFrame::paintEvent(e);  // the bevel, over the fill
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDblClick) OnDblClick(this);
    QFrame::mouseDoubleClickEvent(e);
}

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {}

QStringList TStatusBar::PanelLayout() const {
    QStringList lines;
    for (const auto& p : Panels)
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(p.Text)
                     .arg(p.Width)
                     .arg(p.Bevel == TBevel::Lowered ? "lowered" : "none")
                     .arg(p.Alignment & Qt::AlignRight ? "right" : "left");
    return lines;
}

void TStatusBar::SetPanelLayout(const QStringList& lines) {
    Panels.clear();
    for (const QString& line : lines) {
        QStringList f = line.split('|');
        TStatusPanel p;
        p.Text = f.value(0);
        p.Width = f.value(1).toInt();
        p.Bevel = f.value(2) == "lowered" ? TBevel::Lowered : TBevel::None;
        p.Alignment = f.value(3) == "right" ? Qt::AlignRight : Qt::AlignLeft;
        Panels.push_back(p);
    }
    update();
}

void TStatusBar::SetText(std::size_t panel, const QString& text) {
    if (panel >= Panels.size() || Panels[panel].Text == text) return;
    Panels[panel].Text = text;
    update(PanelRect(panel));
}

QRect TStatusBar::PanelRect(std::size_t panel) const {
    int left = 0;
    for (std::size_t i = 0; i < panel && i < Panels.size(); ++i) left += Panels[i].Width;
    int width = panel + 1 == Panels.size() ? std::max(0, this->width() - left) : Panels[panel].Width;
    return QRect(left, 0, width, height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        QRect r = PanelRect(i).adjusted(0, 2, -2, 0);
        if (Panels[i].Bevel == TBevel::Lowered) qDrawShadePanel(&p, r, palette(), true, 1);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(3, 0, -3, 0), static_cast<int>(Panels[i].Alignment | Qt::AlignVCenter), Panels[i].Text);
    }
}

}  // namespace win
