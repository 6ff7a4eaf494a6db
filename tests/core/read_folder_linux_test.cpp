// One folder's listing as the walk and the readers take it: without file names, a
// folder's first file stands for all of its files, and what the listing says of
// the folder stays the same.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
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

// Every name comes back whole, whatever its length: names of each length across
// several 8-byte steps of the records (the shortest records included) and up to
// the longest a name may be, of bytes low and high, as folders and as files.
TEST(FolderReadTest, NamesOfEveryLengthComeBackWhole) {
    TempTree tree;
    tree.add("names/");
    std::vector<std::size_t> lengths;
    for (std::size_t length = 1; length <= 26; ++length) lengths.push_back(length);
    for (std::size_t length = 250; length <= 255; ++length) lengths.push_back(length);
    std::map<std::string, bool> expected;  // name, and whether it is a folder
    for (const char fill : {'a', '\x01', '\x7f', '\x80', '\xff'}) {
        for (const std::size_t length : lengths) {
            const std::string name(length, fill);
            const bool isFolder = (length + static_cast<unsigned char>(fill)) % 2 == 0;
            expected.emplace(name, isFolder);
            if (isFolder) {
                tree.add("names/" + name + "/");
            } else {
                tree.addFile("names/" + name);
            }
        }
    }
    const UniqueFd parentFd(open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parentFd.valid());
    ReadScratch scratch{std::vector<char>(4096), ReadOptions{}};
    FolderEntries entries;
    FolderRead read;
    ReadChildFolder(parentFd.get(), "names", scratch, entries, read, [] { return true; });
    ASSERT_EQ(read.error, 0);
    std::map<std::string, bool> got;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name(entries.nameOf(entries[i]));
        if (!IsDotEntry(name)) got.emplace(name, entries[i].isFolder);
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kestrane
