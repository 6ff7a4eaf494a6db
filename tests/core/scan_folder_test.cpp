/*
 * Scans small temporary folder trees and checks the empty folders found, together with the log,
 * the two status texts and the pump calls that a scan produces along the way. A test builds a
 * TempTree, hands its root or a path inside it to ScanInto with a RecordingOutputs, then compares
 * what was recorded. The table of TreeCase values goes through one parameterized test, which
 * repeats each tree in every scan mode and checks the results both against a handwritten list and
 * against the order of NaiveEmptyFolders. The separate tests cover a wide folder, the spelling of
 * the start path, results present beforehand, starts that cannot be listed, and what is shown
 * during the walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "display_text.h"
#include "fs_ops.h"
#include "naive_scan.h"
#include "path_rules.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_modes.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::CountText;
using testing::NativeFromUtf8;
using testing::RecordingOutputs;
using testing::TempTree;

// Expected in status[0] after a scan ends, whether or not the start folder could be listed.
const NativeString kClosing = KESTRANE_NATIVE("...");

// Turns the UTF-8 paths of a case into the platform's string type, so they compare directly with
// what tree.relative returns.
std::vector<NativeString> Natives(const std::vector<std::string_view>& relative) {
    std::vector<NativeString> out;
    for (std::string_view r : relative) out.push_back(NativeFromUtf8(r));
    return out;
}

// One row of the table. The views do not own their text, so a row must be built from string
// literals or other text that outlives the tests.
struct TreeCase {
    const char* name;
    std::vector<std::string_view> tree;
    std::vector<std::string_view> expected;  // relative results, in any order
    bool needsLinks = false;
    bool posixNamesOnly = false;  // names Windows refuses: "*", a trailing dot
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TreeCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class ScanTreeTest : public ::testing::TestWithParam<TreeCase> {};

// Every case checks the whole contract of a finished scan: which folders are found,
// that each is found once, in walk order, that the log repeats the list, and the
// closing texts of both panels.
TEST_P(ScanTreeTest, FindsExactlyTheEmptyFoldersInWalkOrder) {
    const TreeCase& c = GetParam();
    // Both skips leave the test before a tree is built, so entries that this account or platform
    // cannot create are never attempted.
    if (c.needsLinks && !testing::CanMakeLinks()) GTEST_SKIP() << "this account cannot make links";
    if (c.posixNamesOnly && kSeparator != '/') GTEST_SKIP() << "names this platform does not allow";
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);

    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        // Fresh outputs for each mode: a folder already in the results is not added again, so
        // reusing them would leave later modes with nothing to add.
        RecordingOutputs out;
        const ScanSummary summary = ScanInto(tree.root(), out, mode.options);

        EXPECT_TRUE(summary.startListed);
        EXPECT_FALSE(summary.stopped);
        const std::vector<NativeString> found = tree.relative(out.results);
        const std::vector<NativeString> expected = Natives(c.expected);
        // A multiset ignores order but keeps repeats, so a folder reported twice fails here where
        // a plain set would hide it.
        EXPECT_EQ(std::multiset<NativeString>(found.begin(), found.end()),
                  std::multiset<NativeString>(expected.begin(), expected.end()));
        // Compares full paths in sequence, which the multisets above cannot do.
        EXPECT_EQ(out.results, testing::NaiveEmptyFolders(tree.root())) << "walk order";
        EXPECT_EQ(out.log, out.results);
        EXPECT_EQ(out.status[1], CountText(expected.size()));
        EXPECT_EQ(out.status[0], kClosing);
    }
}

// A folder is expected only if it holds nothing at all: in "b/c/" just c is listed, since b
// contains c, and "holder" is absent because the link inside it counts as content. An expected ""
// stands for the start folder itself. The names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Trees, ScanTreeTest,
    ::testing::Values(
        TreeCase{"EmptyStartFolderIsItsOwnResult", {}, {""}},
        TreeCase{"EmptyFolderAndFolderHoldingOnlyAnEmptyFolder", {"a/", "b/c/"}, {"a/", "b/c/"}},
        TreeCase{"FilesAreContent", {"a/x.txt", "b/", "c/d/y", "c/e/"}, {"b/", "c/e/"}},
        TreeCase{"HiddenEntries", {".h/", ".f/.x", "v/.w/"}, {".h/", "v/.w/"}},
        TreeCase{"OnlyTheDeepestOfAChain", {"p/q/r/s/"}, {"p/q/r/s/"}},
        TreeCase{"Siblings", {"m/1/", "m/2/", "m/3/", "m/f"}, {"m/1/", "m/2/", "m/3/"}},
        TreeCase{"ChainsBesideEachOther", {"a/b/c/", "a/d/", "e/f/g/h/", "e/f/i.txt", "j/k/"},
                 {"a/b/c/", "a/d/", "e/f/g/h/", "j/k/"}},
        TreeCase{"NamesThatLookLikePatternsOrDots", {"*.*/", "..a/", ".../", "a b/"},
                 {"*.*/", "..a/", ".../", "a b/"}, false, true},
        TreeCase{"LinkIsContentAndNotFollowed", {"target/", "holder/link -> ../target"}, {"target/"}, true},
        TreeCase{"LinkToAncestorEnds", {"loop/back -> ..", "loop/e/"}, {"loop/e/"}, true},
        TreeCase{"DanglingLink", {"d/gone -> nowhere", "e/"}, {"e/"}, true}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// Hundreds of subfolders in one folder: the reader takes them in runs.
TEST(ScanFolder, WideFolderInWalkOrder) {
    TempTree tree;
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string("w").append(std::to_string(i));
        // Of 300 folders, the 100 with remainder 0 are empty themselves, the 100 with remainder 1
        // hold a file and give nothing, and the other 100 give their "deeper" folder, which makes
        // the 200 asserted below.
        switch (i % 3) {
            case 0: tree.add(name + "/"); break;
            case 1: tree.addFile(name + "/f"); break;
            default: tree.add(name + "/inner/deeper/"); break;
        }
    }
    // Computed once, since the tree stays the same for all modes. The size check guards against
    // comparing the scan with a reference walk that itself missed folders.
    const std::vector<NativeString> expected = testing::NaiveEmptyFolders(tree.root());
    ASSERT_EQ(expected.size(), 200u);
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        RecordingOutputs out;
        ScanInto(tree.root(), out, mode.options);
        EXPECT_EQ(out.results, expected);
    }
}

TEST(ScanFolder, ResultsKeepTheStartPathAsGiven) {
    TempTree tree{"a/"};
    // With or without a separator at the end of the start path, the result must be the same, with
    // exactly one separator before "a".
    for (const NativeString& start : {tree.root(), WithTrailingSeparator(tree.root())}) {
        RecordingOutputs out;
        ScanInto(start, out);
        ASSERT_EQ(out.results.size(), 1u);
        EXPECT_EQ(out.results[0], WithTrailingSeparator(tree.root()) + KESTRANE_NATIVE("a") + kSeparator);
    }
}

TEST(ScanFolder, FolderAlreadyListedIsNotAddedAgain) {
    TempTree tree{"a/", "b/"};
    RecordingOutputs out;
    const NativeString a = tree.path("a/");
    // Puts a in the list before the scan, as if an earlier one had found it.
    out.appendResult(a, {});
    ScanInto(tree.root(), out);
    EXPECT_EQ(std::count(out.results.begin(), out.results.end(), a), 1);
    // Only b is logged, because a was not added this time, yet the count below is 2, since it
    // covers the whole list and not just this scan's additions.
    EXPECT_EQ(out.log, std::vector<NativeString>{tree.path("b/")});
    EXPECT_EQ(out.status[1], CountText(2));
}

TEST(ScanFolder, StartThatCannotBeListedLeavesListsAndCountAlone) {
    TempTree tree{"file.txt"};
    // A name that does not exist, a file in place of a folder, and a path whose parent is missing.
    for (const char* start : {"missing", "file.txt", "missing/deeper"}) {
        SCOPED_TRACE(start);
        RecordingOutputs out;
        // Set beforehand so that any write to the count text, even of an empty one, would show.
        out.status[1] = KESTRANE_NATIVE("earlier text");
        const ScanSummary summary = ScanInto(tree.path(start), out);
        EXPECT_FALSE(summary.startListed);
        EXPECT_NE(summary.startError, 0);
        EXPECT_TRUE(out.results.empty());
        EXPECT_TRUE(out.log.empty());
        EXPECT_EQ(out.status[1], KESTRANE_NATIVE("earlier text"));
        EXPECT_EQ(out.status[0], kClosing);
    }
}

TEST(ScanFolder, ShowsEveryEntryNameAndPumpsAfterEachEntry) {
    TempTree tree{"sub/inner.txt", "top.txt", "e/"};
    RecordingOutputs out;
    // Must be set before the scan, because the texts are gathered while it runs.
    out.keepEntryTexts = true;
    ScanInto(tree.root(), out);

    const std::vector<NativeString>& texts = out.entryTexts;
    for (const auto* name : {KESTRANE_NATIVE("sub"), KESTRANE_NATIVE("inner.txt"), KESTRANE_NATIVE("top.txt"),
                             KESTRANE_NATIVE("e"), KESTRANE_NATIVE("."), KESTRANE_NATIVE("..")}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << DisplayUtf8(name);
    }
    // The closing text has to come after the last entry name, or the panel would be left showing
    // an entry.
    EXPECT_EQ(texts.back(), kClosing);
    // Three folders of at least three entries each ("." and ".." included).
    EXPECT_GE(out.pumps, 9u);
}

TEST(ScanFolder, CountRisesAsFoldersEnd) {
    TempTree tree{"a/", "b/", "c/"};
    RecordingOutputs out;
    std::vector<NativeString> counts;
    out.onPump = [&](NativeStringView) {
        // Keeps a text only when it differs from the one before, so many pumps at the same count
        // leave one item.
        if (counts.empty() || counts.back() != out.status[1]) counts.push_back(out.status[1]);
    };
    ScanInto(tree.root(), out);
    // Catches a count that rose after the last pump. If that pump had already seen it, this adds a
    // repeat, which the unique call removes.
    counts.push_back(out.status[1]);
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    // Starts with the empty text seen before any folder was counted; a jump from 1 to 3 would
    // fail, so the count must be updated between pumps for each folder found.
    const std::vector<NativeString> expected = {KESTRANE_NATIVE(""), CountText(1), CountText(2), CountText(3)};
    EXPECT_EQ(counts, expected);
}

}  // namespace
}  // namespace kestrane
