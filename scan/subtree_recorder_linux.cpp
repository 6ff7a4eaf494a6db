#include "subtree_recorder_linux.h"

#include <atomic>
#include <cerrno>

namespace kestrane {
namespace {

std::atomic<std::uint64_t> stamps{0};

// Spare storage for the subfolder names of levels: about as many as a path is
// deep, none of them large.
constexpr std::size_t kPendingSpares = 64;
constexpr std::size_t kPendingSpareBytes = 4096;

}  // namespace

void RecordingTask::start(NativeStringView parentBase_, const FileId& parentId_, std::vector<FileId> ancestors_,
                          NativeString names) {
    parentBase.assign(parentBase_);
    parentId = parentId_;
    ancestors = std::move(ancestors_);
    levels.clear();
    levels.push_back({std::move(names), 0, parentBase.size(), parentId});
    base = parentBase;
    stamp = 0;
}

SubtreeRecorder::SubtreeRecorder(std::size_t budget, std::size_t bufferSize, ReadOptions options,
                                 DescriptorShortage* shortage, const FolderNameFilter* passOver)
    : path_(budget, bufferSize, options, shortage, passOver) {}

void SubtreeRecorder::release() {
    path_.release();
    positioned_ = 0;
}

// Brings the path to where `task` stands: as it is when the recorder stopped in
// this very task, or when the task starts at the parent it is anchored at;
// otherwise opened anew from the parent's path, each folder checked to be the
// one listed before.
bool SubtreeRecorder::positionFor(RecordingTask& task) {
    if (positioned_ != 0 && positioned_ == task.stamp && path_.depth() == task.levels.size()) return true;
    positioned_ = 0;
    const bool sameAnchor = path_.depth() == 1 && anchorId_ == task.parentId && anchorBase_ == task.parentBase &&
                            anchorAncestors_ == task.ancestors;
    if (!sameAnchor) {
        if (!path_.anchorAt(task.parentBase, task.parentId, task.ancestors)) return false;
        anchorBase_ = task.parentBase;
        anchorId_ = task.parentId;
        anchorAncestors_ = task.ancestors;
    }
    while (path_.depth() > 1) path_.leave();
    for (std::size_t i = 1; i < task.levels.size(); ++i) {
        path_.enterListed(task.levels[i].baseLength, task.levels[i].id);
    }
    task.stamp = ++stamps;
    positioned_ = task.stamp;
    return true;
}

// Before stopping: what another recorder needs to go on from here.
void SubtreeRecorder::noteWhereItStands(RecordingTask& task) {
    for (std::size_t i = 1; i < task.levels.size(); ++i) {
        // A folder that cannot be identified is taken as changed: what is below it
        // will be passed over, with that reason, rather than read from elsewhere.
        if (!path_.idAt(i, task.levels[i].id)) task.levels[i].id = FileId{};
    }
}

// The deepest level is done: the parts split off its later subfolders come next,
// the last split off first (it took the subfolders just after what was left).
void SubtreeRecorder::leaveLevel(RecordingTask& task, RecordSink& sink) {
    RecordingTask::Level& level = task.levels.back();
    for (std::uint32_t i = 0; i < level.parts; ++i) sink.splice();
    if (pendingSpares_.size() < kPendingSpares && level.pending.capacity() <= kPendingSpareBytes) {
        level.pending.clear();
        pendingSpares_.push_back(std::move(level.pending));
    }
    task.levels.pop_back();
}

// Moves the later subfolders of the shallowest folder of `task` that has any
// still to come into `part`: a folder above the one being read gives all of them;
// the deepest folder, none of whose subfolders has been started, gives the later
// half. False when there is nothing to share. Call only where the recorder's
// path stands in `task`.
bool SubtreeRecorder::splitOff(RecordingTask& task, RecordingTask& part) {
    for (std::size_t level = 0; level < task.levels.size(); ++level) {
        RecordingTask::Level& at = task.levels[level];
        if (at.next == at.pending.size()) continue;
        std::size_t from = at.next;
        if (level + 1 == task.levels.size()) {
            std::size_t count = 0;
            for (std::size_t i = at.next; i < at.pending.size(); i = at.pending.find(NativeChar{0}, i) + 1) ++count;
            if (count < 2) return false;
            for (std::size_t kept = 0; kept < (count + 1) / 2; ++kept) from = at.pending.find(NativeChar{0}, from) + 1;
        }
        std::vector<FileId> ancestors = task.ancestors;
        FileId id = task.parentId;
        for (std::size_t i = 1; i <= level; ++i) {
            ancestors.push_back(id);
            if (!path_.idAt(i, id)) return false;
        }
        part.start(NativeStringView(task.base).substr(0, at.baseLength), id, std::move(ancestors),
                   at.pending.substr(from));
        at.pending.resize(from);
        ++at.parts;
        return true;
    }
    return false;
}

// The parent cannot be reached: every folder still to come is reported with the
// reason, in the walk's order, deepest level first.
SubtreeRecorder::Outcome SubtreeRecorder::giveUp(RecordingTask& task, RecordSink& sink, int error) {
    if (IsDescriptorShortage(error)) return Outcome::ShortOfDescriptors;
    while (!task.levels.empty()) {
        RecordingTask::Level& level = task.levels.back();
        for (; level.next < level.pending.size(); level.next = level.pending.find(NativeChar{0}, level.next) + 1) {
            entries_.clear();
            sink.take(entries_, error);
        }
        leaveLevel(task, sink);
    }
    path_.release();
    return Outcome::Finished;
}

SubtreeRecorder::Outcome SubtreeRecorder::record(RecordingTask& task, RecordSink& sink) {
    if (task.finished()) return Outcome::Finished;
    if (!positionFor(task)) return giveUp(task, sink, path_.lastError());

    bool interrupted = false;
    const KeepReading keepReading = [&] {
        interrupted = interrupted || !sink.keepReading();
        return !interrupted;
    };
    for (;;) {
        // Up out of the folders whose subfolders are all read. The parent stays
        // open for the next task below it.
        while (task.levels.back().next == task.levels.back().pending.size()) {
            leaveLevel(task, sink);
            if (task.levels.empty()) {
                positioned_ = 0;
                return Outcome::Finished;
            }
            path_.leave();
            task.base.resize(task.levels.back().baseLength);
        }
        if (sink.wantsSplit()) {
            // Only from inside one of the run's subfolders: between them, what is
            // left may be a run of leaves, which costs less to record than to hand
            // over.
            RecordingTask part;
            if (task.levels.size() > 1 && splitOff(task, part)) {
                sink.split(std::move(part));
            } else {
                sink.noSplit();
            }
        }
        if (!sink.roomForMore()) {
            noteWhereItStands(task);
            return Outcome::Stopped;
        }

        RecordingTask::Level& parent = task.levels.back();
        const std::size_t end = parent.pending.find(NativeChar{0}, parent.next);
        name_.assign(parent.pending, parent.next, end - parent.next);
        task.base.resize(parent.baseLength);
        task.base += name_;
        task.base.push_back(kSeparator);
        const bool listed = path_.enterChild(name_.c_str(), task.base, entries_, keepReading);
        if (interrupted || (!listed && IsDescriptorShortage(path_.lastError()))) {
            if (listed) path_.leave();
            task.base.resize(parent.baseLength);
            noteWhereItStands(task);
            return interrupted ? Outcome::Stopped : Outcome::ShortOfDescriptors;
        }
        parent.next = end + 1;
        if (listed) {
            RecordingTask::Level level;
            if (!pendingSpares_.empty()) {
                level.pending = std::move(pendingSpares_.back());
                pendingSpares_.pop_back();
            }
            level.baseLength = task.base.size();
            entries_.appendSubfolderNames(level.pending);
            task.levels.push_back(std::move(level));
        } else {
            task.base.resize(parent.baseLength);
        }
        sink.take(entries_, listed ? 0 : path_.lastError());
    }
}

}  // namespace kestrane
