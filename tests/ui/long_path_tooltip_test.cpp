// A list row whose path is cut at the list's right edge shows the whole path as
// its tooltip; a row that fits shows none.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <string>

#include "native_path_qt.h"
#include "result_list_view.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

// Asks the row for its tooltip as hovering does, and returns what is shown.
QString TooltipOfRow(WindowHarness& window, int row) {
    QWidget* viewport = window.list()->viewport();
    const QRect rect = window.list()->visualRect(window.list()->model()->index(row, 0));
    QHelpEvent help(QEvent::ToolTip, rect.center(), viewport->mapToGlobal(rect.center()));
    QApplication::sendEvent(viewport, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(LongPathTooltipTest, OnlyARowCutAtTheEdgeShowsItsWholePath) {
    const std::string longName(200, 'n');
    TempTree tree{"short/", longName + "/"};
    WindowHarness window;
    window.scan(tree.root());
    const QStringList texts = window.listedTexts();
    ASSERT_EQ(texts.size(), 2);
    const int shortRow = texts[0].endsWith(QStringLiteral("short/")) ? 0 : 1;
    const int longRow = 1 - shortRow;
    auto* view = qobject_cast<ResultListView*>(window.list());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isClipped(view->model()->index(shortRow, 0)));
    EXPECT_TRUE(view->isClipped(view->model()->index(longRow, 0)));

    QTRY_VERIFY(!QToolTip::isVisible());  // none left over from elsewhere
    EXPECT_EQ(TooltipOfRow(window, shortRow), QString());
    EXPECT_EQ(TooltipOfRow(window, longRow), texts[longRow]);
    QToolTip::hideText();
}

}  // namespace
}  // namespace kestrane::testing
