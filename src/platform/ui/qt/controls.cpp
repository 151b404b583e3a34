#include <qdrawutil.h>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <map>

#include "controls_impl.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/tsan.h"

namespace win {

TMessage& TMessageEvent::Received(QEvent* e) {
    TAKE_OVER(e);
    return static_cast<TMessageEvent*>(e)->Message;
}

// ---------------------------------------------------------------- TForm

TForm::TForm(QWidget* parent) : QWidget(parent), handle_(RegisterWindow(this)) {}

TForm::~TForm() { ReleaseHandle(); }

void TForm::SetUpWindow() {
    const int w = width(), h = height();  // the client size the layout gives
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(w, h);
    // Centred on the whole desktop, all monitors together.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect desk = screen->virtualGeometry();
        setGeometry(desk.x() + (desk.width() - w) / 2, desk.y() + (desk.height() - h) / 2, w, h);
    }
    setWindowIcon(QApplication::windowIcon());
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }
void TForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TForm::ReleaseHandle() {
    if (!released_) UnregisterWindow(handle_);
    released_ = true;
}

void TForm::DispatchPending(UINT msg) { QCoreApplication::sendPostedEvents(this, static_cast<int>(msg)); }
void TForm::DiscardPending() { QCoreApplication::removePostedEvents(this); }

bool TForm::event(QEvent* e) {
    if (e->type() >= static_cast<QEvent::Type>(WM_USER) && e->type() <= QEvent::MaxUser &&
        dynamic_cast<TMessageEvent*>(e)) {
        Dispatch(TMessageEvent::Received(e));
        return true;
    }
    return QWidget::event(e);
}

void TForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button, else the default button; a
        // disabled button ignores it. (A QPushButton is "default" only
        // inside a dialog, so the window does this itself.)
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (!button)
            for (auto* b : findChildren<QPushButton*>())
                if (b->isDefault()) button = b;
        if (button && button->isEnabled()) button->click();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) Guarded(OnClick);
    });
}

void TButton::SetGlyphName(const QString& name) {
    glyphName_ = name;
    // The layout is checked where it is turned into code for Windows
    // (tools/ui2win32.py); a name no glyph has shows none.
    SetGlyph(GlyphNamed(name.toStdString()).value_or(TGlyph::None));
}

void TButton::SetGlyph(TGlyph glyph) {
    // The style's stock icon, else the icon theme's, else a close relative.
    auto stock = [this](QStyle::StandardPixmap first, const char* themeName, QStyle::StandardPixmap fallback) {
        QIcon icon = style()->standardIcon(first);
        if (icon.isNull() || icon.availableSizes().isEmpty()) icon = QIcon::fromTheme(themeName);
        if (icon.isNull()) icon = style()->standardIcon(fallback);
        return icon;
    };
    switch (glyph) {
        case TGlyph::Ok: setIcon(stock(QStyle::SP_DialogOkButton, "dialog-ok", QStyle::SP_DialogApplyButton)); break;
        case TGlyph::Abort: setIcon(stock(QStyle::SP_DialogAbortButton, "process-stop", QStyle::SP_BrowserStop)); break;
        case TGlyph::None: setIcon(QIcon()); break;
    }
}

// ---------------------------------------------------------------- tiles

QColor ToQColor(TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const std::string& caption) {
    caption_ = QString::fromStdString(caption);
    box_.reset();
    update();
}

void TPanel::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void TPanel::SetHint(const std::string& hint) {
    const QString text = QString::fromStdString(hint);
    if (text != toolTip()) setToolTip(text);
}

void TPanel::SetStrong(bool strong) {
    if (strong == strong_) return;
    strong_ = strong;
    box_.reset();
    update();
}

void TPanel::SetAccessibleText(const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (t == accessibleText_) return;
    accessibleText_ = t;
    if (TTileHost* host = Host()) host->TextChanged(this);
}

TTileHost* TPanel::Host() const { return qobject_cast<TTileHost*>(parentWidget()); }

void TPanel::Activate() {
    if (OnDblClick) Guarded([this] { OnDblClick(this); });
}

void TPanel::mousePressEvent(QMouseEvent* e) {
    if (TTileHost* host = Host()) host->SetCurrent(this);
    QFrame::mousePressEvent(e);
}

void TPanel::SetMarked(bool marked) {
    if (marked == marked_) return;
    marked_ = marked;
    update();
}

void TPanel::SetCue(TCue cue) {
    if (cue == cue_) return;
    cue_ = cue;
    update();
}

TTimer::TTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (OnTimer) Guarded(OnTimer);
    });
}

namespace {

// The box of what drawText(AlignCenter) draws of `caption` in a tile of
// `size` with font `f`, at the tile's device pixel ratio: drawn once more
// off screen and read back, so bold faces, underlines and fractional
// scales are measured as they are, not as the font's metrics promise. In
// the tile's pixels, any pixel it touches.
TCueRect DrawnNumberBox(const QFont& f, const QString& caption, QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption);
    }
    const TCueRect ink = InkBox(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                static_cast<std::size_t>(image.bytesPerLine()) / 4, image.width(), image.height());
    if (ink.W <= 0) return ink;
    const QRect box = QRectF(ink.X / ratio, ink.Y / ratio, ink.W / ratio, ink.H / ratio).toAlignedRect();
    return {box.x(), box.y(), box.width(), box.height()};
}

// The same, measured once for each look (a tile keeps its caption and its
// font; bold or not, and the scale, are all that change): the UI thread's.
TCueRect NumberBox(const QFont& f, const QString& caption, QSize size, qreal ratio) {
    static std::map<QString, TCueRect> measured;
    const QString look = f.key() + '|' + caption + '|' + QString::number(size.width()) + 'x' +
                         QString::number(size.height()) + '@' + QString::number(ratio);
    auto it = measured.find(look);
    if (it == measured.end()) it = measured.emplace(look, DrawnNumberBox(f, caption, size, ratio)).first;
    return it->second;
}

}  // namespace

const TCueRect& TPanel::NumberBoxNow(const QFont& number) {
    const qreal ratio = devicePixelRatioF();
    if (!box_ || box_->Size != size() || box_->Ratio != ratio)
        box_ = TMeasuredBox{size(), ratio, NumberBox(number, caption_, size(), ratio)};
    return box_->Box;
}

void TPanel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) box_.reset();
    QFrame::changeEvent(e);
}

// One painter for the whole tile: the fill, the signs, the number, the
// focus frame, and last the bevel over them (what QFrame's own paint would
// draw with a second painter).
void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.save();
    // The default look is the parent's background, drawn by Qt already.
    if (color_ != clDefault) p.fillRect(rect(), ToQColor(color_));
    QFont number = font();
    if (strong_) {
        number.setBold(true);
        number.setUnderline(true);
    }
    const TTileSigns signs = TileSigns(cue_, marked_, width(), height(), NumberBoxNow(number));
    for (const TCueRect& r : signs.White) p.fillRect(QRect(r.X, r.Y, r.W, r.H), Qt::white);
    for (const TCueRect& r : signs.Black) p.fillRect(QRect(r.X, r.Y, r.W, r.H), Qt::black);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(number);
    p.drawText(rect(), Qt::AlignCenter, caption_);
    // The keyboard's current tile, while the grid has the focus: a dotted
    // frame inside the bevel.
    if (TTileHost* host = Host(); host && host->Current() == this && host->hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
    p.restore();
    drawFrame(&p);  // the bevel, over the fill
}

void TPanel::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (!OnMenu) return;
    const QPoint at = e->globalPos();
    Guarded([this, at] { PopupMenu(qobject_cast<TForm*>(window()), OnMenu(this), at.x(), at.y()); });
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    Activate();
    QFrame::mouseDoubleClickEvent(e);
}

TTileHost::TTileHost(QWidget* parent) : QFrame(parent) {
    // Screen readers hear of changed tiles at most every 250 ms.
    batch_.setSingleShot(true);
    batch_.setInterval(250);
    connect(&batch_, &QTimer::timeout, this, [this] { TellScreenReaders(); });
}

TPanel* TTileHost::AddTile() {
    tiles_.push_back(new TPanel(this));
    if (!current_) current_ = tiles_.front();
    return tiles_.back();
}

void TTileHost::SetCurrent(TPanel* tile) {
    if (tile == current_ || (tile && tile->parentWidget() != this)) return;
    TPanel* before = current_;
    current_ = tile;
    if (before) before->update();
    if (current_) current_->update();
    if (current_ && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent focus(current_, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void TTileHost::keyPressEvent(QKeyEvent* e) {
    const auto at = std::find(tiles_.begin(), tiles_.end(), current_);
    if (at == tiles_.end()) return QFrame::keyPressEvent(e);
    const int n = static_cast<int>(tiles_.size()), i = static_cast<int>(at - tiles_.begin());
    static const std::map<int, TGridMove> moves = {
        {Qt::Key_Left, TGridMove::Left},     {Qt::Key_Right, TGridMove::Right},      {Qt::Key_Up, TGridMove::Up},
        {Qt::Key_Down, TGridMove::Down},     {Qt::Key_Home, TGridMove::First},       {Qt::Key_End, TGridMove::Last},
        {Qt::Key_PageUp, TGridMove::PageUp}, {Qt::Key_PageDown, TGridMove::PageDown}};
    if (auto move = moves.find(e->key()); move != moves.end()) {
        SetCurrent(tiles_[static_cast<std::size_t>(MoveInGrid(move->second, i, n))]);
        return;
    }
    if (e->key() == Qt::Key_L && e->modifiers() == Qt::ControlModifier && OnListKey) {
        OnListKey();
        return;
    }
    switch (e->key()) {
        case Qt::Key_Space: current_->Activate(); return;
        case Qt::Key_F10:
            if (!(e->modifiers() & Qt::ShiftModifier)) return QFrame::keyPressEvent(e);
            [[fallthrough]];
        case Qt::Key_Menu: {
            // The current tile's menu, at its middle.
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, current_->rect().center(),
                                   current_->mapToGlobal(current_->rect().center()));
            QApplication::sendEvent(current_, &menu);
            return;
        }
        default: return QFrame::keyPressEvent(e);  // Return goes on to the window
    }
}

void TTileHost::focusInEvent(QFocusEvent* e) {
    QFrame::focusInEvent(e);
    if (!current_) return;
    current_->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(current_, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void TTileHost::focusOutEvent(QFocusEvent* e) {
    QFrame::focusOutEvent(e);
    if (current_) current_->update();
}

void TTileHost::TextChanged(TPanel* tile) {
    if (!QAccessible::isActive()) return;
    if (std::find(changed_.begin(), changed_.end(), tile) == changed_.end()) changed_.push_back(tile);
    if (!batch_.isActive()) batch_.start();
}

void TTileHost::TellScreenReaders() {
    // A few tiles are told one by one; a sweep's worth, as one change of
    // the list.
    constexpr std::size_t kOneByOne = 8;
    if (changed_.size() <= kOneByOne) {
        for (TPanel* tile : changed_) {
            QAccessibleEvent named(tile, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
    } else {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
    changed_.clear();
}

TPanel* TTileHost::FindTile(const std::string& name) const {
    return findChild<TPanel*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
}

// ---------------------------------------------------------------- status bar

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {}

void TStatusBar::SetPanelLayout(const QStringList& lines) {
    layout_ = lines;
    panels_.clear();
    for (const QString& line : lines) {
        // A line of another shape (the layout is checked by
        // tools/ui2win32.py) shows as it stands, in a panel of its own.
        const std::string text = line.toStdString();
        panels_.push_back(ParsePanelSpec(text).value_or(TPanelSpec{text}));
    }
    update();
}

void TStatusBar::SetText(std::size_t panel, const std::string& utf8) {
    if (panel >= panels_.size() || panels_[panel].Text == utf8) return;
    panels_[panel].Text = utf8;
    update(PanelRect(panel));
}

void TStatusBar::SetHint(std::size_t panel, const std::string& text) {
    if (panel < panels_.size()) panels_[panel].Hint = text;
}

bool TStatusBar::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        const QRect r = PanelRect(i);
        if (!r.contains(help->pos()) || panels_[i].Hint.empty()) continue;
        QToolTip::showText(help->globalPos(), QString::fromStdString(panels_[i].Hint), this, r);
        return true;
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}

QRect TStatusBar::PanelRect(std::size_t panel) const {
    int left = 0;
    for (std::size_t i = 0; i < panel && i < panels_.size(); ++i) left += panels_[i].Width;
    int width = panel + 1 == panels_.size() ? std::max(0, this->width() - left) : panels_[panel].Width;
    return QRect(left, 0, width, height());
}

namespace {
// A panel's frame: its rectangle less a 2-pixel gap to the next, and the
// top 2 pixels.
QRect FrameOf(const QRect& panel) { return panel.adjusted(0, 2, -2, 0); }
}  // namespace

QRect TStatusBar::TextRect(std::size_t panel) const {
    // One pixel of bevel and one of air inside a lowered panel; a panel
    // without a bevel uses its whole frame, so the widths the layout gives
    // hold the texts whole.
    const int inset = panel < panels_.size() && panels_[panel].Lowered ? 2 : 0;
    return FrameOf(PanelRect(panel)).adjusted(inset, 0, -inset, 0);
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        if (panels_[i].Lowered) qDrawShadePanel(&p, FrameOf(PanelRect(i)), palette(), true, 1);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(TextRect(i),
                   static_cast<int>((panels_[i].AlignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                   QString::fromStdString(panels_[i].Text));
    }
}

}  // namespace win

// This back-end offers everything the window may use, in the shape it uses it.
SODREL_CHECK_CONTROLS_CONTRACT();
