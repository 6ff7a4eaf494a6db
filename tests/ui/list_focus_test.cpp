// The row that the list's focus frame is on is the row that Delete, Enter and the
// menu key act on: a list that gets the focus from the keyboard, with rows and none
// of them selected, selects the row of the frame, and so does a list that holds the
// focus when its first rows arrive. While the list does not hold the focus nothing
// is selected, and a selection that the user made or took away stays as it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "native_path_qt.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

bool Exists(const NativeString& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// The one selected row, -1 for none, -2 for more than one.
int SelectedRow(const QTableView& list) {
    const QModelIndexList rows = list.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.size() == 1 ? rows.first().row() : -2;
}

void Activate(WindowHarness& window) {
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Scans as a user at the keyboard does: the folder typed into the path field,
// then Enter. The focus stays in the path field.
void ScanByKeys(WindowHarness& window, NativeStringView folder) {
    QLineEdit* field = window.pathField()->lineEdit();
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    field->clear();
    QTest::keyClicks(field, DisplayTextOf(folder));
    Press(Qt::Key_Return);
}

// Ways from the path field, after a scan, to the list by the keyboard.
struct Way {
    const char* name;
    std::function<void(WindowHarness&)> go;
};

const Way kWays[] = {
    {"Shift+Tab twice from the path field",
     [](WindowHarness&) {
         Press(Qt::Key_Tab, Qt::ShiftModifier);
         Press(Qt::Key_Tab, Qt::ShiftModifier);
     }},
    {"Tab from 扫描",
     [](WindowHarness& window) {
         window.button("Button1")->setFocus(Qt::TabFocusReason);
         Press(Qt::Key_Tab);
     }},
};

// A key on a one-row list, and what it must have done to that row.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void(WindowHarness&, const NativeString& folder)> check;
};

void StaysSelected(WindowHarness& window, const NativeString& folder) {
    EXPECT_EQ(SelectedRow(*window.list()), 0);
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{folder});
}

const KeyCase kKeys[] = {
    {"Delete", Qt::Key_Delete, Qt::NoModifier,
     [](WindowHarness& window, const NativeString& folder) {
         EXPECT_FALSE(Exists(folder));
         EXPECT_TRUE(window.listedPaths().empty());
     }},
    {"Enter", Qt::Key_Return, Qt::NoModifier,
     [](WindowHarness& window, const NativeString& folder) {
         EXPECT_EQ(window.shellCalls, (std::vector<ShellCall>{{ShellCall::OpenFolder, folder, {}}}));
     }},
    {"Menu", Qt::Key_Menu, Qt::NoModifier,
     [](WindowHarness& window, const NativeString& folder) {
         auto* menu = window.child<QMenu>("PopupMenu1");
         ASSERT_TRUE(menu->isVisible());
         menu->close();
         EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{folder});
     }},
    {"Down", Qt::Key_Down, Qt::NoModifier, &StaysSelected},
    {"Up", Qt::Key_Up, Qt::NoModifier, &StaysSelected},
};

TEST(ListFocusTest, OneRowReachedByTheKeyboardIsSelectedAndTheListKeysActOnIt) {
    for (const Way& way : kWays) {
        for (const KeyCase& key : kKeys) {
            SCOPED_TRACE(std::string(way.name) + ", then " + key.name);
            TempTree tree{"only/", "full/f.txt"};
            NativeString folder = tree.path("only");
            folder.push_back(kSeparator);
            WindowHarness window;
            ASSERT_NO_FATAL_FAILURE(Activate(window));
            ASSERT_NO_FATAL_FAILURE(ScanByKeys(window, tree.root()));
            ASSERT_EQ(window.listedPaths(), std::vector<NativeString>{folder});
            EXPECT_EQ(SelectedRow(*window.list()), -1) << "selected while the list did not hold the focus";

            way.go(window);
            ASSERT_TRUE(window.list()->hasFocus());
            EXPECT_EQ(window.list()->currentIndex().row(), 0) << "the focus frame is on the row";
            EXPECT_EQ(SelectedRow(*window.list()), 0);
            Press(key.key, key.modifiers);
            key.check(window, folder);
        }
    }
}

// The list holds the focus while it is empty, and rows arrive: from a scan, or
// from the undo of the removal that emptied it.
TEST(ListFocusTest, FirstRowsArrivingInTheFocusedListSelectTheFirst) {
    struct Case {
        const char* name;
        std::function<void(WindowHarness&, const TempTree&)> fill;
    };
    const Case cases[] = {
        {"a scan",
         [](WindowHarness& window, const TempTree& tree) {
             window.pathField()->setEditText(DisplayTextOf(tree.root()));
             window.button("Button1")->click();  // a click that leaves the focus where it is
         }},
        {"undo",
         [](WindowHarness& window, const TempTree& tree) {
             window.pathField()->setEditText(DisplayTextOf(tree.root()));
             window.button("Button1")->click();
             ASSERT_FALSE(window.listedPaths().empty());
             window.button("Button5")->click();
             ASSERT_TRUE(window.listedPaths().empty());
             window.list()->setFocus(Qt::TabFocusReason);
             Press(Qt::Key_Z, Qt::ControlModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"a/", "b/", "c/"};
        WindowHarness window;
        ASSERT_NO_FATAL_FAILURE(Activate(window));
        window.list()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(window.list()->hasFocus());
        ASSERT_EQ(SelectedRow(*window.list()), -1);
        ASSERT_NO_FATAL_FAILURE(c.fill(window, tree));
        ASSERT_EQ(window.listedPaths().size(), 3u);
        ASSERT_TRUE(window.list()->hasFocus());
        EXPECT_EQ(window.list()->currentIndex().row(), 0);
        EXPECT_EQ(SelectedRow(*window.list()), 0);
    }
}

TEST(ListFocusTest, FocusComingBackLeavesTheSelectedRowSelected) {
    TempTree tree{"a/", "b/", "c/"};
    WindowHarness window;
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    ASSERT_NO_FATAL_FAILURE(ScanByKeys(window, tree.root()));
    window.list()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    ASSERT_EQ(SelectedRow(*window.list()), 2);
    Press(Qt::Key_Tab);
    ASSERT_FALSE(window.list()->hasFocus());
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(window.list()->hasFocus());
    EXPECT_EQ(SelectedRow(*window.list()), 2);
    EXPECT_EQ(window.list()->currentIndex().row(), 2);
}

// The user takes the selection away (Ctrl+Space) while the scan still adds rows:
// the rows that come after the first ones select nothing again.
TEST(ListFocusTest, LaterRowsLeaveASelectionTakenAwayAsItIs) {
    TempTree tree;
    for (int i = 0; i < 12; ++i) tree.add("e" + std::to_string(i) + "/");
    WindowHarness window;
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    window.list()->setFocus(Qt::TabFocusReason);
    int rowsWhenTakenAway = -1;
    {
        AtEveryPump watch([&] {
            if (rowsWhenTakenAway < 0 && window.list()->model()->rowCount() > 0) {
                rowsWhenTakenAway = window.list()->model()->rowCount();
                EXPECT_EQ(SelectedRow(*window.list()), 0);
                Press(Qt::Key_Space, Qt::ControlModifier);
                EXPECT_EQ(SelectedRow(*window.list()), -1);
            }
        });
        window.pathField()->setEditText(DisplayTextOf(tree.root()));
        window.button("Button1")->click();
    }
    ASSERT_GT(rowsWhenTakenAway, 0);
    ASSERT_LT(rowsWhenTakenAway, 12) << "rows arrived after the selection was taken away";
    ASSERT_EQ(window.listedPaths().size(), 12u);
    EXPECT_EQ(SelectedRow(*window.list()), -1);
}

}  // namespace
}  // namespace kestrane::testing
