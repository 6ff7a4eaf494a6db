// Nested mode: folders whose whole subtree holds nothing but folders are listed
// too, each after everything below it. Checked against the plain recursive scan on
// tables of trees, in every scan mode, with the default mode on the same trees
// unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "fs_ops.h"
#include "naive_scan.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::CountText;
using testing::NativeFromUtf8;
using testing::RecordingOutputs;
using testing::TempTree;

// A multiset, so a folder listed twice makes the comparison fail where a plain set would hide it.
// Order is lost here and has to be checked separately.
std::multiset<NativeString> AsSet(const std::vector<std::string_view>& relative) {
    std::multiset<NativeString> out;
    for (std::string_view r : relative) out.insert(NativeFromUtf8(r));
    return out;
}

std::multiset<NativeString> AsSet(const std::vector<NativeString>& relative) {
    return std::multiset<NativeString>(relative.begin(), relative.end());
}

// Every result comes after every result below it: removal in list order works.
void ExpectParentsAfterTheirSubfolders(const std::vector<NativeString>& results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        for (std::size_t j = i + 1; j < results.size(); ++j) {
            // Results end in a separator, so a matching prefix means a real descendant: "a/" is a
            // prefix of "a/b/" but not of "ab/". With "a/" at i and "a/b/" at j, below is true and
            // the check fails. Equal paths pass because of the strict size test; the multiset
            // comparison catches those.
            const bool below = results[j].size() > results[i].size() &&
                               results[j].compare(0, results[i].size(), results[i]) == 0;
            EXPECT_FALSE(below) << "listed before a folder below it: " << i << " then " << j;
        }
    }
}

// Paths are relative to the start folder, and "" stands for the start folder itself. The views
// refer to string literals, so they stay valid as long as the cases do.
struct NestedCase {
    const char* name;
    std::vector<std::string_view> tree;
    std::vector<std::string_view> nested;        // relative results in nested mode, any order
    std::vector<std::string_view> defaultMode;  // the same tree in the default mode
    bool needsLinks = false;
};

void PrintTo(const NestedCase& c, std::ostream* os) { *os << c.name; }

class NestedTreeTest : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedTreeTest, ListsEveryFolderHoldingOnlyEmptyFoldersAfterItsSubfolders) {
    const NestedCase& c = GetParam();
    if (c.needsLinks && !testing::CanMakeLinks()) GTEST_SKIP() << "this account cannot make links";
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);

    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        // A copy, so that setting nested leaves mode.options as it was for the default-mode scan
        // further down.
        ScanOptions options = mode.options;
        options.nested = true;
        RecordingOutputs out;
        const ScanSummary summary = ScanInto(tree.root(), out, options);
        EXPECT_TRUE(summary.startListed);
        EXPECT_EQ(AsSet(tree.relative(out.results)), AsSet(c.nested));
        // The multiset comparison cannot see order. The naive scan gives one exact sequence, and
        // each scan mode has to reproduce it.
        EXPECT_EQ(out.results, testing::NaiveNestedEmptyFolders(tree.root())) << "order";
        ExpectParentsAfterTheirSubfolders(out.results);
        EXPECT_EQ(out.log, out.results);
        EXPECT_TRUE(out.unreadable.empty());
        // The status counts listed folders, parents included: 5 in the first case, for d, c, b, e
        // and a.
        EXPECT_EQ(out.status[1], CountText(c.nested.size()));
        EXPECT_EQ(out.status[0], KESTRANE_NATIVE("..."));

        RecordingOutputs plain;
        ScanInto(tree.root(), plain, mode.options);
        EXPECT_EQ(AsSet(tree.relative(plain.results)), AsSet(c.defaultMode)) << "default mode";
        EXPECT_EQ(plain.results, testing::NaiveEmptyFolders(tree.root())) << "default mode order";
    }
}

// A file at the top, such as f.txt, keeps the start folder out of the nested list; without one, as
// in StartFolderItselfQualifies, "" is expected too. In OneFileDeepBelow, x.txt rules out d, c, b
// and a, yet the empty a/b/e/ and a/f/ still count. A hidden folder is still a folder, so .d/
// leaves b/c/ and b/ in the list.
INSTANTIATE_TEST_SUITE_P(
    Trees, NestedTreeTest,
    ::testing::Values(
        NestedCase{"OnlyEmptyFoldersDownSeveralLevels",
                   {"a/b/c/d/", "a/e/", "f.txt"},
                   {"a/b/c/d/", "a/b/c/", "a/b/", "a/e/", "a/"},
                   {"a/b/c/d/", "a/e/"}},
        NestedCase{"OneFileDeepBelow",
                   {"a/b/c/d/x.txt", "a/b/e/", "a/f/", "g.txt"},
                   {"a/b/e/", "a/f/"},
                   {"a/b/e/", "a/f/"}},
        NestedCase{"HiddenFileIsContent",
                   {"a/.hidden", "b/c/.d/", "g.txt"},
                   {"b/c/.d/", "b/c/", "b/"},
                   {"b/c/.d/"}},
        NestedCase{"LinkIsContent",
                   {"a/b/", "a/l -> b", "c/d/", "z.txt"},
                   {"a/b/", "c/d/", "c/"},
                   {"a/b/", "c/d/"},
                   true},
        NestedCase{"DanglingLinkIsContent", {"a/gone -> nowhere", "b/"}, {"b/"}, {"b/"}, true},
        NestedCase{"StartFolderItselfQualifies", {"a/b/", "c/"}, {"a/b/", "a/", "c/", ""}, {"a/b/", "c/"}},
        NestedCase{"EmptyStartFolder", {}, {""}, {""}},
        NestedCase{"SiblingsAndOneThatHoldsAFile",
                   {"m/1/", "m/2/", "m/3/x/", "m/4/", "n/1/", "n/f", "top.txt"},
                   {"m/1/", "m/2/", "m/3/x/", "m/3/", "m/4/", "m/", "n/1/"},
                   {"m/1/", "m/2/", "m/3/x/", "m/4/", "n/1/"}}),
    [](const ::testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

// A stop may come anywhere: a folder is listed only when everything below it was
// seen, so whatever a stopped scan lists is right, in the right order.
TEST(NestedMode, StoppedScanListsOnlyFoldersItSawWhole) {
    TempTree tree;
    for (int i = 0; i < 6; ++i) {
        // Each top folder gives five nested results: a/b/, a/c/, a/, d/ and itself. With the start
        // folder, which holds no file either, the whole list has 6 * 5 + 1 = 31.
        const std::string top = std::string("t").append(std::to_string(i)).append("/");
        tree.add({top + "a/b/", top + "a/c/", top + "d/"});
    }
    const std::vector<NativeString> whole = testing::NaiveNestedEmptyFolders(tree.root());
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (std::size_t stopAtPump : {3u, 10u, 25u, 40u}) {
            SCOPED_TRACE(std::string(mode.name) + ", stop at pump " + std::to_string(stopAtPump));
            ScanOptions options = mode.options;
            options.nested = true;
            RecordingOutputs out;
            // Sets the flag from inside the running scan, at one chosen pump, so the four numbers
            // interrupt it at four different points of its progress.
            out.onPump = [&](NativeStringView) {
                if (out.pumps == stopAtPump) StopFlag = 1;
            };
            const ScanSummary summary = ScanInto(tree.root(), out, options);
            EXPECT_TRUE(summary.stopped);
            // The stop must cost at least one result. This also guards std::equal below, which
            // reads as many elements of whole as out.results has and would run past its end if
            // there were more.
            ASSERT_LT(out.results.size(), whole.size());
            // What was listed is the start of the whole scan's list.
            EXPECT_TRUE(std::equal(out.results.begin(), out.results.end(), whole.begin())) << out.results.size();
            EXPECT_TRUE(out.unreadable.empty()) << "a stop is not a failure to read";
        }
    }
    // StopFlag outlives this test, so the 1 set by the callback must not stay behind for whatever
    // runs next in the process.
    StopFlag = 0;
}

}  // namespace
}  // namespace kestrane
