// Folders dropped on the window: a local folder or a file's folder replaces the
// path field's text, anything else is refused, and no URL text ever reaches the
// field. Drops are sent as Qt delivers them: to the control under the cursor when
// it takes drops itself, otherwise to the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <memory>

#include "native_path_qt.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

const QString kTyped = QStringLiteral("/data/projects");

struct DropCase {
    const char* scenario;
    std::function<std::unique_ptr<QMimeData>(const TempTree&)> data;
    std::optional<std::string_view> expected;  // relative to the tree; nothing: refused
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.scenario; }

std::unique_ptr<QMimeData> Urls(QList<QUrl> urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

QUrl LocalUrl(const TempTree& tree, std::string_view relative) { return QUrl::fromLocalFile(DisplayTextOf(tree.path(relative))); }

// Drags `data` onto `target` as Qt would and drops it there. Returns whether the
// drag was taken (the cursor shows a drop is possible) and the drop's action.
std::pair<bool, Qt::DropAction> DragAndDrop(QWidget* target, const QMimeData& data,
                                            Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    const bool taken = enter.isAccepted();
    if (!taken) return {false, Qt::IgnoreAction};
    QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    return {true, drop.dropAction()};
}

class FolderDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(FolderDropTest, FolderReplacesThePathFieldAndAnythingElseIsRefused) {
    const DropCase& c = GetParam();
    TempTree tree{"data/other projects/", "data/notes.txt"};
    WindowHarness window;
    const std::unique_ptr<QMimeData> data = c.data(tree);
    // Where Qt delivers a drop: the controls that take drops themselves, and the
    // window for all the others (the list, the buttons, the labels...).
    QList<QWidget*> targets{&window.form};
    for (QWidget* child : window.form.findChildren<QWidget*>()) {
        if (child->acceptDrops() && child->isVisible()) targets << child;
    }
    ASSERT_TRUE(targets.contains(window.pathField()->lineEdit()));
    ASSERT_TRUE(targets.contains(window.child<QPlainTextEdit>("Memo1")->viewport()));
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->objectName().isEmpty() ? target->metaObject()->className()
                                                    : target->objectName().toStdString());
        window.pathField()->setEditText(kTyped);
        const QString log = window.child<QPlainTextEdit>("Memo1")->toPlainText();
        const auto [taken, action] = DragAndDrop(target, *data);
        EXPECT_EQ(taken, c.expected.has_value());
        const QString expected =
            c.expected ? QDir::toNativeSeparators(DisplayTextOf(tree.path(*c.expected))) : kTyped;
        EXPECT_EQ(window.pathField()->currentText(), expected);
        EXPECT_EQ(window.child<QPlainTextEdit>("Memo1")->toPlainText(), log) << "nothing is dropped into the log";
        if (taken) {
            EXPECT_EQ(action, Qt::LinkAction) << "the folder is named, never moved";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, FolderDropTest,
    ::testing::Values(
        DropCase{"LocalFolder", [](const TempTree& t) { return Urls({LocalUrl(t, "data/other projects")}); },
                 "data/other projects"},
        DropCase{"LocalFolderWithItsSeparator",
                 [](const TempTree& t) {
                     return Urls({QUrl::fromLocalFile(DisplayTextOf(t.path("data/other projects")) + '/')});
                 },
                 "data/other projects"},
        DropCase{"LocalFileGivesItsFolder", [](const TempTree& t) { return Urls({LocalUrl(t, "data/notes.txt")}); },
                 "data"},
        DropCase{"RemoteAddress",
                 [](const TempTree&) { return Urls({QUrl(QStringLiteral("https://example.org/data/"))}); },
                 std::nullopt},
        DropCase{"LocalPathThatIsNotThere", [](const TempTree& t) { return Urls({LocalUrl(t, "gone")}); },
                 std::nullopt},
        DropCase{"TextOfAFileUrl",
                 [](const TempTree& t) {
                     auto data = std::make_unique<QMimeData>();
                     data->setText(LocalUrl(t, "data").toString());
                     return data;
                 },
                 std::nullopt}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.scenario); });

TEST(FolderDropTest, DragThatOffersOnlyAMoveIsRefused) {
    TempTree tree{"a/"};
    WindowHarness window;
    window.pathField()->setEditText(kTyped);
    const std::unique_ptr<QMimeData> data = Urls({LocalUrl(tree, "a")});
    EXPECT_FALSE(DragAndDrop(&window.form, *data, Qt::MoveAction).first);
    EXPECT_EQ(window.pathField()->currentText(), kTyped);
    EXPECT_TRUE(DragAndDrop(&window.form, *data, Qt::CopyAction).first);
}

}  // namespace
}  // namespace kestrane::testing
