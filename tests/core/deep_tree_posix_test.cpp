#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "descriptor_limit_posix.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_modes.h"
#include "path_rules.h"
#include "remove_listed_folder.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::DescriptorLimit;
using testing::RecordingOutputs;
using testing::TempTree;

// 1,500 levels of 60-byte names: paths of about 90 KB, far beyond PATH_MAX, and a
// depth far beyond a limit of 256 descriptors. Every tenth level holds two empty
// folders beside the next level and a file, so the walk must come back to levels
// whose descriptors it gave up; the deepest folder is empty.
TEST(DeepTree, ScansAndRemovesCompletelyUnderALowDescriptorLimit) {
    constexpr int kLevels = 1500;
    TempTree tree;
    std::string chain;
    std::set<std::string> expected;
    for (int level = 0; level < kLevels; ++level) {
        std::string name("level");
        name += std::to_string(level);
        name.resize(60, '-');
        chain += name + "/";
        if (level % 10 == 0) {
            tree.add(chain + "e1/");
            tree.add(chain + "e2/");
            tree.addFile(chain + "f");
            expected.insert(chain + "e1/");
            expected.insert(chain + "e2/");
        }
    }
    tree.add(chain);
    expected.insert(chain);
    ASSERT_GT(chain.size(), std::size_t{PATH_MAX} * 20);

    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        RecordingOutputs out;
        {
            const auto limit = DescriptorLimit::Soft(256);
            ASSERT_TRUE(limit.held());
            const ScanSummary summary = ScanInto(tree.root(), out, mode.options);
            EXPECT_TRUE(summary.startListed);
        }
        const std::vector<NativeString> found = tree.relative(out.results);
        EXPECT_EQ(found.size(), expected.size()) << "each folder once";
        // Paths this long are reported by depth, not printed.
        std::vector<std::size_t> missingDepths;
        for (const std::string& e : expected) {
            if (std::find(found.begin(), found.end(), e) == found.end()) {
                missingDepths.push_back(std::count(e.begin(), e.end(), '/'));
            }
        }
        EXPECT_TRUE(missingDepths.empty()) << missingDepths.size() << " not found, the first at depth "
                                           << (missingDepths.empty() ? 0 : missingDepths.front());
    }

    // Removed, all of them, by one remover that keeps only a few descriptors open
    // along paths far longer than PATH_MAX.
    RecordingOutputs out;
    ScanInto(tree.root(), out);
    ASSERT_EQ(out.results.size(), expected.size());
    {
        const auto limit = DescriptorLimit::Soft(32);
        ASSERT_TRUE(limit.held());
        Remover remover(tree.root());
        std::size_t removed = 0;
        for (std::size_t i = 0; i < out.results.size(); ++i) {
            removed += remover.remove(out.results[i], out.identities[i]).outcome == RemovalOutcome::Removed;
        }
        EXPECT_EQ(removed, expected.size());
    }
    RecordingOutputs after;
    ScanFolder(tree.root(), after);
    EXPECT_EQ(after.results.size(), 1u) << "only the level that held the deepest folder is empty now";
}

// A nested scan lists a chain of empty folders deepest first, so removal climbs
// back up it: past the few deepest levels it keeps open, each level is reached
// again from a folder kept open further up. Every one must be the folder listed
// (a wrong level would be refused as changed), and all of them go.
TEST(DeepTree, RemovalClimbingAChainDeepestFirstRemovesEveryLevel) {
    for (const int levels : {40, 1000, 2500}) {  // fewer than, and far more than, the levels kept open
        SCOPED_TRACE(levels);
        TempTree tree;
        std::string chain;
        for (int level = 0; level < levels; ++level) chain += "d" + std::to_string(level % 7) + "/";
        tree.add(chain);
        ScanOptions nested;
        nested.nested = true;
        RecordingOutputs out;
        ScanInto(tree.root(), out, nested);
        ASSERT_EQ(out.results.size(), static_cast<std::size_t>(levels + 1)) << "every level and the start";
        Remover remover(tree.root());
        for (std::size_t i = 0; i + 1 < out.results.size(); ++i) {  // the start stays: the fixture's own
            const RemovalResult result = remover.remove(out.results[i], out.identities[i]);
            ASSERT_EQ(result.outcome, RemovalOutcome::Removed) << "level " << levels - static_cast<int>(i);
        }
        RecordingOutputs after;
        ScanFolder(tree.root(), after);
        EXPECT_EQ(after.results, std::vector<NativeString>{WithTrailingSeparator(tree.root())});
    }
}

}  // namespace
}  // namespace kestrane
