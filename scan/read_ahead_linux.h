// Reading ahead of the walk on a second thread. A unit is one subfolder of a folder
// on the walk's path, with everything below it; the thread reads units the walk
// will reach later into listings kept in the walk's order, and the walk replays
// those instead of reading them itself. The thread takes the units furthest
// ahead first (the next subfolders of the shallowest folder on the path), so that
// the walk seldom catches up with it; when it does, the walk reads a later unit
// itself rather than wait. Listings held for later are limited in size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "descriptor_path_linux.h"
#include "folder_entries.h"
#include "native_string.h"
#include "read_folder_linux.h"

namespace kestrane {

// A run of consecutive subfolders of a folder on the walk's path, read with all
// below them.
struct ReadAheadUnit {
    struct Record {
        FolderEntries entries;
        int error = 0;  // 0: listed; otherwise why the walk could not list it
    };

    // What to read; fixed once the unit exists.
    NativeString parentBase;
    FileId parentId;
    std::vector<FileId> ancestors;  // the folders above the parent, which count as on the path
    std::vector<NativeString> names;  // the subfolders, in the walk's order

    // What was read, guarded by the reader's mutex.
    std::deque<Record> records;  // not yet taken by the walk, in the walk's order
    bool finished = false;        // no record will follow
    bool replaying = false;       // the walk is taking its records
    std::atomic<bool> cancelled{false};  // the walk no longer wants it
};

class ReadAhead {
public:
    // Each of the two readers keeps at most `descriptorBudget` descriptors open.
    // `passOver` names the subfolders the user excluded; it outlives the object.
    ReadAhead(std::size_t descriptorBudget, const FolderNameFilter& passOver);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The walk's own path: a folder it read itself was entered, or left.
    void enteredLive(const FolderEntries& entries, const FileId& id, const NativeString& base);
    void leftLive();

    // Before the walk enters the next subfolder of the folder it read last: the
    // unit holding that subfolder when one was made, which the walk must then
    // replay. Consecutive subfolders may come from the same unit.
    std::shared_ptr<ReadAheadUnit> takeNext();

    // The next record of a unit being replayed, into `out`. While it is still being
    // read, the walk reads a later unit itself, or waits; `keepReading` is asked
    // between pieces of that work. False when the unit ended without it (the walk
    // was stopped).
    bool nextRecord(ReadAheadUnit& unit, FolderEntries& out, int& error, const KeepReading& keepReading);

    // The walk is done with the unit.
    void endReplay(ReadAheadUnit& unit);

private:
    struct LiveFolder {
        const FolderEntries* entries;
        std::vector<std::uint32_t> subfolders;  // indices of its subfolders in `entries`
        std::size_t nextChild = 0;              // the subfolder the walk enters next
        std::size_t nextUnit = 0;               // the first subfolder not yet made a unit
        std::deque<std::shared_ptr<ReadAheadUnit>> ahead;  // units for nextChild, nextChild + 1, ...
        FileId id;
        std::size_t baseLength;
    };

    // The subfolders still to read of a folder on a reader's way down, names
    // separated by NUL bytes, which no name holds.
    struct Folder {
        NativeString subfolders;
        std::size_t next = 0;
        std::size_t baseLength = 0;
    };

    // Reads units: its own path of open folders, the parent of its last unit kept
    // open for the next one, and scratch space kept between folders.
    struct Recorder {
        Recorder(std::size_t budget, const FolderNameFilter& passOver) : path(budget, &passOver) {}
        DescriptorPath path;
        bool anchored = false;
        NativeString anchorBase;
        FileId anchorId;
        std::vector<FileId> anchorAncestors;
        std::vector<Folder> stack;
        FolderEntries entries;
        NativeString base;
        NativeString name;
    };

    std::shared_ptr<ReadAheadUnit> claim();
    void run();
    void read(Recorder& recorder, ReadAheadUnit& unit, const KeepReading& keepReading, bool mayWait);
    void readSubtree(Recorder& recorder, ReadAheadUnit& unit, const NativeString& top, const KeepReading& goOn,
                     bool mayWait);
    bool anchorFor(Recorder& recorder, const ReadAheadUnit& unit);
    void emit(ReadAheadUnit& unit, FolderEntries& entries, int error, bool mayWait);
    bool wanted(const ReadAheadUnit& unit) const;
    void drop(ReadAheadUnit& unit);

    Recorder workerRecorder_;  // the thread's
    Recorder walkRecorder_;    // the walk's, for the units it reads itself

    std::mutex mutex_;
    std::condition_variable workerWakes_;
    std::condition_variable walkWakes_;
    std::vector<LiveFolder> live_;
    NativeString livePath_;      // the path of the deepest live folder
    std::size_t replaying_ = 0;  // units the walk is inside
    std::size_t heldBytes_ = 0;  // size of records read and not yet taken
    std::vector<FolderEntries> spares_;  // storage of records taken, for the next listings
    bool workerIdle_ = false;
    bool workerWantsRoom_ = false;
    bool walkWaiting_ = false;
    std::atomic<bool> shutdown_{false};
    std::thread worker_;
};

}  // namespace kestrane
