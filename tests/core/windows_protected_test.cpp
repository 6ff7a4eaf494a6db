// The protected folders of Windows: a drive's own folders at its root, and the
// Windows folder with everything below it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "protected_paths_win32.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

TEST(WindowsProtectedPaths, DriveFoldersAndTheWindowsFolder) {
    // Names are compared whole and without regard to case: "C:\Windows.old\" and "C:\WindowsApps\"
    // merely begin like the Windows folder and are not protected. The drive's own folders count
    // only directly below a root, be it a drive, a share or a "\\?\" form of either, so the same
    // names under "C:\data\" are ordinary.
    const struct {
        const wchar_t* path;
        bool isProtected;
    } cases[] = {
        {L"C:\\", true},
        {L"C:", true},
        {L"\\\\?\\C:\\", true},
        {L"\\\\server\\share\\", true},
        {L"\\\\?\\UNC\\server\\share\\", true},
        {L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\", true},
        {L"C:\\System Volume Information\\", true},
        {L"D:\\system volume information", true},
        {L"C:\\$Recycle.Bin\\", true},
        {L"\\\\?\\C:\\$RECYCLE.BIN\\", true},
        {L"\\\\server\\share\\$Recycle.Bin\\", true},
        {L"C:\\data\\$Recycle.Bin\\", false},
        {L"C:\\data\\System Volume Information\\", false},
        {L"C:\\Windows\\", true},
        {L"c:\\windows\\Temp\\x\\", true},
        {L"\\\\?\\C:\\WINDOWS\\System32\\", true},
        {L"C:\\Windows.old\\", false},
        {L"C:\\WindowsApps\\", false},
        {L"C:\\data\\", false},
        {L"D:\\Windows\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.path).size());
        EXPECT_EQ(IsProtectedWindowsPath(c.path, L"C:\\Windows"), c.isProtected);
    }
    // The same path is protected in the table above, where the Windows folder is passed along;
    // without one, it is just a folder below a drive's root.
    EXPECT_FALSE(IsProtectedWindowsPath(L"C:\\Windows\\", L"")) << "no Windows folder known: only drive rules";
}

// The Windows folder as the scan sees it, pointed at a folder of a fixture tree.
TEST(WindowsProtectedPaths, NothingBelowTheWindowsFolderIsListed) {
    // win/a and win/b/c are empty and would be results if the walk reported them. f.txt gives the
    // root content of its own, so nested mode cannot add the root to the results.
    TempTree tree{"win/a/", "win/b/c/", "data/", "f.txt"};
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (nested ? ", nested" : ""));
            ScanOptions options = mode.options;
            options.nested = nested;
            // Spelled in capitals while the tree has "win", so protection holds only if the scan
            // ignores case when it compares the two.
            options.protection.systemRoot = tree.path("WIN");
            RecordingOutputs out;
            ScanInto(tree.root(), out, options);
            // The same single result is expected in every mode, nested or not: neither the empty
            // folders below win nor, in nested mode, their parents may appear.
            EXPECT_EQ(tree.relative(out.results), std::vector<NativeString>{L"data\\"});
        }
    }
}

}  // namespace
}  // namespace kestrane
