// kestrane-scan.exe on Windows: UTF-16 arguments in, UTF-8 results out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_text.h"
#include "program_under_test.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "run_program_win32.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RunProgram;
using testing::TempTree;

// What the window would list for `path`, as the program prints it.
std::string Expected(const NativeString& path, const std::string& terminator) {
    std::string text;
    // The terminator follows the last result too: x and y with "\n" give "x\ny\n", and a scan
    // without results gives an empty string.
    for (const NativeString& result : testing::RecordedScan(path).results) text += DisplayUtf8(result) + terminator;
    return text;
}

TEST(KestraneScanOnWindows, PrintsResultsAsUtf8) {
    TempTree tree{"a/", "空文件夹/", "\xF0\x9F\x98\x80/", "d/file.txt", "有 空格/x/"};
    // The second start folder has both a space and characters outside ASCII in its own path, so
    // quoting and conversion are tried on the argument as well as on the results.
    for (const NativeString& start : {tree.root(), tree.path("有 空格")}) {
        SCOPED_TRACE(DisplayUtf8(start));
        const std::string lines = Expected(start, "\r\n");  // standard output is in text mode
        // An empty expectation would also match a program that printed nothing.
        ASSERT_FALSE(lines.empty());
        const auto run = RunProgram(ProgramUnderTest(), {start});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, lines);
        EXPECT_EQ(run.err, "");
    }
    // The root with a final backslash must print the same paths as without it. The expected
    // terminator is built by count, because the literal "\0" would turn into an empty string.
    const auto nul = RunProgram(ProgramUnderTest(), {L"-0", tree.root() + L"\\"});
    EXPECT_EQ(nul.exitCode, 0) << nul.err;
    EXPECT_EQ(nul.out, Expected(tree.root(), std::string(1, '\0')));
}

TEST(KestraneScanOnWindows, ExitCodesAndMessages) {
    TempTree tree{"file.txt"};
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        int exitCode;
        std::string inErr;
    };
    // Exit code 2 stands for a path that cannot be listed, 64 for a command line that cannot be
    // used.
    const Case cases[] = {
        {"missing folder", {tree.path("missing")}, 2, "cannot list '" + DisplayUtf8(tree.path("missing")) + "': "},
        {"a file", {tree.path("file.txt")}, 2, "cannot list"},
        {"no path", {}, 64, "PATH is missing"},
        {"unknown option", {L"-x"}, 64, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunProgram(ProgramUnderTest(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("error "), std::string::npos) << "the system's own message: " << run.err;
    }
}

TEST(CommandLine, HandsEveryArgumentOverAsItIs) {
    struct Case {
        std::wstring arg;
        std::wstring quoted;
    };
    // In the last case a\"b has one backslash before its quote, so 2 * 1 + 1 = 3 backslashes are
    // written before it.
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"with space", L"\"with space\""},
        {L"C:\\dir\\", L"C:\\dir\\"},
        {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},  // a final backslash must not escape the quote
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::CommandLine(L"p", {c.arg}), L"p " + c.quoted) << DisplayUtf8(c.arg);
    }
}

TEST(KestraneScanOnWindows, RemoveRemovesWhatItFoundAndPrintsIt) {
    TempTree tree{"a/", "空文件夹/", "b/c/", "d/file.txt"};
    // Taken before the run, since the removal changes what a scan finds.
    const std::string found = Expected(tree.root(), "\r\n");
    const auto run = RunProgram(ProgramUnderTest(), {L"--remove", tree.root()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, found);
    EXPECT_EQ(run.err, "");
    // With c gone, b is empty and becomes the only result: one run does not go on to folders that
    // its own removals emptied. d still holds its file.
    EXPECT_EQ(Expected(tree.root(), "\n"), DisplayUtf8(tree.path("b/")) + "\n");
}

}  // namespace
}  // namespace kestrane
