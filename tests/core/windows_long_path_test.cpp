// Paths beyond MAX_PATH: listed, tested and removed through the "\\?\" form.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "display_text.h"
#include "folder_is_empty.h"
#include "long_path_win32.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_folder.h"
#include "remove_listed_folder.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

// On success the call returns the length without the terminating null, so n is exactly the number
// of characters to copy.
std::wstring CurrentFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, n);
}

// Takes its argument by value and edits that copy, so the caller's backslash path stays as it was
// for the expected value.
std::wstring Slashed(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return path;
}

TEST(PathForFileCall, KeepsShortPathsAndGivesLongOnesTheVerbatimForm) {
    const std::wstring segment(60, L's');
    std::wstring longTail;  // 305 characters
    // Each round adds 60 letters and a separator: 5 * 61 = 305.
    for (int i = 0; i < 5; ++i) longTail += segment + L"\\";
    // 247 characters: the longest plain path handed on as it is.
    const std::wstring edge =
        L"C:\\" + segment + L"\\" + segment + L"\\" + segment + L"\\" + std::wstring(60, L'x') + L"\\";
    // A relative path is expected to be completed with the current folder. That ends in a
    // separator only when it is a drive's root, so one is added just where it is missing.
    std::wstring here = CurrentFolder();
    if (here.back() != L'\\') here += L'\\';
    struct Case {
        const char* name;
        std::wstring path;
        std::size_t suffix;
        std::wstring expected;
    };
    // The suffix is a length to allow for beyond the path: edge has 3 + 4 * 61 = 247 characters
    // and stays plain with 0, but with 12 more it counts as 259 and takes the prefix. Windows does
    // not normalise what follows "\\?\", so slashes and dot folders must be resolved first. In the
    // dot folder row substr(61) drops the first segment and its separator, already written out
    // before ".\gone\..", so the result is the whole longTail again.
    const Case cases[] = {
        {"short, as given", L"C:\\data\\x\\", 0, L"C:\\data\\x\\"},
        {"short relative, as given", L"data\\x", 0, L"data\\x"},
        {"short, forward slashes kept", L"C:/data/x/", 0, L"C:/data/x/"},
        {"root of the current drive", L"\\", 3, L"\\"},
        {"long drive path", L"C:\\" + longTail, 0, L"\\\\?\\C:\\" + longTail},
        {"longest that stays as given", edge, 0, edge},
        {"short, but not with its suffix", edge, 12, L"\\\\?\\" + edge},
        {"long, separators made native", L"C:/" + Slashed(longTail), 0, L"\\\\?\\C:\\" + longTail},
        {"long, dot folders resolved", L"C:\\" + segment + L"\\.\\gone\\..\\" + longTail.substr(61), 0,
         L"\\\\?\\C:\\" + longTail},
        {"long network path", L"\\\\server\\share\\" + longTail, 0, L"\\\\?\\UNC\\server\\share\\" + longTail},
        {"long relative path", longTail, 0, L"\\\\?\\" + here + longTail},
        {"verbatim already", L"\\\\?\\C:\\" + longTail, 0, L"\\\\?\\C:\\" + longTail},
        {"device path", L"\\\\.\\C:\\x", 0, L"\\\\.\\C:\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathForFileCall(c.path, c.suffix), c.expected);
    }
}

// A chain of folders whose deepest path is far beyond MAX_PATH.
class LongPathTest : public ::testing::Test {
protected:
    // Builds eight nested folders, one per level, named with 50 equal letters from 'a' to 'h'.
    // With separators that is 8 * 51 = 408 characters below the root, more than MAX_PATH wherever
    // the tree lies. Each parent is added before its child.
    void SetUp() override {
        std::string chain;
        for (int level = 0; level < 8; ++level) {
            chain += std::string(50, static_cast<char>('a' + level)) + "/";
            tree.add(chain);
        }
        // This file keeps the parent from being empty once the deepest folder is gone, which the
        // removal test depends on.
        tree.addFile(chain.substr(0, chain.size() - 1) + ".txt");  // a file beside the deepest folder
        deepest = tree.path(chain);
        ASSERT_GT(deepest.size(), static_cast<std::size_t>(MAX_PATH));
    }
    TempTree tree;
    NativeString deepest;  // with its final separator
};

TEST_F(LongPathTest, IsFoundTestedAndRemoved) {
    RecordingOutputs out;
    const ScanSummary summary = ScanInto(tree.root(), out);
    EXPECT_TRUE(summary.startListed);
    // An ASSERT, because the removal below uses identities[0], which belongs to this single
    // result.
    ASSERT_EQ(out.results, std::vector<NativeString>{deepest});

    // 51 is the deepest name's 50 letters and its final separator; what remains ends with the
    // parent's own separator.
    const NativeString parent = deepest.substr(0, deepest.size() - 51);
    EXPECT_FALSE(FolderIsEmpty(parent)) << "its parent lists its content";
    EXPECT_TRUE(FolderIsEmpty(deepest));

    ASSERT_EQ(RemoveListedFolder(tree.root(), deepest, out.identities[0]).outcome, RemovalOutcome::Removed);
    EXPECT_NE(RemoveEmptyFolder(parent), 0) << "the parent still holds a file";
    RecordingOutputs after;
    // With the deepest folder removed its parent holds only the text file, so no folder in the
    // chain counts as empty any more.
    ScanFolder(tree.root(), after);
    EXPECT_TRUE(after.results.empty()) << DisplayUtf8(after.results.empty() ? L"" : after.results[0]);
}

TEST_F(LongPathTest, CanBeTheStartFolder) {
    RecordingOutputs out;
    // The start is passed without its final separator and is itself empty; it must come back as a
    // result, with the separator added.
    const ScanSummary summary = ScanInto(deepest.substr(0, deepest.size() - 1), out);
    EXPECT_TRUE(summary.startListed);
    EXPECT_EQ(out.results, std::vector<NativeString>{deepest});
}

}  // namespace
}  // namespace kestrane
