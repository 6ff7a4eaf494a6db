// --exclude: the glob on a folder's own name, and what the walk does with the
// folders it matches, in both modes and whether or not it reads ahead.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "folder_name_filter.h"
#include "fs_ops.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::NativeFromUtf8;
using testing::RecordingOutputs;
using testing::TempTree;

TEST(FolderNameGlob, MatchesAsFdDoesOnANameOfItsOwn) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"node_modules", "node_modules", true},
        {"node_modules", "node_modules2", false},
        {"node_modules", "xnode_modules", false},
        {"*", "anything", true},
        {"*", ".hidden", true},  // a leading dot is nothing special
        {".*", ".git", true},
        {".*", "git", false},
        {"*.tmp", "a.tmp", true},
        {"*.tmp", "a.tmp.bak", false},
        {"*a*b*c", "xxaxxbxxbxxc", true},  // the star comes back as often as needed
        {"*a*b*c", "xxaxxbxxbxxcx", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"?", "空", true},  // one character, however many bytes it takes
        {"??", "空", false},
        {"空*", "空文件夹", true},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]x", "cx", true},
        {"[!a-c]x", "cx", false},
        {"[^a-c]x", "dx", true},
        {"[]]", "]", true},
        {"[", "[", true},  // no closing bracket: the bracket stands for itself
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"cache[0-9]", "cache7", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.name);
        EXPECT_EQ(GlobMatchesName(NativeFromUtf8(c.pattern), NativeFromUtf8(c.name)), c.matches);
    }
}

// Flaws are found as the matcher reads the pattern: a "[" it takes for itself, a
// "\\" with nothing to escape; what it reads as meant passes.
TEST(FolderNameGlob, FlawsAreWhatTheMatcherTakesLiterallyAgainstTheLook) {
    const struct {
        const char* pattern;
        GlobFlaw flaw;
    } cases[] = {
        {"node_modules", GlobFlaw::None},
        {"cache[0-9]", GlobFlaw::None},
        {"[]]", GlobFlaw::None},      // a "]" first is one of the characters
        {"[!]]", GlobFlaw::None},
        {"[a[b]", GlobFlaw::None},    // a "[" inside a bracket expression is a character
        {"\\[x", GlobFlaw::None},      // escaped: meant as the character
        {"a\\\\", GlobFlaw::None},     // an escaped backslash at the end
        {"[a\\]]", GlobFlaw::None},    // an escaped "]" inside, then the closing one
        {"", GlobFlaw::None},
        {"[", GlobFlaw::UnclosedBracket},
        {"a[b", GlobFlaw::UnclosedBracket},
        {"[]", GlobFlaw::UnclosedBracket},    // the "]" is a character: nothing closes
        {"[!]", GlobFlaw::UnclosedBracket},
        {"[a\\]", GlobFlaw::UnclosedBracket},  // the "]" is escaped
        {"[ab]x[", GlobFlaw::UnclosedBracket},  // the first closes, the second does not
        {"\\", GlobFlaw::TrailingEscape},
        {"abc\\", GlobFlaw::TrailingEscape},
        {"a\\\\\\", GlobFlaw::TrailingEscape},  // an escaped backslash, then one alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FindGlobFlaw(NativeFromUtf8(c.pattern)), c.flaw);
    }
}

TEST(FolderNameGlob, CaseCountsWhereTheFileSystemTellsCasesApart) {
    const FolderNameFilter filter({NativeFromUtf8("node_modules")});
    EXPECT_TRUE(filter.excludes(NativeFromUtf8("node_modules")));
    EXPECT_EQ(filter.excludes(NativeFromUtf8("Node_Modules")), !kNamesCompareExactly);
    EXPECT_FALSE(FolderNameFilter().excludes(NativeFromUtf8("node_modules")));
}

std::set<NativeString> Natives(const std::set<std::string>& relative) {
    std::set<NativeString> out;
    for (const std::string& r : relative) out.insert(NativeFromUtf8(r));
    return out;
}

struct ExcludeCase {
    const char* name;
    std::vector<std::string_view> tree;
    std::vector<const char*> exclude;
    std::set<std::string> expected;
    std::set<std::string> expectedNested;
    const char* start = "";
};

void PrintTo(const ExcludeCase& c, std::ostream* os) { *os << c.name; }

class ExcludeTest : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(ExcludeTest, ExcludedFoldersAreNotEnteredAndCountAsContent) {
    const ExcludeCase& c = GetParam();
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (nested ? ", nested" : ""));
            ScanOptions options = mode.options;
            options.nested = nested;
            for (const char* pattern : c.exclude) options.exclude.push_back(NativeFromUtf8(pattern));
            RecordingOutputs out;
            ScanInto(tree.path(c.start), out, options);
            const std::vector<NativeString> relative = tree.relative(out.results);
            const std::set<NativeString> found(relative.begin(), relative.end());
            EXPECT_EQ(found, Natives(nested ? c.expectedNested : c.expected));
            EXPECT_EQ(out.results.size(), found.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ExcludeTest,
    ::testing::Values(
        ExcludeCase{"NothingExcluded",
                    {"node_modules/a/", "keep/", "x/node_modules/", "x/y/", "f"}, {},
                    {"node_modules/a/", "keep/", "x/node_modules/", "x/y/"},
                    {"node_modules/a/", "node_modules/", "keep/", "x/node_modules/", "x/y/", "x/"}},
        ExcludeCase{"ByNameAtEveryDepth",
                    {"node_modules/a/", "keep/", "x/node_modules/", "x/y/", "f"}, {"node_modules"},
                    {"keep/", "x/y/"}, {"keep/", "x/y/"}},
        ExcludeCase{"SeveralPatterns",
                    {".git/objects/", "build-1/", "build-2/o/", "src/", "f"}, {".*", "build-?"},
                    {"src/"}, {"src/"}},
        // Excluded folders are content: a parent holding one is not empty.
        ExcludeCase{"ParentOfAnExcludedFolderIsNotEmpty", {"p/cache/"}, {"cache"}, {}, {}},
        // The start folder is scanned whatever its name.
        ExcludeCase{"StartFolderIsNeverExcluded", {"node_modules/a/"}, {"node_modules"},
                    {"node_modules/a/"}, {"node_modules/a/", "node_modules/"}, "node_modules"}),
    [](const ::testing::TestParamInfo<ExcludeCase>& info) { return std::string(info.param.name); });

// Excluded folders among hundreds of subfolders: the read-ahead, which takes
// subfolders in runs, must pass over exactly the folders the walk does.
TEST(Exclude, WideFolderReadAheadAgreesWithTheWalk) {
    TempTree tree;
    std::set<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0: tree.add("skip" + n + "/inner/"); break;
            case 1:
                tree.add("w" + n + "/");
                expected.insert("w" + n + "/");
                break;
            default:
                tree.add("w" + n + "/deep/er/");
                expected.insert("w" + n + "/deep/er/");
                break;
        }
    }
    std::vector<NativeString> firstOrder;
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        ScanOptions options = mode.options;
        options.exclude = {NativeFromUtf8("skip*")};
        RecordingOutputs out;
        ScanInto(tree.root(), out, options);
        const std::vector<NativeString> relative = tree.relative(out.results);
        EXPECT_EQ(std::set<NativeString>(relative.begin(), relative.end()), Natives(expected));
        if (firstOrder.empty()) {
            firstOrder = out.results;
        } else {
            EXPECT_EQ(out.results, firstOrder) << "the same order either way";
        }
    }
}

}  // namespace
}  // namespace kestrane
