// What the result list paints when rows come and go: rows appended into view are
// painted, rows appended below it leave the rows in view as they are (the scroll
// bar still reaches them), and any other change paints the whole view again.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <string>

#include "fs_ops.h"
#include "result_list_model.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

// Everything the list's viewport paints while it lives.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget* viewport) : viewport_(viewport) { viewport_->installEventFilter(this); }
    ~PaintRecorder() override { viewport_->removeEventFilter(this); }

    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* viewport_;
};

NativeString Folder(int i) { return NativeFromUtf8("/t/f" + std::to_string(i) + "/"); }

class ResultListPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.form));
        model = qobject_cast<ResultListModel*>(window.list()->model());
        ASSERT_NE(model, nullptr);
    }

    void append(int count) {
        for (int i = 0; i < count; ++i) model->stage(Folder(next++));
        model->commitStaged();
    }
    // Rows wholly or partly in view, at the top of the list.
    int rowsThatFit() const {
        const int height = window.list()->verticalHeader()->defaultSectionSize();
        return (window.list()->viewport()->height() + height - 1) / height;
    }
    int rowsInView() const { return std::min(model->size(), rowsThatFit()); }
    QRect rowRect(int row) const { return window.list()->visualRect(model->index(row, 0)); }
    // Lets the list lay out and paint what changed.
    static void settle() {
        for (int i = 0; i < 5; ++i) QTest::qWait(10);
    }

    WindowHarness window;
    ResultListModel* model = nullptr;
    int next = 0;
};

TEST_F(ResultListPaintTest, RowsAppendedIntoViewArePaintedRowsBelowItLeaveTheViewAsItIs) {
    append(2);
    settle();
    ASSERT_GT(rowsThatFit(), 4);
    {
        PaintRecorder recorder(window.list()->viewport());
        append(2);  // still within the view, and no scroll bar yet
        QTRY_VERIFY(recorder.painted.contains(rowRect(3)));
        EXPECT_TRUE(recorder.painted.contains(rowRect(2)));
    }
    {
        PaintRecorder recorder(window.list()->viewport());
        append(rowsThatFit());  // fills the view and runs past its bottom
        ASSERT_EQ(rowsInView(), rowsThatFit());
        QTRY_VERIFY(recorder.painted.contains(rowRect(rowsInView() - 1)));
        for (int row = 2; row < rowsInView(); ++row) {
            EXPECT_TRUE(recorder.painted.contains(rowRect(row))) << row;
        }
        settle();  // the scroll bar that came with them repaints the view, narrower
    }
    {
        PaintRecorder recorder(window.list()->viewport());
        append(50);  // all below the view
        settle();
        EXPECT_FALSE(recorder.painted.intersects(rowRect(0))) << "the rows in view did not change";
    }
    // The list knows its new rows: scrolled to the bottom, the last one is in view.
    window.list()->scrollToBottom();
    settle();
    EXPECT_TRUE(window.list()->viewport()->rect().contains(rowRect(model->size() - 1)));
    EXPECT_EQ(window.list()->verticalScrollBar()->value(), window.list()->verticalScrollBar()->maximum());
}

// A change other than rows appended at the end, followed by rows appended before
// the list lays out again, still paints every row in view.
TEST_F(ResultListPaintTest, OtherChangesPaintTheWholeView) {
    const struct {
        const char* name;
        void (*change)(ResultListModel&);
    } cases[] = {
        {"a row removed", [](ResultListModel& m) { m.removeAt(0); }},
        {"the list cleared", [](ResultListModel& m) { m.clear(); }},
        {"rows put back in the middle", [](ResultListModel& m) {
             std::vector<ResultListModel::Entry> entries;
             entries.push_back({NativeString("/t/back/"), {}, 0});
             m.insertRows({1}, std::move(entries));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->clear();
        append(40);
        settle();
        PaintRecorder recorder(window.list()->viewport());
        c.change(*model);
        append(3);
        settle();
        ASSERT_GT(model->size(), 0);
        EXPECT_TRUE(recorder.painted.contains(rowRect(0)));
        EXPECT_TRUE(recorder.painted.contains(rowRect(rowsInView() - 1)));
    }
}

}  // namespace
}  // namespace kestrane::testing
