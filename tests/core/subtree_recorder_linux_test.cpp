// The recorder alone: what it records of a subtree must be what a plain recursive
// listing sees, folder for folder and entry for entry, in the walk's order,
// however often the recording stops and goes on, and in whichever recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "path_rules.h"
#include "prefetched_listings_linux.h"
#include "read_prefetch_linux.h"
#include "search_rec.h"
#include "subtree_recorder_linux.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

struct Listed {
    NativeString path;
    std::multiset<NativeString> names;  // dot entries left out
    int error = 0;
};

// The reference: the folders below `base`'s subfolders `tops`, depth first, each
// folder's subfolders in the order a plain listing returns them.
void ListPlainly(const NativeString& base, std::vector<Listed>& out) {
    Listed listed{base, {}, 0};
    std::vector<NativeString> subfolders;
    TSearchRec rec;
    if (OpenListing(base + "*.*", faAnyFile, rec) == 0) {
        do {
            if (IsDotEntry(rec.Name)) continue;
            listed.names.insert(rec.Name);
            if ((rec.Attr & faDirectory) != 0 && (rec.Attr & faReparsePoint) == 0) subfolders.push_back(rec.Name);
        } while (NextEntry(rec) == 0);
        CloseListing(rec);
    }
    out.push_back(std::move(listed));
    for (const NativeString& name : subfolders) ListPlainly(base + name + "/", out);
}

// Rebuilds the paths of the records with the traversal rule the walk follows.
class CollectingSink final : public RecordSink {
public:
    CollectingSink(const NativeString& parentBase, const std::vector<NativeString>& tops) {
        Pending top{parentBase, {}};
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) top.names.push_back(*it);
        stack_.push_back(std::move(top));
    }

    bool roomForMore() override { return stopEvery_ == 0 || ++asked_ % stopEvery_ != 0; }
    bool keepReading() override { return true; }
    void take(FolderEntries& entries, int error) override {
        while (stack_.back().names.empty()) stack_.pop_back();
        Pending& parent = stack_.back();
        const NativeString path = parent.base + parent.names.back() + "/";
        parent.names.pop_back();
        Listed listed{path, {}, error};
        Pending below{path, {}};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!IsDotEntry(entries.nameOf(entries[i]))) listed.names.emplace(entries.nameOf(entries[i]));
        }
        for (std::size_t i = entries.nextSubfolder(0); i < entries.size(); i = entries.nextSubfolder(i + 1)) {
            below.names.insert(below.names.begin(), NativeString(entries.nameOf(entries[i])));
        }
        if (error == 0) stack_.push_back(std::move(below));
        records.push_back(std::move(listed));
        entries.clear();
    }

    void stopEvery(std::size_t n) { stopEvery_ = n; }
    std::vector<Listed> records;

private:
    struct Pending {
        NativeString base;
        std::vector<NativeString> names;  // still to come, the next one last
    };
    std::vector<Pending> stack_;
    std::size_t stopEvery_ = 0;
    std::size_t asked_ = 0;
};

FileId IdOf(const NativeString& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}

// The names of the folder's subfolders in listing order, NUL-terminated each.
NativeString SubfolderRun(const NativeString& base, std::vector<NativeString>& tops) {
    NativeString run;
    TSearchRec rec;
    if (OpenListing(base + "*.*", faAnyFile, rec) == 0) {
        do {
            if (IsDotEntry(rec.Name) || (rec.Attr & faDirectory) == 0 || (rec.Attr & faReparsePoint) != 0) continue;
            tops.push_back(rec.Name);
            run += rec.Name;
            run.push_back('\0');
        } while (NextEntry(rec) == 0);
        CloseListing(rec);
    }
    return run;
}

TEST(SubtreeRecorder, RecordsWhatAPlainListingSeesInTheWalksOrder) {
    TempTree tree;
    for (int i = 0; i < 6; ++i) {
        const std::string b = "b" + std::to_string(i) + "/";
        tree.add({b + "e/", b + "f/g/h/", b + "f/file", b + ".hidden/x/", b + "f/g/i/j/k/"});
        tree.add(b + "link -> ../b0");  // an entry, never entered
        for (int k = 0; k < 5; ++k) tree.addFile(b + "f/g/file" + std::to_string(k));
    }
    const NativeString base = tree.root() + "/";
    std::vector<NativeString> tops;
    const NativeString run = SubfolderRun(base, tops);
    ASSERT_EQ(tops.size(), 6u);
    std::vector<Listed> expected;
    for (const NativeString& top : tops) ListPlainly(base + top + "/", expected);

    // Whole in one go; stopping before every folder, on the same recorder;
    // stopping before every third, going on each time in a fresh recorder, which
    // must open the folders again and find them unchanged; and two recorders
    // taking turns, each of which must see that the other moved the task on.
    enum class Recorders { Same, Fresh, TakingTurns };
    struct Case {
        const char* name;
        std::size_t stopEvery;
        Recorders recorders;
    };
    for (const Case& c : {Case{"in one go", 0, Recorders::Same}, Case{"stopping often", 2, Recorders::Same},
                          Case{"moving between recorders", 3, Recorders::Fresh},
                          Case{"two recorders taking turns", 3, Recorders::TakingTurns}}) {
        SCOPED_TRACE(c.name);
        RecordingTask task;
        task.start(base, IdOf(base), {}, run);
        CollectingSink sink(base, tops);
        sink.stopEvery(c.stopEvery);
        auto recorder = std::make_unique<SubtreeRecorder>(4, 4096, ReadOptions{.searchAlwaysAllowed = true});
        auto other = std::make_unique<SubtreeRecorder>(4, 4096, ReadOptions{.searchAlwaysAllowed = true});
        int rounds = 0;
        while (recorder->record(task, sink) != SubtreeRecorder::Outcome::Finished) {
            ASSERT_LT(++rounds, 1000);
            if (c.recorders == Recorders::Fresh) recorder = std::make_unique<SubtreeRecorder>(4, 4096, ReadOptions{.searchAlwaysAllowed = true});
            if (c.recorders == Recorders::TakingTurns) std::swap(recorder, other);
        }
        ASSERT_EQ(sink.records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(sink.records[i].path, expected[i].path) << i;
            EXPECT_EQ(sink.records[i].names, expected[i].names) << expected[i].path;
            EXPECT_EQ(sink.records[i].error, 0) << expected[i].path;
        }
    }
}

// A sink that has the recording split off a part every so often and records each
// part (which may be split in turn) with a recorder of its own; its records, with
// each splice replaced by its part's, must be the recording of the whole.
class SplittingSink final : public RecordSink {
public:
    explicit SplittingSink(std::size_t splitEvery) : splitEvery_(splitEvery) {}

    bool roomForMore() override { return stopEvery_ == 0 || ++stops_ % stopEvery_ != 0; }
    bool keepReading() override { return true; }
    void take(FolderEntries& entries, int error) override {
        records_.push_back({std::move(entries), error});
        entries = FolderEntries();
    }
    bool wantsSplit() override { return ++asked_ % splitEvery_ == 0; }
    void split(RecordingTask&& part) override {
        parts_.push_back(std::make_unique<Part>(std::move(part), splitEvery_));
        unplaced_.push_back(parts_.back().get());
    }
    void splice() override {
        ASSERT_FALSE(unplaced_.empty());
        records_.push_back({FolderEntries(), 0, true});
        placed_.push_back(unplaced_.back());
        unplaced_.pop_back();
    }

    void stopEvery(std::size_t n) { stopEvery_ = n; }
    std::size_t parts() const { return parts_.size(); }

    // Records every part, each with a fresh recorder, then hands the records on in
    // the order they stand for.
    void recordPartsAndReplay(RecordSink& into, std::size_t& partsMade) {
        EXPECT_TRUE(unplaced_.empty()) << "a part split off was never placed";
        partsMade += parts_.size();
        std::size_t nextPart = 0;
        for (Record& record : records_) {
            if (!record.splice) {
                into.take(record.entries, record.error);
                continue;
            }
            ASSERT_LT(nextPart, placed_.size());
            Part& part = *placed_[nextPart++];
            SubtreeRecorder recorder(4, 4096, ReadOptions{.searchAlwaysAllowed = true});
            int rounds = 0;
            while (recorder.record(part.task, *part.sink) != SubtreeRecorder::Outcome::Finished) {
                ASSERT_LT(++rounds, 1000);
            }
            part.sink->recordPartsAndReplay(into, partsMade);
        }
        EXPECT_EQ(nextPart, placed_.size());
    }

private:
    struct Part {
        Part(RecordingTask&& task, std::size_t splitEvery)
            : task(std::move(task)), sink(std::make_unique<SplittingSink>(splitEvery)) {}
        RecordingTask task;
        std::unique_ptr<SplittingSink> sink;
    };
    std::size_t splitEvery_;
    std::size_t asked_ = 0;
    std::size_t stopEvery_ = 0;
    std::size_t stops_ = 0;
    std::vector<Record> records_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::vector<Part*> unplaced_;  // split off, their place not yet reached
    std::vector<Part*> placed_;    // in the order of their splices
};

TEST(SubtreeRecorder, PartsSplitOffGiveTheWholeRecordingBack) {
    TempTree tree;
    for (int i = 0; i < 4; ++i) {
        const std::string b = "b" + std::to_string(i) + "/";
        tree.add({b + "e/", b + "f/g/h/", b + "f/file", b + "f/g/i/j/k/", b + "f/g/i/l/", b + "f/g/i/m/n/"});
        for (int k = 0; k < 6; ++k) tree.add(b + "wide/w" + std::to_string(k) + "/x/");
        tree.add(b + "link -> ../b0");
    }
    const NativeString base = tree.root() + "/";
    std::vector<NativeString> tops;
    const NativeString run = SubfolderRun(base, tops);
    std::vector<Listed> expected;
    for (const NativeString& top : tops) ListPlainly(base + top + "/", expected);

    // Split before every folder, every second and every fifth; with stops between,
    // so that a split also comes right after the recording went on.
    struct Case {
        std::size_t splitEvery;
        std::size_t stopEvery;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{5, 0}, Case{2, 3}}) {
        SCOPED_TRACE("split every " + std::to_string(c.splitEvery) + ", stop every " + std::to_string(c.stopEvery));
        RecordingTask task;
        task.start(base, IdOf(base), {}, run);
        SplittingSink sink(c.splitEvery);
        sink.stopEvery(c.stopEvery);
        SubtreeRecorder recorder(4, 4096, ReadOptions{.searchAlwaysAllowed = true});
        int rounds = 0;
        while (recorder.record(task, sink) != SubtreeRecorder::Outcome::Finished) ASSERT_LT(++rounds, 1000);
        CollectingSink whole(base, tops);
        std::size_t parts = 0;
        sink.recordPartsAndReplay(whole, parts);
        EXPECT_GT(parts, 0u);
        ASSERT_EQ(whole.records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(whole.records[i].path, expected[i].path) << i;
            EXPECT_EQ(whole.records[i].names, expected[i].names) << expected[i].path;
            EXPECT_EQ(whole.records[i].error, 0) << expected[i].path;
        }
    }
}

// A recording that goes on after a folder on its way was replaced by another of
// the same name must not read the newcomer: what was below the old one is
// reported as not listed, and the rest goes on as before.
TEST(SubtreeRecorder, GoingOnAfterAFolderWasReplacedPassesOverWhatIsBelowIt) {
    TempTree tree{"t/a/x/", "t/a/y/", "t/a/z/", "t/b/", "side/a/x/decoy/", "side/a/y/decoy/", "side/a/z/decoy/"};
    const NativeString base = tree.path("t") + "/";
    std::vector<NativeString> tops;
    const NativeString run = SubfolderRun(base, tops);
    ASSERT_EQ(tops.size(), 2u);

    RecordingTask task;
    task.start(base, IdOf(base), {}, run);
    CollectingSink sink(base, tops);
    sink.stopEvery(3);  // two folders, then a stop: a is on the recorder's way by then
    SubtreeRecorder first(4, 4096, {.searchAlwaysAllowed = true});
    ASSERT_EQ(first.record(task, sink), SubtreeRecorder::Outcome::Stopped);
    ASSERT_EQ(sink.records.size(), 2u);

    // a is swapped for a look-alike holding other folders of the same names.
    ASSERT_EQ(rename(tree.path("t/a").c_str(), tree.path("side/old").c_str()), 0);
    ASSERT_EQ(rename(tree.path("side/a").c_str(), tree.path("t/a").c_str()), 0);
    sink.stopEvery(0);
    SubtreeRecorder second(4, 4096, {.searchAlwaysAllowed = true});
    EXPECT_EQ(second.record(task, sink), SubtreeRecorder::Outcome::Finished);
    ASSERT_EQ(rename(tree.path("t/a").c_str(), tree.path("side/a").c_str()), 0);
    ASSERT_EQ(rename(tree.path("side/old").c_str(), tree.path("t/a").c_str()), 0);

    EXPECT_EQ(sink.records.size(), 5u) << "a, its three subfolders and b, each once";
    for (std::size_t i = 0; i < sink.records.size(); ++i) {
        const Listed& r = sink.records[i];
        EXPECT_EQ(r.names.count("decoy"), 0u) << r.path << " was read from the replacement";
        const bool belowA = r.path.rfind(base + "a/", 0) == 0 && r.path != base + "a/";
        if (i >= 2 && belowA) {
            EXPECT_NE(r.error, 0) << r.path << " is not the folder that was listed";
        } else {
            EXPECT_EQ(r.error, 0) << r.path;
        }
    }
}

// Everything below `base`'s subfolders `run`, read by the prefetch and kept.
// False when the file system is not one whose listings can be kept.
bool PrefetchBelow(const NativeString& base, const NativeString& run, PrefetchedListings& listings) {
    ReadPrefetch prefetch;
    prefetch.start(4, 16, base, {{{}, "", run, 0}}, ReadOptions{.searchAlwaysAllowed = true}, &listings);
    prefetch.waitUntilDone();
    prefetch.stop();
    return listings.active();
}

// Takes the kept listing of `base` + `name` out, as if the prefetch had not read it.
void Forget(PrefetchedListings& listings, const NativeString& base, const NativeString& name) {
    FolderEntries entries;
    ino_t self = 0;
    ASSERT_TRUE(listings.take(base + name + "/", IdOf(base), entries, self)) << base << name;
}

// A recorder takes the listings the prefetch kept instead of reading the folders
// again, and records what a plain listing sees. A kept listing of a folder whose
// parent was replaced since is not taken (the newcomer is read), and a folder
// whose listing was taken and that is replaced before one of its subfolders is
// opened passes over what is below it, as when the recorder read it itself.
TEST(SubtreeRecorder, TakesThePrefetchsListingsOnlyWhereTheyAreOfTheFolderItStandsIn) {
    enum class Change { None, ParentReadAfresh, TakenThenReplaced };
    struct Case {
        const char* name;
        Change change;
    };
    for (const Case& c : {Case{"unchanged", Change::None},
                          Case{"a replaced and read afresh: its old subfolders' listings left", Change::ParentReadAfresh},
                          Case{"a taken, then replaced before its subfolders are opened", Change::TakenThenReplaced}}) {
        SCOPED_TRACE(c.name);
        TempTree tree{"t/a/x/", "t/a/y/", "t/a/z/", "t/b/c/", "side/a/x/decoy/", "side/a/y/decoy/", "side/a/z/decoy/"};
        tree.addFile("t/b/file");
        const NativeString base = tree.path("t") + "/";
        std::vector<NativeString> tops;
        const NativeString run = SubfolderRun(base, tops);
        PrefetchedListings listings;
        if (!PrefetchBelow(base, run, listings)) GTEST_SKIP() << "listings are not kept on this file system";

        const NativeString a = base + "a/";
        std::vector<NativeString> inA;
        SubfolderRun(a, inA);
        const auto swapA = [&] {
            ASSERT_EQ(rename(tree.path("t/a").c_str(), tree.path("side/old").c_str()), 0);
            ASSERT_EQ(rename(tree.path("side/a").c_str(), tree.path("t/a").c_str()), 0);
        };
        if (c.change == Change::ParentReadAfresh) {
            Forget(listings, base, "a");
            swapA();
        }
        if (c.change == Change::TakenThenReplaced) {
            for (const NativeString& name : inA) Forget(listings, a, name);
        }
        std::vector<Listed> expected;
        for (const NativeString& top : tops) ListPlainly(base + top + "/", expected);

        RecordingTask task;
        task.start(base, IdOf(base), {}, run);
        CollectingSink sink(base, tops);
        SubtreeRecorder recorder(4, 4096, ReadOptions{.searchAlwaysAllowed = true});
        recorder.takeListingsFrom(&listings);
        const std::size_t takenBefore = listings.taken();
        if (c.change == Change::TakenThenReplaced) {
            // Stopped once it stands in a, whose listing it took: a is not open.
            std::size_t aAt = 0;
            while (aAt < expected.size() && expected[aAt].path != a) ++aAt;
            sink.stopEvery(aAt + 2);  // asked before each folder: stops before the one after a
            ASSERT_EQ(recorder.record(task, sink), SubtreeRecorder::Outcome::Stopped);
            ASSERT_EQ(sink.records.size(), aAt + 1);
            ASSERT_EQ(sink.records.back().path, a);
            swapA();
            sink.stopEvery(0);
        }
        ASSERT_EQ(recorder.record(task, sink), SubtreeRecorder::Outcome::Finished);

        ASSERT_EQ(sink.records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Listed& r = sink.records[i];
            EXPECT_EQ(r.path, expected[i].path) << i;
            const bool belowA = r.path.rfind(a, 0) == 0 && r.path != a;
            if (c.change == Change::TakenThenReplaced && belowA) {
                EXPECT_NE(r.error, 0) << r.path << " is not below the folder that was listed";
                EXPECT_EQ(r.names.count("decoy"), 0u) << r.path << " was read from the replacement";
                continue;
            }
            EXPECT_EQ(r.error, 0) << r.path;
            EXPECT_EQ(r.names, expected[i].names) << r.path;
        }
        // Taken: every folder's listing, but for those forgotten (a's subfolders)
        // and, where a was read afresh, whatever lies below it.
        std::size_t outsideA = 0;
        for (const Listed& l : expected) outsideA += l.path.rfind(a, 0) == 0 ? 0 : 1;
        const std::size_t expectTaken = c.change == Change::None             ? expected.size()
                                        : c.change == Change::ParentReadAfresh ? outsideA
                                                                               : outsideA + 1;
        EXPECT_EQ(listings.taken() - takenBefore, expectTaken);
    }
}

}  // namespace
}  // namespace kestrane
