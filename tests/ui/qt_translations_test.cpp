// Qt's own texts speak Chinese once the compiled-in translations are loaded: the
// standard dialog buttons, the path field's context menu and the folder picker.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <memory>

#include "folder_picker.h"
#include "qt_translations.h"

namespace {

// Each test runs with its own translator, loaded and installed before the body and taken out after
// it, so the Chinese texts do not carry over into other tests in the same process. The widgets
// have to be created inside the test body, after SetUp, to pick up the translated texts.
class QtTranslationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadQtChineseTranslations(translator));
        ASSERT_TRUE(QApplication::installTranslator(&translator));
    }
    void TearDown() override { QApplication::removeTranslator(&translator); }

    // The application keeps only a pointer to it, so it has to live as long as it is installed.
    QTranslator translator;
};

TEST_F(QtTranslationsTest, DialogButtonsAndTheFieldsContextMenuSpeakChinese) {
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));

    QLineEdit field;
    // The caller owns the menu; declared after the field, it is destroyed before it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;  // without the shortcut that follows a tab
    for (const QAction* action : menu->actions()) {
        // An action text such as "撤消(&U)", a tab and "Ctrl+Z" yields "撤消(&U)".
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    EXPECT_EQ(texts, (QStringList{"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选"}));
}

TEST_F(QtTranslationsTest, FolderPickerSpeaksChineseStartsWhereAskedAndMakesNoFolders) {
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    const std::unique_ptr<FolderPicker> picker = CreateDialogFolderPicker();
    QString title, lookIn, folder;
    QStringList buttons;
    // Starts as true, so the last check fails if the timer never got to inspect the dialog.
    bool newFolderOffered = true;
    QTimer answer;  // answers the dialog once it is up
    // chooseFolder blocks until the dialog closes, so the dialog can be read and dismissed only
    // from a timer that fires in its event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Not up yet: the timer keeps running and looks again 10 ms later.
        if (dialog == nullptr) return;
        answer.stop();
        title = dialog->windowTitle();
        lookIn = dialog->labelText(QFileDialog::LookIn);
        folder = dialog->directory().absolutePath();
        for (const QPushButton* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
        const auto* newFolder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
        newFolderOffered = newFolder != nullptr && newFolder->isVisible() && newFolder->isEnabled();
        // Rejecting ends the blocked call, which then returns nullopt; everything needed from the
        // dialog is copied out before this.
        dialog->reject();
    });
    answer.start(10);
    EXPECT_EQ(picker->chooseFolder(QStringLiteral("请选择文件目录路径"), start.path()), std::nullopt);
    EXPECT_EQ(title, QStringLiteral("请选择文件目录路径"));
    EXPECT_EQ(lookIn, QStringLiteral("查找范围："));
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join('|').toStdString();
    EXPECT_EQ(folder, QDir(start.path()).absolutePath());
    EXPECT_FALSE(newFolderOffered);
}

}  // namespace
