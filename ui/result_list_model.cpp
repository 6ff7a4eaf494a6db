#include "result_list_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "native_path_qt.h"

namespace {

// Below this many entries, freeing them here costs less than starting a thread.
constexpr std::size_t kFreeElsewhereFrom = 10000;

// More separate runs of rows than this are removed or inserted by rebuilding the
// list at once: each run moves every row after it.
constexpr std::size_t kRunsOneByOne = 16;

}  // namespace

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

void ResultListModel::setScanStart(kestrane::NativeStringView start) {
    if (starts_.empty() || starts_.back() != start) starts_.emplace_back(start);
    currentStart_ = static_cast<std::uint32_t>(starts_.size() - 1);
}

bool ResultListModel::holdsRowsOfStart(kestrane::NativeStringView start) const {
    const auto known = std::find(starts_.begin(), starts_.end(), start);
    if (known == starts_.end()) return false;
    const auto index = static_cast<std::uint32_t>(known - starts_.begin());
    return std::any_of(storage_->meta.begin(), storage_->meta.end(),
                       [index](const Meta& meta) { return meta.start == index; });
}

void ResultListModel::stage(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) {
    stageUnindexed(folder, identity);
    index_.insert(folder);
}

bool ResultListModel::stageNew(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) {
    if (!index_.insertNew(folder)) return false;  // one lookup, that also inserts
    stageUnindexed(folder, identity);
    return true;
}

void ResultListModel::stageUnindexed(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) {
    if (starts_.empty()) setScanStart({});
    storage_->staged.emplace_back(folder);
    storage_->stagedMeta.push_back({identity, currentStart_});
}

void ResultListModel::commitStaged() {
    Storage& s = *storage_;
    if (s.staged.empty()) return;
    const int first = size();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(s.staged.size()) - 1);
    try {
        // Each insertion at the end of a deque either happens whole or changes nothing.
        s.meta.insert(s.meta.end(), s.stagedMeta.begin(), s.stagedMeta.end());
        s.rows.insert(s.rows.end(), std::make_move_iterator(s.staged.begin()), std::make_move_iterator(s.staged.end()));
    } catch (...) {
        // Memory ran out (a long scan near its end): the rows kept aside are dropped
        // and the list stays as it was, each row beside its own meta. The view heard
        // of rows to come and never that they came, and goes on with those it has;
        // the failure reaches the user through the caller.
        s.meta.erase(s.meta.begin() + first, s.meta.end());
        s.staged.clear();
        s.stagedMeta.clear();
        throw;
    }
    endInsertRows();
    s.staged.clear();
    s.stagedMeta.clear();
}

void ResultListModel::removeAt(int row) {
    if (row < 0 || row >= size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    index_.erase(nativePath(row));
    storage_->rows.erase(storage_->rows.begin() + row);
    storage_->meta.erase(storage_->meta.begin() + row);
    endRemoveRows();
}

void ResultListModel::removeRows(const std::vector<bool>& leaving) {
    Storage& s = *storage_;
    const std::size_t count = std::min(leaving.size(), s.rows.size());
    std::size_t runs = 0;
    std::size_t leavingRows = 0;
    for (std::size_t i = 0; i < count; ++i) {
        runs += leaving[i] && (i == 0 || !leaving[i - 1]);
        leavingRows += leaving[i];
    }
    if (runs == 0) return;
    if (leavingRows == s.rows.size() && s.staged.empty()) {
        // All of them: as cheap as clearing the list, and still the same list.
        const std::uint64_t generation = generation_;
        clear();
        generation_ = generation;
        return;
    }
    if (leavingRows > s.rows.size() / 2) {
        // The lookup made again from the rows that stay costs less than forgetting
        // those that leave one by one.
        index_ = kestrane::ResultIndex();
        for (std::size_t i = 0; i < s.rows.size(); ++i) {
            if (i >= count || !leaving[i]) index_.insert(s.rows[i]);
        }
        for (const Path& folder : s.staged) index_.insert(folder);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (leaving[i]) index_.erase(s.rows[i]);
        }
    }
    if (runs <= kRunsOneByOne) {
        // Run by run from the end, so that the rows of earlier runs keep their places.
        for (std::size_t end = count; end > 0;) {
            if (!leaving[end - 1]) {
                --end;
                continue;
            }
            std::size_t begin = end - 1;
            while (begin > 0 && leaving[begin - 1]) --begin;
            beginRemoveRows(QModelIndex(), static_cast<int>(begin), static_cast<int>(end - 1));
            s.rows.erase(s.rows.begin() + static_cast<std::ptrdiff_t>(begin),
                         s.rows.begin() + static_cast<std::ptrdiff_t>(end));
            s.meta.erase(s.meta.begin() + static_cast<std::ptrdiff_t>(begin),
                         s.meta.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            end = begin;
        }
        return;
    }
    beginResetModel();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        if (i < count && leaving[i]) continue;
        if (kept != i) {
            s.rows[kept] = std::move(s.rows[i]);
            s.meta[kept] = s.meta[i];
        }
        ++kept;
    }
    s.rows.resize(kept);
    s.meta.resize(kept);
    endResetModel();
}

void ResultListModel::insertRows(const std::vector<int>& rows, std::vector<Entry>&& entries) {
    Storage& s = *storage_;
    const std::size_t count = std::min(rows.size(), entries.size());
    if (count == 0) return;
    for (std::size_t i = 0; i < count; ++i) index_.insert(entries[i].path);
    if (count <= kRunsOneByOne) {
        for (std::size_t i = 0; i < count; ++i) {
            const int row = std::clamp(rows[i], 0, size());
            beginInsertRows(QModelIndex(), row, row);
            s.rows.emplace(s.rows.begin() + row, entries[i].path);
            s.meta.insert(s.meta.begin() + row, Meta{entries[i].identity, entries[i].start});
            endInsertRows();
        }
        return;
    }
    beginResetModel();
    std::pmr::deque<Path> merged(&s.arena);
    std::pmr::deque<Meta> mergedMeta(&s.arena);
    std::size_t old = 0;
    for (std::size_t i = 0; i < count; ++i) {
        while (merged.size() < static_cast<std::size_t>(std::max(rows[i], 0)) && old < s.rows.size()) {
            merged.push_back(std::move(s.rows[old]));
            mergedMeta.push_back(s.meta[old++]);
        }
        merged.emplace_back(entries[i].path);
        mergedMeta.push_back({entries[i].identity, entries[i].start});
    }
    for (; old < s.rows.size(); ++old) {
        merged.push_back(std::move(s.rows[old]));
        mergedMeta.push_back(s.meta[old]);
    }
    s.rows = std::move(merged);
    s.meta = std::move(mergedMeta);
    endResetModel();
}

void ResultListModel::clear() {
    ++generation_;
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
