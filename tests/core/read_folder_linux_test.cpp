// One folder's listing as the walk and the readers take it: without file names, a
// folder's first file stands for all of its files, and what the listing says of
// the folder stays the same.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "path_rules.h"
#include "read_folder_linux.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

struct Counted {
    std::size_t folders = 0;  // dot entries left out
    std::size_t others = 0;
    bool provesEmpty = false;
    bool complete = false;
};

Counted ReadAs(const NativeString& parent, const char* name, bool keepFileNames) {
    const UniqueFd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(parentFd.valid());
    ReadScratch scratch{std::vector<char>(4096), ReadOptions{.keepFileNames = keepFileNames}};
    FolderEntries entries;
    FolderRead read;
    ReadChildFolder(parentFd.get(), name, scratch, entries, read, [] { return true; });
    EXPECT_EQ(read.error, 0);
    Counted counted{.provesEmpty = entries.provesEmpty(), .complete = entries.complete()};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (IsDotEntry(entries.nameOf(entries[i]))) continue;
        ++(entries[i].isFolder ? counted.folders : counted.others);
    }
    return counted;
}

struct Case {
    const char* folder;
    bool keepFileNames;
    Counted expected;
};

class ListingFileNamesTest : public ::testing::TestWithParam<Case> {};

TEST_P(ListingFileNamesTest, KeepsEveryFolderAndOneFileForAllWhenNamesAreNotKept) {
    TempTree tree;
    // Enough files that the listing takes several reads of the small buffer.
    for (int i = 0; i < 300; ++i) tree.addFile("files/f" + std::to_string(i));
    tree.add({"mixed/a/", "mixed/b/", "mixed/link -> a", "mixed/c/"});
    for (int i = 0; i < 300; ++i) tree.addFile("mixed/f" + std::to_string(i));
    tree.add("empty/");
    const Case& c = GetParam();
    const Counted got = ReadAs(tree.root(), c.folder, c.keepFileNames);
    EXPECT_EQ(got.folders, c.expected.folders);
    EXPECT_EQ(got.others, c.expected.others);
    EXPECT_EQ(got.provesEmpty, c.expected.provesEmpty);
    EXPECT_EQ(got.complete, c.expected.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ListingFileNamesTest,
    ::testing::Values(Case{"files", true, {0, 300, false, true}},
                      Case{"files", false, {0, 1, false, true}},
                      Case{"mixed", true, {3, 301, false, true}},
                      Case{"mixed", false, {3, 1, false, true}},
                      Case{"empty", false, {0, 0, true, true}}),
    [](const auto& info) {
        return std::string(info.param.folder) + (info.param.keepFileNames ? "_Names" : "_NoNames");
    });

// A folder that may lie on another mount than its parent is identified once: the
// device and inode the walk checks for mounts and loops are the very ones its
// result carries for removal.
TEST(FolderReadTest, DeviceAndInodeComeFromTheIdentityTheResultCarries) {
    TempTree tree{"empty/", "full/f", "full/sub/"};
    for (const char* name : {"empty", "full"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(lstat(tree.path(name).c_str(), &st), 0);
        UniqueFd fd(open(tree.path(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        ReadScratch scratch{std::vector<char>(4096), ReadOptions{}};
        FolderEntries entries;
        FolderRead read;
        ReadOpenFolder(std::move(fd), /*sameMount=*/false, scratch, entries, read, [] { return true; });
        ASSERT_EQ(read.error, 0);
        ASSERT_TRUE(read.identity.known);
        EXPECT_EQ(FileIdOf(read.identity), (FileId{st.st_dev, st.st_ino}));
        const bool isResult = entries.provesEmpty();
        EXPECT_EQ(isResult, std::string(name) == "empty");
        EXPECT_EQ(entries.identity().known, isResult);
        if (isResult) {
            EXPECT_EQ(entries.identity().volume, read.identity.volume);
            EXPECT_EQ(entries.identity().file, read.identity.file);
            EXPECT_EQ(entries.identity().birth, read.identity.birth);
        }
    }
}

}  // namespace
}  // namespace kestrane
