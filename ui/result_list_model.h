// The entries of the result list: each one a found folder's native path, with the
// identity of the folder its listing proved empty and the start folder of the scan
// that found it (removal needs all three). The text shown is derived when a row is
// painted; removal and launching read the native path.
//
// A scan stages the folders it finds; they become rows when committed, in one
// insertion per batch. Staged folders already count as listed for the lookup, which
// covers rows and staged folders alike and is kept in step on every change.
#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <string>
#include <thread>
#include <vector>

#include "block_memory.h"
#include "folder_identity.h"
#include "native_string.h"
#include "result_index.h"

class ResultListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The role under which data() returns the native path (see native_path_qt.h).
    static constexpr int NativePathRole = Qt::UserRole;

    // An entry away from the list, to be put back.
    struct Entry {
        kestrane::NativeString path;
        kestrane::FolderIdentity identity;
        std::uint32_t start = 0;  // see startIndex()
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    kestrane::NativeStringView nativePath(int row) const { return storage_->rows[static_cast<std::size_t>(row)]; }
    const kestrane::FolderIdentity& identity(int row) const { return storage_->meta[static_cast<std::size_t>(row)].identity; }
    // Start folders are numbered once for the window's lifetime, so that an entry
    // keeps its scan's start however the list changes.
    std::uint32_t startIndex(int row) const { return storage_->meta[static_cast<std::size_t>(row)].start; }
    kestrane::NativeStringView start(std::uint32_t index) const { return starts_[index]; }
    const std::vector<kestrane::NativeString>& starts() const { return starts_; }
    int size() const { return static_cast<int>(storage_->rows.size()); }
    std::size_t stagedCount() const { return storage_->staged.size(); }
    bool contains(kestrane::NativeStringView path) const { return index_.contains(path); }
    // Changes each time the list is cleared: rows kept from before and rows added
    // since belong to different lists.
    std::uint64_t generation() const { return generation_; }

    // Whether some row was found by a scan that started at `start`.
    bool holdsRowsOfStart(kestrane::NativeStringView start) const;

    // The start folder of the scan whose folders are staged from now on.
    void setScanStart(kestrane::NativeStringView start);
    void stage(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity = {});
    // Stages the folder unless the list (rows or staged) holds it already; whether it did.
    bool stageNew(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity = {});
    // Turns the staged folders into rows, in the order staged.
    void commitStaged();
    void removeAt(int row);
    // Removes the rows whose `leaving` entry is true (one entry per row).
    void removeRows(const std::vector<bool>& leaving);
    // Puts entries back, each at its row in the list that results; `rows` ascending.
    void insertRows(const std::vector<int>& rows, std::vector<Entry>&& entries);
    // Removes every row and every staged folder. The paths live in one arena, which
    // a long list leaves to another thread to free, so that the window does not
    // stall when a new scan starts over hundreds of thousands of results.
    void clear();

    ~ResultListModel() override;

private:
    // Stages the folder without telling the index, which the caller does.
    void stageUnindexed(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity);

    using Path = std::pmr::basic_string<kestrane::NativeChar>;
    struct Meta {
        kestrane::FolderIdentity identity;
        std::uint32_t start = 0;
    };
    // Rows live in deques: a list that grows by hundreds of thousands never moves the
    // rows it holds to a larger block at once (a vector would, at every doubling,
    // holding up the window for tens of ms).
    // The arena takes its large blocks from BlockMemoryResource (see there).
    struct Storage {
        std::pmr::monotonic_buffer_resource arena{kestrane::BlockMemoryResource()};
        std::pmr::deque<Path> rows{&arena};
        std::pmr::deque<Meta> meta{&arena};  // beside each row
        std::pmr::vector<Path> staged{&arena};
        std::vector<Meta> stagedMeta;
    };

    std::unique_ptr<Storage> storage_ = std::make_unique<Storage>();
    kestrane::ResultIndex index_;
    std::vector<kestrane::NativeString> starts_;
    std::uint32_t currentStart_ = 0;
    std::uint64_t generation_ = 0;
    std::thread disposal_;  // frees the storage of the last long list cleared
};
