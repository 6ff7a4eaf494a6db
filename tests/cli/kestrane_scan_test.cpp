#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
        {"help", {"--help"}, 0, "Usage: kestrane-scan [-0] [--remove] PATH", ""},
        {"help names the removal's exit status", {"--help"}, 0, "3 when --remove left folders", ""},
        {"short help", {"-h"}, 0, "Usage:", ""},
        {"no path", {}, 64, "", "PATH is missing"},
        {"two paths", {tree.root(), tree.root()}, 64, "", "only one PATH"},
        {"unknown option", {"-x", tree.root()}, 64, "", "unknown option '-x'"},
        {"missing folder", {tree.path("missing")}, 2, "", "cannot list '" + tree.path("missing") + "': No such file"},
        {"missing folder to remove", {"--remove", tree.path("missing")}, 2, "", "cannot list"},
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

// --remove prints what it removed, in the order found, and nothing else.
TEST(KestraneScan, RemoveRemovesWhatItFoundAndPrintsIt) {
    TempTree tree{"a/", "b/c/", "d/file", "line\nbreak/", "e/"};
    const std::vector<std::string> found = ScanInProcess(tree.root());
    ASSERT_EQ(found.size(), 4u);

    const auto run = RunProgram(kScanner, {"--remove", "-0", tree.root()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Joined(found, '\0'));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ScanInProcess(tree.root()), std::vector<std::string>{tree.path("b/")})
        << "one pass: a parent that became empty stays";
}

// A folder that stays is reported with its reason and makes the exit status 3.
// Root may write anywhere, so the parent is made immutable, which refuses root too.
TEST(KestraneScan, RemoveReportsWhatStayedAndExitsWithThree) {
    TempTree tree{"locked/e/", "x/"};
    const int fd = open(tree.path("locked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto setImmutable = [fd](bool on) {
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    };
    if (!setImmutable(true)) {
        close(fd);
        GTEST_SKIP() << "this file system or user cannot set the immutable flag";
    }
    const auto run = RunProgram(kScanner, {"--remove", tree.root()});
    setImmutable(false);
    close(fd);

    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, tree.path("x/") + "\n");
    EXPECT_EQ(run.err, "kestrane-scan: left '" + tree.path("locked/e/") + "': Operation not permitted\n");
}

}  // namespace
}  // namespace kestrane
