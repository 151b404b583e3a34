// What every back-end's list window does alike: the order of its rows, the
// filter, the selection and what is copied of it.
#include "platform/ui/listview.h"

#include <algorithm>

namespace win {

void TListWindow::Order() {
    shown_.clear();
    const std::uint32_t bit = 1u << filter_;
    for (const TListRow& row : rows_)
        if (filter_ == 0 || (row.Filters & bit)) shown_.push_back(row);
    const auto column = static_cast<std::size_t>(sortColumn_);
    // Stable: equal keys keep the source's order (by address).
    std::stable_sort(shown_.begin(), shown_.end(), [&](const TListRow& a, const TListRow& b) {
        const std::string& x = column < a.SortKeys.size() ? a.SortKeys[column] : std::string();
        const std::string& y = column < b.SortKeys.size() ? b.SortKeys[column] : std::string();
        return descending_ ? y < x : x < y;
    });
    // What is no longer shown is no longer selected.
    std::set<int> kept;
    for (const TListRow& row : shown_)
        if (selected_.count(row.Key)) kept.insert(row.Key);
    selected_ = std::move(kept);
}

void TListWindow::Refresh() {
    rows_ = source_->Rows();
    Order();
    Redraw();
}

void TListWindow::SortBy(int column) { SortBy(column, column == sortColumn_ ? !descending_ : false); }

void TListWindow::SortBy(int column, bool descending) {
    if (column < 0 || column >= static_cast<int>(source_->Columns().size())) return;
    descending_ = descending;
    sortColumn_ = column;
    Order();
    Redraw();
}

void TListWindow::SetFilter(int filter) {
    if (filter < 0 || filter >= static_cast<int>(source_->Filters().size()) || filter == filter_) return;
    filter_ = filter;
    Order();
    Redraw();
}

void TListWindow::Select(const std::set<int>& keys) { selected_ = keys; }

std::string TListWindow::SelectedText() const {
    std::string text;
    auto line = [&text](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "\t" : "") + cells[i];
        text += "\n";
    };
    line(source_->Columns());
    for (const TListRow& row : shown_)
        if (selected_.count(row.Key)) line(row.Cells);
    return text;
}

void TListWindow::CopySelected() {
    if (!selected_.empty()) SetClipboardText(&owner_, SelectedText());
}

void TListWindow::MenuOf(int key, int x, int y) { PopupMenu(&owner_, source_->Menu(key), x, y); }

}  // namespace win
