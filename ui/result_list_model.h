// The entries of the result list: each one a found folder's native path. The text
// shown is derived when a row is painted; removal and launching read the native path.
//
// A scan stages the folders it finds; they become rows when committed, in one
// insertion per batch. Staged folders already count as listed for the lookup, which
// covers rows and staged folders alike and is kept in step on every change.
#pragma once

#include <QAbstractListModel>

#include <memory>
#include <memory_resource>
#include <string>
#include <thread>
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

    kestrane::NativeStringView nativePath(int row) const { return storage_->rows[static_cast<std::size_t>(row)]; }
    int size() const { return static_cast<int>(storage_->rows.size()); }
    std::size_t stagedCount() const { return storage_->staged.size(); }
    bool contains(kestrane::NativeStringView path) const { return index_.contains(path); }

    void stage(kestrane::NativeStringView folder);
    // Turns the staged folders into rows, in the order staged.
    void commitStaged();
    void removeAt(int row);
    // Removes every row and every staged folder. The paths live in one arena, which
    // a long list leaves to another thread to free, so that the window does not
    // stall when a new scan starts over hundreds of thousands of results.
    void clear();

    ~ResultListModel() override;

private:
    using Path = std::pmr::basic_string<kestrane::NativeChar>;
    struct Storage {
        std::pmr::monotonic_buffer_resource arena;
        std::pmr::vector<Path> rows{&arena};
        std::pmr::vector<Path> staged{&arena};
    };

    std::unique_ptr<Storage> storage_ = std::make_unique<Storage>();
    kestrane::ResultIndex index_;
    std::thread disposal_;  // frees the storage of the last long list cleared
};
