#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_outputs.h"
#include "run_program_posix.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::RunProgram;
using testing::TempTree;

const std::string kScanner = KESTRANE_SCAN_EXE;

std::string Joined(const std::vector<std::string>& items, char terminator) {
    std::string out;
    for (const std::string& item : items) out += item + terminator;
    return out;
}

std::vector<std::string> ScanInProcess(const std::string& path) {
    RecordingOutputs out;
    StopFlag = 0;
    ScanFolder(path, out);
    return out.results;
}

TEST(KestraneScan, PrintsWhatTheWindowWouldListByteForByte) {
    TempTree tree{"a/", "b/c/", "d/file", "line\nbreak/", "bad\xFF/", "空/"};
    const std::vector<std::string> expected = ScanInProcess(tree.root());
    ASSERT_EQ(expected.size(), 5u);

    const auto lines = RunProgram(kScanner, {tree.root()});
    EXPECT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_EQ(lines.out, Joined(expected, '\n'));
    EXPECT_EQ(lines.err, "");

    const auto nul = RunProgram(kScanner, {"-0", tree.root() + "/"});
    EXPECT_EQ(nul.exitCode, 0) << nul.err;
    EXPECT_EQ(nul.out, Joined(expected, '\0'));
}

TEST(KestraneScan, ExitCodesAndMessages) {
    TempTree tree{"file.txt", "-dashed/"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string inOut;  // must appear on stdout
        std::string inErr;  // must appear on stderr
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: kestrane-scan [-0] PATH", ""},
        {"short help", {"-h"}, 0, "Usage:", ""},
        {"no path", {}, 64, "", "PATH is missing"},
        {"two paths", {tree.root(), tree.root()}, 64, "", "only one PATH"},
        {"unknown option", {"-x", tree.root()}, 64, "", "unknown option '-x'"},
        {"missing folder", {tree.path("missing")}, 2, "", "cannot list '" + tree.path("missing") + "': No such file"},
        {"a file", {tree.path("file.txt")}, 2, "", "cannot list"},
        {"path after --", {"--", tree.path("-dashed")}, 0, tree.path("-dashed") + "/\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunProgram(kScanner, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(KestraneScan, ProgressOnATerminalIsErasedAndLeavesOutputAlone) {
    TempTree tree{"a/", "b/c/", "d/e.txt"};
    const auto run = RunProgram(kScanner, {tree.root()}, /*stderrOnTerminal=*/true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Joined(ScanInProcess(tree.root()), '\n'));
    EXPECT_NE(run.err.find(" found  "), std::string::npos) << run.err;
    const std::string erase = "\r\x1b[K";
    ASSERT_GE(run.err.size(), erase.size());
    EXPECT_EQ(run.err.substr(run.err.size() - erase.size()), erase) << "the last line is erased";
}

TEST(KestraneScan, ProgressNeverCarriesControlCharactersFromNames) {
    TempTree tree{"evil\x1b]0;title\x07/", "x/"};
    const auto run = RunProgram(kScanner, {tree.root()}, /*stderrOnTerminal=*/true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.find('\x07'), std::string::npos);
    EXPECT_EQ(run.err.find("\x1b]"), std::string::npos);
}

}  // namespace
}  // namespace kestrane
