#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "privileges_posix.h"
#include "recording_outputs.h"
#include "scan_modes.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::ChildRights;
using testing::RecordingOutputs;
using testing::TempTree;

// Folders that cannot be read or cannot be searched contribute nothing and are
// never taken for empty ones. Root reads everything, so the scan runs as an
// unprivileged user.
TEST(Permissions, UnreadableFoldersAreNeverEmpty) {
    TempTree tree{"open/", "noread/", "nosearch/", "locked/inner/", "full/file.txt"};
    struct Mode {
        const char* folder;
        mode_t mode;
    };
    const Mode modes[] = {
        {"", 0755},
        {"noread", 0311},    // may be searched, not listed
        {"nosearch", 0644},  // may be listed, not searched
        {"locked", 0000},
        {"full", 0755},
    };
    // Whatever happens below, the fixture must be able to remove the tree again.
    struct Restore {
        TempTree& tree;
        const Mode (&modes)[5];
        ~Restore() {
            for (const Mode& m : modes) chmod(tree.path(m.folder).c_str(), 0755);
        }
    } restore{tree, modes};
    for (const Mode& m : modes) ASSERT_EQ(chmod(tree.path(m.folder).c_str(), m.mode), 0) << m.folder;

    const auto scan = [&](const std::string& start, const ScanOptions& options) {
        return testing::RunInChild(ChildRights::Unprivileged, [start, options] {
            RecordingOutputs out;
            StopFlag = 0;
            const ScanSummary summary = ScanFolder(start, out, options);
            std::vector<std::string> lines = out.results;
            lines.push_back(summary.startListed ? "listed" : "not listed");
            return testing::JoinWithNul(lines);
        });
    };
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        const testing::ChildOutcome whole = scan(tree.root(), mode.options);
        const testing::ChildOutcome startLocked = scan(tree.path("noread"), mode.options);
        if (!whole.ran) GTEST_SKIP() << whole.skipReason;
        const std::vector<std::string> lines = testing::SplitAtNul(whole.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "listed");
        const std::vector<std::string> found(lines.begin(), lines.end() - 1);
        EXPECT_EQ(tree.relative(found), std::vector<std::string>{"open/"});

        ASSERT_TRUE(startLocked.ran) << startLocked.skipReason;
        EXPECT_EQ(testing::SplitAtNul(startLocked.output), std::vector<std::string>{"not listed"});
    }
}

}  // namespace
}  // namespace kestrane
