// Running out of descriptors is no reason to pass a folder over: under any limit
// that leaves the walk a few descriptors the results are complete, in every scan
// mode, and under a limit that leaves none to spare the scan fails with a clear
// error instead of a shorter list. Nor is it a reason for undo to leave a folder it
// made without the attributes it had.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "descriptor_limit_posix.h"
#include "descriptor_path_linux.h"
#include "folder_entries.h"
#include "folder_identity_at_linux.h"
#include "naive_scan.h"
#include "recording_outputs.h"
#include "remove_listed_folder.h"
#include "restore_folder.h"
#include "scan_failure.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::DescriptorLimit;
using testing::IdentityAt;
using testing::RecordingOutputs;
using testing::TempTree;

// The limit stays well above what the scan plans to keep open (it plans by the
// limit), so the shortage comes as a surprise, as in a process with many files open.
constexpr rlim_t kLimit = 256;

// Wide and deep enough that every reader wants more descriptors than there are:
// branches of chains 12 deep, each level with an empty folder beside the next.
void BuildTree(TempTree& tree) {
    for (int b = 0; b < 8; ++b) {
        std::string chain = "b" + std::to_string(b) + "/";
        for (int level = 0; level < 12; ++level) {
            tree.add(chain + "e/");
            tree.addFile(chain + "f");
            chain += "l" + std::to_string(level) + "/";
        }
        tree.add(chain);
    }
}

// A sanitizer's runtime needs descriptors of its own to check memory (a pipe), so
// it cannot run with the process's descriptors all taken.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

TEST(DescriptorShortage, ResultsAreCompleteWithOnlyAFewDescriptorsToSpare) {
    SKIP_UNDER_SANITIZER();
    TempTree tree;
    BuildTree(tree);
    const std::vector<NativeString> expected = testing::NaiveEmptyFolders(tree.root());
    ASSERT_EQ(expected.size(), 8u * 13u);
    for (const testing::ScanMode& mode : testing::kScanModes) {
        // Three always do: a parent and its child, and one for the walk's own
        // path while a subtree read ahead in part is taken up again.
        for (const rlim_t spare : {3, 4, 5, 8}) {
            SCOPED_TRACE(std::string(mode.name) + ", descriptors to spare: " + std::to_string(spare));
            RecordingOutputs out;
            ScanSummary summary;
            {
                const auto limit = DescriptorLimit::SpareUnder(spare, kLimit);
                ASSERT_TRUE(limit.held());
                StopFlag = 0;
                try {
                    summary = ScanFolder(tree.root(), out, mode.options);
                } catch (const ScanFailure& failure) {
                    ADD_FAILURE() << failure.what();
                }
            }
            EXPECT_TRUE(summary.startListed);
            EXPECT_EQ(out.results, expected);
        }
    }
}

TEST(DescriptorShortage, NoDescriptorToSpareFailsTheScanClearly) {
    SKIP_UNDER_SANITIZER();
    TempTree tree;
    BuildTree(tree);
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        RecordingOutputs out;
        const auto limit = DescriptorLimit::SpareUnder(1, kLimit);  // the start folder, and nothing for a subfolder
        ASSERT_TRUE(limit.held());
        StopFlag = 0;
        try {
            ScanFolder(tree.root(), out, mode.options);
            ADD_FAILURE() << "the scan ended as if complete, with " << out.results.size() << " results";
        } catch (const ScanFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find("too many open files"), std::string::npos) << failure.what();
        }
    }
}

// Others give up their descriptors on their own time: a reader that ran short
// itself lets its go after the walk's try failed and before the walk asks, and is
// then no longer there to be stopped. Asked, the others say they freed nothing, yet
// the descriptor is there to be had: the path tries once more before it gives up.
class GivenUpBeforeAsked : public DescriptorShortage {
public:
    // Takes every descriptor still free, as a reader busy elsewhere would.
    void takeTheRest() {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
    }
    bool relieve() override {
        ++asked;
        for (const int fd : held_) close(fd);
        held_.clear();
        return false;  // nothing left that it could stop
    }
    ~GivenUpBeforeAsked() {
        for (const int fd : held_) close(fd);
    }
    int asked = 0;

private:
    std::vector<int> held_;
};

TEST(DescriptorShortage, APathTriesOnceMoreWhenOthersGaveTheirsUpBeforeBeingAsked) {
    SKIP_UNDER_SANITIZER();
    TempTree tree;
    tree.add("child/");
    const auto limit = DescriptorLimit::SpareUnder(4, kLimit);
    ASSERT_TRUE(limit.held());
    GivenUpBeforeAsked others;
    DescriptorPath path(8, 64 * 1024, ReadOptions{}, &others);
    const KeepReading keepReading = [] { return true; };
    FolderEntries entries;
    ASSERT_TRUE(path.enterStart(tree.root(), entries, keepReading)) << std::strerror(path.lastError());
    others.takeTheRest();
    EXPECT_TRUE(path.enterChild("child", tree.root() + "child/", entries, keepReading))
        << std::strerror(path.lastError());
    EXPECT_EQ(others.asked, 1);
    EXPECT_EQ(path.depth(), 2u);
}

// Undo makes a chain of removed folders again, parents first, then gives each its
// attributes, deepest first. The start and the folders above the deepest one stay
// open from making it; with the chain as many folders deep as there are
// descriptors to spare, they take them all, and the folder made cannot be opened to
// give it its mode and times until the restorer keeps fewer. A folder that misses
// them stays as it was made: private, 0700.
class UndoShortageTest : public ::testing::TestWithParam<rlim_t> {};

// None of them 0700, the mode of a folder made and not finished, and all with the
// owner's write and search bits, for the fixture's clean-up.
constexpr mode_t kModes[] = {0751, 0755, 0711, 0750, 0705, 0741, 0775, 0701};

timespec TimeOf(std::int64_t seconds, int level) { return {static_cast<time_t>(seconds + level), 1000 * level + 7}; }

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// A descriptor could still be opened: -1 and EMFILE when none is left.
int ProbeForAFreeDescriptor(int& error) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd >= 0) close(fd);
    return fd;
}

TEST_P(UndoShortageTest, EveryFolderGetsItsModeAndTimesBack) {
    SKIP_UNDER_SANITIZER();
    const rlim_t spare = GetParam();
    std::vector<std::string> relative;  // top-down
    std::string chain = "start";
    for (rlim_t level = 1; level <= spare; ++level) {
        chain += "/d" + std::to_string(level);
        relative.push_back(chain);
    }
    TempTree tree{chain + "/"};
    const auto modeOf = [](std::size_t level) { return kModes[level % std::size(kModes)]; };
    for (std::size_t i = 0; i < relative.size(); ++i) {
        const std::string path = tree.path(relative[i]);
        const timespec times[2] = {TimeOf(1000000000, static_cast<int>(i)), TimeOf(1200000000, static_cast<int>(i))};
        ASSERT_EQ(chmod(path.c_str(), modeOf(i)), 0) << path;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // Removed deepest first, as a list of nested empty folders is.
    std::vector<std::string> listed(relative.size());
    std::vector<FolderIdentity> identities(relative.size());
    std::vector<RemovalResult> removed(relative.size());
    {
        Remover remover(tree.path("start"));
        for (std::size_t i = relative.size(); i-- > 0;) {
            listed[i] = tree.path(relative[i]) + "/";
            identities[i] = IdentityAt(tree.path(relative[i]));
            removed[i] = remover.remove(listed[i], identities[i]);
            ASSERT_EQ(removed[i].outcome, RemovalOutcome::Removed) << listed[i] << " error " << removed[i].error;
        }
    }

    {
        const auto limit = DescriptorLimit::Spare(spare);
        ASSERT_TRUE(limit.held());
        Restorer restorer(tree.path("start"));
        std::vector<FolderIdentity> made(relative.size());
        for (std::size_t i = 0; i < relative.size(); ++i) {
            const RestoreResult r = restorer.recreate(listed[i], identities[i], removed[i].parent);
            ASSERT_EQ(r.outcome, RestoreOutcome::Restored) << listed[i] << " error " << r.error;
            made[i] = r.identity;
        }
        // Nothing left to spare now: the deepest folder's open in finish() meets
        // the shortage.
        int probeError = 0;
        EXPECT_EQ(ProbeForAFreeDescriptor(probeError), -1) << "a descriptor was left to spare: no shortage to meet";
        EXPECT_EQ(probeError, EMFILE) << std::strerror(probeError);
        for (std::size_t i = relative.size(); i-- > 0;) {
            const int error = restorer.finish(listed[i], made[i], removed[i].attributes);
            EXPECT_EQ(error, 0) << listed[i] << ": " << std::strerror(error);
        }
    }

    for (std::size_t i = 0; i < relative.size(); ++i) {
        SCOPED_TRACE(relative[i]);
        struct stat st {};
        ASSERT_EQ(lstat(tree.path(relative[i]).c_str(), &st), 0) << "not made again";
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_NE(st.st_mode & 07777, 0700u) << "made, but never given its attributes";
        EXPECT_EQ(st.st_mode & 07777, modeOf(i));
        EXPECT_EQ(Nanoseconds(st.st_atim), Nanoseconds(TimeOf(1000000000, static_cast<int>(i))));
        EXPECT_EQ(Nanoseconds(st.st_mtim), Nanoseconds(TimeOf(1200000000, static_cast<int>(i))));
    }
}

// With two or fewer to spare nothing can be given up: the start and the deepest
// folder's parent are both needed to open the folder made.
INSTANTIATE_TEST_SUITE_P(DescriptorShortage, UndoShortageTest, ::testing::Values<rlim_t>(3, 4, 5, 6, 7, 8));

}  // namespace
}  // namespace kestrane
