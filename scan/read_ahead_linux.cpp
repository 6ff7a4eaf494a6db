#include "read_ahead_linux.h"

#include <algorithm>
#include <chrono>

#include "stop_flag.h"

namespace kestrane {
namespace {

// Listings read ahead and not yet taken may hold this much; beyond it the thread
// waits, unless the walk is taking that very unit.
constexpr std::size_t kHeldBytesLimit = std::size_t{32} << 20;

constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// Storage of listings taken by the walk is handed back to the readers: reading a
// folder then costs no allocation.
constexpr std::size_t kSpares = 4096;

}  // namespace

ReadAhead::ReadAhead(std::size_t descriptorBudget, const FolderNameFilter& passOver)
    : workerRecorder_(descriptorBudget, passOver), walkRecorder_(descriptorBudget, passOver) {
    worker_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        for (LiveFolder& folder : live_) {
            for (auto& unit : folder.ahead) {
                if (unit) unit->cancelled = true;
            }
        }
    }
    workerWakes_.notify_all();
    worker_.join();
}

void ReadAhead::enteredLive(const FolderEntries& entries, const FileId& id, const NativeString& base) {
    LiveFolder folder{&entries, {}, 0, 0, {}, id, base.size()};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries.isSubfolder(entries[i])) {
            folder.subfolders.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::lock_guard lock(mutex_);
    live_.push_back(std::move(folder));
    livePath_ = base;
    if (workerIdle_) workerWakes_.notify_one();
}

void ReadAhead::leftLive() {
    std::lock_guard lock(mutex_);
    for (auto& unit : live_.back().ahead) {
        if (unit && !unit->replaying) drop(*unit);
    }
    live_.pop_back();
    if (!live_.empty()) livePath_.resize(live_.back().baseLength);
}

std::shared_ptr<ReadAheadUnit> ReadAhead::takeNext() {
    std::lock_guard lock(mutex_);
    LiveFolder& top = live_.back();
    std::shared_ptr<ReadAheadUnit> unit;
    if (!top.ahead.empty()) {
        unit = std::move(top.ahead.front());
        top.ahead.pop_front();
    }
    ++top.nextChild;
    if (unit && !unit->replaying) {
        unit->replaying = true;
        ++replaying_;
    }
    if (workerIdle_) workerWakes_.notify_one();
    return unit;
}

bool ReadAhead::nextRecord(ReadAheadUnit& unit, FolderEntries& out, int& error, const KeepReading& keepReading) {
    std::unique_lock lock(mutex_);
    while (unit.records.empty()) {
        if (unit.finished) return false;
        // The thread is still reading it: read a later unit meanwhile, or wait.
        if (auto later = StopRequested() ? nullptr : claim()) {
            lock.unlock();
            read(walkRecorder_, *later, keepReading, /*mayWait=*/false);
            lock.lock();
            later->finished = true;
            continue;
        }
        walkWaiting_ = true;
        walkWakes_.wait_for(lock, kWaitSlice);
        walkWaiting_ = false;
        lock.unlock();
        keepReading();
        lock.lock();
    }
    ReadAheadUnit::Record& record = unit.records.front();
    heldBytes_ -= record.entries.bytes();
    std::swap(out, record.entries);
    error = record.error;
    if (spares_.size() < kSpares) {
        record.entries.releaseIfLarge();
        spares_.push_back(std::move(record.entries));
    }
    unit.records.pop_front();
    if (workerWantsRoom_ && heldBytes_ <= kHeldBytesLimit) workerWakes_.notify_one();
    return true;
}

void ReadAhead::endReplay(ReadAheadUnit& unit) {
    std::lock_guard lock(mutex_);
    drop(unit);
    --replaying_;
    if (workerIdle_) workerWakes_.notify_one();
}

// Call with the mutex held.
void ReadAhead::drop(ReadAheadUnit& unit) {
    unit.cancelled = true;
    for (const auto& record : unit.records) heldBytes_ -= record.entries.bytes();
    unit.records.clear();
}

// Call with the mutex held. The shallowest live folder first: its next subfolders
// are needed last, so the walk seldom catches up with the unit being read. The
// walk reads the next subfolder of the folder it is in itself, unless it is busy
// replaying one already. Nothing is taken while too much is held.
std::shared_ptr<ReadAheadUnit> ReadAhead::claim() {
    if (heldBytes_ > kHeldBytesLimit) return nullptr;
    for (std::size_t level = 0; level < live_.size(); ++level) {
        LiveFolder& folder = live_[level];
        const std::size_t first = folder.nextChild + (level + 1 == live_.size() && replaying_ == 0 ? 1 : 0);
        const std::size_t index = std::max(folder.nextUnit, first);
        if (index >= folder.subfolders.size()) continue;
        // Many subfolders make small units: take them in runs, so that the cost of
        // handing a unit over is shared.
        const std::size_t run = std::clamp<std::size_t>((folder.subfolders.size() - index) / 32, 1, 64);
        auto unit = std::make_shared<ReadAheadUnit>();
        unit->parentBase = livePath_.substr(0, folder.baseLength);
        unit->parentId = folder.id;
        for (std::size_t k = 0; k < level; ++k) unit->ancestors.push_back(live_[k].id);
        const std::size_t slot = index - folder.nextChild;
        if (folder.ahead.size() < slot + run) folder.ahead.resize(slot + run);
        for (std::size_t i = 0; i < run; ++i) {
            const auto& entry = (*folder.entries)[folder.subfolders[index + i]];
            unit->names.emplace_back(folder.entries->nameOf(entry));
            folder.ahead[slot + i] = unit;
        }
        folder.nextUnit = index + run;
        return unit;
    }
    return nullptr;
}

void ReadAhead::run() {
    std::unique_lock lock(mutex_);
    while (!shutdown_) {
        std::shared_ptr<ReadAheadUnit> unit = StopRequested() ? nullptr : claim();
        if (!unit) {
            workerIdle_ = true;
            workerWakes_.wait_for(lock, kWaitSlice * 4);
            workerIdle_ = false;
            continue;
        }
        lock.unlock();
        read(workerRecorder_, *unit, [this, unit] { return wanted(*unit); }, /*mayWait=*/true);
        lock.lock();
        unit->finished = true;
        if (walkWaiting_) walkWakes_.notify_all();
    }
}

bool ReadAhead::wanted(const ReadAheadUnit& unit) const {
    return !unit.cancelled && !shutdown_ && !StopRequested();
}

// Opens the unit's parent, unless the recorder's last unit had the same one.
bool ReadAhead::anchorFor(Recorder& recorder, const ReadAheadUnit& unit) {
    if (recorder.anchored && recorder.anchorId == unit.parentId && recorder.anchorBase == unit.parentBase &&
        recorder.anchorAncestors == unit.ancestors) {
        return true;
    }
    recorder.anchored = recorder.path.anchorAt(unit.parentBase, unit.parentId, unit.ancestors);
    recorder.anchorBase = unit.parentBase;
    recorder.anchorId = unit.parentId;
    recorder.anchorAncestors = unit.ancestors;
    return recorder.anchored;
}

// Reads the unit's subfolder and all below it, depth first in listing order, as
// the walk would.
void ReadAhead::read(Recorder& recorder, ReadAheadUnit& unit, const KeepReading& keepReading, bool mayWait) {
    DescriptorPath& path = recorder.path;
    if (!anchorFor(recorder, unit)) {
        for (std::size_t i = 0; i < unit.names.size(); ++i) {
            FolderEntries nothing;
            emit(unit, nothing, path.lastError(), mayWait);
        }
        return;
    }
    const KeepReading goOn = [&] { return wanted(unit) && keepReading(); };

    for (const NativeString& name : unit.names) {
        if (!goOn()) break;
        readSubtree(recorder, unit, name, goOn, mayWait);
    }
    while (path.depth() > 1) path.leave();  // the parent stays open for the next unit
}

// Reads one subfolder of the unit's parent and all below it, depth first in
// listing order, as the walk would.
void ReadAhead::readSubtree(Recorder& recorder, ReadAheadUnit& unit, const NativeString& top,
                            const KeepReading& goOn, bool mayWait) {
    DescriptorPath& path = recorder.path;
    std::vector<Folder>& stack = recorder.stack;
    FolderEntries& entries = recorder.entries;
    NativeString& base = recorder.base;
    NativeString& name = recorder.name;
    base = unit.parentBase + top;
    base.push_back(kSeparator);
    name = top;
    std::size_t depth = 0;  // folders of stack in use; their storage is kept for the next ones
    for (;;) {
        const bool listed = path.enterChild(name, base, entries, goOn);
        if (listed) {
            if (stack.size() == depth) stack.emplace_back();
            Folder& folder = stack[depth++];
            folder.subfolders.clear();
            folder.next = 0;
            folder.baseLength = base.size();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (!entries.isSubfolder(entries[i])) continue;
                folder.subfolders.append(entries.nameOf(entries[i]));
                folder.subfolders.push_back(NativeChar{0});
            }
        }
        emit(unit, entries, listed ? 0 : path.lastError(), mayWait);
        // On to the next subfolder: down into this one's, or up and across.
        while (depth > 0 && stack[depth - 1].next == stack[depth - 1].subfolders.size()) {
            --depth;
            path.leave();
        }
        if (depth == 0 || !goOn()) break;
        Folder& parent = stack[depth - 1];
        const std::size_t end = parent.subfolders.find(NativeChar{0}, parent.next);
        name.assign(parent.subfolders, parent.next, end - parent.next);
        parent.next = end + 1;
        base.resize(parent.baseLength);
        base += name;
        base.push_back(kSeparator);
    }
}

// Hands a listing to the walk. The thread waits for room when too much is held; the
// walk itself never does, as only it makes room.
void ReadAhead::emit(ReadAheadUnit& unit, FolderEntries& entries, int error, bool mayWait) {
    std::unique_lock lock(mutex_);
    while (mayWait && heldBytes_ > kHeldBytesLimit && !unit.replaying && wanted(unit)) {
        workerWantsRoom_ = true;
        workerWakes_.wait_for(lock, kWaitSlice);
        workerWantsRoom_ = false;
    }
    if (unit.cancelled) return;
    heldBytes_ += entries.bytes();
    unit.records.push_back({std::move(entries), error});
    if (!spares_.empty()) {
        entries = std::move(spares_.back());
        spares_.pop_back();
    }
    entries.clear();
    if (walkWaiting_) walkWakes_.notify_all();
}

}  // namespace kestrane
