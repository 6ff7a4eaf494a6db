// The form: every control where a user (or a script clicking by position) expects
// it, with its texts, visibility and tab order, and the window's own properties.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <QScreen>

#include <cstdlib>

#include "temp_tree.h"
#include "window_harness.h"
#include "window_placement.h"

namespace kestrane::testing {
namespace {

// Compares a freshly built window with literal expected values. The tests that need a window build
// their own WindowHarness and reach controls by object name, so a renamed control fails here
// first. kControls holds one row per control; a single loop looks each one up and checks its
// class, rectangle, text (read through TextOf) and visibility. The remaining tests look at one
// behaviour each: caption, centring, Tab order, list menu and row height. The placement test calls
// FramePosition with made-up screens instead, so it does not depend on the real one.
struct ControlCase {
    const char* name;
    const char* kind;  // the Qt class the control is (or derives from)
    QRect geometry;
    const char* text;  // nullptr: the control shows no text of its own
    bool visible;
};

// Rectangles are relative to each control's parent. The numbers depend on each other: the two
// status panels add up to the bar's width, 500 + 159 = 659, and the bar ends at 531 + 19 = 550,
// the window's height. Edit_SoftVer overlaps CheckBox_Nested, and of the two only the check box is
// visible. The space at the end of Button1's text counts, since texts are compared exactly.
const ControlCase kControls[] = {
    {"Label1", "QLabel", {8, 13, 48, 13}, "文件路径", true},
    {"ComboBox_Drive", "QComboBox", {72, 10, 201, 21}, "", true},
    {"Button4", "QPushButton", {280, 8, 75, 25}, "选择目录", true},
    {"Button1", "QPushButton", {361, 8, 75, 25}, "扫描 ", true},
    {"Button_Stop", "QPushButton", {442, 8, 75, 25}, "取消", true},
    {"Button5", "QPushButton", {523, 8, 75, 25}, "删除空目录", true},
    {"ListBox1", "QAbstractItemView", {8, 56, 637, 145}, nullptr, true},
    {"Memo1", "QPlainTextEdit", {8, 207, 637, 288}, "", true},
    {"Edit_SoftVer", "QLineEdit", {64, 504, 121, 21}, "1.01.20180313", false},
    {"CheckBox_Nested", "QCheckBox", {8, 503, 300, 17}, "包括只含空文件夹的目录", true},
    {"Button3", "QPushButton", {464, 500, 75, 25}, "更新", true},
    {"Button2", "QPushButton", {570, 500, 75, 25}, "退出", true},
    {"StatusBar1", "QStatusBar", {0, 531, 659, 19}, nullptr, true},
    {"StatusPanel0", "QLabel", {0, 0, 500, 19}, "", true},
    {"StatusPanel1", "QLabel", {500, 0, 159, 19}, "", true},
};

// Combo boxes and plain text edits have no property called "text", so they are read through their
// own methods first. For any other widget lacking the property the result is an empty string.
QString TextOf(QWidget* widget) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
    return widget->property("text").toString();
}

TEST(FormTest, EveryControlHasItsKindPlaceSizeTextAndVisibility) {
    WindowHarness window;
    for (const ControlCase& control : kControls) {
        SCOPED_TRACE(control.name);
        QWidget* widget = window.child<QWidget>(control.name);
        // Fatal, because the checks below dereference the pointer.
        ASSERT_NE(widget, nullptr);
        // A base class is enough here, so the list may be any kind of QAbstractItemView.
        EXPECT_TRUE(widget->inherits(control.kind)) << widget->metaObject()->className();
        EXPECT_EQ(widget->geometry(), control.geometry);
        // A null text skips the comparison, while "" demands that the control really is empty.
        if (control.text != nullptr) {
            EXPECT_EQ(TextOf(widget), QString::fromUtf8(control.text));
        }
        // isVisible() is true only when the parents are shown as well, so the visible rows also
        // rely on the harness having shown the window.
        EXPECT_EQ(widget->isVisible(), control.visible);
    }
}

TEST(FormTest, WindowIsAFixedClientAreaWithoutMaximiseAndWithTheComposedCaption) {
    WindowHarness window;
    // The size is read after the window has reached the screen, when the window system has had its
    // chance to change it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.form));
    EXPECT_EQ(window.form.size(), QSize(659, 550));
    // Equal minimum and maximum sizes are what make the window fixed. These sizes leave out the
    // title bar and borders.
    EXPECT_EQ(window.form.minimumSize(), QSize(659, 550));
    EXPECT_EQ(window.form.maximumSize(), QSize(659, 550));
    const Qt::WindowFlags flags = window.form.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));

    // SoftTitle followed directly by the text of Edit_SoftVer, with no space between them;
    // SoftName takes no part in the caption.
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Dravelin1.01.20180313"));
    EXPECT_EQ(SoftName, QStringLiteral("Kestrane"));
    EXPECT_EQ(SoftTitle, QStringLiteral("Dravelin"));
    EXPECT_EQ(Form1, &window.form);

    EXPECT_EQ(window.form.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(window.form.font().pointSize(), 8);
}

TEST(FormTest, NestedModeIsOffAtStart) {
    WindowHarness window;
    auto* box = window.child<QCheckBox>("CheckBox_Nested");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
}

TEST(FormTest, CaptionFollowsTheHiddenVersionField) {
    WindowHarness window;
    window.child<QLineEdit>("Edit_SoftVer")->setText(QStringLiteral("2.0"));
    // Run again by hand so that the caption is composed from the new field text: "Dravelin" +
    // "2.0".
    window.form.FormCreate();
    EXPECT_EQ(window.form.windowTitle(), QStringLiteral("Dravelin2.0"));
}

TEST(FormTest, WindowStartsCentredOnTheScreen) {
    WindowHarness window;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is centred, title bar included, not just the client area. One pixel of slack
    // covers halves lost in whole-number centres.
    EXPECT_LE(std::abs(window.form.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.form.frameGeometry().center().y() - screen.center().y()), 1);
}

TEST(FormTest, WindowOnAScreenTooSmallKeepsItsTitleBarAndLeftEdgeOnTheScreen) {
    const QSize frame(667, 580);  // 659 x 550 with a title bar and borders
    // Where the frame fits, it is centred: 1024 - 667 leaves 357, half of which is 178.5, expected
    // as 179, and 768 - 580 leaves 188, giving 94. An axis that is too small starts at the
    // available area's own edge instead, each axis by itself: TooNarrowOnly keeps x at -640 but
    // centres y at (1024 - 580) / 2 = 222.
    const struct {
        const char* scenario;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"Fits", {0, 0, 1024, 768}, {179, 94}},
        {"FitsBesideAPanel", {48, 30, 1024, 738}, {227, 109}},
        {"TooLow", {0, 27, 1366 / 2, 741 / 2}, {8, 27}},
        {"TooNarrowAndTooLow", {10, 20, 600, 400}, {10, 20}},
        {"TooNarrowOnly", {-640, 0, 640, 1024}, {-640, 222}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        EXPECT_EQ(FramePosition(frame, c.available), c.expected);
    }
}

TEST(FormTest, TabVisitsTheControlsInTheFormsOrderSkippingTheHiddenField) {
    WindowHarness window;
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
    window.button("Button1")->setFocus(Qt::OtherFocusReason);

    // Button1 stands at both ends, so the walk must also wrap round after the last control. Memo1
    // in the middle means that Tab has to leave the log rather than be typed into it.
    const QStringList expected = {"Button1", "ListBox1", "Button_Stop", "ComboBox_Drive", "Button2", "Button3",
                                  "Button4", "Memo1", "Button5", "CheckBox_Nested", "Button1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The combo box's edit field holds the focus on the combo box's behalf.
        if (qobject_cast<QComboBox*>(focus->parentWidget())) focus = focus->parentWidget();
        // Recorded before Tab is pressed, so the first entry is the starting control and the last
        // press goes unrecorded.
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
}

TEST(FormTest, ListMenuHoldsItsFourItemsWithTheSecondHiddenAndUndoDisabled) {
    WindowHarness window;
    auto* menu = window.child<QMenu>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // Hidden actions count too, hence four. Fatal, because the loop below indexes the list.
    ASSERT_EQ(actions.size(), 4);
    const struct {
        const char* name;
        const char* text;
        bool visible;
        bool enabled;
    } expected[] = {
        {"N1", "直接打开文件目录", true, true},
        {"N2", "打开文件所在路径", false, false},  // Qt disables what it hides
        {"N3", "删除选中文件夹", true, true},
        {"N4", "撤销删除", true, false},  // nothing to undo yet
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actions[i]->objectName(), QLatin1String(expected[i].name));
        EXPECT_EQ(actions[i]->text(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(actions[i]->isVisible(), expected[i].visible);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
    }
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // With this policy the list emits a signal for a menu request instead of showing a menu
    // itself.
    EXPECT_EQ(window.list()->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(FormTest, ListIsSingleSelectionWithRowsOfThirteenPixels) {
    TempTree tree{"a/", "b/"};
    WindowHarness window;
    window.scan(tree.root());
    // Both empty folders must be listed, or row 1 below would not exist.
    ASSERT_EQ(window.list()->model()->rowCount(), 2);
    EXPECT_EQ(window.list()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(window.list()->model()->columnCount(), 1);
    EXPECT_EQ(window.list()->visualRect(window.list()->model()->index(0, 0)).height(), 13);
    // Row 1 starts exactly 13 pixels after row 0, so there is no spacing between rows.
    EXPECT_EQ(window.list()->visualRect(window.list()->model()->index(1, 0)).top(),
              window.list()->visualRect(window.list()->model()->index(0, 0)).top() + 13);
}

}  // namespace
}  // namespace kestrane::testing
