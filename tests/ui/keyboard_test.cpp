// The window from the keyboard: Enter and Space on the buttons, Enter in the path
// field, Esc during a scan, and on the result list the keys that move through it,
// Delete, Enter, Shift+F10, the Menu key and Ctrl+C. Keys are typed with QTest into
// the focused control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "native_path_qt.h"
#include "stop_flag.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

// Types keys into a live window over a temporary folder tree, then compares the window's list with
// what Exists finds on disk, where a lookup error counts as absent. Focus has to run before the
// keys, since it activates the window and proves that the control has the keyboard. Scans and
// removals run to their end inside the call or key press that starts them, so results are read
// straight afterwards. To press Esc in the middle of one, a test hangs a callback on AtEveryPump,
// which runs while the work is still going on. The ListKeyTest cases start from the same scan of
// three empty folders.
bool Exists(const NativeString& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// A failed ASSERT only leaves this helper, not the test that called it, so callers wrap the call
// in ASSERT_NO_FATAL_FAILURE. The window must be active first: in an inactive window hasFocus()
// stays false even after setFocus().
void Focus(WindowHarness& window, QWidget* control) {
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
}

// The two strings are borrowed, so their characters must live until the tests have run. scenario
// also becomes part of the test's name.
struct ButtonKeyCase {
    const char* scenario;
    const char* button;
    Qt::Key key;
};

// Without this, GoogleTest would print the parameter as raw bytes.
void PrintTo(const ButtonKeyCase& c, std::ostream* out) { *out << c.scenario; }

class ButtonKeyTest : public ::testing::TestWithParam<ButtonKeyCase> {};

TEST_P(ButtonKeyTest, EnterAndSpaceClickTheFocusedButton) {
    const ButtonKeyCase& c = GetParam();
    TempTree tree{"a/f.txt"};  // what 扫描 scans: a tree with nothing to remove
    WindowHarness window;
    window.pathField()->setEditText(DisplayTextOf(tree.root()));
    QPushButton* button = window.button(c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_NO_FATAL_FAILURE(Focus(window, button));
    // Created after the focus is set, so it counts only what the key causes. The count must be
    // exactly one: a key handled twice, by the button and again by the window, would give two.
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyClick(button, c.key);
    EXPECT_EQ(clicked.count(), 1);
}

// Pairs each of the six buttons with each of the three keys, 18 cases, named like "Button4Return".
std::vector<ButtonKeyCase> ButtonKeyCases() {
    std::vector<ButtonKeyCase> cases;
    static const char* const buttons[] = {"Button4", "Button1", "Button_Stop", "Button5", "Button3", "Button2"};
    // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so both
    // are tried.
    static const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}, {Qt::Key_Space, "Space"}};
    // Owns the characters that the cases point to, hence static. The reserve matters as well: if
    // the vector grew while being filled, its strings would move and c_str() pointers already
    // handed out could dangle.
    static std::vector<std::string> names;
    names.reserve(std::size(buttons) * std::size(keys));
    for (const char* button : buttons) {
        for (const auto& [key, keyName] : keys) {
            names.push_back(std::string(button) + keyName);
            cases.push_back({names.back().c_str(), button, key});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonKeyTest, ::testing::ValuesIn(ButtonKeyCases()),
                         [](const ::testing::TestParamInfo<ButtonKeyCase>& info) {
                             return std::string(info.param.scenario);
                         });

TEST(KeyboardTest, EnterInThePathFieldScansIt) {
    TempTree tree{"a/", "b/f.txt"};
    WindowHarness window;
    QLineEdit* field = window.pathField()->lineEdit();
    ASSERT_NO_FATAL_FAILURE(Focus(window, field));
    QTest::keyClicks(field, DisplayTextOf(tree.root()));
    QTest::keyClick(field, Qt::Key_Return);
    // Listed paths end with a separator, which tree.path() is not relied on to add. Only "a" is
    // expected, because "b" holds a file.
    NativeString found = tree.path("a");
    found.push_back(kSeparator);
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{found});
    EXPECT_EQ(window.panel(1), QStringLiteral("共找到1个空文件夹"));
}

TEST(KeyboardTest, EscDuringAScanCancelsItAndOtherwiseChangesNothing) {
    TempTree tree;
    for (int i = 0; i < 12; ++i) tree.add("e" + std::to_string(i) + "/");
    WindowHarness window;
    ASSERT_NO_FATAL_FAILURE(Focus(window, window.list()));
    bool pressed = false;
    {
        // Runs inside window.scan() below. The block limits the watch to that scan, so the later
        // Esc is typed with no watch in place.
        AtEveryPump watch([&] {
            // The count can stay at 3 over several pumps, so pressed lets the key through once. It
            // is set before typing, in case typing pumps events and brings the callback back in.
            if (!pressed && window.foundSoFar() == 3) {
                pressed = true;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                // The flag is already up when the key press returns, before the scan has had a
                // chance to notice it.
                EXPECT_EQ(StopFlag, 1);
                EXPECT_EQ(window.panel(0), QString()) << "as 取消 does";
            }
        });
        window.scan(tree.root());
    }
    ASSERT_TRUE(pressed);
    // The tree holds 12 empty folders; the list stops at the 3 found when Esc was pressed.
    EXPECT_EQ(window.listedPaths().size(), 3u);

    // With nothing running, Esc is not 取消: panel 0 keeps its text.
    StopFlag = 0;
    // Cancelling empties panel 0, as checked above, so the panel must hold text beforehand for an
    // unwanted cancel to be noticed.
    ASSERT_EQ(window.panel(0), QStringLiteral("..."));
    QTest::keyClick(window.list(), Qt::Key_Escape);
    EXPECT_EQ(window.panel(0), QStringLiteral("..."));
    EXPECT_EQ(StopFlag, 0);
}

TEST(KeyboardTest, EscDuringARemovalCancelsItAfterTheFolderAtHand) {
    TempTree tree;
    for (int i = 0; i < 40; ++i) tree.add("start/e" + std::to_string(i) + "/");
    WindowHarness window;
    window.scan(tree.path("start"));
    const std::vector<NativeString> listed = window.listedPaths();
    ASSERT_EQ(listed.size(), 40u);
    // Counts on disk, using the paths saved before the removal, so it does not depend on how the
    // window updates its list meanwhile.
    const auto removedSoFar = [&] {
        return std::count_if(listed.begin(), listed.end(), [](const NativeString& f) { return !Exists(f); });
    };
    ASSERT_NO_FATAL_FAILURE(Focus(window, window.button("Button5")));
    bool pressed = false;
    {
        AtEveryPump watch([&] {
            // Waits for the exact moment when ten folders are gone. If the callback never saw that
            // count, the ASSERT on pressed would fail.
            if (!pressed && window.form.removalRunning() && removedSoFar() == 10) {
                pressed = true;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
        });
        QTest::keyClick(window.button("Button5"), Qt::Key_Return);
    }
    ASSERT_TRUE(pressed);
    EXPECT_EQ(removedSoFar(), 10) << "nothing is removed after Esc";
    // Folders are removed in list order: the first ten are gone and the other thirty stay listed
    // in their old order.
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>(listed.begin() + 10, listed.end()));
    // The three counts cover the whole list: 10 removed + 0 failed + 30 cancelled = 40.
    EXPECT_EQ(window.panel(0), QStringLiteral("已删除10个空文件夹，0个无法删除，30个已取消"));
}

// Ctrl+Z undoes the last removal wherever the focus is, the text controls included,
// which would otherwise take the key for their own undo; text typed into the path
// field stays as it is.
TEST(KeyboardTest, CtrlZUndoesTheLastRemovalFromEveryControl) {
    struct Case {
        const char* focus;
        const char* typed;  // into the focused control before the key
    };
    // "path field" is not an object name; the loop turns it into the combo box's edit field, which
    // is what receives typed keys. The "x" cases give the control typing of its own that Ctrl+Z
    // could have undone instead.
    const Case cases[] = {
        {"ListBox1", ""}, {"path field", ""}, {"path field", "x"}, {"Memo1", ""}, {"Memo1", "x"}, {"Button1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + ", typed \"" + c.typed + "\"");
        TempTree tree{"a/", "b/", "c/f.txt"};
        WindowHarness window;
        window.scan(tree.root());
        const std::vector<NativeString> listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 2u);
        window.button("Button5")->click();
        // Both folders must really be gone, or the checks after Ctrl+Z would pass without any
        // undo.
        ASSERT_FALSE(Exists(listed[0]));
        ASSERT_FALSE(Exists(listed[1]));

        QWidget* control = std::string(c.focus) == "path field" ? window.pathField()->lineEdit()
                                                                 : window.child<QWidget>(c.focus);
        ASSERT_NO_FATAL_FAILURE(Focus(window, control));
        QTest::keyClicks(control, QString::fromUtf8(c.typed));
        // Taken after the typing, so in the "x" case an undo inside the field would drop the
        // letter and show up as a difference.
        const QString fieldBefore = window.pathField()->currentText();
        QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(Exists(listed[0]));
        EXPECT_TRUE(Exists(listed[1]));
        EXPECT_EQ(window.listedPaths(), listed);
        EXPECT_EQ(window.pathField()->currentText(), fieldBefore);
    }
}

// With no removal to undo, Ctrl+Z in the path field undoes typing, as in any text field.
TEST(KeyboardTest, CtrlZInThePathFieldUndoesTypingWhenNoRemovalCanBeUndone) {
    WindowHarness window;
    QLineEdit* field = window.pathField()->lineEdit();
    ASSERT_NO_FATAL_FAILURE(Focus(window, field));
    field->clear();
    QTest::keyClicks(field, QStringLiteral("abc"));
    ASSERT_EQ(field->text(), QStringLiteral("abc"));
    // A line edit joins characters typed in a row into one undo step, so a single Ctrl+Z takes
    // back all of "abc".
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
}

class ListKeyTest : public ::testing::Test {
protected:
    // GoogleTest skips the test body after a fatal failure here, so the tests can index listed[0]
    // to listed[2] without checking.
    void SetUp() override {
        window.scan(tree.root());
        listed = window.listedPaths();
        ASSERT_EQ(listed.size(), 3u);
        ASSERT_NO_FATAL_FAILURE(Focus(window, window.list()));
    }
    // Makes the row current and selected, as a click on it does.
    void selectRow(int row) {
        window.list()->selectionModel()->setCurrentIndex(
            window.list()->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Selects the row as a user would, with the arrow keys.
    void selectByKeys(int row) {
        // Home gives a known start whatever was selected before; each Down then moves one row.
        QTest::keyClick(window.list(), Qt::Key_Home);
        for (int i = 0; i < row; ++i) QTest::keyClick(window.list(), Qt::Key_Down);
        // value(0) gives an invalid index with row -1 when nothing is selected, so that case fails
        // the comparison instead of reading past the end.
        ASSERT_EQ(window.list()->selectionModel()->selectedRows().value(0).row(), row);
    }
    QMenu* menu() const { return window.child<QMenu>("PopupMenu1"); }

    // Declared before the window on purpose: members are destroyed in reverse order, so the
    // folders outlive the window that lists them.
    TempTree tree{"x/", "y/", "z/"};
    WindowHarness window;
    std::vector<NativeString> listed;
};

TEST_F(ListKeyTest, DeleteRemovesTheSelectedFolderAndNothingWithoutASelection) {
    // This clears the selection but not necessarily the current row, so Delete has to go by the
    // selection.
    window.list()->clearSelection();
    QTest::keyClick(window.list(), Qt::Key_Delete);
    EXPECT_EQ(window.listedPaths(), listed);

    ASSERT_NO_FATAL_FAILURE(selectByKeys(1));
    QTest::keyClick(window.list(), Qt::Key_Delete);
    EXPECT_FALSE(Exists(listed[1]));
    EXPECT_TRUE(Exists(listed[0]));
    EXPECT_TRUE(Exists(listed[2]));
    EXPECT_EQ(window.listedPaths(), (std::vector<NativeString>{listed[0], listed[2]}));

    // It was the list's removal, which Ctrl+Z undoes.
    QTest::keyClick(window.list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Exists(listed[1]));
    // The restored folder returns to its old place between the other two, not to the end of the
    // list.
    EXPECT_EQ(window.listedPaths(), listed);
}

// Every key that moves through the list selects the row it moves to, Home and End
// (the first and the last row) as the arrow keys do.
TEST_F(ListKeyTest, MovingKeysSelectTheRowTheyMoveTo) {
    // from and to differ in each case, so a key that does nothing cannot pass. The page keys reach
    // the ends because three rows of 13 pixels, 39 in all, fit on one page of the 145-pixel list.
    const struct {
        const char* name;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    } cases[] = {
        {"Home", 2, Qt::Key_Home, Qt::NoModifier, 0},
        {"End", 0, Qt::Key_End, Qt::NoModifier, 2},
        {"Home from the middle", 1, Qt::Key_Home, Qt::NoModifier, 0},
        {"End from the middle", 1, Qt::Key_End, Qt::NoModifier, 2},
        {"Ctrl+Home", 2, Qt::Key_Home, Qt::ControlModifier, 0},
        {"Ctrl+End", 0, Qt::Key_End, Qt::ControlModifier, 2},
        {"Up", 2, Qt::Key_Up, Qt::NoModifier, 1},
        {"Down", 0, Qt::Key_Down, Qt::NoModifier, 1},
        {"PageUp", 2, Qt::Key_PageUp, Qt::NoModifier, 0},
        {"PageDown", 0, Qt::Key_PageDown, Qt::NoModifier, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectRow(c.from);
        QTest::keyClick(window.list(), c.key, c.modifiers);
        EXPECT_EQ(window.list()->currentIndex().row(), c.to);
        const QModelIndexList selected = window.list()->selectionModel()->selectedRows();
        // Fatal, because first() must not be called on an empty list.
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().row(), c.to);
    }
}

// End, Up, Delete removes the second-to-last folder, and only that one.
TEST_F(ListKeyTest, EndUpDeleteRemovesTheSecondToLastFolder) {
    // Starts at the top so that End has to move: 0 to 2, then Up to 1, the row Delete must act on.
    // A key that moved without selecting would make Delete hit the wrong folder or none.
    selectRow(0);
    QTest::keyClick(window.list(), Qt::Key_End);
    QTest::keyClick(window.list(), Qt::Key_Up);
    QTest::keyClick(window.list(), Qt::Key_Delete);
    EXPECT_TRUE(Exists(listed[0]));
    EXPECT_FALSE(Exists(listed[1]));
    EXPECT_TRUE(Exists(listed[2]));
    EXPECT_EQ(window.listedPaths(), (std::vector<NativeString>{listed[0], listed[2]}));
}

TEST_F(ListKeyTest, EnterOpensTheSelectedFolder) {
    ASSERT_NO_FATAL_FAILURE(selectByKeys(2));
    QTest::keyClick(window.list(), Qt::Key_Return);
    // The whole record is compared, so a second shell call would fail the test too.
    EXPECT_EQ(window.shellCalls, (std::vector<ShellCall>{{ShellCall::OpenFolder, listed[2], {}}}));
    EXPECT_EQ(window.listedPaths(), listed);
}

TEST_F(ListKeyTest, ShiftF10AndTheMenuKeyOpenTheMenuAtTheSelectedRow) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}, {"Menu", Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        ASSERT_NO_FATAL_FAILURE(selectByKeys(2));
        QTest::keyClick(window.list(), key.key, key.modifiers);
        // Reached while the menu is open, so the key press must show the menu without waiting for
        // it to close.
        ASSERT_TRUE(menu()->isVisible());
        const QRect row = window.list()->visualRect(window.list()->model()->index(2, 0));
        // visualRect() is in the viewport's coordinates, so the viewport does the mapping, not the
        // list with its frame.
        const QPoint rowBottomLeft = window.list()->viewport()->mapToGlobal(row.bottomLeft());
        // bottomLeft() is the row's last pixel line, so a menu starting just below the row is one
        // off and still passes.
        EXPECT_LE(std::abs(menu()->pos().y() - rowBottomLeft.y()), 1);
        EXPECT_LE(std::abs(menu()->pos().x() - rowBottomLeft.x()), 8);
        // Closed before the next round, so that the second key has to open the menu by itself.
        menu()->close();
        ASSERT_FALSE(menu()->isVisible());
    }
}

TEST_F(ListKeyTest, CtrlCCopiesTheSelectedPath) {
    ASSERT_NO_FATAL_FAILURE(selectByKeys(1));
    // Emptied first, so that text left from earlier cannot satisfy the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(window.list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), DisplayTextOf(listed[1]));
}

}  // namespace
}  // namespace kestrane::testing
