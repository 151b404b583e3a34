// A window of its own beside the main one holding a table: one row per
// item, its columns' titles as headers, sorted by any column (a click on
// its header, again for the other way), a filter of the rows above it (a
// drop-down list), each row's own context menu, Enter (or a double-click)
// on a row, and the selected rows copied as text (Ctrl+C). It follows the
// system's conventions: Tab between the filter and the table, Escape and
// the close button close it, the main window stays usable meanwhile.
//
// Each back-end makes the table with the system's own list control, so a
// screen reader reads its rows and headers as it reads any other: Qt a
// QTableView over a model of the rows; Windows a list view in report mode,
// virtual (its rows asked for as they are drawn). What it shows is read
// from the source again at each Refresh, the sort, the filter and the
// selection kept.
//
// Errors: none; a menu's actions run through the application's error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls_impl.h"  // the controls of the back-end the build chose
#include "platform/ui/controls.h"
#include "platform/ui/shell.h"

namespace win {

// One row: its key (what it stands for, kept across refreshes), its cells,
// what each column sorts it by (compared as text: a number is written so
// that text order is number order), and the filters it passes (bit i:
// filter i).
struct TListRow {
    int Key = 0;
    std::vector<std::string> Cells;
    std::vector<std::string> SortKeys;
    std::uint32_t Filters = 0;
};

class TListSource {
public:
    virtual ~TListSource() = default;
    virtual std::string Caption() const = 0;
    virtual std::vector<std::string> Columns() const = 0;
    // The filters' names, the first of them passed by every row ("all").
    virtual std::vector<std::string> Filters() const = 0;
    // Every row, read anew.
    virtual std::vector<TListRow> Rows() const = 0;
    // What a row's context menu offers, and what Enter on it does.
    virtual std::vector<TMenuItem> Menu(int key) = 0;
    virtual void Activate(int key) = 0;
    // Words under the table: what its columns' words mean (empty: none).
    virtual std::string Note() const { return {}; }
};

class TListWindow {
public:
    // Made hidden; `owner` is the main window.
    TListWindow(TForm& owner, std::unique_ptr<TListSource> source);
    ~TListWindow();
    TListWindow(const TListWindow&) = delete;
    TListWindow& operator=(const TListWindow&) = delete;

    // Shown and raised, the focus on the table.
    void Show();
    bool Visible() const;
    // The rows read anew and shown again: the sort, the filter, the
    // selection and the current row kept where their rows still are.
    void Refresh();
    TListSource& Source() { return *source_; }

    // What the user does, as the back-end hands it on.
    // Sorts by `column`; the same column again sorts the other way (a
    // header's click).
    void SortBy(int column);
    // Sorts by `column`, the other way where `descending` (the sort's own
    // drop-down list and check box, for the keyboard).
    void SortBy(int column, bool descending);
    void SetFilter(int filter);
    // The rows shown now (filtered, sorted), and the keys selected.
    const std::vector<TListRow>& Shown() const { return shown_; }
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }
    int Filter() const { return filter_; }
    const std::set<int>& Selected() const { return selected_; }
    void Select(const std::set<int>& keys);
    // The selected rows as text, a line each, its cells apart by tabs, the
    // headers first; what Ctrl+C puts on the clipboard.
    std::string SelectedText() const;
    void CopySelected();
    // The context menu of the row of `key`, at the screen point (x, y).
    void MenuOf(int key, int x, int y);

    struct TImpl;  // the back-end's window

private:
    // The rows again through the filter and the sort.
    void Order();
    // The back-end shows what the rows now are.
    void Redraw();

    TForm& owner_;
    std::unique_ptr<TListSource> source_;
    std::vector<TListRow> rows_, shown_;
    int sortColumn_ = 0, filter_ = 0;
    bool descending_ = false;
    std::set<int> selected_;
    std::unique_ptr<TImpl> impl_;
    friend struct TImpl;
    friend struct TProbe;
};

}  // namespace win
