// The chain of open folders that removal climbs: a chain thousands of levels deep,
// removed deepest first the way a nested removal goes, under the usual limits on
// descriptors and a very low one. Every level goes; the descriptors open at any
// moment stay within the chain's cap whatever the depth; and the opens grow with
// the number of levels, not with its square.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "descriptor_limit_posix.h"
#include "folder_chain_linux.h"
#include "folder_identity_at_linux.h"
#include "open_descriptors_linux.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::DescriptorLimit;
using testing::IdentityAt;
using testing::OpenDescriptors;
using testing::TempTree;

struct ChainCase {
    const char* name;
    rlim_t limit;  // 0: the limit the tests run under
    std::size_t levels;
    std::size_t opensPerLevel;  // at most, on average over the whole climb
};

class ChainClimb : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainClimb, RemovesEveryLevelWithinTheCapAndLinearOpens) {
    const ChainCase& c = GetParam();
    TempTree tree;
    std::vector<std::string> names;
    std::string whole;
    for (std::size_t level = 0; level < c.levels; ++level) {
        names.push_back("d" + std::to_string(level % 7));
        whole += names.back() + "/";
    }
    tree.add(whole);

    std::optional<DescriptorLimit> limit;
    if (c.limit != 0) {
        limit.emplace(DescriptorLimit::Soft(c.limit));
        ASSERT_TRUE(limit->held());
    }
    const long before = OpenDescriptors();
    ASSERT_GE(before, 0);
    std::size_t opens = 0;
    long mostHeld = 0;
    bool uncounted = false;  // no descriptor left even to count them
    {
        FolderChain chain(tree.root());
        chain.onOpen([&] {
            ++opens;
            const long now = OpenDescriptors();
            if (now < 0) {
                uncounted = true;
                return;
            }
            mostHeld = std::max(mostHeld, now - before);
        });
        // Deepest first: the folder at depth `level` goes from the one above it.
        for (std::size_t level = c.levels; level >= 1; --level) {
            std::string parent;
            for (std::size_t k = 0; k + 1 < level; ++k) parent += (k ? "/" : "") + names[k];
            int error = 0;
            const int fd = chain.open(parent, error);
            ASSERT_GE(fd, 0) << "level " << level << ": " << std::strerror(error);
            ASSERT_EQ(unlinkat(fd, names[level - 1].c_str(), AT_REMOVEDIR), 0)
                << "level " << level << ": " << std::strerror(errno);
            const long now = OpenDescriptors();
            if (now >= 0) mostHeld = std::max(mostHeld, now - before);
        }
    }
    struct stat st {};
    EXPECT_NE(lstat(tree.path(names[0]).c_str(), &st), 0) << "the top level is still there";
    EXPECT_LE(mostHeld, static_cast<long>(FolderChain::kMostHeld));
    if (c.limit == 0 || c.limit > FolderChain::kMostHeld + 16) {
        EXPECT_FALSE(uncounted) << "the chain left no descriptor free";
    }
    EXPECT_LE(opens, c.opensPerLevel * c.levels) << opens << " opens for " << c.levels << " levels";
    EXPECT_EQ(OpenDescriptors(), before) << "the chain gave back every descriptor";
}

INSTANTIATE_TEST_SUITE_P(Limits, ChainClimb,
                         ::testing::Values(ChainCase{"Default", 0, 3000, 5},  //
                                           ChainCase{"Desktop1024", 1024, 3000, 5},
                                           ChainCase{"Tiny16", 16, 3000, 8},
                                           ChainCase{"Shallow", 0, 40, 3}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

// Asked for the folder of the call before, the chain hands out the descriptor it
// held open meanwhile and opens nothing: still the folder it was opened on when
// another has taken its path since (undo checks a parent once for a run of folders
// made in it, on that descriptor).
TEST(FolderChainTest, TheFolderAskedForAgainIsTheDescriptorHeldNotItsPathAgain) {
    TempTree tree{"start/a/b/", "moved/"};
    const FolderIdentity first = IdentityAt(tree.path("start/a/b"));
    ASSERT_TRUE(first.known);
    FolderChain chain(tree.path("start"));
    std::size_t opens = 0;
    chain.onOpen([&opens] { ++opens; });
    int error = 0;
    const int fd = chain.open("a/b", error);
    ASSERT_GE(fd, 0) << std::strerror(error);
    EXPECT_EQ(opens, 3u) << "the start and two levels";

    ASSERT_EQ(rename(tree.path("start/a/b").c_str(), tree.path("moved/b").c_str()), 0);
    ASSERT_EQ(mkdir(tree.path("start/a/b").c_str(), 0755), 0);
    opens = 0;
    EXPECT_EQ(chain.open("a/b", error), fd);
    EXPECT_EQ(opens, 0u);
    struct stat held {};
    ASSERT_EQ(fstat(fd, &held), 0);
    EXPECT_EQ(held.st_ino, first.file) << "the folder opened first, now elsewhere";

    EXPECT_GE(chain.open("a", error), 0);
    EXPECT_GE(chain.open("a/b", error), 0);
    EXPECT_EQ(opens, 1u) << "another folder asked for in between: opened again by its path";
    ASSERT_EQ(fstat(chain.open("a/b", error), &held), 0);
    EXPECT_EQ(held.st_ino, IdentityAt(tree.path("start/a/b")).file);
    EXPECT_EQ(rmdir(tree.path("moved/b").c_str()), 0) << "the fixture knows only what it made";
}

}  // namespace
}  // namespace kestrane
