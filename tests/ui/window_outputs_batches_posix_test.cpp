// Found folders reach a shown window in batches, many at a pump: every one becomes
// a row and a log line, in the order found, with its exact bytes as the row's path
// (names that are not UTF-8 included), and a log scrolled to its end stays there
// with the last line in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "native_path_qt.h"
#include "result_list_model.h"
#include "window_outputs.h"

namespace kestrane::testing {
namespace {

using namespace std::chrono_literals;

WindowOutputs::Clock::time_point fakeNow;
WindowOutputs::Clock::time_point FakeNow() { return fakeNow; }

// Names of every kind: plain, UTF-8, bytes that are not UTF-8, a sequence cut short
// at the end of the name.
NativeString FolderName(int i) {
    static const char* const kinds[] = {"plain", "caf\xc3\xa9", "bad\xff\xfe", "cut\xe6\x96", "\xed\xa0\x80"};
    return "/t/" + std::string(kinds[i % 5]) + std::to_string(i) + "/";
}

QStringList LogLines(const QPlainTextEdit& log) {
    const QString text = log.toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

struct Batches {
    const char* name;
    int pumps;          // due pumps, each after `perPump` more folders
    int perPump;
};

class WindowOutputsBatchesTest : public ::testing::TestWithParam<Batches> {};

TEST_P(WindowOutputsBatchesTest, EveryFolderIsARowAndALogLineInOrderAndTheLogStaysAtItsEnd) {
    const Batches& batches = GetParam();
    fakeNow = WindowOutputs::Clock::time_point(1h);
    ResultListModel results;
    QPlainTextEdit log;
    log.resize(400, 200);
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    QLabel entryPanel;
    QLabel countPanel;
    WindowOutputs outputs({results, log, entryPanel, countPanel}, 15ms, &FakeNow, 1);

    std::vector<NativeString> found;
    QStringList lines;
    for (int pump = 0; pump < batches.pumps; ++pump) {
        SCOPED_TRACE(pump);
        for (int i = 0; i < batches.perPump; ++i) {
            found.push_back(FolderName(static_cast<int>(found.size())));
            ASSERT_TRUE(outputs.appendNewResult(found.back(), {}));
            outputs.appendLogLine(found.back());
            lines.push_back(DisplayTextOf(found.back()));
        }
        fakeNow += 15ms;
        outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
        // Shown now or at a later pump, never out of order or twice.
        ASSERT_LE(results.size(), static_cast<int>(found.size()));
        for (int row = 0; row < results.size(); ++row) {
            ASSERT_EQ(results.nativePath(row), found[static_cast<std::size_t>(row)]) << row;
        }
        ASSERT_EQ(LogLines(log), lines.mid(0, LogLines(log).size()));
        QScrollBar* bar = log.verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    outputs.flush();
    ASSERT_EQ(results.size(), static_cast<int>(found.size()));
    for (int row = 0; row < results.size(); ++row) {
        ASSERT_EQ(results.nativePath(row), found[static_cast<std::size_t>(row)]) << row;
        ASSERT_EQ(results.data(results.index(row), Qt::DisplayRole).toString(), lines[row]) << row;
    }
    EXPECT_EQ(LogLines(log), lines);

    // The end of the log is in view: its last block starts above the view's bottom
    // and ends at or below the last line's bottom.
    QScrollBar* bar = log.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    const QTextBlock last = log.document()->lastBlock();
    QTextCursor end(log.document());
    end.movePosition(QTextCursor::End);
    const QRect endRect = log.cursorRect(end);
    EXPECT_TRUE(log.viewport()->rect().contains(endRect.center())) << endRect.y();
    EXPECT_TRUE(last.text().endsWith(lines.back()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowOutputsBatchesTest,
                         ::testing::Values(Batches{"FewAtEveryPump", 12, 3}, Batches{"ManyAtEveryPump", 8, 700},
                                           Batches{"MoreThanShownAtOnce", 3, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::testing
