/*
 * Checks FolderIsEmpty against small trees built on disk, one tree per named case. The
 * parameterised test builds the tree, asks about one path in it twice, once bare and once ending
 * in a separator, and expects the same answer both times. A case that needs links is skipped where
 * the account cannot make them.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "fs_ops.h"
#include "folder_is_empty.h"
#include "path_rules.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::TempTree;

struct EmptinessCase {
    const char* name;
    std::vector<std::string_view> tree;
    const char* tested;  // relative to the tree's root
    bool expected;
    bool needsLinks = false;
};

void PrintTo(const EmptinessCase& c, std::ostream* os) { *os << c.name; }

class FolderIsEmptyTest : public ::testing::TestWithParam<EmptinessCase> {};

TEST_P(FolderIsEmptyTest, SameAnswerWithAndWithoutTheFinalSeparator) {
    const EmptinessCase& c = GetParam();
    if (c.needsLinks && !testing::CanMakeLinks()) GTEST_SKIP() << "this account cannot make links";
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);
    const NativeString path = tree.path(c.tested);
    EXPECT_EQ(FolderIsEmpty(path), c.expected) << "without the separator";
    EXPECT_EQ(FolderIsEmpty(WithTrailingSeparator(path)), c.expected) << "with the separator";
}

// Whatever a folder holds besides the dots counts as content, be it hidden, an empty folder or a
// dangling link. A missing path and a plain file also answer true, so true alone does not prove
// that a folder is there.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderIsEmptyTest,
    ::testing::Values(
        EmptinessCase{"OnlyDots", {"e/"}, "e", true},
        EmptinessCase{"HiddenFile", {"h/.hidden"}, "h", false},
        EmptinessCase{"PlainFile", {"f/data.txt"}, "f", false},
        EmptinessCase{"OnlyAnEmptySubfolder", {"p/c/"}, "p", false},
        EmptinessCase{"OnlyAHiddenEmptySubfolder", {"p/.c/"}, "p", false},
        EmptinessCase{"FileWithoutADot", {"n/README"}, "n", false},
        EmptinessCase{"OnlyALinkToAFolder", {"t/", "l/link -> ../t"}, "l", false, true},
        EmptinessCase{"OnlyADanglingLink", {"l/link -> nowhere"}, "l", false, true},
        EmptinessCase{"MissingPathCountsAsEmpty", {}, "missing", true},
        EmptinessCase{"FileAsPathCountsAsEmpty", {"file.txt"}, "file.txt", true}),
    [](const ::testing::TestParamInfo<EmptinessCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
