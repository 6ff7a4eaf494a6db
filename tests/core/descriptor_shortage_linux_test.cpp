// Running out of descriptors is no reason to pass a folder over: under any limit
// that leaves the walk a few descriptors the results are complete, in every scan
// mode, and under a limit that leaves none to spare the scan fails with a clear
// error instead of a shorter list.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "descriptor_limit_posix.h"
#include "naive_scan.h"
#include "recording_outputs.h"
#include "scan_failure.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::DescriptorLimit;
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

}  // namespace
}  // namespace kestrane
