// kestrane-scan --version: the project's version, and nothing is scanned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrane_version.h"
#include "run_program_posix.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RunProgram;
using testing::TempTree;

// Each case runs the scanner as its own process and compares exit code, standard output and
// standard error in full, so one scanned path printed beside the version fails it.
TEST(KestraneScanVersion, PrintsTheProjectVersionAndScansNothing) {
    TempTree tree{"empty/", "--version/"};
    const std::string version = std::string("kestrane-scan ") + kProgramVersion + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // The two cases with the root pin that the option wins on either side of a path. In the last,
    // "--" turns the same text into a path, so the folder is listed with a trailing slash.
    const Case cases[] = {
        {"alone", {"--version"}, 0, version},
        {"before a path", {"--version", tree.root()}, 0, version},
        {"after a path", {tree.root(), "--version"}, 0, version},
        {"a folder so named, after --", {"--", tree.path("--version")}, 0, tree.path("--version") + "/\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunProgram(KESTRANE_SCAN_EXE, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }

    // Only the mention of the option is checked here, so the help can be reworded freely.
    const auto help = RunProgram(KESTRANE_SCAN_EXE, {"--help"});
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace kestrane
