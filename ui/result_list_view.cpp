#include "result_list_view.h"

#include <QAccessible>
#include <QAbstractItemDelegate>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QToolTip>

#include <algorithm>
#include <utility>

ResultListView::ResultListView(QWidget* parent) : QTableView(parent) {}

bool ResultListView::isClipped(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate->sizeHint(option, index).width() > option.rect.width();
}

QPoint ResultListView::menuPosition(int row) const {
    const QModelIndex index = model() == nullptr ? QModelIndex() : model()->index(row, 0);
    if (!index.isValid()) return {};
    const QRect inside = viewport()->rect();
    return {inside.left() + 4, std::clamp(visualRect(index).bottom(), inside.top(), inside.bottom())};
}

void ResultListView::setModel(QAbstractItemModel* model) {
    // The table keeps the model it has without a word: the connections below, the
    // table's own among them, must then stay too.
    if (model == this->model()) return;
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    noteOther();
    if (model == nullptr) return;
    // Connected after the table's own handlers, which have then seen the change.
    const auto noteEmptiness = [this] { wasEmpty_ = this->model()->rowCount() == 0; };
    const auto firstRowsArrived = [this] {
        if (wasEmpty_ && this->model()->rowCount() > 0 && hasFocus()) selectCurrentRowIfNone();
    };
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, noteEmptiness);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, noteEmptiness);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this, firstRowsArrived](const QModelIndex& parent, int first, int last) {
                if (parent.isValid()) return;
                noteAppended(first, last);
                firstRowsArrived();
            });
    const auto other = [this] { noteOther(); };
    connect(model, &QAbstractItemModel::rowsRemoved, this, other);
    connect(model, &QAbstractItemModel::rowsMoved, this, other);
    connect(model, &QAbstractItemModel::modelReset, this, [this, firstRowsArrived] {
        noteOther();
        firstRowsArrived();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, other);
    connect(model, &QAbstractItemModel::columnsInserted, this, other);
    connect(model, &QAbstractItemModel::columnsRemoved, this, other);
}

void ResultListView::noteAppended(int first, int last) {
    const bool atTheEnd = last == model()->rowCount() - 1;
    if (!atTheEnd) {
        noteOther();
    } else if (change_ == Change::None) {
        change_ = Change::Appended;
        appendedFrom_ = first;
    }  // already appended: appendedFrom_ stays; anything else stays as it is
}

// The table lays out its rows again after any change of their number, and then
// repaints every row in view. After rows appended at the end nothing in view has
// moved or changed: the scroll bar takes the new length, and only the part of the
// view the new rows reach, if any, is painted.
void ResultListView::doItemsLayout() {
    const Change change = std::exchange(change_, Change::None);
    if (change != Change::Appended) {
        QTableView::doItemsLayout();
        return;
    }
    updateGeometries();
    const int top = std::max(rowViewportPosition(appendedFrom_), 0);
    if (top < viewport()->height()) viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

// A table's Home and End go to the first and the last column of the row, and only
// with Ctrl to the first and the last row; with one column they went nowhere.
QModelIndex ResultListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

// Qt makes the first row current, without selecting it, when the list gets the
// focus other than by a click; a click selects what it clicks on by itself.
void ResultListView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) selectCurrentRowIfNone();
}

void ResultListView::selectCurrentRowIfNone() {
    const QAbstractItemModel* rows = model();
    QItemSelectionModel* selection = selectionModel();
    if (rows == nullptr || selection == nullptr || rows->rowCount() == 0 || selection->hasSelection()) return;
    const QModelIndex current = currentIndex();
    selection->setCurrentIndex(current.isValid() ? current : rows->index(0, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ResultListView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        noteOther();  // rows measured again: a full layout
        break;
    default:
        break;
    }
    return QTableView::event(event);
}

bool ResultListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (isClipped(index)) {
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(),
                               visualRect(index));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

// QTableView announces the current and selected rows as table cells, numbered
// among header rows and columns; to assistive technology the rows are list items,
// numbered from 0. QAbstractItemView's own handling is everything else.
void ResultListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void ResultListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    const auto announce = [this](const QItemSelection& rows, QAccessible::Event type) {
        const QModelIndexList indexes = rows.indexes();
        if (indexes.isEmpty()) return;
        QAccessibleEvent event(this, type);
        event.setChild(indexes.first().row());
        QAccessible::updateAccessibility(&event);
    };
    announce(selected, QAccessible::SelectionAdd);
    announce(deselected, QAccessible::SelectionRemove);
}
