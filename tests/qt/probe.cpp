// The tests' probe of the Qt back-end: Qt's own view of the widgets.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <map>

#include "probe.h"

namespace win {

namespace {
TBox BoxOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

TPicture PictureOf(QWidget& w) {
    // Read as grabbed: a converted copy of a large picture is made by Qt's
    // threads, which ThreadSanitizer sees only half of.
    const QImage image = w.grab().toImage();
    TPicture picture{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) picture.Pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
    return picture;
}

const std::map<TKey, Qt::Key>& QtKeys() {
    static const std::map<TKey, Qt::Key> keys = {{TKey::Left, Qt::Key_Left},     {TKey::Right, Qt::Key_Right},
                                                 {TKey::Up, Qt::Key_Up},         {TKey::Down, Qt::Key_Down},
                                                 {TKey::Home, Qt::Key_Home},     {TKey::End, Qt::Key_End},
                                                 {TKey::PageUp, Qt::Key_PageUp}, {TKey::PageDown, Qt::Key_PageDown},
                                                 {TKey::Space, Qt::Key_Space},   {TKey::Menu, Qt::Key_Menu},
                                                 {TKey::Return, Qt::Key_Return}, {TKey::Escape, Qt::Key_Escape},
                                                 {TKey::List, Qt::Key_L},        {TKey::Copy, Qt::Key_C}};
    return keys;
}
// The modifiers a key goes with.
Qt::KeyboardModifiers ModifiersOf(TKey key) {
    return key == TKey::List || key == TKey::Copy ? Qt::ControlModifier : Qt::NoModifier;
}

// The window's dialog, by its caption, and its picture control.
QDialog* DialogOf(const TPictureWindow& window) {
    const QString caption = QString::fromStdString(window.Source().Caption());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->windowTitle() == caption) return d;
    return nullptr;
}
QWidget* PictureControl(const TPictureWindow& window) {
    QDialog* d = DialogOf(window);
    return d ? d->findChild<QWidget*>("picture") : nullptr;
}
QPoint Logical(QWidget* w, int x, int y) { return (QPointF(x, y) / w->devicePixelRatioF()).toPoint(); }
}  // namespace

TPictureLook TProbe::Look(const TPictureWindow& window) {
    TPictureLook look;
    QDialog* d = DialogOf(window);
    if (!d) return look;
    look.Visible = d->isVisible();
    look.Caption = d->windowTitle().toStdString();
    if (auto* line = d->findChild<QLabel*>("cursor")) look.CursorLine = line->text().toStdString();
    if (auto* text = d->findChild<QPlainTextEdit*>("figures")) look.Figures = text->toPlainText().toStdString();
    QWidget* picture = PictureControl(window);
    // The control the window gives the focus to when it is active.
    look.PictureFocused = picture && d->focusWidget() == picture;
    if (QAccessibleInterface* a = picture ? QAccessible::queryAccessibleInterface(picture) : nullptr) {
        look.AccessibleName = a->text(QAccessible::Name).toStdString();
        look.AccessibleDescription = a->text(QAccessible::Description).toStdString();
    }
    return look;
}

TPicture TProbe::Picture(const TPictureWindow& window) {
    QWidget* w = PictureControl(window);
    return w ? PictureOf(*w) : TPicture{};
}

void TProbe::PressKey(TPictureWindow& window, TKey key) {
    QWidget* w = PictureControl(window);
    if (!w) return;
    if (!w->window()->isActiveWindow()) {
        w->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(w->window(), 2000);
    }
    w->setFocus();
    QTest::keyClick(w, QtKeys().at(key));
}

std::string TProbe::HintAt(TPictureWindow& window, int x, int y) {
    QWidget* w = PictureControl(window);
    if (!w) return {};
    const QPointF at = Logical(w, x, y);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    return w->toolTip().toStdString();
}

void TProbe::Click(TPictureWindow& window, int x, int y) {
    if (QWidget* w = PictureControl(window)) QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, Logical(w, x, y));
}

std::vector<TPictureChoice> TProbe::Choices(const TPictureWindow& window) {
    std::vector<TPictureChoice> choices;
    QDialog* d = DialogOf(window);
    for (int i = 0; d; ++i) {
        auto* box = d->findChild<QComboBox*>(QStringLiteral("choice%1").arg(i));
        if (!box) break;
        TPictureChoice c;
        c.Label = box->accessibleName().toStdString();
        for (int o = 0; o < box->count(); ++o) c.Options.push_back(box->itemText(o).toStdString());
        c.Current = box->currentIndex();
        choices.push_back(std::move(c));
    }
    return choices;
}

void TProbe::Pick(TPictureWindow& window, std::size_t choice, int option) {
    QDialog* d = DialogOf(window);
    auto* box = d ? d->findChild<QComboBox*>(QStringLiteral("choice%1").arg(choice)) : nullptr;
    if (!box) return;
    box->setCurrentIndex(option);
    Q_EMIT box->activated(option);
}

namespace {
TBox DeviceBox(const QRect& r, qreal ratio) {
    return {static_cast<int>(r.x() * ratio), static_cast<int>(r.y() * ratio), static_cast<int>(r.width() * ratio),
            static_cast<int>(r.height() * ratio)};
}
}  // namespace

TBox TProbe::Frame(const TPictureWindow& window) {
    QDialog* d = DialogOf(window);
    return d ? DeviceBox(d->frameGeometry(), d->devicePixelRatioF()) : TBox{};
}

TBox TProbe::ScreenArea(const TPictureWindow& window) {
    QDialog* d = DialogOf(window);
    QScreen* screen = d && d->screen() ? d->screen() : QGuiApplication::primaryScreen();
    return screen ? DeviceBox(screen->availableGeometry(), screen->devicePixelRatio()) : TBox{};
}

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

std::string TProbe::PanelHint(TStatusBar& bar, std::size_t panel) {
    const QPoint at = bar.PanelRect(panel).center();
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, bar.mapToGlobal(at));
    QCoreApplication::sendEvent(&bar, &help);
    // Ignored where the bar shows nothing there.
    return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

std::string TProbe::PanelDescription(const TStatusBar& bar, std::size_t panel) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<TStatusBar*>(&bar));
    std::vector<std::string> texts;
    for (const TPanelSpec& p : bar.panels_) texts.push_back(p.Text);
    const std::vector<TLabelledValue> values = LabelledValues(texts);
    for (std::size_t i = 0; a && i < values.size(); ++i)
        if (values[i].Panel == panel)
            if (QAccessibleInterface* child = a->child(static_cast<int>(i)))
                return child->text(QAccessible::Description).toStdString();
    return {};
}

std::string TProbe::Hint(const TPanel& tile) { return tile.toolTip().toStdString(); }

TPicture TProbe::Picture(const TPanel& tile) { return PictureOf(const_cast<TPanel&>(tile)); }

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
    QWidget* w = Named(form, name);
    // The focus, as a user has it: in the active window.
    if (!w->window()->isActiveWindow()) {
        w->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(w->window(), 2000);
    }
    w->setFocus();
    QTest::keyClick(w, QtKeys().at(key), ModifiersOf(key));
}

namespace {
QDialog* ListDialogOf(const TListWindow& window) {
    const QString caption = QString::fromStdString(const_cast<TListWindow&>(window).Source().Caption());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->windowTitle() == caption) return d;
    return nullptr;
}
QTableView* TableOf(const TListWindow& window) {
    QDialog* d = ListDialogOf(window);
    return d ? d->findChild<QTableView*>("rows") : nullptr;
}
}  // namespace

TListLook TProbe::Look(const TListWindow& window) {
    TListLook look;
    QDialog* d = ListDialogOf(window);
    QTableView* table = TableOf(window);
    if (!d || !table) return look;
    look.Visible = d->isVisible();
    look.Caption = d->windowTitle().toStdString();
    if (auto* note = d->findChild<QLabel*>("note")) look.Note = note->text().toStdString();
    QAbstractItemModel* model = table->model();
    for (int c = 0; c < model->columnCount(); ++c)
        look.Headers.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    for (int r = 0; r < model->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells.push_back(model->index(r, c).data().toString().toStdString());
        look.Rows.push_back(std::move(cells));
    }
    if (table->horizontalHeader()->isSortIndicatorShown()) {
        look.SortColumn = table->horizontalHeader()->sortIndicatorSection();
        look.Descending = table->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
    }
    if (auto* filter = d->findChild<QComboBox*>("filter")) look.Filter = filter->currentIndex();
    if (auto* sort = d->findChild<QComboBox*>("sort")) look.SortChoice = sort->currentIndex();
    if (auto* descending = d->findChild<QCheckBox*>("descending")) look.DescendingChecked = descending->isChecked();
    return look;
}

void TProbe::ClickHeader(TListWindow& window, int column) {
    QTableView* table = TableOf(window);
    if (!table) return;
    QHeaderView* header = table->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void TProbe::PickFilter(TListWindow& window, int filter) {
    QDialog* d = ListDialogOf(window);
    auto* box = d ? d->findChild<QComboBox*>("filter") : nullptr;
    if (!box) return;
    box->setCurrentIndex(filter);
    Q_EMIT box->activated(filter);
}

void TProbe::PickSort(TListWindow& window, int column) {
    QDialog* d = ListDialogOf(window);
    auto* box = d ? d->findChild<QComboBox*>("sort") : nullptr;
    if (!box) return;
    box->setCurrentIndex(column);
    Q_EMIT box->activated(column);
}

void TProbe::ClickDescending(TListWindow& window) {
    QDialog* d = ListDialogOf(window);
    if (auto* box = d ? d->findChild<QCheckBox*>("descending") : nullptr) box->click();
}

void TProbe::SelectRows(TListWindow& window, const std::vector<int>& rows) {
    QTableView* table = TableOf(window);
    if (!table) return;
    QItemSelection selection;
    for (int r : rows)
        selection.select(table->model()->index(r, 0), table->model()->index(r, table->model()->columnCount() - 1));
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TProbe::PressKey(TListWindow& window, int row, TKey key) {
    QTableView* table = TableOf(window);
    if (!table) return;
    table->setFocus();
    table->selectionModel()->setCurrentIndex(table->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    if (key == TKey::Menu) {
        const QRect at = table->visualRect(table->currentIndex());
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at.center(), table->viewport()->mapToGlobal(at.center()));
        QApplication::sendEvent(table, &menu);
        return;
    }
    QTest::keyClick(table, QtKeys().at(key), ModifiersOf(key));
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
HWND TProbe::Handle(const TPictureWindow&) { return 0; }
HWND TProbe::Handle(const TListWindow&) { return 0; }

void TProbe::ClickButton(TPictureWindow& window, const std::string& caption) {
    if (QDialog* d = DialogOf(window))
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text().toStdString() == caption) QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace win
