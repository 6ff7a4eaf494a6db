#include <gtest/gtest.h>

#include <string>

#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_modes.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

std::size_t Depth(NativeStringView folder, std::size_t rootLength) {
    std::size_t depth = 0;
    for (std::size_t i = rootLength; i < folder.size(); ++i) depth += folder[i] == kSeparator;
    return depth;
}

// A chain twelve folders deep, with an empty folder beside each link of the chain
// and more empty folders after it, so that a walk that went on after the stop would
// be seen to find more.
class StopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string chain;
        for (int level = 0; level < 12; ++level) {
            chain += 'c';
            chain += std::to_string(level);
            chain += '/';
            tree.add(chain + "empty/");
            tree.addFile(chain + "file.txt");
        }
        for (int i = 0; i < 20; ++i) tree.add(std::string("later").append(std::to_string(i)).append("/"));
    }
    TempTree tree;
};

TEST_F(StopTest, StopFromThePumpEndsTheWalkAfterTheCurrentEntryAtEveryDepth) {
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        RecordingOutputs out;
        out.keepEntryTexts = true;
        const std::size_t rootLength = tree.root().size();
        std::size_t resultsAtStop = 0;
        std::size_t textsAtStop = 0;
        std::size_t deepest = 0;
        out.onPump = [&](NativeStringView folder) {
            const std::size_t depth = Depth(folder, rootLength);
            if (StopFlag == 0 && depth >= 8) {
                StopFlag = 1;
                resultsAtStop = out.results.size();
                textsAtStop = out.entryTexts.size();
                deepest = depth;
            }
        };
        const ScanSummary summary = ScanInto(tree.root(), out, mode.options);

        ASSERT_EQ(StopFlag, 1) << "the walk never got deep enough";
        EXPECT_TRUE(summary.stopped);
        EXPECT_EQ(out.results.size(), resultsAtStop) << "nothing is found after the stop";
        EXPECT_EQ(out.log, out.results) << "what was found stays";
        // Each folder on the path finishes the entry at hand and says "...": no
        // other entry is visited.
        std::size_t namesAfterStop = 0;
        for (std::size_t i = textsAtStop; i < out.entryTexts.size(); ++i) {
            namesAfterStop += out.entryTexts[i] != KESTRANE_NATIVE("...");
        }
        EXPECT_LE(namesAfterStop, deepest + 1);
        EXPECT_LT(out.results.size(), 12u + 20u);
        EXPECT_EQ(out.status[0], KESTRANE_NATIVE("..."));
        EXPECT_EQ(out.status[1], testing::CountText(out.results.size()));
    }
}

TEST_F(StopTest, StopRequestedBeforeTheScanStillListsTheFirstEntry) {
    // The flag is read after each entry, never before the first: a scan started with
    // the flag set lists its first entry and ends. The pumps counted are the walk's:
    // the machine's package lists, which the first folder found outside the home
    // folder has read (pumping between files), are kept out of it.
    RecordingOutputs out;
    ScanOptions options = DefaultScanOptions();
    options.protection.packageLists = tree.path("no-package-lists");
    StopFlag = 1;
    const ScanSummary summary = ScanFolder(tree.root(), out, options);
    EXPECT_TRUE(summary.startListed);
    EXPECT_TRUE(summary.stopped);
    EXPECT_LE(out.pumps, 30u);
    EXPECT_EQ(out.status[0], KESTRANE_NATIVE("..."));
    StopFlag = 0;
}

}  // namespace
}  // namespace kestrane
