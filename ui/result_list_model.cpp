#include "result_list_model.h"

#include <iterator>
#include <utility>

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
    storage_->staged.emplace_back(folder);
    index_.insert(folder);
}

void ResultListModel::commitStaged() {
    auto& staged = storage_->staged;
    auto& rows = storage_->rows;
    if (staged.empty()) return;
    const int first = size();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(staged.size()) - 1);
    rows.insert(rows.end(), std::make_move_iterator(staged.begin()), std::make_move_iterator(staged.end()));
    endInsertRows();
    staged.clear();
}

void ResultListModel::removeAt(int row) {
    if (row < 0 || row >= size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    index_.erase(nativePath(row));
    storage_->rows.erase(storage_->rows.begin() + row);
    endRemoveRows();
}

namespace {

// Below this many entries, freeing them here costs less than starting a thread.
constexpr std::size_t kFreeElsewhereFrom = 10000;

}  // namespace

void ResultListModel::clear() {
    const bool hadRows = !storage_->rows.empty();
    if (hadRows) beginResetModel();
    std::unique_ptr<Storage> old = std::exchange(storage_, std::make_unique<Storage>());
    kestrane::ResultIndex oldIndex = std::exchange(index_, kestrane::ResultIndex());
    if (hadRows) endResetModel();
    if (old->rows.size() + old->staged.size() < kFreeElsewhereFrom) return;  // freed here
    if (disposal_.joinable()) disposal_.join();
    // Plain standard containers that nothing else refers to any more.
    disposal_ = std::thread([old = std::move(old), oldIndex = std::move(oldIndex)] {});
}

ResultListModel::~ResultListModel() {
    if (disposal_.joinable()) disposal_.join();
}
