// Reading ahead of the walk. A unit is a run of consecutive subfolders of a folder
// on the walk's path, with everything below them. Readers (threads, each with its
// own SubtreeRecorder) record units the walk will reach later; the walk replays
// their listings instead of reading those folders itself, so it sees the same
// listings in the same order either way.
//
// Life cycle of a unit:
//   made      by claim(), for the next subfolders of a folder on the walk's path
//             (by a reader; by the walk only in the folder it is in, see below),
//             and put in that folder's slots in the walk's order (Stage::Waiting);
//   recorded  by one reader at a time, or by the walk itself while it would
//             otherwise wait (Stage::Recording); listings go to `records` in
//             batches as they are read;
//   paused    back to Stage::Waiting when its recorder stopped early (too much held
//             in listings, the walk wanting its thread back, or no descriptor to be
//             had), to be taken up again from where it stands, by anyone;
//   finished  when every folder of it is recorded (Stage::Finished);
//   replayed  from when the walk reaches its first subfolder (takeNext) until the
//             walk leaves the folder it belongs to (endReplay): the walk takes its
//             records one by one, and records the unit itself when nobody else is;
//   dropped   when the walk leaves its folder without needing it (a stop), or ends
//             its replay: records freed, any recorder of it or of a part of it
//             stops at its next check.
//
// A unit split: the walk waiting for a unit that a reader records asks for a share
// of it (splitWish); the reader's recorder splits off a part (see SubtreeRecorder)
// at its next folder inside one of the unit's subfolders, which anyone may record,
// the walk first, and puts a splice record where the part's listings belong. The
// walk, replaying, turns to the part at its splice and back when the part is done;
// a part is a unit of its own in every other respect, and may be split in turn.
// Where the recorder has nothing to share (between the unit's own subfolders,
// which may be a run of leaves that costs less to record than to hand over; a
// chain of single folders), it tells the walk once and the wish holds: meanwhile
// the walk records the next unit of the folder it is in, when nobody has taken it
// up, or makes the next run of that folder's subfolders a unit and records it,
// never more than a unit or two ahead (what it records there it holds until it
// gets there). In a folder whose last unit had nothing to share, the walk does so
// at once, without waiting to be told again. A unit and its parts share one flag,
// set when the unit is dropped: a part is abandoned with the unit it came from.
// They also share a flag set when the walk begins to replay the unit: its parts are
// then what the walk needs first, and recorded also when much is held (roomFor).
//
// How many readers run follows what pays (reader_demand.h): one to start with,
// beside the walk's thread; another each time the readers spend their time waiting
// on the disk, or the walk spends its time waiting for the readers while they have
// cores to spare (a warm cache on a machine of many cores), up to a limit set by
// the descriptors to be had and, for the second reason, by the cores; one fewer
// when the last reader pays in neither way. The first time they wait on the disk (their
// listings come with reads from storage), prefetch threads start as well
// (ReadPrefetch): seeded with what the walk has not entered yet, they read every
// folder below once, many at a time, the first in the walk's order first, and
// keep each listing (PrefetchedListings), which the recorders and the walk's own
// path take instead of reading the folder again. What was not kept (no room, a
// file system where listings cannot be kept) the recorders read themselves, from
// memory by then.
//
// What readers touch is the read-ahead's own: enteredLive copies the names of the
// subfolders to come, and the filter of excluded names is a copy, so that nothing
// a reader reads goes away with the walk, however the walk ends (an exception
// included), before the destructor has stopped and joined every reader.
//
// Shortages: a reader out of descriptors pauses its unit, gives up its own and
// leaves one fewer reader; the walk out of descriptors stops the prefetch and
// every reader (they give up theirs) before it tries again, and fails the scan
// after that. Memory
// exhausted on a reader's thread fails the scan on the walk's thread. A thread
// that cannot be had (no thread, or no memory for another reader) means a reader
// fewer, or no prefetch; with no reader at all the walk reads alone. The threads
// are ScanThreads: small stacks, and malloc's arenas shared.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "descriptor_path_linux.h"
#include "folder_entries.h"
#include "native_string.h"
#include "read_folder_linux.h"
#include "read_prefetch_linux.h"
#include "scan_thread_linux.h"
#include "subtree_recorder_linux.h"

namespace kestrane {

struct ReadAheadUnit : std::enable_shared_from_this<ReadAheadUnit> {
    enum class Stage { Waiting, Recording, Finished };
    // The walk's wish for a part of a unit a reader records (see UnitSink).
    enum class SplitWish { None, Wanted, NotHere };

    // What a unit and every part split off it, or off its parts, share, so that
    // whoever records any of them learns it with one load.
    struct Lineage {
        std::atomic<bool> dropped{false};    // the walk no longer wants the unit it was made with
        std::atomic<bool> replaying{false};  // the walk has begun to take that unit's records
    };

    // A unit of its own.
    ReadAheadUnit() : lineage(std::make_shared<Lineage>()), isPart(false) {}
    // A part split off `whole`: dropped with it.
    struct PartOf {
        const ReadAheadUnit& whole;
    };
    explicit ReadAheadUnit(PartOf of) : lineage(of.whole.lineage), isPart(true) {}
    ReadAheadUnit(const ReadAheadUnit&) = delete;
    ReadAheadUnit& operator=(const ReadAheadUnit&) = delete;

    RecordingTask task;  // touched only by the one recording it

    // Guarded by the read-ahead's mutex.
    std::deque<Record> records;  // recorded and not yet taken by the walk, in the walk's order
    std::atomic<Stage> stage{Stage::Waiting};
    bool paused = false;  // in the list of paused units

    std::atomic<std::size_t> recordsReady{0};  // the size of `records`
    std::atomic<bool> replaying{false};  // the walk is taking its records

    const std::shared_ptr<Lineage> lineage;
    const bool isPart;

    // Splitting. The walk moves `splitWish` from None to Wanted, the recorder from
    // there to NotHere (nothing to share where it stands; the wish holds) or back
    // to None with a part split off.
    std::atomic<SplitWish> splitWish{SplitWish::None};
    std::vector<std::shared_ptr<ReadAheadUnit>> unplaced;  // parts not yet spliced; the one recording it only
    std::deque<std::shared_ptr<ReadAheadUnit>> placed;    // guarded: parts in the order of their splices

    bool abandoned() const { return lineage->dropped.load(std::memory_order_relaxed); }
    // The walk is inside the unit this one is, or was split off: what it records is
    // needed before anything of a later unit.
    bool neededFirst() const { return lineage->replaying.load(std::memory_order_relaxed); }
};

// How many readers a read-ahead may run.
struct ReaderCount {
    std::size_t cores = 2;   // the cores the scan may run on, the walk's included
    std::size_t fewest = 1;  // readers started at once and kept (more for tests)
    // The prefetch starts with the walk, whether reads wait on the disk or not
    // (for tests: every scan then runs through it).
    bool prefetchAtOnce = false;
};

class ReadAhead final : DescriptorShortage {
public:
    // `descriptors`: how many the walk's path and the readers may keep open in all.
    // `passOver` names the subfolders the user excluded (copied).
    ReadAhead(std::size_t descriptors, ReaderCount readers, ReadOptions options, const FolderNameFilter& passOver);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The budget of the walk's own path.
    std::size_t walkBudget() const { return walkBudget_; }
    // Called when the walk's own path is short of descriptors.
    DescriptorShortage& shortage() { return *this; }
    // The listings the prefetch read, for the walk's own path to take as well.
    PrefetchedListings& prefetchedListings() { return prefetched_; }
    // Lets the walk's recorder ask the walk's own path to give up the descriptors
    // it can spare; true when it gave up any.
    void setShedLive(std::function<bool()> shed) { shedLive_ = std::move(shed); }

    // The walk's own path: a folder it read itself was entered, or left. Nothing is
    // read ahead below a folder whose identity is not `known`. The names of the
    // subfolders of `entries` are copied: the read-ahead keeps no reference to it.
    void enteredLive(const FolderEntries& entries, const FileId& id, const NativeString& base, bool known);
    void leftLive();

    // Before the walk enters the next subfolder of the folder it read last: the
    // unit holding that subfolder when one was made, which the walk must then
    // replay. Consecutive subfolders may come from the same unit.
    std::shared_ptr<ReadAheadUnit> takeNext();

    // The next record of a unit being replayed, into `out`. While it is still being
    // read, the walk records it, or a later unit, itself, or waits; `keepReading` is
    // asked between pieces of that work. False when the walk was stopped.
    bool nextRecord(ReadAheadUnit& unit, FolderEntries& out, int& error, const KeepReading& keepReading);

    // The walk is done with the unit.
    void endReplay(ReadAheadUnit& unit);

    // Readers running now (for tests and benchmarks).
    std::size_t readersWanted() const;
    // What records read ahead and not yet taken by the walk hold (for tests).
    std::size_t heldBytes() const { return heldBytes_.load(std::memory_order_relaxed); }
    // Units made so far (for tests).
    std::size_t unitsMade() const { return unitsMade_.load(std::memory_order_relaxed); }
    // Of those, units the walk made of its folder's next run while it waited (for tests).
    std::size_t unitsMadeByWalk() const { return unitsMadeByWalk_.load(std::memory_order_relaxed); }
    // Parts split off in this process so far, by every read-ahead (for tests).
    static std::size_t partsSplitOff();

private:
    struct Reader;
    class UnitSink;

    struct WalkRecorderShortage final : DescriptorShortage {
        explicit WalkRecorderShortage(ReadAhead& ahead) : ahead(ahead) {}
        bool relieve() override;
        ReadAhead& ahead;
    };

    bool relieve() override;
    bool stopReaders();
    void throwIfFailed() const;
    void wakeIdleReader();
    std::shared_ptr<ReadAheadUnit> claim();
    std::shared_ptr<ReadAheadUnit> claimIn(std::size_t level);
    std::shared_ptr<ReadAheadUnit> nextRunForWalk();
    void askForShare();
    std::shared_ptr<ReadAheadUnit> workFor(bool forReader);
    std::shared_ptr<ReadAheadUnit> unitHandle(ReadAheadUnit& unit);
    bool startReaderLocked();
    void runReader(Reader& reader);
    void readerLoop(Reader& reader, std::unique_lock<std::mutex>& lock);
    void adapt(Reader& reader);
    SubtreeRecorder::Outcome recordOn(SubtreeRecorder& recorder, const std::shared_ptr<ReadAheadUnit>& unit,
                                      UnitSink& sink, std::unique_lock<std::mutex>& lock);
    void drop(ReadAheadUnit& unit);
    enum class Fill { Records, PartDone, Ended };
    Fill takeRecords(ReadAheadUnit& source, std::deque<Record>& queue, const KeepReading& keepReading);
    std::vector<ReadPrefetch::Seed> prefetchSeeds() const;
    void startPrefetch();
    // Records held ahead of the walk past which readers take up nothing new. One
    // reader beside the walk may run 2 MB ahead, so that the walk catches up with
    // it less often. Several share 1 MB: each holds storage of its own while it
    // records (a batch in hand, spare listings, its buffers: about 200 KB), and
    // many readers fill any limit in a moment (14 of them on the big benchmark
    // tree peaked at 8.4 MB with 2 MB, 7 MB with 1 MB).
    std::size_t heldLimit() const {
        return readersWantedNow_.load(std::memory_order_relaxed) <= 1 ? kHeldBytesOneReader : kHeldBytesReaders;
    }
    bool tooMuchHeld() const { return heldBytes_.load(std::memory_order_relaxed) > heldLimit(); }
    // Whether a reader may record (more of) `unit`, given what is held already:
    // anything up to the limit; past it, only parts of the unit the walk is inside,
    // up to twice the limit. Records of later units, read while there was room
    // (by many readers, quickly), then do not keep the readers from the parts the
    // walk needs first, which it would otherwise read alone.
    bool roomFor(const ReadAheadUnit& unit) const {
        const std::size_t held = heldBytes_.load(std::memory_order_relaxed);
        const std::size_t limit = heldLimit();
        return held <= limit || (held <= 2 * limit && unit.neededFirst());
    }

    static constexpr std::size_t kHeldBytesOneReader = std::size_t{2} << 20;
    static constexpr std::size_t kHeldBytesReaders = std::size_t{1} << 20;

    // The units made for a live folder's subfolders, the first for the one the walk
    // enters next, each once per subfolder of its run (null where none was made):
    // a vector read from `front_` on. Unlike a deque it needs no memory while empty
    // nor to be moved, so a folder the walk reads itself, entered and left, costs no
    // allocation once the storage of folders left is reused.
    class UnitSlots {
    public:
        using Unit = std::shared_ptr<ReadAheadUnit>;
        bool empty() const { return front_ == slots_.size(); }
        std::size_t size() const { return slots_.size() - front_; }
        Unit& operator[](std::size_t i) { return slots_[front_ + i]; }
        Unit& front() { return slots_[front_]; }
        void pop_front() {
            slots_[front_++].reset();
            // What was taken is dropped once it is half the storage: each slot is
            // moved at most once on average, and a folder of many subfolders holds
            // only the slots still ahead of the walk.
            if (front_ == slots_.size() || (front_ >= 32 && 2 * front_ >= slots_.size())) {
                slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(front_));
                front_ = 0;
            }
        }
        void resize(std::size_t size) { slots_.resize(front_ + size); }
        void clear() {
            slots_.clear();
            front_ = 0;
        }
        auto begin() { return slots_.begin() + static_cast<std::ptrdiff_t>(front_); }
        auto end() { return slots_.end(); }
        auto begin() const { return slots_.begin() + static_cast<std::ptrdiff_t>(front_); }
        auto end() const { return slots_.end(); }

    private:
        std::vector<Unit> slots_;
        std::size_t front_ = 0;
    };

    // Its subfolders' names are read in runs, forward from the first not yet made a
    // unit: they are kept one after another, each ended by a NUL, with no table of
    // where each starts (a folder of 300,000 subfolders would make the walk fill
    // one in new memory before it goes on).
    struct LiveFolder {
        NativeString names;           // its subfolders' names in the walk's order, each ended by a NUL
        std::size_t subfolders = 0;   // how many
        std::size_t subfolderCount() const { return subfolders; }
        // Where the name `count` names after the one starting at `offset` starts.
        std::size_t skipNames(std::size_t offset, std::size_t count) const {
            for (; count > 0; --count) offset = names.find(NativeChar{0}, offset) + 1;
            return offset;
        }
        std::size_t nextChild = 0;              // the subfolder the walk enters next
        std::size_t nextUnit = 0;               // the first subfolder not yet made a unit
        std::size_t nextUnitOffset = 0;         // where its name starts in `names`
        UnitSlots ahead;  // units for nextChild, nextChild + 1, ...
        bool nothingToShare = false;  // the last unit the walk waited for had no part to give
        FileId id;
        std::size_t baseLength;
    };

    const ReadOptions options_;
    const FolderNameFilter passOver_;
    std::size_t walkBudget_;
    std::size_t readerBudget_;
    std::size_t maxReaders_;
    std::size_t readersForCores_;  // the most readers the walk may wait for: the cores beside its own
    std::size_t fewestReaders_;

    mutable std::mutex mutex_;
    std::condition_variable readersWake_;
    std::condition_variable walkWakes_;
    // A deque: growing it moves none of the live folders and their names.
    std::deque<LiveFolder> live_;
    std::vector<LiveFolder> liveSpares_;  // storage of folders left, for the next; the walk's thread only
    NativeString livePath_;  // the path of the deepest live folder
    std::size_t replaying_ = 0;  // units the walk is inside
    std::deque<std::shared_ptr<ReadAheadUnit>> paused_;  // paused units, oldest first
    std::vector<FolderEntries> spares_;  // storage of records taken, for the next listings
    std::vector<std::unique_ptr<Reader>> readers_;
    std::size_t readersWanted_ = 0;
    std::chrono::steady_clock::time_point lastGrowth_{};  // when readersWanted_ last grew
    std::size_t readersHolding_ = 0;  // readers that may hold descriptors
    std::atomic<bool> walkWaiting_{false};
    std::atomic<std::uint64_t> walkWaitedNs_{0};  // how long the walk has waited for records
    std::size_t readersIdle_ = 0;  // readers waiting for work
    bool failed_ = false;  // memory ran out on a reader's thread
    bool shutdown_ = false;
    std::atomic<std::size_t> heldBytes_{0};  // size of records read and not yet taken
    std::atomic<std::size_t> unitsMade_{0};
    std::atomic<std::size_t> unitsMadeByWalk_{0};
    // Read without the mutex by recorders between folders.
    std::atomic<bool> shutdownNow_{false};
    std::atomic<std::size_t> readersWantedNow_{0};
    std::atomic<ReadAheadUnit*> awaited_{nullptr};  // the unit the walk waits on

    WalkRecorderShortage walkRecorderShortage_{*this};
    PrefetchedListings prefetched_;  // what the prefetch read, for the recorders
    ReadPrefetch prefetch_;  // started once reads are seen to wait on the disk
    std::size_t prefetchThreads_ = 0;
    std::size_t prefetchKeptOpen_ = 0;
    bool prefetchStarted_ = false;
    const bool prefetchAtOnce_;
    std::function<bool()> shedLive_;

    // The walk's own recorder, for units it records while it would otherwise wait.
    std::unique_ptr<SubtreeRecorder> walkRecorder_;
    std::deque<Record> replayQueue_;  // records taken from the unit being replayed
    // Parts the walk turned to at their splices, innermost last, each with the
    // records taken from it.
    struct SplicedPart {
        std::shared_ptr<ReadAheadUnit> unit;
        std::deque<Record> queue;
    };
    std::vector<SplicedPart> spliced_;
    std::vector<FolderEntries> walkSpares_;  // storage the walk is done with, to hand back
};

}  // namespace kestrane
