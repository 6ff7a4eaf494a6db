#include "result_list_view.h"

#include <QAccessible>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>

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
