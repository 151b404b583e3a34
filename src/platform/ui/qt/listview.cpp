// List windows (listview.h) as Qt dialogs: a QTableView over a model of the
// rows the window shows, a drop-down list of the filters above it.
#include "platform/ui/listview.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace win {

namespace {

// The rows the window shows, as the table asks for them.
class TRowsModel : public QAbstractTableModel {
public:
    explicit TRowsModel(TListWindow& window, QObject* parent) : QAbstractTableModel(parent), window_(window) {
        for (const std::string& c : window.Source().Columns()) columns_ << QString::fromStdString(c);
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(window_.Shown().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The tooltip the whole cell, where its column cuts it short.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
        const auto& rows = window_.Shown();
        if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return {};
        const auto& cells = rows[static_cast<std::size_t>(index.row())].Cells;
        const auto c = static_cast<std::size_t>(index.column());
        return c < cells.size() ? QString::fromStdString(cells[c]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
            return {};
        return columns_[section];
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TListWindow& window_;
    QStringList columns_;
};

// The table: Enter on a row, Ctrl+C, the context menu (by pointer or key).
class TRowsView : public QTableView {
public:
    TRowsView(TListWindow& window, QWidget* parent) : QTableView(parent), window_(window) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy)) {
            window_.CopySelected();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            window_.Source().Activate(KeyOf(currentIndex().row()));
            return;
        }
        QTableView::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QModelIndex at = e->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(e->pos());
        if (!at.isValid()) return;
        QPoint where = e->globalPos();
        if (e->reason() == QContextMenuEvent::Keyboard) where = viewport()->mapToGlobal(visualRect(at).center());
        window_.MenuOf(KeyOf(at.row()), where.x(), where.y());
    }

private:
    int KeyOf(int row) const {
        const auto& rows = window_.Shown();
        return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)].Key : 0;
    }
    TListWindow& window_;
};

}  // namespace

struct TListWindow::TImpl {
    QPointer<QDialog> Dialog;
    QComboBox* Filter = nullptr;
    QComboBox* Sort = nullptr;
    QCheckBox* Descending = nullptr;
    TRowsView* Table = nullptr;
    TRowsModel* Model = nullptr;
    QLabel* Note = nullptr;
    bool Restoring = false;  // while the window puts its own selection back
};

TListWindow::TListWindow(TForm& owner, std::unique_ptr<TListSource> source)
    : owner_(owner), source_(std::move(source)), impl_(std::make_unique<TImpl>()) {
    auto* dialog = new QDialog(&owner_);  // deleted with this window, or with its owner first
    impl_->Dialog = dialog;
    dialog->setModal(false);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(dialog);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8("显示:"), dialog);
    impl_->Filter = new QComboBox(dialog);
    impl_->Filter->setObjectName("filter");
    impl_->Filter->setAccessibleName(QString::fromUtf8("显示"));
    for (const std::string& f : source_->Filters()) impl_->Filter->addItem(QString::fromStdString(f));
    label->setBuddy(impl_->Filter);
    QObject::connect(impl_->Filter, &QComboBox::activated, dialog, [this](int filter) { SetFilter(filter); });
    row->addWidget(label);
    row->addWidget(impl_->Filter);
    // The sort from the keyboard, as a header's click sorts.
    auto* sortLabel = new QLabel(QString::fromUtf8("排序:"), dialog);
    impl_->Sort = new QComboBox(dialog);
    impl_->Sort->setObjectName("sort");
    impl_->Sort->setAccessibleName(QString::fromUtf8("排序"));
    for (const std::string& c : source_->Columns()) impl_->Sort->addItem(QString::fromStdString(c));
    sortLabel->setBuddy(impl_->Sort);
    impl_->Descending = new QCheckBox(QString::fromUtf8("倒序"), dialog);
    impl_->Descending->setObjectName("descending");
    QObject::connect(impl_->Sort, &QComboBox::activated, dialog,
                     [this](int column) { SortBy(column, impl_->Descending->isChecked()); });
    QObject::connect(impl_->Descending, &QCheckBox::clicked, dialog, [this](bool on) { SortBy(sortColumn_, on); });
    row->addSpacing(16);
    row->addWidget(sortLabel);
    row->addWidget(impl_->Sort);
    row->addWidget(impl_->Descending);
    row->addStretch(1);
    layout->addLayout(row);
    impl_->Table = new TRowsView(*this, dialog);
    impl_->Table->setObjectName("rows");
    impl_->Table->setAccessibleName(QString::fromStdString(source_->Caption()));
    impl_->Model = new TRowsModel(*this, impl_->Table);
    impl_->Table->setModel(impl_->Model);
    impl_->Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    impl_->Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    impl_->Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    impl_->Table->setTabKeyNavigation(false);
    impl_->Table->verticalHeader()->setVisible(false);
    // Rows as tall as a line of text and a little air, as a list's are.
    impl_->Table->verticalHeader()->setDefaultSectionSize(impl_->Table->fontMetrics().height() + 8);
    impl_->Table->horizontalHeader()->setSortIndicatorShown(true);
    impl_->Table->horizontalHeader()->setSectionsClickable(true);
    impl_->Table->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(impl_->Table->horizontalHeader(), &QHeaderView::sectionClicked, dialog,
                     [this](int column) { SortBy(column); });
    QObject::connect(impl_->Table, &QAbstractItemView::doubleClicked, dialog, [this](const QModelIndex& at) {
        if (at.isValid() && at.row() < static_cast<int>(shown_.size()))
            source_->Activate(shown_[static_cast<std::size_t>(at.row())].Key);
    });
    QObject::connect(impl_->Table->selectionModel(), &QItemSelectionModel::selectionChanged, dialog, [this] {
        if (impl_->Restoring) return;
        std::set<int> keys;
        for (const QModelIndex& r : impl_->Table->selectionModel()->selectedRows())
            if (r.row() < static_cast<int>(shown_.size())) keys.insert(shown_[static_cast<std::size_t>(r.row())].Key);
        Select(keys);
    });
    layout->addWidget(impl_->Table, 1);
    impl_->Note = new QLabel(dialog);
    impl_->Note->setObjectName("note");
    impl_->Note->setWordWrap(true);
    impl_->Note->setText(QString::fromStdString(source_->Note()));
    impl_->Note->setVisible(!source_->Note().empty());
    layout->addWidget(impl_->Note);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QString::fromUtf8("关闭"), QDialogButtonBox::RejectRole);
    close->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setWindowTitle(QString::fromStdString(source_->Caption()));
    Refresh();
    impl_->Table->resizeColumnsToContents();
    // A long name from the network widens its column no further than some
    // thirty characters; the cell's tooltip has the rest.
    const int widest = impl_->Table->fontMetrics().averageCharWidth() * 30;
    for (int c = 0; c < impl_->Model->columnCount({}); ++c)
        impl_->Table->setColumnWidth(c, std::min(impl_->Table->columnWidth(c), widest));
    // Room for its columns, and some twenty rows, within the screen.
    int width = 0;
    for (int c = 0; c < impl_->Model->columnCount({}); ++c) width += impl_->Table->columnWidth(c);
    const int rows = impl_->Table->verticalHeader()->defaultSectionSize() * 20;
    QSize want(width + 48, rows + 160);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        want = want.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog->resize(want);
}

TListWindow::~TListWindow() { delete impl_->Dialog.data(); }

void TListWindow::Show() {
    if (!impl_->Dialog) return;
    impl_->Dialog->show();
    impl_->Dialog->raise();
    impl_->Dialog->activateWindow();
    impl_->Table->setFocus(Qt::OtherFocusReason);
}

bool TListWindow::Visible() const { return impl_->Dialog && impl_->Dialog->isVisible(); }

void TListWindow::Redraw() {
    if (!impl_->Dialog) return;
    // The current row follows the selection's first row, wherever the
    // sort or the filter put it.
    const QModelIndex current = impl_->Table->currentIndex();
    const int currentColumn = current.isValid() ? current.column() : 0;
    impl_->Restoring = true;
    impl_->Model->Reset();
    impl_->Table->horizontalHeader()->setSortIndicator(sortColumn_,
                                                       descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    impl_->Filter->setCurrentIndex(filter_);
    impl_->Sort->setCurrentIndex(sortColumn_);
    impl_->Descending->setChecked(descending_);
    QItemSelection selection;
    int first = -1;
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (selected_.count(shown_[i].Key)) {
            const QModelIndex at = impl_->Model->index(static_cast<int>(i), 0);
            selection.select(at, impl_->Model->index(static_cast<int>(i), impl_->Model->columnCount({}) - 1));
            if (first < 0) first = static_cast<int>(i);
        }
    impl_->Table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (first >= 0)
        impl_->Table->selectionModel()->setCurrentIndex(impl_->Model->index(first, currentColumn),
                                                        QItemSelectionModel::NoUpdate);
    impl_->Restoring = false;
}

}  // namespace win
