// The read-ahead alone: it keeps nothing of the walk's own listings. Readers that
// make units after the walk's listing of a folder has changed or gone (a walk that
// ended by an exception frees its listings while readers still work) must still
// read the subfolders the walk was given, and nothing else.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "folder_name_filter.h"
#include "path_rules.h"
#include "read_ahead_linux.h"
#include "read_folder_linux.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

constexpr int kChildren = 300;

std::string ChildName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%04d", i);
    return name;
}

// Lists the folder `base` (ending in "/") as the walk would, with its identity.
void ListFolder(const NativeString& base, FolderEntries& out, FileId& id) {
    UniqueFd fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(IdentifyFolder(fd.get(), id));
    ReadScratch scratch;
    scratch.buffer.resize(64 * 1024);
    FolderRead read;
    ReadOpenFolder(std::move(fd), /*sameMount=*/false, scratch, out, read, [] { return true; });
    ASSERT_EQ(read.error, 0);
}

// The names of the subfolders in `entries`, in listing order.
std::vector<std::string> SubfolderOrder(const FolderEntries& entries) {
    std::vector<std::string> order;
    for (std::size_t i = entries.nextSubfolder(0); i < entries.size(); i = entries.nextSubfolder(i + 1)) {
        order.emplace_back(entries.nameOf(entries[i]));
    }
    return order;
}

// Waits up to 10 s for the readers to make their first unit.
void WaitForAUnit(ReadAhead& ahead) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ahead.unitsMade() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// The names, dot entries left out, of the next listing `unit` replays; a failure
// of the test when there is none or it carries an error.
std::vector<std::string> NextRecordNames(ReadAhead& ahead, ReadAheadUnit& unit) {
    FolderEntries record;
    int error = -1;
    if (!ahead.nextRecord(unit, record, error, [] { return true; })) {
        ADD_FAILURE() << "no listing to replay";
        return {};
    }
    EXPECT_EQ(error, 0);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < record.size(); ++k) {
        if (!IsDotEntry(record.nameOf(record[k]))) names.emplace_back(record.nameOf(record[k]));
    }
    return names;
}

// As the walk does before each subfolder of the folder it read itself: the unit
// holding it, if any, ending the replay of the one before when it changes. Null
// when the walk would read the subfolder itself.
std::shared_ptr<ReadAheadUnit> NextUnit(ReadAhead& ahead, std::shared_ptr<ReadAheadUnit>& replaying) {
    std::shared_ptr<ReadAheadUnit> unit = ahead.takeNext();
    if (replaying && unit != replaying) {
        ahead.endReplay(*replaying);
        replaying.reset();
    }
    if (unit) replaying = unit;
    return unit;
}

TEST(ReadAheadTest, UnitsMadeAfterTheWalksListingChangedReadTheSubfoldersItWasGiven) {
    // walk/cNNN/ each holds one file named after it; other/ holds subfolders with
    // other names, whose listing takes the place of walk/'s once it was handed over.
    TempTree tree;
    for (int i = 0; i < kChildren; ++i) {
        tree.addFile("walk/" + ChildName(i) + "/f" + ChildName(i));
        tree.add("other/x" + ChildName(i) + "/");
    }
    const NativeString base = tree.path("walk") + "/";
    const NativeString otherBase = tree.path("other") + "/";

    const FolderNameFilter noExclusion;
    ReadAhead ahead(1024, ReaderCount{}, ReadOptions{MaySearchAnyFolder(), true}, noExclusion);
    auto entries = std::make_unique<FolderEntries>();
    FileId id;
    FileId otherId;
    ListFolder(base, *entries, id);
    const std::vector<std::string> order = SubfolderOrder(*entries);  // walk/'s, in the walk's order
    ASSERT_EQ(order.size(), std::size_t{kChildren});
    ahead.enteredLive(*entries, id, base, /*known=*/true);
    ListFolder(otherBase, *entries, otherId);  // the walk's listing is no longer walk/'s

    // Readers make units of walk/'s subfolders only from here on.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ahead.unitsMade() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    ASSERT_GT(ahead.unitsMade(), 0u) << "no reader made a unit";
    entries.reset();

    std::shared_ptr<ReadAheadUnit> replaying;
    int replayed = 0;
    for (int i = 0; i < kChildren; ++i) {
        SCOPED_TRACE(order[i]);
        const std::shared_ptr<ReadAheadUnit> unit = NextUnit(ahead, replaying);
        if (!unit) continue;  // the walk would read it itself
        FolderEntries record;
        int error = -1;
        ASSERT_TRUE(ahead.nextRecord(*unit, record, error, [] { return true; }));
        ASSERT_EQ(error, 0);
        std::vector<std::string> names;
        for (std::size_t k = 0; k < record.size(); ++k) {
            if (!IsDotEntry(record.nameOf(record[k]))) names.emplace_back(record.nameOf(record[k]));
        }
        EXPECT_EQ(names, std::vector<std::string>{"f" + order[i]});
        ++replayed;
    }
    if (replaying) ahead.endReplay(*replaying);
    ahead.leftLive();
    EXPECT_GT(replayed, 0);
}

// The listings below `base` (ending in "/") in the walk's order, dot entries left
// out: each folder, then its subfolders' in listing order.
void ListBelow(const NativeString& base, std::vector<std::multiset<std::string>>& out) {
    FolderEntries entries;
    FileId id;
    ListFolder(base, entries, id);
    std::multiset<std::string> names;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!IsDotEntry(entries.nameOf(entries[k]))) names.emplace(entries.nameOf(entries[k]));
    }
    out.push_back(std::move(names));
    for (std::size_t i = entries.nextSubfolder(0); i < entries.size(); i = entries.nextSubfolder(i + 1)) {
        ListBelow(base + NativeString(entries.nameOf(entries[i])) + "/", out);
    }
}

// The walk reaching a unit while a reader still records it has the unit split: it
// records the part itself and turns to it at its splice. The listings it replays
// must be the plain ones, in the walk's order. Whether a split comes depends on
// timing; the replay is repeated until one did.
TEST(ReadAheadTest, AUnitSplitWhileTheWalkWaitsIsReplayedInTheWalksOrder) {
    TempTree tree;
    for (int top = 0; top < 3; ++top) {
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 8; ++k) {
                const std::string folder = "t" + std::to_string(top) + "/" + ChildName(i) + "/" + ChildName(k) + "/";
                tree.add({folder + "empty/", folder + "only/empty/"});
                if (k % 3 == 0) tree.addFile(folder + "file");
            }
        }
    }
    const NativeString base = tree.root() + "/";
    FolderEntries start;
    FileId startId;
    ListFolder(base, start, startId);
    std::vector<NativeString> tops;
    for (std::size_t i = start.nextSubfolder(0); i < start.size(); i = start.nextSubfolder(i + 1)) {
        tops.emplace_back(start.nameOf(start[i]));
    }
    ASSERT_EQ(tops.size(), 3u);
    std::vector<std::vector<std::multiset<std::string>>> expected(tops.size());
    for (std::size_t t = 0; t < tops.size(); ++t) ListBelow(base + tops[t] + "/", expected[t]);

    const FolderNameFilter noExclusion;
    bool split = false;
    for (int attempt = 0; attempt < 50 && !split; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::size_t partsBefore = ReadAhead::partsSplitOff();
        ReadAhead ahead(1024, ReaderCount{}, ReadOptions{MaySearchAnyFolder(), true}, noExclusion);
        ahead.enteredLive(start, startId, base, /*known=*/true);
        // The first subfolder is the walk's own; a reader takes up the next ones.
        WaitForAUnit(ahead);
        ASSERT_GT(ahead.unitsMade(), 0u);
        std::shared_ptr<ReadAheadUnit> replaying;
        for (std::size_t t = 0; t < tops.size(); ++t) {
            const std::shared_ptr<ReadAheadUnit> unit = NextUnit(ahead, replaying);
            if (!unit) continue;  // the walk would read it itself
            for (std::size_t i = 0; i < expected[t].size(); ++i) {
                FolderEntries record;
                int error = -1;
                ASSERT_TRUE(ahead.nextRecord(*unit, record, error, [] { return true; })) << tops[t] << " " << i;
                ASSERT_EQ(error, 0);
                std::multiset<std::string> names;
                for (std::size_t k = 0; k < record.size(); ++k) {
                    if (!IsDotEntry(record.nameOf(record[k]))) names.emplace(record.nameOf(record[k]));
                }
                ASSERT_EQ(names, expected[t][i]) << tops[t] << ", listing " << i;
            }
        }
        if (replaying) ahead.endReplay(*replaying);
        ahead.leftLive();
        // Every record counted as held when it was handed over, splices included,
        // is counted off when it is taken: a count that drifted would keep the
        // readers waiting for room, or let them hold without limit.
        EXPECT_EQ(ahead.heldBytes(), 0u);
        split = ReadAhead::partsSplitOff() > partsBefore;
    }
    EXPECT_TRUE(split) << "no unit was split in 50 replays";
}

// A folder of many empty leaves is read ahead in runs of leaves, which have no part
// to share: the walk catching up with a reader makes the next run a unit and
// records it itself. Each leaf's listing must still come at its own place; every
// seventh leaf holds a file named after it, so that a listing replayed for the
// wrong leaf shows. Whether the walk catches up depends on timing; the replay is
// repeated until it did.
TEST(ReadAheadTest, RunsOfLeavesTheWalkRecordsItselfAreReplayedInTheWalksOrder) {
    constexpr int kLeaves = 3000;  // runs of 64
    TempTree tree;
    for (int i = 0; i < kLeaves; ++i) {
        if (i % 7 == 0) {
            tree.addFile("flat/" + ChildName(i) + "/f" + ChildName(i));
        } else {
            tree.add("flat/" + ChildName(i) + "/");
        }
    }
    const NativeString base = tree.path("flat") + "/";
    FolderEntries entries;
    FileId id;
    ListFolder(base, entries, id);
    const std::vector<std::string> order = SubfolderOrder(entries);
    ASSERT_EQ(order.size(), std::size_t{kLeaves});
    const auto expectedNames = [](const std::string& leaf) {
        const int i = std::stoi(leaf.substr(1));
        return i % 7 == 0 ? std::vector<std::string>{"f" + leaf} : std::vector<std::string>{};
    };

    const FolderNameFilter noExclusion;
    bool walkMadeOne = false;
    for (int attempt = 0; attempt < 50 && !walkMadeOne; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ReadAhead ahead(1024, ReaderCount{}, ReadOptions{MaySearchAnyFolder(), true}, noExclusion);
        ahead.enteredLive(entries, id, base, /*known=*/true);
        WaitForAUnit(ahead);
        ASSERT_GT(ahead.unitsMade(), 0u);
        std::shared_ptr<ReadAheadUnit> replaying;
        for (int i = 0; i < kLeaves; ++i) {
            const std::shared_ptr<ReadAheadUnit> unit = NextUnit(ahead, replaying);
            if (!unit) continue;  // the walk would read it itself
            ASSERT_EQ(NextRecordNames(ahead, *unit), expectedNames(order[i])) << order[i];
        }
        if (replaying) ahead.endReplay(*replaying);
        ahead.leftLive();
        EXPECT_EQ(ahead.heldBytes(), 0u);
        walkMadeOne = ahead.unitsMadeByWalk() > 0;
    }
    EXPECT_TRUE(walkMadeOne) << "the walk never recorded a run of its own in 50 replays";
}

// Units take their subfolders' names in runs from the names of the folder the walk
// is in, which hold no file's name. Files lie between the subfolders here, and each
// subfolder holds one file named after it, so that a run that starts or ends one
// name off, or takes a file for a subfolder, shows as a listing replayed for the
// wrong subfolder. The walk either lets readers make units first, or first goes
// through 300 subfolders at once, taking itself those no unit was made for yet (a
// unit made after that starts further on); which of them a reader or the walk
// takes depends on timing.
TEST(ReadAheadTest, RunsOfSubfoldersAmongFilesReachTheirOwnSubfolders) {
    constexpr int kSubfolders = 2500;
    TempTree tree;
    for (int i = 0; i < kSubfolders; ++i) {
        tree.addFile("mixed/" + ChildName(i) + "/f" + ChildName(i));
        if (i % 3 == 0) tree.addFile("mixed/file" + ChildName(i));
    }
    const NativeString base = tree.path("mixed") + "/";
    FolderEntries entries;
    FileId id;
    ListFolder(base, entries, id);
    const std::vector<std::string> order = SubfolderOrder(entries);
    ASSERT_EQ(order.size(), std::size_t{kSubfolders});
    ASSERT_GT(entries.size(), order.size() + 2) << "the files are missing from the listing";

    const FolderNameFilter noExclusion;
    for (const int walkFirst : {0, 300}) {
        SCOPED_TRACE("the walk goes through " + std::to_string(walkFirst) + " subfolders at once");
        ReadAhead ahead(1024, ReaderCount{}, ReadOptions{MaySearchAnyFolder(), true}, noExclusion);
        ahead.enteredLive(entries, id, base, /*known=*/true);
        std::shared_ptr<ReadAheadUnit> replaying;
        int replayed = 0;
        for (int i = 0; i < kSubfolders; ++i) {
            if (i == walkFirst) WaitForAUnit(ahead);
            const std::shared_ptr<ReadAheadUnit> unit = NextUnit(ahead, replaying);
            if (!unit) continue;  // the walk would read it itself
            ASSERT_EQ(NextRecordNames(ahead, *unit), std::vector<std::string>{"f" + order[i]}) << order[i];
            ++replayed;
        }
        if (replaying) ahead.endReplay(*replaying);
        ahead.leftLive();
        EXPECT_GT(replayed, 0) << "no subfolder was read ahead";
    }
}

}  // namespace
}  // namespace kestrane
