#include "result_list_model.h"

#include <iterator>

#include "native_path_qt.h"

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return kestrane::DisplayTextOf(nativePath(index.row()));
    case NativePathRole:
        return kestrane::NativePathToVariant(nativePath(index.row()));
    default:
        return {};
    }
}

void ResultListModel::stage(kestrane::NativeStringView folder) {
    staged_.emplace_back(folder);
    index_.insert(folder);
}

void ResultListModel::commitStaged() {
    if (staged_.empty()) return;
    const int first = size();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(staged_.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(staged_.begin()), std::make_move_iterator(staged_.end()));
    endInsertRows();
    staged_.clear();
}

void ResultListModel::removeAt(int row) {
    if (row < 0 || row >= size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    index_.erase(nativePath(row));
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void ResultListModel::clear() {
    staged_.clear();
    index_.clear();
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}
