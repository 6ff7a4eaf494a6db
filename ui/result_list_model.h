// The entries of the result list: each one a found folder's native path. The text
// shown is derived when a row is painted; removal and launching read the native path.
// The lookup index is kept in step with the rows on every change.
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
    bool contains(kestrane::NativeStringView path) const { return index_.contains(path); }

    // Appends the folders in one insertion; `folders` is left empty.
    void append(std::vector<kestrane::NativeString>& folders);
    void removeAt(int row);
    void clear();

private:
    std::vector<kestrane::NativeString> rows_;
    kestrane::ResultIndex index_;
};
