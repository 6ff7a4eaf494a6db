// Removal in the window: what leaves the list and what stays, what panel 0 and the
// log say, stopping a removal, and undo. The trees are changed between the scan and
// the removal as another program (or person) could change them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "changing_tree.h"
#include "descriptor_limit_posix.h"
#include "folder_identity_at_linux.h"
#include "folder_made_again_linux.h"
#include "list_removal.h"
#include "native_path_qt.h"
#include "removal_texts.h"
#include "result_list_model.h"
#include "window_outputs.h"
#include "stop_flag.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

const QString kAllRemoved = QStringLiteral("所有空目录删除完成.");

bool Exists(const NativeString& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

NativeString Folder(const ChangingTree& tree, std::string_view relative) {
    return tree.path(relative) + kSeparator;
}

// "start/a" for the listed folder ".../start/a/".
std::string RelativeName(const ChangingTree& tree, const NativeString& folder) {
    const NativeString relative = tree.tree.relative({folder})[0];
    return relative.substr(0, relative.size() - 1);
}

QString CannotRemove(const NativeString& folder, const char* reason) {
    return QStringLiteral("无法删除 ") + DisplayTextOf(folder) + QStringLiteral("：") + QString::fromUtf8(reason);
}

// Sets or clears the immutable flag, which refuses root as well: the one refusal
// root meets on a plain file system.
bool SetImmutable(const NativeString& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// What the window says of a folder that holds something now.
constexpr const char* kNotEmpty = "文件夹不为空";

struct RemoveAllCase {
    const char* scenario;
    std::vector<std::string_view> tree;  // scanned from "start"
    std::function<void(ChangingTree&)> change;
    std::vector<const char*> staying;  // entries left in the list, in list order
    const char* reason;                // of each entry that stays
    QString panel;
    std::vector<const char*> survivors;  // still on the disk
    // Entries that leave the list although their folders stay: they hold something now.
    std::vector<const char*> notEmpty = {};
    bool nested = false;
};

void PrintTo(const RemoveAllCase& c, std::ostream* out) { *out << c.scenario; }

class RemoveAllOutcomeTest : public ::testing::TestWithParam<RemoveAllCase> {};

TEST_P(RemoveAllOutcomeTest, ListPanelAndLogSayWhatStayedAndWhy) {
    const RemoveAllCase& c = GetParam();
    ChangingTree tree(c.tree);
    WindowHarness window;
    window.child<QCheckBox>("CheckBox_Nested")->setChecked(c.nested);
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    const QStringList scanLog = window.logLines();
    ASSERT_FALSE(listed.empty());

    c.change(tree);
    if (HasFailure() || IsSkipped()) return;
    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);

    std::vector<NativeString> staying;
    for (const char* entry : c.staying) staying.push_back(Folder(tree, entry));
    std::vector<NativeString> notEmpty;
    for (const char* entry : c.notEmpty) notEmpty.push_back(Folder(tree, entry));
    const auto holds = [](const std::vector<NativeString>& folders, const NativeString& folder) {
        return std::find(folders.begin(), folders.end(), folder) != folders.end();
    };
    // One line for each folder that was not removed, in the order tried.
    QStringList expectedLog = scanLog;
    for (const NativeString& folder : listed) {
        if (holds(staying, folder)) expectedLog << CannotRemove(folder, c.reason);
        if (holds(notEmpty, folder)) expectedLog << CannotRemove(folder, kNotEmpty);
    }
    EXPECT_EQ(window.listedPaths(), staying);
    EXPECT_EQ(window.panel(0), c.panel);
    EXPECT_EQ(window.logLines(), expectedLog) << "earlier lines stay, one line for each folder that stayed";
    for (const NativeString& folder : listed) {
        if (!holds(staying, folder)) {
            // Gone from the list but still on the disk: only when it holds something,
            // and then it was reported.
            EXPECT_EQ(Exists(folder), holds(notEmpty, folder)) << folder;
            if (Exists(folder)) {
                EXPECT_FALSE(std::filesystem::is_empty(std::filesystem::path(folder))) << folder;
            }
        }
    }
    for (const char* survivor : c.survivors) EXPECT_TRUE(Exists(tree.path(survivor))) << survivor;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RemoveAllOutcomeTest,
    ::testing::Values(
        RemoveAllCase{"AllStillEmpty", {"start/a/", "start/b/c/", "start/d/f"}, [](ChangingTree&) {}, {}, "",
                      kAllRemoved, {"start/b", "start/d/f"}},
        // No longer a result, so it leaves the list; but it was not removed.
        RemoveAllCase{"OneGainedAFile", {"start/a/", "start/b/"},
                      [](ChangingTree& t) { t.tree.addFile("start/b/new.txt"); }, {}, "",
                      QStringLiteral("已删除1个空文件夹，1个无法删除"), {"start/b/new.txt"}, {"start/b"}},
        // Nothing to remove and nothing for the log, but not removed by this command.
        RemoveAllCase{"OneGoneMeanwhile", {"start/a/", "start/b/"},
                      [](ChangingTree& t) { t.removeFolder("start/b"); }, {}, "",
                      QStringLiteral("已删除1个空文件夹，0个无法删除，1个已不存在"), {"start"}},
        // A folder that held only empty folders holds what stayed of them.
        // The file keeps the start folder itself out of the nested list.
        RemoveAllCase{"NestedChildGainedAFile", {"start/p/c/", "start/q/", "start/keep.txt"},
                      [](ChangingTree& t) { t.tree.addFile("start/p/c/new.txt"); }, {}, "",
                      QStringLiteral("已删除1个空文件夹，2个无法删除"), {"start/p/c/new.txt"},
                      {"start/p/c", "start/p"}, true},
        RemoveAllCase{"NestedChildSwappedForALink", {"start/p/c/", "start/q/", "start/keep.txt", "X/"},
                      [](ChangingTree& t) {
                          t.move("start/p/c", "old-c");
                          t.link("start/p/c", t.path("X"));
                      },
                      {"start/p/c"}, "已被改动", QStringLiteral("已删除1个空文件夹，2个无法删除"),
                      {"X", "old-c"}, {"start/p"}, true},
        RemoveAllCase{"ParentSwappedForALink", {"start/A/B/empty/", "start/e/", "X/empty/"},
                      [](ChangingTree& t) {
                          t.move("start/A/B", "moved");
                          t.link("start/A/B", t.path("X"));
                      },
                      {"start/A/B/empty"}, "已被改动", QStringLiteral("已删除1个空文件夹，1个无法删除"),
                      {"X/empty", "moved/empty"}},
        RemoveAllCase{"ListedFolderReplacedByAnotherEmptyFolder", {"start/e/", "spare/"},
                      [](ChangingTree& t) {
                          t.move("start/e", "old-e");
                          t.move("spare", "start/e");
                      },
                      {"start/e"}, "已被改动", QStringLiteral("已删除0个空文件夹，1个无法删除"),
                      {"start/e", "old-e"}},
        // Removed and made again at once: the new folder has the old one's inode.
        RemoveAllCase{"ListedFolderMadeAgainWithItsInode", {"start/e/", "start/f/"},
                      [](ChangingTree& t) {
                          const std::string why = MakeFolderAgain(t.path("start/e"));
                          if (!why.empty()) GTEST_SKIP() << why;
                      },
                      {"start/e"}, "已被改动", QStringLiteral("已删除1个空文件夹，1个无法删除"),
                      {"start/e"}},
        RemoveAllCase{"ParentThatRefusesEveryone", {"start/locked/e/", "start/f/"},
                      [](ChangingTree& t) {
                          const NativeString locked = t.path("start/locked");
                          if (!SetImmutable(locked, true)) {
                              GTEST_SKIP() << "this file system or user cannot set the immutable flag: "
                                           << std::strerror(errno);
                          }
                          t.atEnd([locked] { SetImmutable(locked, false); });
                      },
                      {"start/locked/e"}, "权限不足", QStringLiteral("已删除1个空文件夹，1个无法删除"),
                      {"start/locked/e"}}),
    [](const ::testing::TestParamInfo<RemoveAllCase>& info) { return std::string(info.param.scenario); });

// The reasons a user reads, for what the system can refuse and the mounts and
// permissions cannot always be made here to show.
TEST(RemovalTexts, NameTheReasonAFolderStayed) {
    struct Case {
        RemovalOutcome outcome;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {RemovalOutcome::Changed, 0, "已被改动"},
        {RemovalOutcome::Refused, EACCES, "权限不足"},
        {RemovalOutcome::Refused, EPERM, "权限不足"},
        {RemovalOutcome::Refused, EBUSY, "正在使用"},
        {RemovalOutcome::Refused, EROFS, "只读文件系统"},
        {RemovalOutcome::Refused, EOPNOTSUPP, "文件系统不支持"},
        {RemovalOutcome::Refused, ENOSYS, "文件系统不支持"},  // what a FUSE file system may say
        {RemovalOutcome::Refused, EIO, "Input/output error"},  // the system's own message
        {RemovalOutcome::NotEmpty, ENOTEMPTY, kNotEmpty},
        {RemovalOutcome::NotEmpty, EEXIST, kNotEmpty},  // what some file systems say instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const RemovalResult result{c.outcome, c.error, {}, {}};
        EXPECT_EQ(DisplayTextOf(CannotRemoveLine("/t/a/", result)),
                  QStringLiteral("无法删除 /t/a/：") + QString::fromUtf8(c.reason));
    }
    // Undo giving a folder back its attributes, on a file system without them.
    EXPECT_EQ(DisplayTextOf(CannotFinishLine("/t/a/", ENOSYS)), QStringLiteral("无法恢复属性 /t/a/：文件系统不支持"));
}

// Panel 0 after a removal: "all removed" only when nothing stayed, was already gone
// or was left untried; the counts otherwise, and always for one entry removed.
TEST(RemovalTexts, ClaimAllRemovedOnlyWhenEveryFolderWasRemoved) {
    struct Case {
        RemovalCounts counts;
        const char* done;   // 删除空目录
        const char* count;  // the counts alone
    };
    const Case cases[] = {
        {{.removed = 3}, "所有空目录删除完成.", "已删除3个空文件夹，0个无法删除"},
        {{}, "所有空目录删除完成.", "已删除0个空文件夹，0个无法删除"},
        {{.removed = 3, .stayed = 2}, "已删除3个空文件夹，2个无法删除", "已删除3个空文件夹，2个无法删除"},
        {{.removed = 3, .notReached = 7}, "已删除3个空文件夹，0个无法删除，7个已取消",
         "已删除3个空文件夹，0个无法删除，7个已取消"},
        {{.gone = 4}, "已删除0个空文件夹，0个无法删除，4个已不存在", "已删除0个空文件夹，0个无法删除，4个已不存在"},
        {{.removed = 1, .stayed = 2, .gone = 3, .notReached = 4},
         "已删除1个空文件夹，2个无法删除，3个已不存在，4个已取消", "已删除1个空文件夹，2个无法删除，3个已不存在，4个已取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        EXPECT_EQ(RemovalDoneText(c.counts), QString::fromUtf8(c.done));
        EXPECT_EQ(RemovalCountText(c.counts), QString::fromUtf8(c.count));
    }
}

// One entry removed: what was not removed gives its reason in panel 0 and the log,
// whether its entry stays or, holding something now, leaves the list.
TEST(RemoveSelectedTest, EntryThatWasNotRemovedGivesItsReasonInPanelZero) {
    struct Case {
        const char* name;
        std::function<void(ChangingTree&, const std::string&)> change;  // of the first entry's folder
        bool stays;          // in the list
        bool onDisk;         // the folder, afterwards
        const char* reason;  // nullptr: nothing for the log
    };
    const Case cases[] = {
        {"swapped for a link",
         [](ChangingTree& t, const std::string& name) {
             t.move(name, "old");
             t.link(name, t.path("X"));
         },
         true, true, "已被改动"},
        {"gained a file", [](ChangingTree& t, const std::string& name) { t.tree.addFile(name + "/new.txt"); },
         false, true, kNotEmpty},
        {"gone", [](ChangingTree& t, const std::string& name) { t.removeFolder(name); }, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangingTree tree({"start/a/", "start/b/", "X/"});
        WindowHarness window;
        window.scan(tree.path("start"));
        const std::vector<NativeString> listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 2u);
        const QStringList logBefore = window.logLines();
        c.change(tree, RelativeName(tree, listed[0]));

        window.select(0);
        window.child<QAction>("N3")->trigger();
        EXPECT_EQ(window.listedPaths(), c.stays ? listed : std::vector<NativeString>{listed[1]});
        EXPECT_EQ(Exists(listed[0]), c.onDisk);
        if (c.reason != nullptr) {
            EXPECT_EQ(window.panel(0), CannotRemove(listed[0], c.reason));
            EXPECT_EQ(window.logLines(), logBefore + QStringList{CannotRemove(listed[0], c.reason)});
        } else {
            EXPECT_EQ(window.panel(0), QStringLiteral("已删除0个空文件夹，0个无法删除，1个已不存在"));
            EXPECT_EQ(window.logLines(), logBefore);
        }
        EXPECT_TRUE(Exists(tree.path("X")));
        EXPECT_FALSE(window.child<QAction>("N4")->isEnabled()) << "nothing was removed";
    }
}

// One entry removed whose folder holds listed folders (the nested mode lists folders
// holding only empty folders after those inside them): the listed folders inside go
// first, deepest first, then the folder itself, and one undo brings all of them back.
// When one of them stays, the selected folder holds it: no longer empty, it leaves
// the list as under 删除空目录, while the one that stayed fares by its own reason.
// Two branches of different depths make the order of removal differ from the list's
// whatever order the folders were listed in, so undo has to put them back in order.
struct SingleRemovalCase {
    const char* scenario;
    std::vector<std::string_view> tree;  // scanned from "start" in the nested mode
    const char* selected;
    std::function<void(ChangingTree&)> change;
    std::vector<const char*> removed;                          // gone from the disk and the list
    std::vector<std::pair<const char*, const char*>> stayed;  // entry and reason, in the order tried
    QString panel;
};

void PrintTo(const SingleRemovalCase& c, std::ostream* out) { *out << c.scenario; }

class SingleRemovalTest : public ::testing::TestWithParam<SingleRemovalCase> {};

TEST_P(SingleRemovalTest, TakesTheListedFoldersInsideAndUndoBringsAllBack) {
    const SingleRemovalCase& c = GetParam();
    ChangingTree tree(c.tree);
    WindowHarness window;
    window.child<QCheckBox>("CheckBox_Nested")->setChecked(true);
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    const auto rowOf = [&listed](const NativeString& folder) {
        return static_cast<int>(std::find(listed.begin(), listed.end(), folder) - listed.begin());
    };
    const int selected = rowOf(Folder(tree, c.selected));
    ASSERT_LT(selected, static_cast<int>(listed.size())) << c.selected << " is listed";
    std::vector<NativeString> removed;
    for (const char* entry : c.removed) {
        removed.push_back(Folder(tree, entry));
        ASSERT_LT(rowOf(removed.back()), static_cast<int>(listed.size())) << entry << " is listed";
    }
    QStringList expectedLog = window.logLines();
    c.change(tree);
    if (HasFailure() || IsSkipped()) return;

    window.select(selected);
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
    QTest::keyClick(window.list(), Qt::Key_Delete);

    // A folder that holds something now is no longer a result.
    std::vector<NativeString> leaving = removed;
    for (const auto& [entry, reason] : c.stayed) {
        if (std::string_view(reason) == kNotEmpty) leaving.push_back(Folder(tree, entry));
    }
    std::vector<NativeString> staying;  // in list order
    for (const NativeString& folder : listed) {
        if (std::find(leaving.begin(), leaving.end(), folder) == leaving.end()) staying.push_back(folder);
    }
    EXPECT_EQ(window.listedPaths(), staying) << "what stayed unchanged keeps its entry";
    for (const NativeString& folder : removed) EXPECT_FALSE(Exists(folder)) << folder;
    for (const auto& [entry, reason] : c.stayed) {
        EXPECT_TRUE(Exists(Folder(tree, entry))) << entry;
        expectedLog << CannotRemove(Folder(tree, entry), reason);
    }
    EXPECT_EQ(window.logLines(), expectedLog) << "one line for each folder that stayed";
    EXPECT_EQ(window.panel(0), c.panel);

    auto* undo = window.child<QAction>("N4");
    ASSERT_TRUE(undo->isEnabled());
    QTest::keyClick(window.list(), Qt::Key_Z, Qt::ControlModifier);
    std::vector<NativeString> back;  // in list order
    for (const NativeString& folder : listed) {
        if (std::find(staying.begin(), staying.end(), folder) != staying.end() ||
            std::find(removed.begin(), removed.end(), folder) != removed.end()) {
            back.push_back(folder);
        }
    }
    EXPECT_EQ(window.listedPaths(), back) << "all back, in their former places";
    for (const NativeString& folder : removed) EXPECT_TRUE(Exists(folder)) << folder;
    EXPECT_EQ(window.panel(0), QStringLiteral("已恢复%1个文件夹").arg(removed.size()));
    EXPECT_FALSE(undo->isEnabled()) << "one undo step";
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SingleRemovalTest,
    ::testing::Values(
        // The file keeps the start folder itself out of the nested list.
        SingleRemovalCase{"OneListedFolderInside", {"start/k3/k4/", "start/keep.txt"}, "start/k3",
                          [](ChangingTree&) {}, {"start/k3/k4", "start/k3"}, {},
                          QStringLiteral("已删除2个空文件夹，0个无法删除")},
        SingleRemovalCase{"SeveralListedFoldersInsideAtSeveralDepths",
                          {"start/p/a/y/", "start/p/b/x/y/", "start/p/c/", "start/pq/", "start/q/r/", "start/keep.txt"},
                          "start/p", [](ChangingTree&) {},
                          {"start/p/a/y", "start/p/a", "start/p/b/x/y", "start/p/b/x", "start/p/b", "start/p/c", "start/p"},
                          {}, QStringLiteral("已删除7个空文件夹，0个无法删除")},
        SingleRemovalCase{"AFolderInsideGainedAFile", {"start/p/a/", "start/p/c/", "start/q/", "start/keep.txt"},
                          "start/p", [](ChangingTree& t) { t.tree.addFile("start/p/c/new.txt"); }, {"start/p/a"},
                          {{"start/p/c", kNotEmpty}, {"start/p", kNotEmpty}},
                          QStringLiteral("已删除1个空文件夹，2个无法删除")},
        SingleRemovalCase{"AFolderInsideSwappedForALink",
                          {"start/p/a/", "start/p/c/", "start/q/", "start/keep.txt", "X/"}, "start/p",
                          [](ChangingTree& t) {
                              t.move("start/p/c", "old-c");
                              t.link("start/p/c", t.path("X"));
                          },
                          {"start/p/a"}, {{"start/p/c", "已被改动"}, {"start/p", kNotEmpty}},
                          QStringLiteral("已删除1个空文件夹，2个无法删除")},
        // An empty folder alone goes as it always did, its neighbours untouched.
        SingleRemovalCase{"PlainEmptyFolder", {"start/a/", "start/ab/c/", "start/keep.txt"}, "start/a",
                          [](ChangingTree&) {}, {"start/a"}, {}, QStringLiteral("已删除1个空文件夹，0个无法删除")}),
    [](const ::testing::TestParamInfo<SingleRemovalCase>& info) { return std::string(info.param.scenario); });

// 删除空目录 and 删除选中文件夹 on the top of a chain of folders holding only empty
// folders, when the tree changed after the scan: both follow one table, so what
// leaves the list, the log and panel 0 are the same. Nothing here is all removed.
enum class RemovalCommand { RemoveAll, RemoveSelected };

struct ChainCase {
    const char* scenario;
    std::function<void(ChangingTree&)> change;  // of "start/a/b/c/", listed c, b, a
    std::vector<std::pair<const char*, const char*>> stayed;  // entry and reason, in the order tried
    std::vector<const char*> listed;                           // entries still listed
    std::vector<const char*> onDisk;                           // folders there afterwards
    std::vector<const char*> notOnDisk;
    QString panel;
};

class RemovalCommandsAgreeTest : public ::testing::TestWithParam<std::tuple<ChainCase, RemovalCommand>> {};

TEST_P(RemovalCommandsAgreeTest, ListLogAndPanelFollowTheSameTable) {
    const auto& [c, command] = GetParam();
    ChangingTree tree({"start/a/b/c/", "start/keep.txt", "X/"});
    WindowHarness window;
    window.child<QCheckBox>("CheckBox_Nested")->setChecked(true);
    window.scan(tree.path("start"));
    ASSERT_EQ(window.listedPaths(),
              (std::vector<NativeString>{Folder(tree, "start/a/b/c"), Folder(tree, "start/a/b"), Folder(tree, "start/a")}));
    QStringList expectedLog = window.logLines();
    c.change(tree);
    if (HasFailure()) return;

    if (command == RemovalCommand::RemoveAll) {
        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    } else {
        window.select(2);
        window.child<QAction>("N3")->trigger();
    }

    std::vector<NativeString> listed;
    for (const char* entry : c.listed) listed.push_back(Folder(tree, entry));
    EXPECT_EQ(window.listedPaths(), listed);
    for (const auto& [entry, reason] : c.stayed) expectedLog << CannotRemove(Folder(tree, entry), reason);
    EXPECT_EQ(window.logLines(), expectedLog);
    EXPECT_EQ(window.panel(0), c.panel);
    for (const char* folder : c.onDisk) EXPECT_TRUE(Exists(tree.path(folder))) << folder;
    for (const char* folder : c.notOnDisk) EXPECT_FALSE(Exists(tree.path(folder))) << folder;
}

INSTANTIATE_TEST_SUITE_P(
    Chains, RemovalCommandsAgreeTest,
    ::testing::Combine(
        ::testing::Values(
            // Each holds what stayed inside it: none is a result any more.
            ChainCase{"BottomGainedAFile", [](ChangingTree& t) { t.tree.addFile("start/a/b/c/new.txt"); },
                      {{"start/a/b/c", kNotEmpty}, {"start/a/b", kNotEmpty}, {"start/a", kNotEmpty}},
                      {}, {"start/a/b/c/new.txt"}, {}, QStringLiteral("已删除0个空文件夹，3个无法删除")},
            ChainCase{"BottomSwappedForALink",
                      [](ChangingTree& t) {
                          t.move("start/a/b/c", "old-c");
                          t.link("start/a/b/c", t.path("X"));
                      },
                      {{"start/a/b/c", "已被改动"}, {"start/a/b", kNotEmpty}, {"start/a", kNotEmpty}},
                      {"start/a/b/c"}, {"start/a/b/c", "X", "old-c"}, {},
                      QStringLiteral("已删除0个空文件夹，3个无法删除")},
            ChainCase{"BottomGone", [](ChangingTree& t) { t.removeFolder("start/a/b/c"); }, {}, {}, {"start"},
                      {"start/a"}, QStringLiteral("已删除2个空文件夹，0个无法删除，1个已不存在")},
            // Renamed away whole: every folder is gone from its path, none removed.
            ChainCase{"TreeMovedAway", [](ChangingTree& t) { t.move("start", "start.moved"); }, {}, {},
                      {"start.moved/a/b/c"}, {"start"},
                      QStringLiteral("已删除0个空文件夹，0个无法删除，3个已不存在")}),
        ::testing::Values(RemovalCommand::RemoveAll, RemovalCommand::RemoveSelected)),
    [](const ::testing::TestParamInfo<std::tuple<ChainCase, RemovalCommand>>& info) {
        return std::string(std::get<0>(info.param).scenario) +
               (std::get<1>(info.param) == RemovalCommand::RemoveAll ? "_RemoveAll" : "_RemoveSelected");
    });

// Panel 0 after one entry removed tells what this removal came to, whatever an
// earlier command left there.
TEST(RemoveSelectedTest, PanelZeroTellsThisRemovalWhateverItSaidBefore) {
    struct Case {
        const char* name;
        std::function<void(WindowHarness&, ChangingTree&, const std::vector<NativeString>&)> before;
        QString earlier;  // what panel 0 said before
    };
    const Case cases[] = {
        {"an undo",
         [](WindowHarness& w, ChangingTree&, const std::vector<NativeString>&) {
             w.select(1);
             w.child<QAction>("N3")->trigger();
             w.child<QAction>("N4")->trigger();
         },
         QStringLiteral("已恢复1个文件夹")},
        {"a folder that stayed",
         [](WindowHarness& w, ChangingTree& t, const std::vector<NativeString>& listed) {
             t.tree.addFile(RelativeName(t, listed[0]) + "/new.txt");
             w.select(0);
             w.child<QAction>("N3")->trigger();
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangingTree tree({"start/a/", "start/b/"});
        WindowHarness window;
        window.scan(tree.path("start"));
        const std::vector<NativeString> listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 2u);
        c.before(window, tree, listed);
        const QString earlier = c.earlier.isEmpty() ? CannotRemove(listed[0], kNotEmpty) : c.earlier;
        ASSERT_EQ(window.panel(0), earlier);
        const QString count = window.panel(1);

        window.select(static_cast<int>(window.listedPaths().size()) - 1);
        const NativeString target = window.listedPaths().back();
        window.child<QAction>("N3")->trigger();
        EXPECT_FALSE(Exists(target));
        EXPECT_EQ(window.panel(0), QStringLiteral("已删除1个空文件夹，0个无法删除"));
        EXPECT_EQ(window.panel(1), count) << "the scan's count stays";
    }
}

// A list found from the root by an empty path field is not removed at one click;
// typed as "/", the root is asked for by name. The rows are a temporary tree's own
// folders listed under either start, so a missing refusal removes nothing else.
TEST(RemoveAllTest, RefusedForAListFoundFromAnEmptyPathField) {
    struct Case {
        const char* name;
        const char* start;
        bool removed;
    };
    const Case cases[] = {
        {"empty path field", "", false},
        {"root typed", "/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"start/a/", "start/b/"};
        WindowHarness window;
        auto* results = dynamic_cast<ResultListModel*>(window.list()->model());
        ASSERT_NE(results, nullptr);
        results->setScanStart(c.start);
        std::vector<NativeString> listed;
        for (const char* folder : {"start/a", "start/b"}) {
            const FolderIdentity identity = IdentityAt(tree.path(folder));
            ASSERT_TRUE(identity.known);
            listed.push_back(tree.path(folder) + kSeparator);
            results->stage(listed.back(), identity);
        }
        results->commitStaged();

        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        for (const NativeString& folder : listed) EXPECT_EQ(Exists(folder), !c.removed) << folder;
        if (c.removed) {
            EXPECT_EQ(window.panel(0), kAllRemoved);
            EXPECT_TRUE(window.listedPaths().empty());
        } else {
            EXPECT_EQ(window.panel(0), kRootRemovalRefusedText);
            EXPECT_EQ(window.listedPaths(), listed) << "the list stays as it was";
        }
    }
}

// Forty empty folders, removed with the pump running at every folder.
class RunningRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i) tree.tree.add("start/e" + std::to_string(i) + "/");
        window.scan(tree.path("start"));
        listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 40u);
    }
    std::size_t removedSoFar() const {
        std::size_t removed = 0;
        for (const NativeString& folder : listed) removed += !Exists(folder);
        return removed;
    }

    ChangingTree tree{{}};
    WindowHarness window;
    std::vector<NativeString> listed;
};

TEST_F(RunningRemovalTest, StopEndsItAfterTheFolderAtHandAndKeepsTheRestListed) {
    QStringList progress;
    std::size_t removedAtStop = 0;
    {
        AtEveryPump watch([&] {
            if (!window.form.removalRunning()) return;
            if (progress.isEmpty() || progress.last() != window.panel(0)) progress << window.panel(0);
            if (removedAtStop == 0 && removedSoFar() == 10) {
                removedAtStop = removedSoFar();
                QTest::mouseClick(window.button("Button_Stop"), Qt::LeftButton);
            }
        });
        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    }
    // The folder at hand, counted up to where the stop came.
    ASSERT_FALSE(progress.isEmpty());
    std::vector<int> atHand;
    for (const QString& text : progress) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^正在删除 (\\d+)/40$")).match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        atHand.push_back(match.captured(1).toInt());
    }
    EXPECT_TRUE(std::is_sorted(atHand.begin(), atHand.end()));
    EXPECT_LE(atHand.front(), 2) << "shown from the first folders on";
    EXPECT_GE(atHand.back(), 10);
    EXPECT_LE(atHand.back(), 11);
    ASSERT_EQ(removedAtStop, 10u);
    EXPECT_EQ(removedSoFar(), 10u) << "nothing is removed after the stop";
    const std::vector<NativeString> rest(listed.begin() + 10, listed.end());
    EXPECT_EQ(window.listedPaths(), rest);
    for (const NativeString& folder : rest) EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(window.panel(0), QStringLiteral("已删除10个空文件夹，0个无法删除，30个已取消"));
    EXPECT_FALSE(window.form.removalRunning());
}

TEST_F(RunningRemovalTest, ScanAndASecondRemovalClickedMeanwhileAreIgnored) {
    int clicks = 0;
    bool scanned = false;
    {
        AtEveryPump watch([&] {
            if (!window.form.removalRunning() || clicks >= 3) return;
            ++clicks;
            QTest::mouseClick(window.button("Button1"), Qt::LeftButton);
            QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
            scanned = scanned || window.form.scanRunning();
        });
        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(scanned);
    EXPECT_EQ(removedSoFar(), listed.size());
    EXPECT_TRUE(window.listedPaths().empty());
    EXPECT_EQ(window.panel(0), kAllRemoved);
}

struct Times {
    timespec accessed;
    timespec modified;
};

Times TimesOf(const NativeString& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return {st.st_atim, st.st_mtim};
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Undo brings back every removed folder with its mode and times, and puts it back
// where it stood, around the entry that stayed.
TEST(UndoTest, RemoveAllIsUndoneByTheMenuAndByCtrlZ) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+Z" : "menu");
        ChangingTree tree({"start/a/", "start/b/", "start/c/", "start/d/", "start/e/", "spare/"});
        const timespec times[2] = {{1100000000, 111}, {1200000000, 222}};
        for (const char* folder : {"start/a", "start/b", "start/c", "start/d", "start/e"}) {
            ASSERT_EQ(chmod(tree.path(folder).c_str(), 0750), 0);
            ASSERT_EQ(utimensat(AT_FDCWD, tree.path(folder).c_str(), times, 0), 0);
        }
        WindowHarness window;
        window.scan(tree.path("start"));
        const std::vector<NativeString> listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 5u);
        // Listing a folder may have changed its access time since.
        std::vector<Times> before;
        for (const NativeString& folder : listed) before.push_back(TimesOf(folder));
        // The third entry stays: another folder took its place.
        const std::string name = RelativeName(tree, listed[2]);
        tree.move(name, "old");
        tree.move("spare", name);

        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        ASSERT_EQ(window.listedPaths(), std::vector<NativeString>{listed[2]});
        auto* undo = window.child<QAction>("N4");
        ASSERT_TRUE(undo->isEnabled());

        if (byKey) {
            window.form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
            QTest::keyClick(window.list(), Qt::Key_Z, Qt::ControlModifier);
        } else {
            undo->trigger();
        }
        EXPECT_EQ(window.listedPaths(), listed) << "back in their former places";
        EXPECT_EQ(window.panel(0), QStringLiteral("已恢复4个文件夹"));
        EXPECT_FALSE(undo->isEnabled()) << "nothing more to undo";
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (i == 2) continue;
            SCOPED_TRACE(DisplayTextOf(listed[i]).toStdString());
            struct stat st {};
            ASSERT_EQ(lstat(listed[i].c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0750u);
            EXPECT_TRUE(TimesOf(listed[i]).accessed == before[i].accessed);
            EXPECT_TRUE(TimesOf(listed[i]).modified == times[1]);
        }

        // Removed again from the list they came back to: the entries carry the
        // identities of the folders made again.
        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{listed[2]});
        EXPECT_EQ(window.panel(0), QStringLiteral("已删除4个空文件夹，1个无法删除"));
    }
}

TEST(UndoTest, SingleRemovalComesBackToItsRowAndATakenPathIsReported) {
    ChangingTree tree({"start/a/", "start/b/", "start/c/"});
    WindowHarness window;
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    ASSERT_EQ(listed.size(), 3u);

    window.select(1);
    window.child<QAction>("N3")->trigger();
    ASSERT_FALSE(Exists(listed[1]));
    window.child<QAction>("N4")->trigger();
    EXPECT_EQ(window.listedPaths(), listed);
    EXPECT_TRUE(Exists(listed[1]));

    // A file where the folder was: reported and skipped.
    window.select(1);
    window.child<QAction>("N3")->trigger();
    tree.tree.addFile(RelativeName(tree, listed[1]));
    window.child<QAction>("N4")->trigger();
    EXPECT_EQ(window.listedPaths(), (std::vector<NativeString>{listed[0], listed[2]}));
    EXPECT_EQ(window.panel(0), QStringLiteral("已恢复0个文件夹，1个无法恢复"));
    EXPECT_EQ(window.logLines().last(),
              QStringLiteral("无法恢复 ") + DisplayTextOf(listed[1]) + QStringLiteral("：路径已被占用"));
}

TEST(UndoTest, AfterANewScanFoldersComeBackAtTheEndOfTheList) {
    ChangingTree tree({"start/a/", "start/b/"});
    WindowHarness window;
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    window.select(0);
    window.child<QAction>("N3")->trigger();
    tree.tree.add("start/c/");
    window.scan(tree.path("start"));
    const std::vector<NativeString> rescanned = window.listedPaths();
    ASSERT_EQ(rescanned.size(), 2u);

    window.child<QAction>("N4")->trigger();
    std::vector<NativeString> expected = rescanned;
    expected.push_back(listed[0]);
    EXPECT_EQ(window.listedPaths(), expected);
    EXPECT_TRUE(Exists(listed[0]));
}

// A removal that removed nothing (its folders gained something, were gone, or were
// changed) is not the one undo brings back: the removal before it still is, and
// its folder comes back in its place among the entries still listed.
TEST(UndoTest, ARemovalThatRemovedNothingLeavesTheEarlierOneToUndo) {
    using Change = std::function<void(ChangingTree&, const std::string&)>;
    const Change gainsAFile = [](ChangingTree& t, const std::string& name) { t.tree.addFile(name + "/new.txt"); };
    const Change goes = [](ChangingTree& t, const std::string& name) { t.removeFolder(name); };
    const Change becomesALink = [](ChangingTree& t, const std::string& name) {
        t.move(name, "old-" + name.substr(name.rfind('/') + 1));
        t.link(name, t.path("X"));
    };
    struct Case {
        const char* name;
        RemovalCommand command;  // RemoveSelected: on the first entry; RemoveAll: on all left
        Change change;           // of the folders of the entries the command takes
        std::vector<int> after;  // the entries listed after undo, as rows of the scan's list
    };
    const Case cases[] = {
        {"one entry that gained a file", RemovalCommand::RemoveSelected, gainsAFile, {1, 2, 3}},
        {"one entry gone", RemovalCommand::RemoveSelected, goes, {1, 2, 3}},
        {"one entry changed", RemovalCommand::RemoveSelected, becomesALink, {0, 1, 2, 3}},
        {"all entries gained a file", RemovalCommand::RemoveAll, gainsAFile, {2}},
        {"all entries gone", RemovalCommand::RemoveAll, goes, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangingTree tree({"start/a/", "start/b/", "start/c/", "start/d/", "X/"});
        WindowHarness window;
        window.scan(tree.path("start"));
        const std::vector<NativeString> listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 4u);
        window.select(2);
        window.child<QAction>("N3")->trigger();
        ASSERT_FALSE(Exists(listed[2]));

        if (c.command == RemovalCommand::RemoveSelected) {
            c.change(tree, RelativeName(tree, listed[0]));
            window.select(0);
            window.child<QAction>("N3")->trigger();
        } else {
            for (const int row : {0, 1, 3}) c.change(tree, RelativeName(tree, listed[static_cast<std::size_t>(row)]));
            QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        }
        if (HasFailure()) return;
        EXPECT_TRUE(window.child<QAction>("N4")->isEnabled()) << window.panel(0).toStdString();

        window.form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
        QTest::keyClick(window.list(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(Exists(listed[2]));
        EXPECT_EQ(window.panel(0), QStringLiteral("已恢复1个文件夹"));
        std::vector<NativeString> expected;
        for (const int row : c.after) expected.push_back(listed[static_cast<std::size_t>(row)]);
        EXPECT_EQ(window.listedPaths(), expected) << "back in its place";
        EXPECT_FALSE(window.child<QAction>("N4")->isEnabled());
    }
}

// Nested mode removes folders inside folders that are removed next: undo gives each
// the times it had before the removal began, not those the removal of the folders
// inside it left, nor those making them again leaves.
TEST(UndoTest, NestedRemovalIsUndoneWithTheTimesFromBeforeIt) {
    ChangingTree tree({"start/a/b/", "start/a/c/d/", "start/e/", "start/keep.txt"});
    WindowHarness window;
    window.child<QCheckBox>("CheckBox_Nested")->setChecked(true);
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    ASSERT_EQ(listed.size(), 5u);
    // Set after the scan, which may have changed access times; each folder its own.
    std::vector<Times> before;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const timespec times[2] = {{static_cast<time_t>(981173106 + i), 100}, {static_cast<time_t>(981173106 + i), 200}};
        ASSERT_EQ(utimensat(AT_FDCWD, listed[i].c_str(), times, 0), 0);
        before.push_back(TimesOf(listed[i]));
    }

    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    ASSERT_EQ(window.panel(0), kAllRemoved);
    ASSERT_FALSE(Exists(tree.path("start/a")));
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
    QTest::keyClick(window.list(), Qt::Key_Z, Qt::ControlModifier);

    EXPECT_EQ(window.listedPaths(), listed);
    EXPECT_EQ(window.panel(0), QStringLiteral("已恢复5个文件夹"));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(DisplayTextOf(listed[i]).toStdString());
        EXPECT_TRUE(TimesOf(listed[i]).accessed == before[i].accessed);
        EXPECT_TRUE(TimesOf(listed[i]).modified == before[i].modified);
    }
}

QString CannotRestore(const NativeString& folder, const char* reason) {
    return QStringLiteral("无法恢复 ") + DisplayTextOf(folder) + QStringLiteral("：") + QString::fromUtf8(reason);
}

// Undo makes a folder again only in the very folder it was removed from, or in one
// the same undo has just made again: a folder made anew at the same path, or a link
// put there, is another folder, and nothing goes into it.
TEST(UndoTest, MakesAFolderAgainOnlyInTheFolderItWasRemovedFrom) {
    constexpr const char* kTaken = "路径已被占用";
    constexpr const char* kParentGone = "上级文件夹已不在";
    struct Case {
        const char* name;
        std::function<void(ChangingTree&)> change;  // after the removal, before undo
        const char* panel;
        // For each folder listed (start/a/b, start/a, start/k/l): the reason it stays away, or nullptr
        // when it is to come back.
        std::vector<const char*> reasons;
        std::vector<const char*> neverMade;  // paths undo must not make
    };
    const Case cases[] = {
        {"parents left as they were", [](ChangingTree&) {}, "已恢复3个文件夹", {nullptr, nullptr, nullptr}, {}},
        {"parents made again as new folders",
         [](ChangingTree& tree) {
             ASSERT_EQ(mkdir(tree.path("start/a").c_str(), 0755), 0);
             tree.tree.addFile("start/a/mine");
             tree.move("start/k", "old-k");
             ASSERT_EQ(mkdir(tree.path("start/k").c_str(), 0755), 0);
         },
         "已恢复0个文件夹，3个无法恢复",
         {kParentGone, kTaken, kParentGone},
         {"start/a/b", "start/k/l", "old-k/l"}},
        {"parents made again as links",
         [](ChangingTree& tree) {
             tree.link("start/a", tree.path("elsewhere"));
             tree.move("start/k", "old-k");
             tree.link("start/k", tree.path("elsewhere"));
         },
         "已恢复0个文件夹，3个无法恢复",
         {kParentGone, kTaken, kParentGone},
         {"elsewhere/b", "elsewhere/l", "old-k/l"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangingTree tree({"start/a/b/", "start/f", "start/k/l/", "start/k/keep.txt", "elsewhere/"});
        WindowHarness window;
        window.child<QCheckBox>("CheckBox_Nested")->setChecked(true);
        window.scan(tree.path("start"));
        const std::vector<NativeString> listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 3u);
        const std::vector<std::string> order = {"start/a/b", "start/a", "start/k/l"};
        const auto reasonFor = [&](const NativeString& folder) {
            const auto at = std::find(order.begin(), order.end(), RelativeName(tree, folder));
            return at == order.end() ? "not listed" : c.reasons[static_cast<std::size_t>(at - order.begin())];
        };
        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        ASSERT_EQ(window.panel(0), kAllRemoved);
        c.change(tree);
        const Times userFolder = TimesOf(tree.path("start/a"));
        const int logBefore = window.logLines().size();

        window.child<QAction>("N4")->trigger();
        EXPECT_EQ(window.panel(0), QString::fromUtf8(c.panel));
        std::vector<NativeString> back;
        QStringList lines;
        for (const NativeString& folder : listed) {
            if (reasonFor(folder) == nullptr) {
                back.push_back(folder);
                EXPECT_TRUE(Exists(folder)) << folder;
            } else {
                lines.push_front(CannotRestore(folder, reasonFor(folder)));  // the last removed comes first
            }
        }
        EXPECT_EQ(window.listedPaths(), back) << "what did not come back stays out of the list";
        const QStringList log = window.logLines();
        EXPECT_EQ(QStringList(log.begin() + logBefore, log.end()), lines);
        for (const char* path : c.neverMade) EXPECT_FALSE(Exists(tree.path(path))) << path;
        if (c.reasons[1] != nullptr) {
            EXPECT_TRUE(TimesOf(tree.path("start/a")).modified == userFolder.modified) << "the folder there is untouched";
        }
    }
}

// A deep chain of folders removed in nested mode comes back whole when descriptors
// run short: undo gives up the descriptors it keeps and tries again, so no folder is
// left made but without its mode, nor reported not restored while it stands there.
TEST(UndoTest, ADescriptorShortageDoesNotStopTheFoldersComingBack) {
    constexpr int kDepth = 120;
    std::string chain = "start/";
    for (int level = 0; level < kDepth; ++level) chain += "d" + std::to_string(level % 10) + "/";
    ChangingTree tree({chain, "start/keep.txt"});
    std::string folder = "start";
    for (int level = 0; level < kDepth; ++level) {
        folder += "/d" + std::to_string(level % 10);
        ASSERT_EQ(chmod(tree.path(folder).c_str(), 0751), 0);
    }
    WindowHarness window;
    window.child<QCheckBox>("CheckBox_Nested")->setChecked(true);
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kDepth));
    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    ASSERT_EQ(window.panel(0), kAllRemoved);
    const int logBefore = window.logLines().size();

    for (const rlim_t spare : {4, 7, 10}) {
        SCOPED_TRACE("descriptors to spare: " + std::to_string(spare));
        {
            const auto few = DescriptorLimit::Spare(spare);
            ASSERT_TRUE(few.held());
            window.child<QAction>("N4")->trigger();
        }
        EXPECT_EQ(window.panel(0), QStringLiteral("已恢复%1个文件夹").arg(kDepth));
        EXPECT_EQ(window.logLines().size(), logBefore) << window.logLines().last().toStdString();
        EXPECT_EQ(window.listedPaths(), listed);
        for (const NativeString& path : listed) {
            struct stat st {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
            ASSERT_EQ(st.st_mode & 07777, 0751u) << path;
        }
        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        ASSERT_EQ(window.panel(0), kAllRemoved);
    }
}

// A list that holds folders and then their parents (as a list of folders holding
// only empty folders does): removed bottom-up, made again top-down, and each
// parent's times set after the folders inside it were made.
TEST(UndoTest, ParentsComeBackFirstAndKeepTheirTimes) {
    TempTree tree{"start/A/B/c/"};
    ResultListModel results;
    QPlainTextEdit log;
    QLabel entryPanel;
    QLabel countPanel;
    WindowOutputs outputs({results, log, entryPanel, countPanel}, std::chrono::microseconds(0));
    const timespec times[2] = {{1100000000, 5}, {1200000000, 6}};
    results.setScanStart(tree.path("start"));
    for (const char* folder : {"start/A/B/c", "start/A/B", "start/A"}) {
        const FolderIdentity identity = IdentityAt(tree.path(folder));
        ASSERT_TRUE(identity.known);
        results.stage(tree.path(folder) + kSeparator, identity);
    }
    for (const char* folder : {"start/A/B/c", "start/A/B", "start/A"}) {
        ASSERT_EQ(utimensat(AT_FDCWD, tree.path(folder).c_str(), times, 0), 0);
    }
    ASSERT_EQ(chmod(tree.path("start/A").c_str(), 0555), 0);
    results.commitStaged();
    const std::vector<NativeString> listed = {results.nativePath(0).data(), results.nativePath(1).data(),
                                              results.nativePath(2).data()};

    StopFlag = 0;
    RemovalSummary removal = RemoveListedRows(results, 0, 3, outputs, true, true);
    ASSERT_EQ(removal.removed, 3u);
    ASSERT_EQ(results.size(), 0);
    std::vector<FolderAttributes> attributes;
    for (const RemovedEntry& entry : removal.undo.entries) attributes.push_back(entry.attributes);

    const UndoSummary undo = UndoRemoval(removal.undo, results, outputs);
    EXPECT_EQ(undo.restored, 3u);
    EXPECT_TRUE(removal.undo.empty());
    ASSERT_EQ(results.size(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(listed[static_cast<std::size_t>(row)]);
        EXPECT_EQ(results.nativePath(row), listed[static_cast<std::size_t>(row)]);
        struct stat st {};
        ASSERT_EQ(lstat(listed[static_cast<std::size_t>(row)].c_str(), &st), 0);
        const FolderAttributes& was = attributes[static_cast<std::size_t>(row)];
        EXPECT_EQ(st.st_mode & 07777, was.bits);
        EXPECT_EQ(std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, was.modified);
        // As before the removal began, the parents' too.
        EXPECT_EQ(was.accessed, 1100000000000000005);
        EXPECT_EQ(was.modified, 1200000000000000006);
    }
    EXPECT_EQ(attributes[2].bits, 0555u);
    chmod(tree.path("start/A").c_str(), 0755);
}

}  // namespace
}  // namespace kestrane::testing
