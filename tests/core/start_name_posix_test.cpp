// The start folder itself is listed only when the path it was given as can remove
// it: not when that path is a link to it, nor when it ends in "." or "..". What lies
// below is scanned and listed as ever, in the default and the nested mode alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_listed_folder.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "start_name.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

// Runs the scan from `folder` as the working folder, and goes back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) {
        char* was = getcwd(nullptr, 0);
        EXPECT_NE(was, nullptr);
        if (was != nullptr) was_ = was;
        free(was);
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    ~WorkingFolder() { EXPECT_EQ(chdir(was_.c_str()), 0) << was_; }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string was_;
};

struct StartCase {
    const char* name;
    const char* cwd;    // below the tree's root, "" for the root
    const char* start;  // as typed there
    StartName startName;
    bool startEmpty;  // else it holds only empty folders: a result in nested mode alone
    std::vector<std::string> plain;   // results in the default mode, in order
    std::vector<std::string> nested;  // results in nested mode, in order
};

// Tree: e/ (empty), n/a/b/ (only empty folders), le -> e, ln -> n.
const StartCase kStartCases[] = {
    {"the folder's own name, empty", "", "e", StartName::Own, true, {"e/"}, {"e/"}},
    {"the folder's own name, only empty folders", "", "n", StartName::Own, false, {"n/a/b/"}, {"n/a/b/", "n/a/", "n/"}},
    {"a link to an empty folder", "", "le", StartName::Link, true, {}, {}},
    {"a link to an empty folder, with a separator", "", "le/", StartName::Link, true, {}, {}},
    {"a link to a folder of empty folders", "", "ln", StartName::Link, false, {"ln/a/b/"}, {"ln/a/b/", "ln/a/"}},
    {"a link above the start, not at its end", "", "ln/a", StartName::Own, false, {"ln/a/b/"}, {"ln/a/b/", "ln/a/"}},
    {"dot, empty", "e", ".", StartName::Dots, true, {}, {}},
    {"dot with a separator, empty", "e", "./", StartName::Dots, true, {}, {}},
    {"dot, only empty folders", "n", ".", StartName::Dots, false, {"./a/b/"}, {"./a/b/", "./a/"}},
    {"dot-dot", "n/a", "..", StartName::Dots, false, {"../a/b/"}, {"../a/b/", "../a/"}},
    {"a path ending in /..", "", "n/a/..", StartName::Dots, false, {"n/a/../a/b/"}, {"n/a/../a/b/", "n/a/../a/"}},
    {"a path ending in /.", "", "e/.", StartName::Dots, true, {}, {}},
    {"a path ending in /./", "", "n/./", StartName::Dots, false, {"n/./a/b/"}, {"n/./a/b/", "n/./a/"}},
};

TEST(StartName, StartIsListedOnlyWhereItsPathCanRemoveIt) {
    TempTree tree{"e/", "n/a/b/", "le -> e", "ln -> n"};
    for (const StartCase& c : kStartCases) {
        for (const bool nested : {false, true}) {
            for (const testing::ScanMode& mode : testing::kScanModes) {
                SCOPED_TRACE(std::string(c.name) + (nested ? ", nested, " : ", default mode, ") + mode.name);
                const WorkingFolder in(c.cwd[0] == '\0' ? tree.root() : tree.path(c.cwd));
                EXPECT_EQ(StartNameOf(c.start), c.startName);
                ScanOptions options = mode.options;
                options.nested = nested;
                RecordingOutputs out;
                const ScanSummary summary = testing::ScanInto(c.start, out, options);
                ASSERT_TRUE(summary.startListed);
                const std::vector<std::string>& expected = nested ? c.nested : c.plain;
                EXPECT_EQ(out.results, expected);
                // Left out is said only of a start that would have been a result.
                EXPECT_EQ(summary.startName, c.startName);
                EXPECT_EQ(summary.startLeftOut, c.startName != StartName::Own && (c.startEmpty || nested));
                // Every result can be removed by the path listed.
                Remover remover(c.start);
                for (std::size_t i = 0; i < out.results.size(); ++i) {
                    EXPECT_EQ(remover.remove(out.results[i], out.identities[i]).outcome, RemovalOutcome::Removed)
                        << out.results[i];
                }
                // Made again, parents first, for the next case.
                for (auto folder = out.results.rbegin(); folder != out.results.rend(); ++folder) {
                    const std::string plain = std::filesystem::path(*folder).lexically_normal().string();
                    EXPECT_EQ(mkdir(plain.c_str(), 0755), 0) << plain;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrane
