// The theme: the compiled-in one applies cleanly; an unknown one shows one warning
// and leaves the look as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "theme_manager.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

QStringList warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << message;
}

class ThemeTest : public ::testing::Test {
protected:
    ~ThemeTest() override { qApp->setStyleSheet(QString()); }
};

TEST_F(ThemeTest, UnknownThemeShowsOneWarningAndKeepsTheCurrentLook) {
    qApp->setStyleSheet(QString());
    MessageBoxAnswerer answerer;
    EXPECT_FALSE(ThemeManager::TrySetStyle(QStringLiteral("No Such Theme"), true));
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(answerer.texts[0].contains(QStringLiteral("No Such Theme")));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    WindowHarness window;  // start-up goes on: the window still opens
    EXPECT_TRUE(window.form.isVisible());
}

TEST_F(ThemeTest, FailureWithoutTheDialogIsSilent) {
    MessageBoxAnswerer answerer;
    EXPECT_FALSE(ThemeManager::TrySetStyle(QStringLiteral("No Such Theme"), false));
    EXPECT_TRUE(answerer.texts.isEmpty());
}

TEST_F(ThemeTest, StartupThemeAppliesWithoutDialogOrStyleSheetWarnings) {
    MessageBoxAnswerer answerer;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    const bool applied = ThemeManager::TrySetStyle(kStartupThemeName, true);
    {
        // Style sheets are parsed when widgets are polished: show every kind of control.
        WindowHarness window;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window.form));
        window.form.grab();
    }
    qInstallMessageHandler(previous);

    EXPECT_TRUE(applied);
    EXPECT_TRUE(answerer.texts.isEmpty());
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(warnings, QStringList());
}

}  // namespace
}  // namespace kestrane::testing
