// Trees that change while they are scanned, in every scan mode: the walk must end,
// find what stayed put, never follow a link that replaced a folder, and never take
// a folder put in place of one it had listed for that one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "path_rules.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "search_rec.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

std::size_t Depth(NativeStringView path) { return std::count(path.begin(), path.end(), '/'); }

// The subfolder names of `folder` in the order a listing returns them.
std::vector<NativeString> SubfoldersInOrder(const NativeString& folder) {
    std::vector<NativeString> names;
    TSearchRec rec;
    if (OpenListing(folder + "/*.*", faAnyFile, rec) == 0) {
        do {
            if (!IsDotEntry(rec.Name) && (rec.Attr & faDirectory) != 0) names.push_back(rec.Name);
        } while (NextEntry(rec) == 0);
        CloseListing(rec);
    }
    return names;
}

// Folders are created, removed, and swapped for links to a folder outside while
// the walk goes on, from its own pump, a branch at a time, so that some changes
// come before the walk (or a reader) gets to a branch and some after.
TEST(ChangingTree, ScanEndsAndFindsWhatStayedWithoutFollowingLinks) {
    constexpr int kBranches = 60;
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        TempTree tree{"outside/empty-outside/"};
        for (int i = 0; i < kBranches; ++i) {
            const std::string b = "in/b" + std::to_string(i) + "/";
            tree.add({b + "keep/", b + "gone/", b + "swap/inner/", b + "deep/d1/d2/keep2/"});
        }
        const NativeString in = tree.path("in");
        int changed = 0;
        std::set<NativeString> made;  // folders and links the pump made, for the cleanup
        RecordingOutputs out;
        out.onPump = [&](NativeStringView) {
            if (changed == kBranches) return;
            const NativeString b = in + "/b" + std::to_string(changed++) + "/";
            EXPECT_EQ(rmdir((b + "gone").c_str()), 0);
            EXPECT_EQ(mkdir((b + "new").c_str(), 0755), 0);
            made.insert(b + "new");
            EXPECT_EQ(rename((b + "swap").c_str(), (b + "swapped").c_str()), 0);
            EXPECT_EQ(symlink("../../outside", (b + "swap").c_str()), 0);
            made.insert(b + "swap");
        };
        const ScanSummary summary = ScanInto(tree.root(), out, mode.options);
        EXPECT_TRUE(summary.startListed);
        EXPECT_FALSE(summary.stopped);
        EXPECT_EQ(changed, kBranches) << "the pump ran often enough to change every branch";

        const std::vector<NativeString> found = tree.relative(out.results);
        const std::set<NativeString> unique(found.begin(), found.end());
        EXPECT_EQ(unique.size(), found.size()) << "each folder once";
        for (int i = 0; i < kBranches; ++i) {
            const std::string b = "in/b" + std::to_string(i) + "/";
            EXPECT_EQ(unique.count(b + "keep/"), 1u) << b;
            EXPECT_EQ(unique.count(b + "deep/d1/d2/keep2/"), 1u) << b;
        }
        for (const NativeString& f : found) {
            if (f.find("empty-outside") != NativeString::npos) {
                EXPECT_EQ(f, "outside/empty-outside/") << "found through a link";
            }
            const bool allowed = f == "outside/empty-outside/" || f.ends_with("/keep/") || f.ends_with("/keep2/") ||
                                 f.ends_with("/gone/") || f.ends_with("/new/") || f.ends_with("/inner/");
            EXPECT_TRUE(allowed) << f;
        }

        for (const NativeString& path : made) {
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                unlink(path.c_str());
            } else {
                rmdir(path.c_str());
            }
        }
        for (int i = 0; i < kBranches; ++i) {
            const NativeString b = in + "/b" + std::to_string(i) + "/";
            rename((b + "swapped").c_str(), (b + "swap").c_str());
        }
    }
}

// A folder whose descriptor the walk gave up (the walk is far below it) is
// replaced by a look-alike; when the walk comes back to open its next subfolder,
// it must see that the folder is not the one it listed and pass over the rest of
// it, not read the look-alike's folders for the old one's.
TEST(ChangingTree, ReplacedAncestorIsNotTakenForTheOneListed) {
    constexpr int kChain = 100;  // deeper than any descriptor budget of the walk
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        // The look-alike waits outside the scanned folder s.
        TempTree tree{"s/t/p/", "s/t/q/", "side/"};
        const std::vector<NativeString> order = SubfoldersInOrder(tree.path("s/t"));
        ASSERT_EQ(order.size(), 2u);
        const std::string first = order[0] + "/";
        const std::string second = order[1] + "/";
        std::string chain = "s/t/" + first;
        for (int i = 0; i < kChain; ++i) chain += "c" + std::to_string(i) + "/";
        tree.add({chain, "s/t/" + second + "inner/", "side/t/" + first, "side/t/" + second + "decoy/"});

        bool swapped = false;
        RecordingOutputs out;
        out.onPump = [&](NativeStringView folder) {
            if (swapped || Depth(folder) < Depth(tree.path(chain)) - 5) return;
            swapped = true;
            EXPECT_EQ(rename(tree.path("s/t").c_str(), tree.path("side/old-t").c_str()), 0);
            EXPECT_EQ(rename(tree.path("side/t").c_str(), tree.path("s/t").c_str()), 0);
        };
        const ScanSummary summary = ScanInto(tree.path("s"), out, mode.options);
        EXPECT_TRUE(summary.startListed);
        ASSERT_TRUE(swapped);
        ASSERT_EQ(rename(tree.path("s/t").c_str(), tree.path("side/t").c_str()), 0);
        ASSERT_EQ(rename(tree.path("side/old-t").c_str(), tree.path("s/t").c_str()), 0);

        const std::vector<NativeString> found = tree.relative(out.results);
        const bool endFound = std::find(found.begin(), found.end(), chain) != found.end();
        if (mode.options.prefetchAtOnce) {
            // A folder whose listing came from the prefetch was never opened: when
            // the prefetch has not kept the next one down, the walk opens it by its
            // path, through the look-alike, and must pass over the rest of the
            // chain. Then it says so.
            const bool chainPassedOver = std::any_of(out.unreadable.begin(), out.unreadable.end(), [&](const auto& u) {
                return tree.relative(std::vector<NativeString>{u.folder})[0].starts_with("s/t/" + first + "c");
            });
            EXPECT_TRUE(endFound || chainPassedOver) << "the end of the chain, or a report of what was passed over";
        } else {
            // Its descriptors kept open, the walk reads the rest of the chain.
            EXPECT_TRUE(endFound) << "the end of the chain";
        }
        for (const NativeString& f : found) {
            EXPECT_EQ(f.find("decoy"), NativeString::npos) << f << " was read from the look-alike";
        }
    }
}

}  // namespace
}  // namespace kestrane
