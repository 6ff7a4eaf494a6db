#include "read_ahead_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <new>
#include <system_error>

#include "reader_demand.h"
#include "scan_failure.h"
#include "stop_flag.h"

namespace kestrane {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(5);
constexpr auto kReaderIdleSlice = std::chrono::milliseconds(20);

// Listings a recorder keeps before handing them over at once; one lock per batch.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kBatchBytes = 64 * 1024;
// Listings handed over at once to a walk that waits for them.
constexpr std::size_t kWalkWaitingBatch = 8;
// Units of the walk's folder after the one it waits for, already recorded or being
// recorded, past which the walk takes up no unit and makes none.
constexpr std::size_t kWalkUnitsAhead = 2;

// Storage of listings taken by the walk is handed back to the recorders: reading a
// folder then costs no allocation. Only this many are kept, none of them large.
constexpr std::size_t kSpares = 128;
constexpr std::size_t kSpareBytes = 16 * 1024;

// A reader's listing buffer: enough for a few hundred entries per call.
constexpr std::size_t kReaderBuffer = 32 * 1024;

// How often a reader weighs whether another reader would pay.
constexpr auto kAdaptWindow = std::chrono::milliseconds(20);
constexpr std::size_t kAdaptMinListings = 8;
constexpr std::size_t kListingsBetweenWeighing = 16;
constexpr std::size_t kReadersBesidePrefetch = 3;
constexpr std::uint64_t kStorageBytesPerListing = 1024;
// Folders the prefetch keeps open to open their subfolders from.
constexpr std::size_t kPrefetchKeptOpen = 64;

// The calling thread's time on a core and time waiting for one, in ns, as the
// scheduler counts them. False when the system does not say.
bool ThreadSchedulerTimes(std::uint64_t& run, std::uint64_t& delay) {
    const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[96];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    char* end = nullptr;
    run = std::strtoull(text, &end, 10);
    delay = std::strtoull(end, &end, 10);
    return true;
}

// Bytes the calling thread caused to be read from storage; false when the system
// does not say.
bool ThreadStorageReads(std::uint64_t& bytes) {
    const int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* field = std::strstr(text, "read_bytes:");
    if (field == nullptr) return false;
    bytes = std::strtoull(field + 11, nullptr, 10);
    return true;
}

// What a record read ahead holds while it waits for the walk: its own size (an
// empty folder's listing holds no name, yet costs a record) and its listing's.
std::size_t HeldBytes(const Record& record) { return sizeof(Record) + record.entries.bytes(); }

std::uint64_t NsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

std::atomic<std::size_t> partsSplitOffInProcess{0};

// Takes the lock, adding to `waited` the time it took when another thread held it.
void LockCounting(std::unique_lock<std::mutex>& lock, std::uint64_t* waited) {
    if (lock.try_lock()) return;
    const auto start = std::chrono::steady_clock::now();
    lock.lock();
    if (waited != nullptr) *waited += NsSince(start);
}

}  // namespace

struct ReadAhead::Reader {
    Reader(std::size_t index, std::size_t budget, ReadOptions options, const FolderNameFilter& passOver)
        : index(index), recorder(budget, kReaderBuffer, options, nullptr, &passOver) {}

    const std::size_t index;
    SubtreeRecorder recorder;  // without a DescriptorShortage: a reader gives up instead
    ScanThread thread;
    bool holding = false;  // its recorder may hold descriptors
    std::shared_ptr<ReadAheadUnit> recording;  // guarded: the unit it records now

    // The window over which it weighs its waiting (see adapt).
    std::chrono::steady_clock::time_point windowStart{};
    std::uint64_t runAtStart = 0;    // ns on a core, as the scheduler counts
    std::uint64_t delayAtStart = 0;  // ns waiting for a core
    std::uint64_t storageAtStart = 0;  // bytes read from storage
    std::uint64_t ownWaits = 0;      // ns of waits of its own making in the window
    std::uint64_t walkWaitedAtStart = 0;  // ns the walk had waited for records
    std::size_t listings = 0;
    std::size_t listingsAtStart = 0;
    std::size_t sinceWeighed = 0;  // listings since adapt was last asked
};

// Takes a recorder's listings into a unit, in batches.
class ReadAhead::UnitSink final : public RecordSink {
public:
    // `reader` is null for the walk, which passes its `walkKeepReading` and the
    // unit it `awaits`: it stops recording as soon as that one has records.
    UnitSink(ReadAhead& ahead, ReadAheadUnit& unit, Reader* reader, const KeepReading* walkKeepReading,
             ReadAheadUnit* awaits)
        : ahead_(ahead), unit_(unit), reader_(reader), walkKeepReading_(walkKeepReading), awaits_(awaits) {}

    bool roomForMore() override {
        if (!wanted()) return false;
        if (batch_.size() >= kBatch || batchBytes_ >= kBatchBytes) flush();
        if (reader_ == nullptr) {
            // The walk records only until the unit it awaits can go on.
            if (!(*walkKeepReading_)()) return false;
            if (awaits_ == &unit_) return batch_.size() + taken_ < kBatch;
            return awaits_->recordsReady.load(std::memory_order_relaxed) < kBatch &&
                   awaits_->stage != ReadAheadUnit::Stage::Finished;
        }
        if (++reader_->sinceWeighed >= kListingsBetweenWeighing) {
            reader_->sinceWeighed = 0;
            ahead_.adapt(*reader_);  // also while one long unit is recorded
        }
        if (reader_->index >= ahead_.readersWantedNow_.load(std::memory_order_relaxed)) return false;
        return unit_.replaying.load(std::memory_order_relaxed) || ahead_.roomFor(unit_);
    }

    bool keepReading() override {
        return wanted() && (reader_ != nullptr || (*walkKeepReading_)());
    }

    // Takes storage for the listings to come from what the walk has handed back,
    // so that even the first listings of a short recording cost no allocation.
    // Call with the mutex held, before recording.
    void stockUp() {
        batch_.reserve(kBatch);
        takeSpares();
    }

    // Hands back the storage it did not use. Call with the mutex held, after recording.
    void giveBackSpares() {
        while (!spares_.empty() && ahead_.spares_.size() < kSpares) {
            ahead_.spares_.push_back(std::move(spares_.back()));
            spares_.pop_back();
        }
    }

    void take(FolderEntries& entries, int error) override {
        batch_.push_back({std::move(entries), error});
        batchBytes_ += HeldBytes(batch_.back());
        if (spares_.empty()) {
            entries = FolderEntries();
        } else {
            entries = std::move(spares_.back());
            spares_.pop_back();
        }
        entries.clear();
        if (reader_ != nullptr) ++reader_->listings;
        // The walk waiting for this very unit gets listings in small batches: sooner
        // than a full batch, but not one wake-up for every folder (the walk replays
        // faster than a reader records, so it would wait again at once).
        if (batch_.size() >= kWalkWaitingBatch && ahead_.walkWaiting_.load(std::memory_order_relaxed) &&
            ahead_.awaited_.load(std::memory_order_relaxed) == &unit_) {
            flush();
        }
    }

    // Only a reader's recording is split, when the walk waits for it.
    bool wantsSplit() override {
        return reader_ != nullptr &&
               unit_.splitWish.load(std::memory_order_relaxed) != ReadAheadUnit::SplitWish::None;
    }

    // Nothing to share where the recorder stands: the walk, told once, finds other
    // work; the wish holds for a folder further on.
    void noSplit() override {
        if (unit_.splitWish.load(std::memory_order_relaxed) != ReadAheadUnit::SplitWish::Wanted) return;
        unit_.splitWish.store(ReadAheadUnit::SplitWish::NotHere, std::memory_order_relaxed);
        std::unique_lock lock(ahead_.mutex_, std::defer_lock);
        LockCounting(lock, &reader_->ownWaits);
        const bool wake = ahead_.walkWaiting_;
        lock.unlock();
        if (wake) ahead_.walkWakes_.notify_one();
    }

    void split(RecordingTask&& task) override {
        unit_.splitWish.store(ReadAheadUnit::SplitWish::None, std::memory_order_relaxed);
        auto part = std::make_shared<ReadAheadUnit>(ReadAheadUnit::PartOf{unit_});
        part->task = std::move(task);
        partsSplitOffInProcess.fetch_add(1, std::memory_order_relaxed);
        unit_.unplaced.push_back(part);
        std::unique_lock lock(ahead_.mutex_, std::defer_lock);
        LockCounting(lock, reader_ != nullptr ? &reader_->ownWaits : nullptr);
        part->paused = true;
        ahead_.paused_.push_front(std::move(part));  // needed before anything not yet begun
        ahead_.unitsMade_.fetch_add(1, std::memory_order_relaxed);
        ahead_.wakeIdleReader();
        const bool wake = ahead_.walkWaiting_;
        lock.unlock();
        if (wake) ahead_.walkWakes_.notify_one();
    }

    void splice() override {
        batch_.push_back({FolderEntries(), 0, true});
        batchBytes_ += HeldBytes(batch_.back());  // counted as every record is, taken or dropped
        splicedParts_.push_back(std::move(unit_.unplaced.back()));
        unit_.unplaced.pop_back();
    }

    // Hands over what is recorded. Call without the mutex.
    void flush() {
        std::unique_lock lock(ahead_.mutex_, std::defer_lock);
        LockCounting(lock, reader_ != nullptr ? &reader_->ownWaits : nullptr);
        taken_ += batch_.size();
        if (!unit_.abandoned()) {
            for (Record& record : batch_) unit_.records.push_back(std::move(record));
            for (auto& part : splicedParts_) unit_.placed.push_back(std::move(part));
            ahead_.heldBytes_ += batchBytes_;
            unit_.recordsReady.store(unit_.records.size(), std::memory_order_relaxed);
        } else {
            for (Record& record : batch_) spares_.push_back(std::move(record.entries));
        }
        splicedParts_.clear();  // a part not placed is abandoned with this unit
        batch_.clear();
        batchBytes_ = 0;
        takeSpares();
        const bool wake = ahead_.walkWaiting_;
        lock.unlock();  // the walk woken takes the lock at once
        if (wake) ahead_.walkWakes_.notify_one();
    }

private:
    // Call with the mutex held.
    void takeSpares() {
        while (spares_.size() < kBatch && !ahead_.spares_.empty()) {
            spares_.push_back(std::move(ahead_.spares_.back()));
            ahead_.spares_.pop_back();
        }
    }

    bool wanted() const {
        return !unit_.abandoned() && !ahead_.shutdownNow_.load(std::memory_order_relaxed) && !StopRequested();
    }

    ReadAhead& ahead_;
    ReadAheadUnit& unit_;
    Reader* reader_;
    const KeepReading* walkKeepReading_;
    ReadAheadUnit* awaits_;
    std::vector<Record> batch_;
    std::size_t batchBytes_ = 0;
    std::size_t taken_ = 0;
    std::vector<FolderEntries> spares_;
    std::vector<std::shared_ptr<ReadAheadUnit>> splicedParts_;  // in the order of their splices in batch_
};

ReadAhead::ReadAhead(std::size_t descriptors, ReaderCount readers, ReadOptions options,
                     const FolderNameFilter& passOver)
    : options_(options), passOver_(passOver), prefetchAtOnce_(readers.prefetchAtOnce) {
    walkBudget_ = std::clamp<std::size_t>(descriptors / 4, 2, 64);
    readerBudget_ = std::clamp<std::size_t>(descriptors / 32, 2, 16);
    // Each prefetch thread holds one descriptor at a time, and the prefetch keeps
    // a few folders open besides.
    prefetchThreads_ = descriptors >= 256 ? 24 : 0;
    prefetchKeptOpen_ = descriptors >= 256 ? kPrefetchKeptOpen : 0;
    const std::size_t reserved = 2 * walkBudget_ + prefetchThreads_ + prefetchKeptOpen_;
    const std::size_t forReaders = descriptors > reserved ? descriptors - reserved : 0;
    maxReaders_ = std::clamp<std::size_t>(forReaders / readerBudget_, 1, 32);
    // The walk's thread takes one core; readers that the walk waits for may have
    // the others.
    readersForCores_ = std::max<std::size_t>(readers.cores, 2) - 1;
    fewestReaders_ = std::clamp<std::size_t>(readers.fewest, 1, maxReaders_);
    walkRecorder_ = std::make_unique<SubtreeRecorder>(walkBudget_, kReaderBuffer, options_,
                                                      &walkRecorderShortage_, &passOver_);
    walkRecorder_->takeListingsFrom(&prefetched_);
    std::lock_guard lock(mutex_);
    if (!startReaderLocked()) {  // then there is no read-ahead
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no reader");
    }
    // Readers asked for from the start (tests): as many of them as can be had.
    while (readers_.size() < fewestReaders_) {
        if (!startReaderLocked()) break;
    }
    fewestReaders_ = readers_.size();
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        shutdownNow_ = true;
        for (LiveFolder& folder : live_) {
            for (auto& unit : folder.ahead) {
                if (unit) unit->lineage->dropped.store(true);
            }
        }
    }
    readersWake_.notify_all();
    for (auto& reader : readers_) {
        if (reader->thread.joinable()) reader->thread.join();
    }
}

// Call with the mutex held. False when no reader is to be had: no memory for one,
// or no thread to run it.
bool ReadAhead::startReaderLocked() {
    std::unique_ptr<Reader> reader;
    try {
        reader = std::make_unique<Reader>(readers_.size(), readerBudget_, options_, passOver_);
        reader->recorder.takeListingsFrom(&prefetched_);
        readers_.reserve(readers_.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Reader& r = *reader;
    readers_.push_back(std::move(reader));  // room reserved: cannot throw
    if (!r.thread.start([this, &r] { runReader(r); })) {
        readers_.pop_back();
        return false;
    }
    readersWanted_ = std::max(readersWanted_, readers_.size());
    readersWantedNow_ = readersWanted_;
    return true;
}

std::size_t ReadAhead::partsSplitOff() { return partsSplitOffInProcess.load(std::memory_order_relaxed); }

std::size_t ReadAhead::readersWanted() const {
    std::lock_guard lock(mutex_);
    return readersWanted_;
}

// Call with the mutex held: there may be work for a reader that waits for some.
void ReadAhead::wakeIdleReader() {
    if (readersIdle_ > 0) readersWake_.notify_one();
}

void ReadAhead::throwIfFailed() const {
    if (failed_) throw ScanFailure(ScanFailure::Kind::OutOfMemory);
}

void ReadAhead::enteredLive(const FolderEntries& entries, const FileId& id, const NativeString& base, bool known) {
    LiveFolder folder;
    if (!liveSpares_.empty()) {
        folder = std::move(liveSpares_.back());
        liveSpares_.pop_back();
    }
    folder.names.clear();
    folder.subfolders = 0;
    folder.nextChild = 0;
    folder.nextUnit = 0;
    folder.nextUnitOffset = 0;
    folder.nothingToShare = false;
    folder.ahead.clear();
    folder.id = id;
    folder.baseLength = base.size();
    if (known) {
        // Sized first: the names of a large folder are written once, into a block
        // of their size, and not moved to ever larger ones as they grow.
        std::size_t length = 0;
        for (std::size_t i = entries.nextSubfolder(0); i < entries.size(); i = entries.nextSubfolder(i + 1)) {
            length += entries[i].length + 1;
            ++folder.subfolders;
        }
        folder.names.reserve(length);
        entries.appendSubfolderNames(folder.names);
    }
    std::lock_guard lock(mutex_);
    throwIfFailed();
    live_.push_back(std::move(folder));
    livePath_ = base;
    if (prefetchAtOnce_ && !prefetchStarted_ && prefetchThreads_ > 0) startPrefetch();
    wakeIdleReader();
}

void ReadAhead::leftLive() {
    std::lock_guard lock(mutex_);
    for (auto& unit : live_.back().ahead) {
        if (unit && !unit->replaying) drop(*unit);
    }
    live_.back().ahead.clear();
    if (live_.back().names.capacity() <= kSpareBytes) liveSpares_.push_back(std::move(live_.back()));
    live_.pop_back();
    if (!live_.empty()) livePath_.resize(live_.back().baseLength);
}

std::shared_ptr<ReadAheadUnit> ReadAhead::takeNext() {
    std::lock_guard lock(mutex_);
    throwIfFailed();
    LiveFolder& top = live_.back();
    std::shared_ptr<ReadAheadUnit> unit;
    if (!top.ahead.empty()) {
        unit = std::move(top.ahead.front());
        top.ahead.pop_front();
    }
    ++top.nextChild;
    if (unit && !unit->replaying) {
        unit->replaying = true;
        unit->lineage->replaying.store(true, std::memory_order_relaxed);
        ++replaying_;
    }
    wakeIdleReader();
    return unit;
}

bool ReadAhead::nextRecord(ReadAheadUnit& unit, FolderEntries& out, int& error, const KeepReading& keepReading) {
    for (;;) {
        // The records come from the innermost part turned to, else from the unit.
        ReadAheadUnit& source = spliced_.empty() ? unit : *spliced_.back().unit;
        std::deque<Record>& queue = spliced_.empty() ? replayQueue_ : spliced_.back().queue;
        if (queue.empty()) {
            const Fill fill = takeRecords(source, queue, keepReading);
            if (fill == Fill::Ended) return false;
            if (fill == Fill::PartDone) {
                std::lock_guard lock(mutex_);
                drop(*spliced_.back().unit);
                spliced_.pop_back();
                continue;  // back to what it was split off
            }
        }
        Record& record = queue.front();
        if (record.splice) {
            queue.pop_front();
            std::shared_ptr<ReadAheadUnit> part;
            {
                std::lock_guard lock(mutex_);
                part = std::move(source.placed.front());
                source.placed.pop_front();
                part->replaying = true;
            }
            spliced_.push_back({std::move(part), {}});
            continue;
        }
        std::swap(out, record.entries);
        error = record.error;
        if (walkSpares_.size() < kSpares) {
            record.entries.releaseIfLarge(kSpareBytes);
            walkSpares_.push_back(std::move(record.entries));
        }
        queue.pop_front();
        return true;
    }
}

// Moves the records `source` has into `queue`, waiting for some while it is being
// read: meanwhile the walk records it, a part of it or a later unit itself. A
// unit recorded to its end with nothing left has ended the replay, unless it is a
// part: then the walk goes back to what it was split off.
ReadAhead::Fill ReadAhead::takeRecords(ReadAheadUnit& source, std::deque<Record>& queue,
                                       const KeepReading& keepReading) {
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; i < walkSpares_.size() && spares_.size() < kSpares; ++i) {
        spares_.push_back(std::move(walkSpares_[i]));
    }
    walkSpares_.clear();
    awaited_ = &source;
    // Until it has records, however it leaves: how long the walk waited for them
    // tells whether another reader would pay (see adapt).
    struct ClearAwaited {
        ReadAhead& ahead;
        std::chrono::steady_clock::time_point waitStart{};
        ~ClearAwaited() {
            ahead.awaited_ = nullptr;
            if (waitStart != std::chrono::steady_clock::time_point{}) {
                ahead.walkWaitedNs_.fetch_add(NsSince(waitStart), std::memory_order_relaxed);
            }
        }
    } clearAwaited{*this};
    if (source.records.empty()) clearAwaited.waitStart = std::chrono::steady_clock::now();
    while (source.records.empty()) {
        throwIfFailed();
        if (StopRequested()) return Fill::Ended;
        if (source.stage == ReadAheadUnit::Stage::Finished) return source.isPart ? Fill::PartDone : Fill::Ended;
        std::shared_ptr<ReadAheadUnit> work;
        if (source.stage == ReadAheadUnit::Stage::Waiting) {
            // Paused, or never taken up: the walk records it itself, a batch at a time.
            work = unitHandle(source);
        } else if (!(work = workFor(/*forReader=*/false))) {
            // A reader records it and no part is waiting: the reader splits off a
            // part at its next folder that has one to share, which the walk then
            // records. Until it can, the walk records the next run of its folder;
            // at once when the last unit of its folder had nothing to share either
            // (a run of leaves is seldom followed by anything else).
            using Wish = ReadAheadUnit::SplitWish;
            LiveFolder& top = live_.back();
            const Wish wish = source.splitWish.load(std::memory_order_relaxed);
            if (wish == Wish::None) source.splitWish.store(Wish::Wanted, std::memory_order_relaxed);
            if (wish == Wish::NotHere) top.nothingToShare = true;
            if (top.nothingToShare) work = nextRunForWalk();
        } else if (work->isPart) {
            live_.back().nothingToShare = false;
        }
        if (work) {
            UnitSink sink(*this, *work, nullptr, &keepReading, &source);
            if (recordOn(*walkRecorder_, work, sink, lock) == SubtreeRecorder::Outcome::ShortOfDescriptors) {
                throw ScanFailure(ScanFailure::Kind::OutOfDescriptors);
            }
            continue;
        }
        walkWaiting_ = true;
        walkWakes_.wait_for(lock, kWaitSlice);
        walkWaiting_ = false;
        lock.unlock();
        const bool goOn = keepReading();
        lock.lock();
        if (!goOn) return Fill::Ended;
    }
    std::size_t bytes = 0;
    for (const Record& record : source.records) bytes += HeldBytes(record);
    heldBytes_ -= bytes;
    queue.swap(source.records);
    source.recordsReady.store(0, std::memory_order_relaxed);
    wakeIdleReader();  // room again
    return Fill::Records;
}

void ReadAhead::endReplay(ReadAheadUnit& unit) {
    std::lock_guard lock(mutex_);
    drop(unit);
    for (SplicedPart& part : spliced_) drop(*part.unit);  // the last one read to its end, or cut short by a stop
    spliced_.clear();
    replayQueue_.clear();
    --replaying_;
    wakeIdleReader();
}

// Call with the mutex held. A part is dropped once the walk is done with it, when
// nobody records it any more; a unit dropped abandons every part of it as well.
void ReadAhead::drop(ReadAheadUnit& unit) {
    if (!unit.isPart) unit.lineage->dropped.store(true);
    std::size_t bytes = 0;
    for (const Record& record : unit.records) bytes += HeldBytes(record);
    heldBytes_ -= bytes;
    unit.records.clear();
    unit.recordsReady = 0;
}

// Call with the mutex held. The shared handle of a unit still in a slot or paused.
std::shared_ptr<ReadAheadUnit> ReadAhead::unitHandle(ReadAheadUnit& unit) {
    for (auto it = paused_.begin(); it != paused_.end(); ++it) {
        if (it->get() == &unit) {
            std::shared_ptr<ReadAheadUnit> handle = std::move(*it);
            paused_.erase(it);
            handle->paused = false;
            return handle;
        }
    }
    return unit.shared_from_this();
}

// Call with the mutex held. What a recorder should take up next: a paused unit the
// walk is replaying, then a part split off (needed before anything not yet begun),
// then, for a reader, the next new unit, then the oldest paused one. Readers take
// up nothing there is no room for (see roomFor). One pass over the paused units,
// which also forgets those abandoned.
std::shared_ptr<ReadAheadUnit> ReadAhead::workFor(bool forReader) {
    enum Rank { kNone, kOldest, kPart, kReplaying };
    Rank bestRank = kNone;
    std::size_t best = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < paused_.size(); ++i) {
        std::shared_ptr<ReadAheadUnit>& unit = paused_[i];
        if (unit->abandoned()) {
            unit->paused = false;
            continue;
        }
        // The walk records a part even when much is held: it asked for it, and
        // takes its records soon; a reader would stop again at once.
        const Rank rank = unit->replaying                    ? kReplaying
                          : forReader && !roomFor(*unit)     ? kNone
                          : unit->isPart                     ? kPart
                                                             : kOldest;
        if (rank > bestRank) {
            bestRank = rank;
            best = kept;
        }
        if (kept != i) paused_[kept] = std::move(unit);
        ++kept;
    }
    paused_.erase(paused_.begin() + static_cast<std::ptrdiff_t>(kept), paused_.end());
    const auto take = [this](std::size_t at) {
        std::shared_ptr<ReadAheadUnit> unit = std::move(paused_[at]);
        paused_.erase(paused_.begin() + static_cast<std::ptrdiff_t>(at));
        unit->paused = false;
        return unit;
    };
    if (bestRank >= kPart) return take(best);
    // Nothing far ahead for the walk: what it records, it holds until it gets
    // there.
    if (!forReader) return nullptr;
    if (!tooMuchHeld()) {
        if (auto unit = claim()) return unit;
    }
    if (bestRank == kOldest) return take(best);
    return nullptr;
}

// Call with the mutex held. A reader with nothing to do asks another for a share of
// the unit it records, as the walk does when it waits for one: the one the walk is
// inside first, then a part (needed before anything not yet begun), then any. The
// part split off goes to the paused units, and an idle reader is woken for it.
// With cores to spare, a few large subtrees are then read by all the readers, and
// not each by one while the others have nothing left to take up.
void ReadAhead::askForShare() {
    enum Rank { kNone, kAny, kPart, kReplaying };
    Rank bestRank = kNone;
    ReadAheadUnit* best = nullptr;
    for (const auto& reader : readers_) {
        ReadAheadUnit* unit = reader->recording.get();
        // A part split off where there is no room to record it would only be
        // left for the walk.
        if (unit == nullptr || unit->abandoned() || !roomFor(*unit) ||
            unit->splitWish.load(std::memory_order_relaxed) != ReadAheadUnit::SplitWish::None) {
            continue;
        }
        const Rank rank = unit->replaying ? kReplaying : unit->isPart ? kPart : kAny;
        if (rank > bestRank) {
            bestRank = rank;
            best = unit;
        }
    }
    if (best != nullptr) best->splitWish.store(ReadAheadUnit::SplitWish::Wanted, std::memory_order_relaxed);
}

// Call with the mutex held. What the walk records while a reader records the unit
// it waits for and no part of it can be had (a run of leaves, a chain of single
// folders): the next unit of the folder the walk is in, when nobody has taken it
// up, or the next run of that folder's subfolders. Nothing further ahead.
std::shared_ptr<ReadAheadUnit> ReadAhead::nextRunForWalk() {
    if (live_.empty() || tooMuchHeld()) return nullptr;
    const LiveFolder& top = live_.back();
    const ReadAheadUnit* last = nullptr;
    std::size_t passed = 0;
    for (const auto& unit : top.ahead) {
        if (!unit || unit.get() == last) continue;
        last = unit.get();
        if (unit->replaying) continue;  // the one it waits for
        if (unit->stage == ReadAheadUnit::Stage::Waiting) return unitHandle(*unit);
        if (++passed == kWalkUnitsAhead) return nullptr;
    }
    std::shared_ptr<ReadAheadUnit> unit = claimIn(live_.size() - 1);
    if (unit) unitsMadeByWalk_.fetch_add(1, std::memory_order_relaxed);
    return unit;
}

// Call with the mutex held. The shallowest live folder first: its next subfolders
// are needed last, so the walk seldom catches up with the unit being read.
std::shared_ptr<ReadAheadUnit> ReadAhead::claim() {
    for (std::size_t level = 0; level < live_.size(); ++level) {
        if (auto unit = claimIn(level)) return unit;
    }
    return nullptr;
}

// Call with the mutex held. The next run of subfolders of the live folder at
// `level` not yet made a unit, made one. The walk reads the next subfolder of the
// folder it is in itself, unless it is busy replaying one already.
std::shared_ptr<ReadAheadUnit> ReadAhead::claimIn(std::size_t level) {
    LiveFolder& folder = live_[level];
    const std::size_t first = folder.nextChild + (level + 1 == live_.size() && replaying_ == 0 ? 1 : 0);
    const std::size_t index = std::max(folder.nextUnit, first);
    if (index >= folder.subfolderCount()) return nullptr;
    // Many subfolders make small units: take them in runs, so that the cost of
    // handing a unit over is shared.
    const std::size_t run = std::clamp<std::size_t>((folder.subfolderCount() - index) / 32, 1, 64);
    auto unit = std::make_shared<ReadAheadUnit>();
    std::vector<FileId> ancestors;
    for (std::size_t k = 0; k < level; ++k) ancestors.push_back(live_[k].id);
    const std::size_t from = folder.skipNames(folder.nextUnitOffset, index - folder.nextUnit);
    const std::size_t to = folder.skipNames(from, run);
    NativeString names(NativeStringView(folder.names).substr(from, to - from));
    const std::size_t slot = index - folder.nextChild;
    if (folder.ahead.size() < slot + run) folder.ahead.resize(slot + run);
    for (std::size_t i = 0; i < run; ++i) folder.ahead[slot + i] = unit;
    unit->task.start(NativeStringView(livePath_).substr(0, folder.baseLength), folder.id, std::move(ancestors),
                     std::move(names));
    folder.nextUnit = index + run;
    folder.nextUnitOffset = to;
    unitsMade_.fetch_add(1, std::memory_order_relaxed);
    return unit;
}

// Records `unit` on `recorder` until it is done or stops; the mutex is released
// meanwhile. Call with the mutex held.
SubtreeRecorder::Outcome ReadAhead::recordOn(SubtreeRecorder& recorder, const std::shared_ptr<ReadAheadUnit>& unit,
                                             UnitSink& sink, std::unique_lock<std::mutex>& lock) {
    unit->stage = ReadAheadUnit::Stage::Recording;
    sink.stockUp();
    lock.unlock();
    SubtreeRecorder::Outcome outcome = SubtreeRecorder::Outcome::Stopped;
    try {
        outcome = recorder.record(unit->task, sink);
        sink.flush();
    } catch (...) {
        lock.lock();
        unit->stage = ReadAheadUnit::Stage::Finished;  // nobody will record the rest
        throw;
    }
    lock.lock();
    sink.giveBackSpares();
    if (outcome == SubtreeRecorder::Outcome::Finished) {
        unit->stage = ReadAheadUnit::Stage::Finished;
    } else {
        unit->stage = ReadAheadUnit::Stage::Waiting;
        if (!unit->abandoned() && !unit->paused) {
            unit->paused = true;
            if (unit->isPart) {
                paused_.push_front(unit);  // needed soon: the walk asked for it
            } else {
                paused_.push_back(unit);
            }
        }
    }
    if (walkWaiting_) walkWakes_.notify_one();
    return outcome;
}

// Call with the mutex held, once, with the walk inside the start folder.
void ReadAhead::startPrefetch() {
    prefetchStarted_ = true;
    prefetch_.start(prefetchThreads_, prefetchKeptOpen_, livePath_.substr(0, live_.front().baseLength),
                    prefetchSeeds(), options_, &prefetched_, &passOver_);
}

// Call with the mutex held. What the walk has not entered yet, for the prefetch:
// the subfolders still to come of each folder on its path, with the one it
// replays now, whose recording may be under way.
std::vector<ReadPrefetch::Seed> ReadAhead::prefetchSeeds() const {
    std::vector<ReadPrefetch::Seed> seeds;
    std::vector<std::uint32_t> position;
    const std::size_t anchorLength = live_.front().baseLength;
    for (std::size_t level = 0; level < live_.size(); ++level) {
        const LiveFolder& folder = live_[level];
        std::size_t from = folder.nextChild;
        if (level + 1 == live_.size() && replaying_ > 0 && from > 0) --from;
        ReadPrefetch::Seed seed;
        seed.position = position;
        seed.path = livePath_.substr(anchorLength, folder.baseLength - anchorLength);
        seed.firstIndex = static_cast<std::uint32_t>(from);
        if (from < folder.subfolderCount()) {
            // Once per scan: the names from `from` on are found from the first.
            seed.names.assign(NativeStringView(folder.names).substr(folder.skipNames(0, from)));
        }
        seeds.push_back(std::move(seed));
        if (folder.nextChild == 0) break;
        position.push_back(static_cast<std::uint32_t>(folder.nextChild - 1));
    }
    return seeds;
}

// The walk's own path is short of descriptors: every reader gives up its own, and
// so does the walk's recorder. True when that freed anything.
bool ReadAhead::relieve() {
    bool freed = stopReaders();
    if (walkRecorder_->holdsDescriptors()) {
        walkRecorder_->release();
        freed = true;
    }
    return freed;
}

// The walk's recorder is short: the readers give up theirs, and the walk's path
// what it can spare.
bool ReadAhead::WalkRecorderShortage::relieve() {
    bool freed = ahead.stopReaders();
    if (ahead.shedLive_ && ahead.shedLive_()) freed = true;
    return freed;
}

// Stops every reader and waits until they hold no descriptor. True when any ran.
bool ReadAhead::stopReaders() {
    const bool prefetched = prefetch_.running();
    prefetch_.stop();
    std::unique_lock lock(mutex_);
    const bool anyRan = readersWanted_ > 0;
    readersWanted_ = 0;
    readersWantedNow_ = 0;
    maxReaders_ = 0;
    readersWake_.notify_all();
    while (readersHolding_ > 0 && !failed_) walkWakes_.wait_for(lock, kWaitSlice);
    return anyRan || prefetched;
}

void ReadAhead::runReader(Reader& reader) {
    std::unique_lock lock(mutex_);
    try {
        readerLoop(reader, lock);
    } catch (const std::bad_alloc&) {
        if (!lock.owns_lock()) lock.lock();
        failed_ = true;
    }
    // Given up before it says so: whoever waits for readers to hold nothing counts
    // on their descriptors at once.
    if (lock.owns_lock()) lock.unlock();
    reader.recorder.release();
    lock.lock();
    if (reader.holding) {
        reader.holding = false;
        --readersHolding_;
    }
    walkWakes_.notify_all();
}

void ReadAhead::readerLoop(Reader& reader, std::unique_lock<std::mutex>& lock) {
    reader.windowStart = std::chrono::steady_clock::now();
    while (!shutdown_ && !failed_) {
        if (reader.index >= readersWanted_) {
            // Parked: holds nothing until it is wanted again.
            if (reader.holding) {
                lock.unlock();
                reader.recorder.release();
                lock.lock();
                reader.holding = false;
                --readersHolding_;
                walkWakes_.notify_all();
            }
            // Asked again after the mutex was let go above: the read-ahead may have
            // been taken down meanwhile, and its one call to wake would be missed.
            readersWake_.wait(lock, [&] { return shutdown_ || failed_ || reader.index < readersWanted_; });
            reader.windowStart = std::chrono::steady_clock::now();
            reader.runAtStart = 0;  // the next window starts afresh
            continue;
        }
        std::shared_ptr<ReadAheadUnit> unit = StopRequested() ? nullptr : workFor(/*forReader=*/true);
        if (!unit) {
            if (!StopRequested()) askForShare();
            const auto start = std::chrono::steady_clock::now();
            ++readersIdle_;
            readersWake_.wait_for(lock, kReaderIdleSlice);
            --readersIdle_;
            reader.ownWaits += NsSince(start);
            continue;
        }
        if (!reader.holding) {
            reader.holding = true;
            ++readersHolding_;
        }
        SubtreeRecorder::Outcome outcome;
        {
            // recordOn returns, or throws, with the mutex held.
            struct Recording {
                Reader& reader;
                ~Recording() { reader.recording.reset(); }
            } recording{reader};
            reader.recording = unit;
            UnitSink sink(*this, *unit, &reader, nullptr, nullptr);
            outcome = recordOn(reader.recorder, unit, sink, lock);
        }
        if (outcome == SubtreeRecorder::Outcome::ShortOfDescriptors) {
            // One reader fewer from now on; this one gives up what it holds.
            if (readersWanted_ > 0) --readersWanted_;
            readersWantedNow_ = readersWanted_;
            maxReaders_ = readersWanted_;
            lock.unlock();
            reader.recorder.release();
            lock.lock();
            continue;
        }
        lock.unlock();
        adapt(reader);
        lock.lock();
    }
}

// Weighs, over a window of the reader's work, whether another reader would pay, or
// the last one does not (reader_demand.h): reads waiting on the disk, or the walk
// waiting for what the readers record while cores are to spare. Call without the
// mutex.
void ReadAhead::adapt(Reader& reader) {
    const auto now = std::chrono::steady_clock::now();
    const auto wall = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - reader.windowStart).count());
    if (wall < static_cast<std::uint64_t>(std::chrono::nanoseconds(kAdaptWindow).count())) return;
    std::uint64_t run = 0;
    std::uint64_t delay = 0;
    if (!ThreadSchedulerTimes(run, delay)) return;
    std::uint64_t storage = 0;
    const bool storageKnown = ThreadStorageReads(storage);
    const std::uint64_t walkWaited = walkWaitedNs_.load(std::memory_order_relaxed);
    const std::size_t listings = reader.listings - reader.listingsAtStart;
    ReaderWindow window;
    window.wall = wall;
    window.ran = run - reader.runAtStart;
    window.waitedForCore = delay - reader.delayAtStart;
    window.ownWaits = reader.ownWaits;
    // A few blocks read now and then (another program's work, a block the cache
    // let go) are no sign of a cold cache; a block for every few listings is.
    window.readStorage = storageKnown && storage - reader.storageAtStart >= listings * kStorageBytesPerListing;
    window.walkWaited = walkWaited - reader.walkWaitedAtStart;
    const bool fresh = reader.runAtStart == 0;
    reader.windowStart = now;
    reader.runAtStart = run;
    reader.delayAtStart = delay;
    reader.storageAtStart = storage;
    reader.walkWaitedAtStart = walkWaited;
    reader.listingsAtStart = reader.listings;
    reader.ownWaits = 0;
    if (fresh || listings < kAdaptMinListings) return;

    std::unique_lock lock(mutex_, std::defer_lock);
    LockCounting(lock, &reader.ownWaits);
    // Once the read-ahead is being taken down its readers are fixed: the destructor
    // joins those it found, and a reader started now would be left running.
    if (shutdown_ || failed_) return;
    const bool waitsOnReads = WaitsOnReads(window);
    if (waitsOnReads && window.readStorage && prefetchThreads_ > 0 && !prefetchStarted_ && !live_.empty()) {
        startPrefetch();
    }
    ReaderWeighing weighing;
    weighing.window = window;
    weighing.readers = readersWanted_;
    weighing.fewest = fewestReaders_;
    // Once the prefetch keeps the reads in flight, a few readers are enough.
    weighing.mostForReads = prefetch_.running() ? std::min<std::size_t>(maxReaders_, kReadersBesidePrefetch)
                                                : maxReaders_;
    weighing.mostForCores = std::min(maxReaders_, readersForCores_);
    weighing.weigherIsLast = reader.index + 1 == readersWanted_;
    weighing.sinceGrowth = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastGrowth_).count());
    switch (WeighReaders(weighing)) {
        case ReaderVerdict::OneMore:
            lastGrowth_ = now;
            ++readersWanted_;
            if (readers_.size() < readersWanted_ && !startReaderLocked()) {
                // No thread or no memory for another reader: those running go on,
                // and the walk's own memory, when it runs short, fails the scan.
                maxReaders_ = readers_.size();
                readersWanted_ = readers_.size();
            }
            readersWantedNow_ = readersWanted_;
            readersWake_.notify_all();
            break;
        case ReaderVerdict::OneFewer:
            --readersWanted_;
            readersWantedNow_ = readersWanted_;
            break;
        case ReaderVerdict::Keep:
            break;
    }
}

}  // namespace kestrane
