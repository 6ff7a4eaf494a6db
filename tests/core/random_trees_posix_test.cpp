#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "naive_scan.h"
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

// Awkward names mixed with plain ones; each tree uses a name at most once per folder.
const std::vector<std::string> kNames = {
    "a", "b", "A", ".hidden", "..x", "...", "*.*", "sp ace", "new\nline", "tab\t",
    "bad\xFF", "caf\xE9", "空", "文件夹", "-dash", "#hash", "\\back", "q?", "x.y.z", std::string(200, 'L'),
};

// Builds a random tree: folders (some empty, some holding only empty folders),
// files, links to folders (some pointing up, some dangling), up to five levels.
void Grow(TempTree& tree, std::mt19937& random, const std::string& folder, int depth) {
    std::uniform_int_distribution<int> count(0, depth == 0 ? 8 : 5);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::size_t> pick(0, kNames.size() - 1);
    std::vector<std::string> used;
    const int entries = count(random);
    for (int i = 0; i < entries; ++i) {
        std::string name = kNames[pick(random)];
        if (std::find(used.begin(), used.end(), name) != used.end()) continue;
        used.push_back(name);
        const int k = kind(random);
        const std::string path = folder + name;
        if (k < 5 && depth < 5) {
            tree.add(path + "/");
            Grow(tree, random, path + "/", depth + 1);
        } else if (k < 8) {
            tree.addFile(path);
        } else if (k == 8) {
            tree.add(path + " -> ..");
        } else {
            tree.add(path + " -> missing-target");
        }
    }
}

class RandomTreeTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomTreeTest, AgreesWithThePlainScanByteForByteAndInOrder) {
    std::mt19937 random(GetParam());
    TempTree tree;
    Grow(tree, random, "", 0);

    const std::vector<NativeString> expected = testing::NaiveEmptyFolders(tree.root());
    const std::vector<NativeString> expectedNested = testing::NaiveNestedEmptyFolders(tree.root());
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            // A scan that shows no names keeps one file of each folder and no dot
            // entries: the same results.
            for (const bool showsStatus : {true, false}) {
                SCOPED_TRACE(std::string(mode.name) + (nested ? ", nested" : "") +
                             (showsStatus ? "" : ", no names shown"));
                ScanOptions options = mode.options;
                options.nested = nested;
                RecordingOutputs out;
                out.showsStatus = showsStatus;
                ScanInto(tree.root(), out, options);
                EXPECT_EQ(out.results, nested ? expectedNested : expected);
                EXPECT_EQ(out.log, out.results);
                EXPECT_TRUE(out.unreadable.empty());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTreeTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace kestrane
