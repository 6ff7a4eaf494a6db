/*
 * Checks that RemoveEmptyFolder deletes a folder only when nothing is in it. Each table row gives
 * a tree to build, a target and the expected outcome; the test builds the tree afresh, makes the
 * call, then looks at the disk through Exists. That helper reads the parent's listing, so a
 * refusal is judged by what is still there as well as by the return code.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "folder_is_empty.h"
#include "fs_ops.h"
#include "path_rules.h"
#include "remove_folder.h"
#include "search_rec.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

bool Exists(const NativeString& path) {
    // The parent's listing names it: true for files, folders and links alike.
    const auto cut = path.rfind(kSeparator);
    TSearchRec rec;
    // For "g/new.txt" this lists "g/" and looks for "new.txt"; a parent that cannot be listed
    // counts as the entry being absent.
    if (OpenListing(path.substr(0, cut + 1) + KESTRANE_NATIVE("*.*"), faAnyFile, rec) != 0) return false;
    bool seen = false;
    do {
        seen = seen || rec.Name == path.substr(cut + 1);
    } while (NextEntry(rec) == 0);
    CloseListing(rec);
    return seen;
}

struct RemovalCase {
    const char* name;
    std::vector<std::string_view> tree;
    const char* target;
    bool removed;
    const char* survivor = nullptr;  // an entry that must still be there afterwards
    bool needsLinks = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class RemoveEmptyFolderTest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemoveEmptyFolderTest, RemovesOnlyAnEmptyFolder) {
    const RemovalCase& c = GetParam();
    if (c.needsLinks && !testing::CanMakeLinks()) GTEST_SKIP() << "this account cannot make links";
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);

    const int rc = RemoveEmptyFolder(tree.path(c.target));
    if (c.removed) {
        EXPECT_EQ(rc, 0);
        EXPECT_FALSE(Exists(tree.path(c.target)));
    } else {
        // Any nonzero code passes, so the rows do not fix which error a refusal gives.
        EXPECT_NE(rc, 0);
    }
    if (c.survivor != nullptr) {
        EXPECT_TRUE(Exists(tree.path(c.survivor))) << c.survivor;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveEmptyFolderTest,
    ::testing::Values(
        RemovalCase{"EmptyFolder", {"e/"}, "e", true},
        RemovalCase{"EmptyFolderWithFinalSeparator", {"e/"}, "e/", true},
        RemovalCase{"FolderThatGainedAFile", {"g/new.txt"}, "g", false, "g/new.txt"},
        RemovalCase{"FolderHoldingAnEmptyFolder", {"p/c/"}, "p", false, "p/c"},
        RemovalCase{"FolderHoldingAHiddenFile", {"h/.x"}, "h", false, "h/.x"},
        RemovalCase{"Missing", {}, "missing", false},
        RemovalCase{"AFile", {"f.txt"}, "f.txt", false, "f.txt"},
        RemovalCase{"ALinkToAnEmptyFolder", {"t/", "l -> t"}, "l", false, "t", true}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
