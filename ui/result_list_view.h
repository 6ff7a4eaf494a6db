// The view of the result list: a table of one column, whose rows of one fixed
// height are appended without measuring or laying out the rows already there,
// however many there are, and without repainting the rows in view: only rows that
// arrive in view are painted. To assistive technology it is a list of items named
// by their paths (result_list_accessible.h), with no header rows or columns; a row
// whose path does not fit shows the whole path as its tooltip.
//
// From the keyboard it is a list: Home and End go to the first and the last row.
// The row the focus frame is on is the selected one, so that the keys that act on
// the selected row act on the row the user sees: a list that gets the focus other
// than by a click, with rows and none selected, selects the row of the frame, and a
// list that holds the focus selects its first row when the first rows arrive.
// Beside these, only the keys and clicks select a row, and Qt, which selects a
// neighbour of the selected row when that row alone is removed.
#pragma once

#include <QTableView>

class ResultListView final : public QTableView {
    Q_OBJECT

public:
    explicit ResultListView(QWidget* parent = nullptr);

    // Whether the row's text is wider than the room the row has.
    bool isClipped(const QModelIndex& index) const;
    // Where a menu for the row opens, in coordinates of the viewport: at the
    // bottom left of the row, kept inside the viewport when the row is scrolled
    // out of sight; the viewport's top left corner for no row (-1).
    QPoint menuPosition(int row) const;

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    // What changed since the last layout: nothing, only rows appended at the end
    // (from appendedFrom_ on), or anything else, which the table lays out and
    // repaints whole.
    enum class Change { None, Appended, Other };
    void noteAppended(int first, int last);
    void noteOther() { change_ = Change::Other; }
    // Selects the current row, or the first when there is none, if the list holds
    // rows and none of them is selected.
    void selectCurrentRowIfNone();

    Change change_ = Change::None;
    int appendedFrom_ = 0;
    bool wasEmpty_ = true;  // before the rows being inserted or reset arrived
};
