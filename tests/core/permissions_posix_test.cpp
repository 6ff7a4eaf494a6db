#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "privileges_posix.h"
#include "recorded_scan.h"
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
// never taken for empty ones, in either mode; those that cannot be read are
// reported. Root reads everything, so the scan runs as an unprivileged user.
TEST(Permissions, UnreadableFoldersAreNeverEmptyAndAreReported) {
    TempTree tree{"open/", "noread/", "nosearch/", "locked/inner/", "full/file.txt", "chain/x/", "chain/shut/"};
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
        {"chain/shut", 0000},
    };
    // Whatever happens below, the fixture must be able to remove the tree again.
    struct Restore {
        TempTree& tree;
        const Mode (&modes)[6];
        ~Restore() {
            for (const Mode& m : modes) chmod(tree.path(m.folder).c_str(), 0755);
        }
    } restore{tree, modes};
    for (const Mode& m : modes) ASSERT_EQ(chmod(tree.path(m.folder).c_str(), m.mode), 0) << m.folder;

    // The child hands back the results, then the unreadable folders with their
    // errors, then whether the start was listed, separated by empty items.
    const auto scan = [&](const std::string& start, const ScanOptions& options) {
        return testing::RunInChild(ChildRights::Unprivileged, [start, options] {
            RecordingOutputs out;
            const ScanSummary summary = ScanInto(start, out, options);
            std::vector<std::string> items = out.results;
            items.emplace_back();
            for (const auto& u : out.unreadable) items.push_back(u.folder + " " + std::to_string(u.error));
            items.emplace_back();
            items.push_back(summary.startListed ? "listed" : "not listed " + std::to_string(summary.startError));
            return testing::JoinWithNul(items);
        });
    };
    const std::multiset<std::string> unreadable = {
        tree.path("noread/") + " " + std::to_string(EACCES),
        tree.path("locked/") + " " + std::to_string(EACCES),
        tree.path("chain/shut/") + " " + std::to_string(EACCES),
    };
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (nested ? ", nested" : ""));
            ScanOptions options = mode.options;
            options.nested = nested;
            const testing::ChildOutcome whole = scan(tree.root(), options);
            if (!whole.ran) GTEST_SKIP() << whole.skipReason;
            const std::vector<std::string> items = testing::SplitAtNul(whole.output);
            const auto firstGap = std::find(items.begin(), items.end(), std::string());
            ASSERT_NE(firstGap, items.end());
            const auto secondGap = std::find(firstGap + 1, items.end(), std::string());
            ASSERT_NE(secondGap, items.end());
            // "chain/" holds a folder that cannot be read: it never counts as
            // holding only empty folders.
            const std::vector<std::string> found = tree.relative(std::vector<std::string>(items.begin(), firstGap));
            EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), (std::set<std::string>{"open/", "chain/x/"}));
            EXPECT_EQ(found.size(), 2u);
            EXPECT_EQ(std::multiset<std::string>(firstGap + 1, secondGap), unreadable);
            EXPECT_EQ(std::vector<std::string>(secondGap + 1, items.end()), std::vector<std::string>{"listed"});

            const testing::ChildOutcome startLocked = scan(tree.path("noread"), options);
            ASSERT_TRUE(startLocked.ran) << startLocked.skipReason;
            EXPECT_EQ(testing::SplitAtNul(startLocked.output),
                      (std::vector<std::string>{"", "", "not listed " + std::to_string(EACCES)}))
                << "a start that cannot be listed is the caller's to tell, not a folder below it";
        }
    }
}

}  // namespace
}  // namespace kestrane
