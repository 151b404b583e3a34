// The tests' probe of the Qt back-end: Qt's own view of the widgets.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <map>

#include "probe.h"

namespace win {

namespace {
TBox BoxOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
}  // namespace

template <class Form>
auto TProbe::Named(const Form& form, const std::string& name) {
    return form.template findChild<QWidget*>(QString::fromStdString(name));
}

// Qt lays out in device-independent pixels: the layout's own.
int TProbe::Dpi(const TForm&) { return 96; }

TBox TProbe::Client(const TForm& form) { return BoxOf(form.rect()); }

TBox TProbe::Place(const TForm& form, const std::string& name) {
    QWidget* w = Named(form, name);
    if (!w) return {};
    return BoxOf(QRect(w->mapTo(&form, QPoint(0, 0)), w->size()));
}

std::string TProbe::Caption(const TForm& form, const std::string& name) {
    QWidget* w = Named(form, name);
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text().toStdString();
    return {};
}

std::vector<std::string> TProbe::TabOrder(const TForm& form) {
    std::vector<std::string> names;
    QWidget* first = const_cast<TForm&>(form).nextInFocusChain();
    QWidget* w = first;
    do {
        if (w->focusPolicy() & Qt::TabFocus) names.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w != first);
    return names;
}

bool TProbe::Framed(const TTileHost& host) { return host.frameShape() != QFrame::NoFrame; }

TTrackLook TProbe::Look(const TTrackBar& bar) {
    return {bar.orientation() == Qt::Horizontal, bar.tickPosition() == QSlider::TicksBelow, bar.minimum(),
            bar.pageStep(), bar.tickInterval()};
}

std::vector<TPanelSpec> TProbe::Panels(const TStatusBar& bar) { return bar.panels_; }

std::string TProbe::Hint(const TPanel& tile) { return tile.toolTip().toStdString(); }

TPicture TProbe::Picture(const TPanel& tile) {
    const QImage image = const_cast<TPanel&>(tile).grab().toImage().convertToFormat(QImage::Format_RGB32);
    TPicture picture{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) picture.Pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
    return picture;
}

TBox TProbe::Place(const TPanel& tile) { return BoxOf(tile.geometry()); }

bool TProbe::TakesFocus(const TPanel& tile) { return tile.focusPolicy() != Qt::NoFocus; }

void TProbe::DoubleClick(TPanel& tile) { QTest::mouseDClick(&tile, Qt::LeftButton); }

void TProbe::RightClick(TPanel& tile) {
    const QPoint centre = tile.rect().center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, centre, tile.mapToGlobal(centre));
    QApplication::sendEvent(&tile, &e);
}

std::string TProbe::ClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

void TProbe::Click(TPanel& tile) { QTest::mouseClick(&tile, Qt::LeftButton); }

void TProbe::PressKey(TForm& form, const std::string& name, TKey key) {
    static const std::map<TKey, Qt::Key> keys = {{TKey::Left, Qt::Key_Left},     {TKey::Right, Qt::Key_Right},
                                                 {TKey::Up, Qt::Key_Up},         {TKey::Down, Qt::Key_Down},
                                                 {TKey::Home, Qt::Key_Home},     {TKey::End, Qt::Key_End},
                                                 {TKey::PageUp, Qt::Key_PageUp}, {TKey::PageDown, Qt::Key_PageDown},
                                                 {TKey::Space, Qt::Key_Space},   {TKey::Menu, Qt::Key_Menu}};
    QWidget* w = Named(form, name);
    // The focus, as a user has it: in the active window.
    if (!w->window()->isActiveWindow()) {
        w->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(w->window(), 2000);
    }
    w->setFocus();
    QTest::keyClick(w, keys.at(key));
}

bool TProbe::Focused(const TForm& form, const std::string& name) {
    QWidget* w = Named(form, name);
    return w && w->hasFocus();
}

std::string TProbe::AccessibleName(const TPanel& tile) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<TPanel*>(&tile));
    return a ? a->text(QAccessible::Name).toStdString() : std::string();
}

void TProbe::PressReturn(TForm& form, const std::string& name) {
    QWidget* w = Named(form, name);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
}

HWND TProbe::Handle(const TForm&, const std::string&) { return 0; }
HWND TProbe::Handle(const TPanel&) { return 0; }

}  // namespace win
