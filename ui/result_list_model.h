// The entries of the result list: each one a found folder's native path. The text
// shown is derived when a row is painted; removal and launching read the native path.
//
// A scan stages the folders it finds; they become rows when committed, in one
// insertion per batch. Staged folders already count as listed for the lookup, which
// covers rows and staged folders alike and is kept in step on every change.
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "native_string.h"
#include "result_index.h"

class ResultListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The role under which data() returns the native path (see native_path_qt.h).
    static constexpr int NativePathRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const kestrane::NativeString& nativePath(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int size() const { return static_cast<int>(rows_.size()); }
    std::size_t stagedCount() const { return staged_.size(); }
    bool contains(kestrane::NativeStringView path) const { return index_.contains(path); }

    void stage(kestrane::NativeStringView folder);
    // Turns the staged folders into rows, in the order staged.
    void commitStaged();
    void removeAt(int row);
    // Removes every row and every staged folder.
    void clear();

private:
    std::vector<kestrane::NativeString> rows_;
    std::vector<kestrane::NativeString> staged_;
    kestrane::ResultIndex index_;
};
