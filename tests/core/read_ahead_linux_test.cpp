// The read-ahead alone: it keeps nothing of the walk's own listings. Readers that
// make units after the walk's listing of a folder has changed or gone (a walk that
// ended by an exception frees its listings while readers still work) must still
// read the subfolders the walk was given, and nothing else.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <chrono>
#include <memory>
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
    std::snprintf(name, sizeof name, "c%03d", i);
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
    ReadAhead ahead(1024, ReadOptions{MaySearchAnyFolder()}, noExclusion);
    auto entries = std::make_unique<FolderEntries>();
    FileId id;
    FileId otherId;
    ListFolder(base, *entries, id);
    std::vector<std::string> order;  // walk/'s subfolders in the walk's order
    for (std::size_t i = entries->nextSubfolder(0); i < entries->size(); i = entries->nextSubfolder(i + 1)) {
        order.emplace_back(entries->nameOf((*entries)[i]));
    }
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
        std::shared_ptr<ReadAheadUnit> unit = ahead.takeNext();
        if (replaying && unit != replaying) {
            ahead.endReplay(*replaying);
            replaying.reset();
        }
        if (!unit) continue;  // the walk would read it itself
        replaying = unit;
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

}  // namespace
}  // namespace kestrane
