// Removal of listed folders on Windows: the folder listed, or nothing. Wine makes
// no links; the link cases take theirs from the tree that scripts/test-windows.sh
// prepares (KESTRANE_TEST_LINK_TREE), or make them where this account may.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display_text.h"
#include "fs_ops.h"
#include "long_path_win32.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_listed_folder.h"
#include "restore_folder.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"
#include "windows_link_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

// A link counts as existing by itself, even when its target is gone, because GetFileAttributesW
// reports on the link. A call that fails, for instance on denied access, reads as absent.
bool Exists(const NativeString& path) {
    return GetFileAttributesW(PathForFileCall(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Pairs results and identities by index. ASSERT macros need a void function, so a missing folder
// is reported with ADD_FAILURE and the caller goes on with a default identity.
FolderIdentity IdentityOfResult(const RecordingOutputs& out, const NativeString& folder) {
    for (std::size_t i = 0; i < out.results.size(); ++i) {
        if (out.results[i] == folder) return out.identities[i];
    }
    ADD_FAILURE() << DisplayUtf8(folder) << " was not found";
    return {};
}

// MoveFileW does not replace an existing folder, so a name must be vacated before another folder
// can be moved onto it; the cases below order their moves by that.
bool Move(const NativeString& from, const NativeString& to) { return MoveFileW(from.c_str(), to.c_str()) != 0; }

struct ChangeCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    std::vector<std::string_view> tree;
    const char* listed;
    // Changes the tree after the scan; returns the entries to put back as they were.
    std::function<void(TempTree&, std::vector<std::function<void()>>&)> change;
    RemovalOutcome expected;
    std::vector<const char*> survivors;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class WindowsChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(WindowsChangeTest, RemovesTheListedFolderOrNothing) {
    const ChangeCase& c = GetParam();
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);
    const RecordingOutputs found = testing::RecordedScan(tree.path("start"));
    const NativeString listed = tree.path(c.listed);
    // Taken before the change, because the removal has to compare what the scan saw with what
    // stands at the path now.
    const FolderIdentity identity = IdentityOfResult(found, listed);

    std::vector<std::function<void()>> putBack;
    c.change(tree, putBack);
    const RemovalResult result = RemoveListedFolder(tree.path("start"), listed, identity);
    // EXPECT rather than ASSERT here and below: a fatal failure would return before the tree is
    // put back.
    EXPECT_EQ(result.outcome, c.expected) << "error " << result.error;
    if (c.expected == RemovalOutcome::Removed) {
        EXPECT_FALSE(Exists(listed));
    }
    if (c.expected == RemovalOutcome::NotEmpty) {
        EXPECT_EQ(result.error, static_cast<int>(ERROR_DIR_NOT_EMPTY));
    }
    for (const char* survivor : c.survivors) EXPECT_TRUE(Exists(tree.path(survivor))) << survivor;
    // Last change first: in ParentSwappedForAnotherFolder, start/A/B must go back to X before
    // moved can return to start/A/B, which would otherwise be occupied.
    for (auto it = putBack.rbegin(); it != putBack.rend(); ++it) (*it)();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsChangeTest,
    ::testing::Values(
        ChangeCase{"StillEmpty", {"start/a/e/"}, "start/a/e/", [](TempTree&, auto&) {}, RemovalOutcome::Removed,
                   {"start/a"}},
        ChangeCase{"StartFolderItself", {"start/"}, "start/", [](TempTree&, auto&) {}, RemovalOutcome::Removed, {}},
        ChangeCase{"FolderGainedAFile", {"start/e/"}, "start/e/",
                   [](TempTree& t, auto&) { t.addFile("start/e/new.txt", "written after the scan"); },
                   RemovalOutcome::NotEmpty, {"start/e/new.txt"}},
        ChangeCase{"FolderGone", {"start/e/"}, "start/e/",
                   [](TempTree& t, auto& putBack) {
                       const NativeString e = t.path("start/e");
                       ASSERT_TRUE(RemoveDirectoryW(e.c_str()));
                       putBack.push_back([e] { CreateDirectoryW(e.c_str(), nullptr); });
                   },
                   RemovalOutcome::Gone, {}},
        ChangeCase{"ListedFolderReplacedByAnotherEmptyFolder", {"start/e/", "spare/"}, "start/e/",
                   [](TempTree& t, auto& putBack) {
                       const NativeString e = t.path("start/e"), old = t.path("old-e"), spare = t.path("spare");
                       // Both folders are empty and stand at the same path in turn, so only the
                       // identity tells the listed one from the one now at start/e. Neither may be
                       // removed.
                       ASSERT_TRUE(Move(e, old));
                       ASSERT_TRUE(Move(spare, e));
                       putBack.push_back([=] { Move(old, e); });
                       putBack.push_back([=] { Move(e, spare); });
                   },
                   RemovalOutcome::Changed, {"start/e", "old-e"}},
        ChangeCase{"ParentSwappedForAnotherFolder", {"start/A/B/empty/", "X/empty/"}, "start/A/B/empty/",
                   [](TempTree& t, auto& putBack) {
                       // The swap is one level above the listed folder: start/A/B/empty still
                       // names an empty folder, but it is the one that came from X. Both empty
                       // folders must survive.
                       const NativeString b = t.path("start/A/B"), moved = t.path("moved"), x = t.path("X");
                       ASSERT_TRUE(Move(b, moved));
                       ASSERT_TRUE(Move(x, b));
                       putBack.push_back([=] { Move(moved, b); });
                       putBack.push_back([=] { Move(b, x); });
                   },
                   RemovalOutcome::Changed, {"start/A/B/empty", "moved/empty"}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(WindowsRemoval, PathsBeyondMaxPathAreRemovedAndMadeAgain) {
    TempTree tree;
    std::string chain = "start/";
    // Six levels of 50 letters and a separator give 6 x 51 = 306 characters, 312 with start/,
    // which is past MAX_PATH (260) even before the root is put in front, while each name stays
    // within the 255 characters a single name may have.
    for (int level = 0; level < 6; ++level) chain += std::string(50, static_cast<char>('a' + level)) + "/";
    tree.add(chain);
    const NativeString deepest = tree.path(chain);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(MAX_PATH));
    const RecordingOutputs found = testing::RecordedScan(tree.path("start"));
    // Only the deepest folder is empty; the five above it each hold a folder. The chain ends in a
    // slash, so the expected path ends in a separator as the results do.
    ASSERT_EQ(found.results, std::vector<NativeString>{deepest});

    const RemovalResult removed = RemoveListedFolder(tree.path("start"), deepest, found.identities[0]);
    ASSERT_EQ(removed.outcome, RemovalOutcome::Removed) << removed.error;
    EXPECT_FALSE(Exists(deepest));

    Restorer restorer(tree.path("start"));
    const RestoreResult made = restorer.recreate(deepest, found.identities[0], removed.parent);
    ASSERT_EQ(made.outcome, RestoreOutcome::Restored) << made.error;
    // Takes the identity of the folder just made, not the scanned one, which belonged to the
    // folder that was removed.
    EXPECT_EQ(restorer.finish(deepest, made.identity, removed.attributes), 0);
    EXPECT_TRUE(Exists(deepest));
}

TEST(WindowsRemoval, UndoBringsBackTimesAndLeavesTakenPathsAlone) {
    TempTree tree{"start/e/", "start/taken/", "start/gone/inner/"};
    const NativeString e = tree.path("start/e");
    {
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and
        // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs.
        const HANDLE handle = CreateFileW(e.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // FILETIME lists its low half first, so 0x01C00000 and 0x01B00000 are the high halves of
        // the two times.
        FILETIME accessed{0x12345670u, 0x01C00000u};
        FILETIME written{0x76543210u, 0x01B00000u};
        EXPECT_TRUE(SetFileTime(handle, nullptr, &accessed, &written));
        CloseHandle(handle);
    }
    const RecordingOutputs found = testing::RecordedScan(tree.path("start"));
    // These are start/e, start/taken and start/gone/inner; start/gone is not empty, as it holds
    // inner.
    ASSERT_EQ(found.results.size(), 3u);
    Remover remover(tree.path("start"));
    // Both are filled in the order of found.results, so one index serves all the lists in the undo
    // loop below.
    std::vector<FolderAttributes> removed;
    std::vector<FolderIdentity> parents;
    for (std::size_t i = 0; i < found.results.size(); ++i) {
        const RemovalResult r = remover.remove(found.results[i], found.identities[i]);
        ASSERT_EQ(r.outcome, RemovalOutcome::Removed) << DisplayUtf8(found.results[i]);
        removed.push_back(r.attributes);
        parents.push_back(r.parent);
    }
    tree.addFile("start/taken", "a file took its place");
    // Succeeds only because inner was removed in the loop above; RemoveDirectoryW refuses a folder
    // that holds anything.
    ASSERT_TRUE(RemoveDirectoryW(tree.path("start/gone").c_str()));

    Restorer restorer(tree.path("start"));
    for (std::size_t i = 0; i < found.results.size(); ++i) {
        const NativeString& folder = found.results[i];
        const RestoreResult made = restorer.recreate(folder, found.identities[i], parents[i]);
        if (folder == tree.path("start/taken/")) {
            EXPECT_EQ(made.outcome, RestoreOutcome::Taken);
        } else if (folder == tree.path("start/gone/inner/")) {
            EXPECT_EQ(made.outcome, RestoreOutcome::ParentGone);
        } else {
            // Reached by start/e alone, so the times read through e belong to the folder just
            // made.
            ASSERT_EQ(made.outcome, RestoreOutcome::Restored) << made.error;
            EXPECT_EQ(restorer.finish(folder, made.identity, removed[i]), 0);
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExW(e.c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x01B00000u);
            EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, 0x76543210u);
        }
    }
    CreateDirectoryW(tree.path("start/gone").c_str(), nullptr);  // for the fixture's clean-up
}

// A link where the listed folder was, to another empty folder: opening it must not
// follow it, or the identity of what it points to would be taken for the folder's.
using WindowsLinkRemovalTest = testing::WindowsLinkTreeTest;

TEST_F(WindowsLinkRemovalTest, ALinkInPlaceOfTheListedFolderIsNeverRemovedNorFollowed) {
    const RecordingOutputs found = testing::RecordedScan(root_);
    const FolderIdentity e = IdentityOfResult(found, path(L"loop\\e\\"));
    const FolderIdentity inner = IdentityOfResult(found, path(L"target\\inner\\"));
    // As if holder\empty-link\ had been a listed folder, swapped for a link to
    // loop\e since; and a listed holder\link\inner\ whose parent became a link.
    EXPECT_EQ(RemoveListedFolder(root_, path(L"holder\\empty-link\\"), e).outcome, RemovalOutcome::Changed);
    EXPECT_EQ(RemoveListedFolder(root_, path(L"holder\\link\\inner\\"), e).outcome, RemovalOutcome::Changed);
    EXPECT_TRUE(Exists(path(L"loop\\e")));
    // Exists does not follow links, so this shows that the link itself is still there; the line
    // before shows the same of its target.
    EXPECT_TRUE(Exists(path(L"holder\\empty-link")));
    EXPECT_TRUE(Exists(path(L"target\\inner")));
    EXPECT_TRUE(inner.known);
}

}  // namespace
}  // namespace kestrane
