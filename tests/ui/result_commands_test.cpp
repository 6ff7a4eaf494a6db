// The commands on the result list: remove all, remove the selected folder, open it,
// show it in the file manager, and the update page. The disk is read afterwards;
// the shell is a fake that records what it was asked.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <functional>

#include "fs_ops.h"
#include "native_path_qt.h"
#include "result_list_model.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

// The error_code overload never throws; a path that cannot be queried yields false, so it counts
// as absent.
bool Exists(const NativeString& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// Gives the form in which the list holds a folder, with its final separator. A name may be passed
// either way: "b/" and "x" both end in exactly one separator, so the result can be compared with
// listedPaths() directly.
NativeString Folder(const TempTree& tree, std::string_view relative) {
    NativeString path = tree.path(relative);
    if (path.back() != kSeparator) path.push_back(kSeparator);
    return path;
}

// The scan lists keep-empty, gains-file and nest/inner. It leaves out full, which holds a file,
// and nest, which holds a folder. One of the three is then filled behind the window's back, so the
// removal has to go by the disk and not by the list: 2 removed + 1 refused = 3 listed.
TEST(RemoveAllTest, RemovesEveryListedFolderThatIsStillEmptyAndEmptiesTheList) {
    TempTree tree{"keep-empty/", "gains-file/", "nest/inner/", "full/f.txt"};
    WindowHarness window;
    window.scan(tree.root());
    ASSERT_EQ(window.listedPaths().size(), 3u);
    // Log and count are taken before the click, so that the checks below can tell what the removal
    // added from what the scan had left there.
    const QStringList log = window.logLines();
    const QString count = window.panel(1);

    // This has to come after the scan; written earlier, the file would keep the folder off the
    // list and nothing would be refused.
    tree.addFile("gains-file/new.txt", "written after the scan");
    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);

    EXPECT_FALSE(Exists(tree.path("keep-empty")));
    EXPECT_FALSE(Exists(tree.path("nest/inner")));
    EXPECT_TRUE(Exists(tree.path("nest"))) << "a parent that became empty is not removed";
    EXPECT_TRUE(Exists(tree.path("gains-file/new.txt"))) << "a folder that gained a file stays, with it";
    EXPECT_TRUE(Exists(tree.path("full/f.txt")));

    EXPECT_TRUE(window.listedPaths().empty()) << "a folder no longer empty is no longer a result";
    EXPECT_EQ(window.panel(0), QStringLiteral("已删除2个空文件夹，1个无法删除"));
    EXPECT_EQ(window.panel(1), count);
    // Only the refusal adds a line, with the folder's path and the reason; the two successful
    // removals add none.
    EXPECT_EQ(window.logLines(), log + QStringList{QStringLiteral("无法删除 ") +
                                                   DisplayTextOf(Folder(tree, "gains-file")) +
                                                   QStringLiteral("：文件夹不为空")})
        << "the log keeps what the scan found, and says what was not removed";
}

// With nothing to remove there is nothing to refuse, so panel 0 shows the plain completion text
// instead of the two counts. Panel 1 stays empty because no scan has run in this window.
TEST(RemoveAllTest, WithAnEmptyListOnlyPanelZeroChanges) {
    WindowHarness window;
    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    EXPECT_EQ(window.panel(0), QStringLiteral("所有空目录删除完成."));
    EXPECT_EQ(window.panel(1), QString());
    EXPECT_TRUE(window.logLines().isEmpty());
}

TEST(RemoveAllTest, ListedFoldersAreFoundAgainAfterTheListWasEmptied) {
    // The lookup beside the list must be emptied with it, or a folder that could not
    // be removed would never be listed again.
    TempTree tree{"a/"};
    WindowHarness window;
    window.scan(tree.root());
    // The file makes the removal of a/ fail, yet its entry leaves the list. It also keeps a/ out
    // of the second scan, which therefore finds b/ alone.
    tree.addFile("a/f.txt");
    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    ASSERT_TRUE(window.listedPaths().empty());
    tree.add("b/");
    window.scan(tree.root());
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{Folder(tree, "b/")});
}

// The context menu and the double click, with and without a selected entry.
enum class Command { OpenFolder, ShowByMenu, ShowByDoubleClick, RemoveSelected };

// A command paired with whether row 1 is selected before it runs; each command appears once with a
// selection and once without.
struct SelectionCase {
    const char* scenario;
    Command command;
    bool selected;
};

// GoogleTest finds this by argument-dependent lookup and prints the scenario name for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.scenario; }

class SelectedEntryTest : public ::testing::TestWithParam<SelectionCase> {
protected:
    // The paths are read back from the window rather than written out, so the tests do not depend
    // on the order in which the walk meets x, y and z. A failed assertion here also keeps the test
    // body from running, which makes listedBefore[1] valid there.
    void SetUp() override {
        window.scan(tree.root());
        ASSERT_EQ(window.listedPaths().size(), 3u);
        listedBefore = window.listedPaths();
    }

    // The menu commands are triggered through their actions, without opening the menu. The double
    // click is sent as a real mouse event, since where it lands is part of what is tested.
    void run(Command command) {
        switch (command) {
        case Command::OpenFolder:
            window.child<QAction>("N1")->trigger();
            break;
        case Command::ShowByMenu:
            window.child<QAction>("N2")->trigger();
            break;
        case Command::RemoveSelected:
            window.child<QAction>("N3")->trigger();
            break;
        case Command::ShowByDoubleClick: {
            QWidget* viewport = window.list()->viewport();
            // visualRect gives viewport coordinates, which is why the click is sent to the
            // viewport and not to the list widget around it.
            const QRect row = window.list()->visualRect(window.list()->model()->index(1, 0));
            // With a selection, the click lands on row 1 (which it selects); without,
            // below the last row.
            const QPoint at = GetParam().selected ? row.center() : QPoint(20, viewport->height() - 5);
            QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
            break;
        }
        }
    }

    // The tree is declared before the window, so it is built first and destroyed last: the folders
    // outlive the window that lists them.
    TempTree tree{"x/", "y/", "z/"};
    WindowHarness window;
    std::vector<NativeString> listedBefore;
};

TEST_P(SelectedEntryTest, ActsOnTheSelectedEntryOnlyAndDoesNothingWithoutOne) {
    const SelectionCase& c = GetParam();
    if (c.selected) window.select(1);
    // Read even when nothing is selected; the checks below then expect this folder to be untouched
    // like the others.
    const NativeString target = listedBefore[1];
    run(c.command);

    // Expectations start as "nothing happened", and only a selected entry changes them. The four
    // cases without a selection are thus checked for no shell call, an unchanged list and three
    // folders still on disk.
    std::vector<ShellCall> expectedCalls;
    std::vector<NativeString> expectedList = listedBefore;
    if (c.selected) {
        switch (c.command) {
        case Command::OpenFolder:
            expectedCalls.push_back({ShellCall::OpenFolder, target, {}});
            break;
        case Command::ShowByMenu:
        case Command::ShowByDoubleClick:
            expectedCalls.push_back({ShellCall::ShowInFileManager, target, {}});
            break;
        case Command::RemoveSelected:
            expectedList.erase(expectedList.begin() + 1);
            break;
        }
    }
    // Comparing the whole record also catches a second call, such as a double click that is
    // handled twice.
    EXPECT_EQ(window.shellCalls, expectedCalls);
    EXPECT_EQ(window.listedPaths(), expectedList);
    for (const NativeString& folder : listedBefore) {
        const bool removed = c.selected && c.command == Command::RemoveSelected && folder == target;
        EXPECT_EQ(Exists(folder), !removed) << DisplayTextOf(folder).toStdString();
    }
    EXPECT_EQ(window.logLines().size(), 3) << "the log never changes";
    // Removing one entry tells its outcome; the other commands leave panel 0 alone.
    const bool removedOne = c.selected && c.command == Command::RemoveSelected;
    // "..." is what the finished scan left in panel 0. A single removal reports both counts even
    // when nothing was refused, here 1 and 0.
    EXPECT_EQ(window.panel(0), removedOne ? QStringLiteral("已删除1个空文件夹，0个无法删除") : QStringLiteral("..."));
}

// The scenario strings become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelectedEntryTest,
    ::testing::Values(SelectionCase{"OpenSelected", Command::OpenFolder, true},
                      SelectionCase{"OpenNothing", Command::OpenFolder, false},
                      SelectionCase{"ShowSelectedByMenu", Command::ShowByMenu, true},
                      SelectionCase{"ShowNothingByMenu", Command::ShowByMenu, false},
                      SelectionCase{"ShowSelectedByDoubleClick", Command::ShowByDoubleClick, true},
                      SelectionCase{"ShowNothingByDoubleClick", Command::ShowByDoubleClick, false},
                      SelectionCase{"RemoveSelected", Command::RemoveSelected, true},
                      SelectionCase{"RemoveNothing", Command::RemoveSelected, false}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.scenario); });

TEST(RemoveSelectedTest, EntryLeavesTheListEvenWhenTheFolderCannotBeRemoved) {
    TempTree tree{"a/", "b/"};
    WindowHarness window;
    window.scan(tree.root());
    const std::vector<NativeString> listed = window.listedPaths();
    ASSERT_EQ(listed.size(), 2u);
    const NativeString refused = listed[0];
    // Either folder may be in row 0, so the name relative to the tree is worked out from the
    // listed path; the file must go into the folder that is about to be selected.
    const std::string refusedName = refused == Folder(tree, "a/") ? "a/" : "b/";
    tree.addFile(refusedName + "kept.txt");

    window.select(0);
    window.child<QAction>("N3")->trigger();
    EXPECT_TRUE(Exists(refused));
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{listed[1]});

    // The lookup forgot it too: once empty again it is listed by the next scan.
    ASSERT_EQ(RemoveFile(tree.path(refusedName + "kept.txt")), 0);
    // Both folders are empty again, so two results are expected; a lookup still holding the
    // refused folder would leave just one.
    window.scan(tree.root());
    EXPECT_EQ(window.listedPaths().size(), 2u);
}

TEST(UpdatePageTest, AddressCarriesTheShortNameAndTheVersionText) {
    WindowHarness window;
    QTest::mouseClick(window.button("Button3"), Qt::LeftButton);
    const QString expected = QStringLiteral(KESTRANE_UPDATE_URL) + QStringLiteral("Kestrane1.01.20180313");
    // Holds only if the address macro itself ends in "/?v=", so an address changed to another form
    // fails here, although the comparison with expected would still pass.
    EXPECT_TRUE(expected.endsWith(QStringLiteral("/?v=Kestrane1.01.20180313")));
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(window.shellCalls, (std::vector<ShellCall>{{ShellCall::OpenWebAddress, {}, expected}}));
}

// Where the desktop has no program to open a folder or a page with, the log and
// panel 0 say so; nothing else changes.
TEST(ShellFailureTest, WhatCannotBeOpenedIsReported) {
    TempTree tree{"x/"};
    // The action takes the window as a parameter because every case gets a fresh one, with its own
    // log and record of calls.
    struct Case {
        const char* name;
        std::function<void(WindowHarness&)> run;
        QString line;  // with the folder's path or the address after it
    };
    const QString address = QStringLiteral(KESTRANE_UPDATE_URL) + QStringLiteral("Kestrane1.01.20180313");
    const QString folder = DisplayTextOf(Folder(tree, "x"));
    const Case cases[] = {
        {"open", [](WindowHarness& w) { w.child<QAction>("N1")->trigger(); }, QStringLiteral("无法打开 ") + folder},
        {"show", [](WindowHarness& w) { w.child<QAction>("N2")->trigger(); }, QStringLiteral("无法打开 ") + folder},
        {"update page", [](WindowHarness& w) { QTest::mouseClick(w.button("Button3"), Qt::LeftButton); },
         QStringLiteral("无法打开网页 ") + address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness window;
        window.scan(tree.root());
        // The two menu commands need a selected entry, or they would return without asking the
        // shell; the update page does not depend on it.
        window.select(0);
        const QStringList log = window.logLines();
        window.shellFails = true;
        c.run(window);
        // The fake records a request even when it is told to fail, so this proves that the command
        // got as far as the shell and asked once.
        ASSERT_EQ(window.shellCalls.size(), 1u);
        EXPECT_EQ(window.logLines(), QStringList(log) << c.line);
        EXPECT_EQ(window.panel(0), c.line);
        EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{Folder(tree, "x")});
    }
}

// An answer of nullopt stands for a cancelled dialog, which keeps it distinct from a confirmed
// path.
struct PickerCase {
    const char* scenario;
    std::optional<QString> answer;
    QString expectedField;
};

void PrintTo(const PickerCase& c, std::ostream* out) { *out << c.scenario; }

class FolderPickerTest : public ::testing::TestWithParam<PickerCase> {};

TEST_P(FolderPickerTest, ConfirmReplacesThePathFieldAndCancelKeepsIt) {
    WindowHarness window;
    // Text is put in the field first, so that a cancel that cleared it would be noticed and a
    // confirm has something to replace.
    QTest::keyClicks(window.pathField(), QStringLiteral("typed by hand"));
    window.picker.answer = GetParam().answer;
    QTest::mouseClick(window.button("Button4"), Qt::LeftButton);
    EXPECT_EQ(window.picker.prompts, QStringList{QStringLiteral("请选择文件目录路径")});
    EXPECT_EQ(window.pathField()->currentText(), GetParam().expectedField);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FolderPickerTest,
    ::testing::Values(PickerCase{"Confirmed", QStringLiteral("/srv/data"), QStringLiteral("/srv/data")},
                      PickerCase{"Cancelled", std::nullopt, QStringLiteral("typed by hand")}),
    [](const ::testing::TestParamInfo<PickerCase>& info) { return std::string(info.param.scenario); });

// The typed text is used only when it names an existing folder. A missing path, a file and an
// empty field each fall back to the home folder. The folder's name contains a space, so the path
// must reach the picker whole.
TEST(FolderPickerStartTest, PickerStartsAtTheFolderInThePathFieldOrElseAtHome) {
    TempTree tree{"start here/", "file.txt"};
    // Qt returns the home path with forward slashes; it is converted because the picker is
    // expected to be given the platform's own separators.
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    const struct {
        const char* scenario;
        QString typed;
        QString start;
    } cases[] = {
        {"Folder", DisplayTextOf(tree.path("start here")), DisplayTextOf(tree.path("start here"))},
        {"NoSuchFolder", DisplayTextOf(tree.path("gone")), home},
        {"File", DisplayTextOf(tree.path("file.txt")), home},
        {"Empty", QString(), home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        WindowHarness window;
        window.pathField()->setEditText(c.typed);
        QTest::mouseClick(window.button("Button4"), Qt::LeftButton);
        EXPECT_EQ(window.picker.startFolders, QStringList{c.start});
    }
}

}  // namespace
}  // namespace kestrane::testing
