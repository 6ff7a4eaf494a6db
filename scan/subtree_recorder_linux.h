// Recording a subtree: reads a run of subfolders of one folder, with everything
// below them, into listings in the walk's order (depth first, each folder's
// subfolders in listing order, by the traversal rule of FolderEntries). The
// recording can stop after any listing and go on later, in the same recorder or
// in another one, from where it stands: RecordingTask holds all of that.
//
// A recording can also be split while it runs, so that a second recorder takes a
// share of one large subtree: while it stands inside one of the run's subfolders,
// the later subfolders of the shallowest folder that still has some go into a
// task of their own (a part), and the recording marks the place where the part's
// listings belong: a splice record, put out when the recording is done with that
// folder. Replaying the records with each splice replaced by its part's records
// (the part split off last first, at any one folder) gives the walk's order again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "descriptor_path_linux.h"
#include "folder_entries.h"
#include "native_string.h"
#include "read_folder_linux.h"

namespace kestrane {

// One folder's listing as the walk will take it.
struct Record {
    FolderEntries entries;
    int error = 0;  // 0: listed; otherwise why the walk could not list it
    bool splice = false;  // no listing: the records of a part split off come here
};

struct RecordingTask {
    // A folder whose listing was recorded (or the parent of the run) and the names
    // of its subfolders still to be read, each followed by a NUL byte, which no
    // name holds.
    struct Level {
        NativeString pending;
        std::size_t next = 0;        // offset of the next name in `pending`
        std::size_t baseLength = 0;  // length of its path, final separator included
        FileId id;                   // known once the recording has stopped below it
        std::uint32_t parts = 0;     // parts split off its later subfolders
    };

    // Sets up the recording of `names` (NUL-terminated each), subfolders of the
    // folder `parentBase`, which must still be `parentId`; `ancestors` are the
    // folders above it, which count as on the path.
    void start(NativeStringView parentBase, const FileId& parentId, std::vector<FileId> ancestors,
               NativeString names);

    bool finished() const { return levels.empty(); }

    NativeString parentBase;
    FileId parentId;
    std::vector<FileId> ancestors;
    std::vector<Level> levels;  // levels[0] is the parent; the last is the deepest folder
    // New each time a recorder takes the task up: a recorder whose path still
    // stands in the task may go on from there only when it was the last to take
    // it up, and not some other task made later at the same address, or another
    // recorder that moved it on meanwhile.
    std::uint64_t stamp = 0;
    NativeString base;          // the path of the deepest folder
};

// Where the listings go.
class RecordSink {
public:
    // Asked before each folder: false stops the recording there, to go on later.
    virtual bool roomForMore() = 0;
    // Asked during a long listing: false drops the listing in hand, and the
    // recording stops before that folder.
    virtual bool keepReading() = 0;
    // Takes the listing of the next folder in the walk's order; leaves `entries`
    // cleared, for the next one.
    virtual void take(FolderEntries& entries, int error) = 0;

    // Asked before each folder: true has the recorder split off a part, if there
    // is one to be had, and hand it to split(); if not, it calls noSplit().
    virtual bool wantsSplit() { return false; }
    virtual void split(RecordingTask&& /*part*/) {}
    virtual void noSplit() {}
    // The records of the part split off last and not yet placed come here.
    virtual void splice() {}

protected:
    ~RecordSink() = default;
};

class SubtreeRecorder {
public:
    enum class Outcome {
        Finished,            // every folder of the task was recorded
        Stopped,             // the sink asked to stop; the task can go on later
        ShortOfDescriptors,  // no descriptor to be had; the task can go on later
    };

    // `budget`: descriptors the recorder keeps open along its path.
    SubtreeRecorder(std::size_t budget, std::size_t bufferSize, ReadOptions options,
                    DescriptorShortage* shortage = nullptr, const FolderNameFilter* passOver = nullptr);

    Outcome record(RecordingTask& task, RecordSink& sink);

    // Takes the listings the prefetch kept (see DescriptorPath).
    void takeListingsFrom(PrefetchedListings* listings) { path_.takeListingsFrom(listings); }

    // Closes every descriptor the recorder holds.
    void release();
    bool holdsDescriptors() const { return path_.depth() > 0; }

private:
    bool positionFor(RecordingTask& task);
    bool splitOff(RecordingTask& task, RecordingTask& part);
    void leaveLevel(RecordingTask& task, RecordSink& sink);
    void noteWhereItStands(RecordingTask& task);
    Outcome giveUp(RecordingTask& task, RecordSink& sink, int error);

    DescriptorPath path_;
    std::uint64_t positioned_ = 0;  // the stamp of the task the path stands in, if any
    // The parent the path is anchored at, kept for the next task with the same one.
    NativeString anchorBase_;
    FileId anchorId_;
    std::vector<FileId> anchorAncestors_;
    FolderEntries entries_;
    NativeString name_;
    // Storage of the subfolder names of levels left, for the next levels entered:
    // recording a folder that has subfolders then costs no allocation.
    std::vector<NativeString> pendingSpares_;
};

}  // namespace kestrane
