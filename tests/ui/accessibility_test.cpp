// What assistive technology reads of the window, through Qt's accessibility
// interfaces (what the platform's bridge hands on): the frame and its children,
// the result list as a list of items, the buttons' descriptions, and the events
// that announce the current row and the end of a scan or a removal.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "native_path_qt.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Turns Qt's accessibility on as a screen reader's bridge would. The offscreen
// platform has no bridge of its own to do it, and with accessibility off Qt sends
// no events at all.
void SetAccessibilityActive(bool active) {
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    platform->setActive(active);
}

// The events Qt hands to the platform's bridge while this object lives.
class RecordedEvents {
public:
    struct Event {
        QObject* object;
        QAccessible::Event type;
        int child;
        QString name;  // the name of what the event is about, when it was sent
    };

    RecordedEvents() {
        SetAccessibilityActive(true);
        EXPECT_TRUE(QAccessible::isActive());
        events().clear();
        previous_ = QAccessible::installUpdateHandler(&record);
    }
    ~RecordedEvents() {
        QAccessible::installUpdateHandler(previous_);
        SetAccessibilityActive(false);
    }
    static std::vector<Event>& events() {
        static std::vector<Event> recorded;
        return recorded;
    }
    std::vector<Event> of(QObject* object, QAccessible::Event type) const {
        std::vector<Event> found;
        for (const Event& event : events()) {
            if (event.object == object && event.type == type) found.push_back(event);
        }
        return found;
    }

private:
    static void record(QAccessibleEvent* event) {
        QAccessibleInterface* about = event->accessibleInterface();
        events().push_back({event->object(), event->type(), event->child(),
                            about != nullptr ? about->text(QAccessible::Name) : QString()});
    }

    QAccessible::UpdateHandler previous_ = nullptr;
};

TEST(AccessibilityTest, WindowIsAFrameNamedByItsCaptionWithoutItsHiddenField) {
    WindowHarness window;
    QAccessibleInterface* frame = Accessible(&window.form);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Dravelin1.01.20180313"));

    QStringList children;
    for (int i = 0; i < frame->childCount(); ++i) {
        QAccessibleInterface* child = frame->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(frame->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), frame);
        EXPECT_FALSE(child->state().invisible) << child->object()->objectName().toStdString();
        children << child->object()->objectName();
    }
    EXPECT_FALSE(children.contains(QStringLiteral("Edit_SoftVer")));
    for (const char* shown : {"Label1", "ComboBox_Drive", "Button4", "Button1", "Button_Stop", "Button5", "ListBox1",
                              "Memo1", "CheckBox_Nested", "Button3", "Button2", "StatusBar1"}) {
        EXPECT_TRUE(children.contains(QLatin1String(shown))) << shown;
    }
    EXPECT_EQ(frame->indexOfChild(Accessible(window.child<QLineEdit>("Edit_SoftVer"))), -1);
}

TEST(AccessibilityTest, EveryButtonSaysInChineseWhatItDoes) {
    WindowHarness window;
    const QList<QPushButton*> buttons = window.form.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 6);
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        QAccessibleInterface* accessible = Accessible(button);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        // Named by the caption, without the space that ends the caption of 扫描.
        EXPECT_EQ(accessible->text(QAccessible::Name), button->text().trimmed());
        const QString description = accessible->text(QAccessible::Description);
        EXPECT_GE(description.size(), 4);
        EXPECT_TRUE(std::all_of(description.begin(), description.end(), [](QChar c) {
            return c.script() == QChar::Script_Han || c.isPunct();
        })) << description.toStdString();
    }
}

// Controls keep their names whatever they hold: the path field and the line in it
// are "文件路径" with or without a path in them (the path is their value), and 扫描
// is "扫描", though its caption ends in a space.
TEST(AccessibilityTest, ControlsKeepTheirNamesWhateverTheyHold) {
    TempTree tree{"a/"};
    WindowHarness window;
    const QString path = DisplayTextOf(tree.root());
    struct Control {
        const char* what;
        QObject* object;
        QString name;
        bool holdsThePath;
    };
    const Control controls[] = {
        {"path field", window.pathField(), QStringLiteral("文件路径"), true},
        {"line of the path field", window.pathField()->lineEdit(), QStringLiteral("文件路径"), true},
        {"扫描", window.button("Button1"), QStringLiteral("扫描"), false},
    };
    const struct {
        const char* name;
        std::function<void()> step;
        bool pathTyped;
    } moments[] = {
        {"at start", [] {}, false},
        {"with the path typed", [&] { window.pathField()->setEditText(path); }, true},
        {"after a scan", [&] { window.scan(tree.root()); }, true},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        moment.step();
        for (const Control& control : controls) {
            SCOPED_TRACE(control.what);
            QAccessibleInterface* accessible = Accessible(control.object);
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->text(QAccessible::Name), control.name);
            if (control.holdsThePath) {
                EXPECT_EQ(accessible->text(QAccessible::Value), moment.pathTyped ? path : QString());
            }
        }
    }
    EXPECT_EQ(window.button("Button1")->text(), QStringLiteral("扫描 ")) << "the caption on screen";
}

// The path field is still what Qt makes of an editable combo box: its list and
// its line as children, the line holding the focus, and the list opened and closed
// by its action (given something to list: the path field itself lists nothing).
TEST(AccessibilityTest, PathFieldIsAnEditableComboBox) {
    WindowHarness window;
    QComboBox* box = window.pathField();
    QAccessibleInterface* field = Accessible(box);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::ComboBox);
    EXPECT_TRUE(field->state().editable);
    EXPECT_TRUE(field->state().focusable);
    ASSERT_EQ(field->childCount(), 2);
    QAccessibleInterface* popupList = field->child(0);
    QAccessibleInterface* line = field->child(1);
    ASSERT_NE(popupList, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(popupList->object(), box->view());
    EXPECT_EQ(line->object(), box->lineEdit());
    EXPECT_EQ(line->role(), QAccessible::EditableText);
    EXPECT_EQ(field->indexOfChild(popupList), 0);
    EXPECT_EQ(field->indexOfChild(line), 1);
    EXPECT_EQ(line->parent(), field);
    EXPECT_EQ(field->focusChild(), line);
    EXPECT_EQ(field->parent(), Accessible(&window.form));

    QAccessibleActionInterface* actions = field->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(field->state().expanded);
    box->addItem(QStringLiteral("/"));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(box->view()->isVisible());
    EXPECT_TRUE(field->state().expanded);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(box->view()->isVisible());
}

TEST(AccessibilityTest, ResultListIsAListOfItemsNamedByTheirPathsWithoutHeaders) {
    TempTree tree{"a/", "b/", "c/"};
    WindowHarness window;
    window.scan(tree.root());
    const QStringList texts = window.listedTexts();
    ASSERT_EQ(texts.size(), 3);

    QAccessibleInterface* list = Accessible(window.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->tableInterface(), nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("空文件夹"));
    ASSERT_EQ(list->childCount(), 3) << "one child per row, and nothing else";
    window.select(1);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), texts[row]);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), row);
        EXPECT_EQ(item->state().selected, row == 1);
        EXPECT_TRUE(item->state().selectable);
        EXPECT_EQ(list->childAt(item->rect().center().x(), item->rect().center().y()), item);
    }
    EXPECT_EQ(list->child(3), nullptr);

    // Removing a row moves the rows after it: their items follow.
    window.child<QAction>("N3")->trigger();
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), texts[0]);
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), texts[2]);

    // A new scan starts over: no item of the old list stays.
    tree.add("d/");
    window.scan(tree.root());
    ASSERT_EQ(list->childCount(), 3);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), window.listedTexts()[2]);
}

TEST(AccessibilityTest, MovingThroughTheListAnnouncesEachRowAsTheFocusedItem) {
    TempTree tree{"a/", "b/"};
    WindowHarness window;
    window.scan(tree.root());
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
    window.list()->setFocus(Qt::TabFocusReason);

    RecordedEvents recorded;
    QTest::keyClick(window.list(), Qt::Key_Home);
    QTest::keyClick(window.list(), Qt::Key_Down);
    const std::vector<RecordedEvents::Event> focus = recorded.of(window.list(), QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().child, 1);
    EXPECT_EQ(focus.back().name, window.listedTexts()[1]);
    QAccessibleInterface* list = Accessible(window.list());
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), window.listedTexts()[1]);
    EXPECT_TRUE(list->focusChild()->state().focused);
}

TEST(AccessibilityTest, EndOfAScanOrARemovalAnnouncesBothStatusPanels) {
    TempTree tree{"a/"};
    WindowHarness window;
    window.scan(tree.root());
    QLabel* panels[] = {window.child<QLabel>("StatusPanel0"), window.child<QLabel>("StatusPanel1")};

    // The same scan again ends with the texts it shows already: only the
    // announcement at its end tells that it is over.
    for (const char* command : {"Button1", "Button5"}) {
        SCOPED_TRACE(command);
        RecordedEvents recorded;
        QTest::mouseClick(window.button(command), Qt::LeftButton);
        for (QLabel* panel : panels) {
            SCOPED_TRACE(panel->objectName().toStdString());
            const std::vector<RecordedEvents::Event> named = recorded.of(panel, QAccessible::NameChanged);
            ASSERT_FALSE(named.empty());
            EXPECT_EQ(named.back().name, panel->text());
        }
    }
}

TEST(AccessibilityTest, PathFieldLogAndPanelsReadWhatTheyShow) {
    TempTree tree{"a/"};
    WindowHarness window;
    window.scan(tree.root());
    EXPECT_EQ(Accessible(window.child<QLabel>("StatusPanel0"))->text(QAccessible::Name), window.panel(0));
    EXPECT_EQ(Accessible(window.child<QLabel>("StatusPanel1"))->text(QAccessible::Name), window.panel(1));
    EXPECT_FALSE(window.panel(1).isEmpty());
    EXPECT_EQ(Accessible(window.pathField())->text(QAccessible::Value), DisplayTextOf(tree.root()));

    QAccessibleInterface* log = Accessible(window.child<QPlainTextEdit>("Memo1"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(log->textInterface(), nullptr);
    EXPECT_EQ(log->textInterface()->text(0, log->textInterface()->characterCount()), window.logLines().value(0));
}

}  // namespace
}  // namespace kestrane::testing
