// The scan's outputs over the widgets: what reaches the widgets, and when. A fake
// clock decides when the pump is due, so nothing here depends on real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include "fs_ops.h"
#include "native_path_qt.h"
#include "read_failure_text.h"
#include "result_list_model.h"
#include "window_outputs.h"

namespace kestrane::testing {
namespace {

using namespace std::chrono_literals;

// Shared by all tests here, and moved only by them: time stands still between two steps unless a
// test adds to it.
WindowOutputs::Clock::time_point fakeNow;
// Counts the calls of FakeNow, for the test of how often the outputs look at the clock.
int clockReads = 0;
WindowOutputs::Clock::time_point FakeNow() {
    ++clockReads;
    return fakeNow;
}

// Sets the fake clock before the outputs below read it.
struct FakeClockStart {
    FakeClockStart() {
        // The clock is global, so without this a test would start at whatever time the previous
        // one left.
        fakeNow = WindowOutputs::Clock::time_point(1h);
        clockReads = 0;
    }
};

// Bases are constructed before members, so the clock is already set when `outputs` is constructed;
// a reset in SetUp would come too late for that. The model and widgets are declared ahead of
// `outputs` because it is given them at construction, and this order also destroys them after it.
class WindowOutputsTest : public ::testing::Test, FakeClockStart {
protected:

    QStringList logLines() const {
        const QString text = log.toPlainText();
        // An empty log has no lines, but split alone would report one empty line.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    ResultListModel results;
    QPlainTextEdit log;
    QLabel entryPanel;
    QLabel countPanel;
    // The clock is read at every call here; how often it is read by default is a
    // test of its own.
    WindowOutputs outputs{{results, log, entryPanel, countPanel}, 15ms, &FakeNow, 1};
};

// A folder that could not be read is a line of the log in its place among the
// found folders; it is no result.
TEST_F(WindowOutputsTest, FolderThatCouldNotBeReadIsALogLineInItsPlace) {
    outputs.appendResult(KESTRANE_NATIVE("/t/a/"), {});
    outputs.appendLogLine(KESTRANE_NATIVE("/t/a/"));
    const int error = 13;  // whatever the reason: its text is read_failure_text's business
    // No appendResult goes with this call, so the log ends with three lines while the list and the
    // count stay at two.
    outputs.reportUnreadable(KESTRANE_NATIVE("/t/locked/"), error);
    outputs.appendResult(KESTRANE_NATIVE("/t/b/"), {});
    outputs.appendLogLine(KESTRANE_NATIVE("/t/b/"));
    outputs.flush();
    EXPECT_EQ(logLines(),
              (QStringList{"/t/a/", QStringLiteral("无法读取 /t/locked/：") + ReadFailureReason(error), "/t/b/"}));
    EXPECT_EQ(outputs.resultCount(), 2u);
    EXPECT_EQ(results.size(), 2);
}

TEST_F(WindowOutputsTest, NothingReachesTheWidgetsBeforeThePumpIsDue) {
    outputs.appendResult(KESTRANE_NATIVE("/t/a/"), {});
    outputs.appendLogLine(KESTRANE_NATIVE("/t/a/"));
    outputs.setStatusText(StatusPanel::Entry, KESTRANE_NATIVE("name"));
    // One millisecond short of the 15 ms interval, so the pump call below is not due yet.
    fakeNow += 14ms;
    outputs.pumpEvents(KESTRANE_NATIVE("/t/"));

    EXPECT_EQ(results.size(), 0);
    EXPECT_TRUE(log.toPlainText().isEmpty());
    EXPECT_TRUE(entryPanel.text().isEmpty());
    // ...but the scan already sees the folder as listed.
    EXPECT_TRUE(outputs.containsResult(KESTRANE_NATIVE("/t/a/")));
    EXPECT_FALSE(outputs.containsResult(KESTRANE_NATIVE("/t/b/")));
    // The count includes folders that are still staged, which is why it is 1 while the model has 0
    // rows.
    EXPECT_EQ(outputs.resultCount(), 1u);
}

// A folder the list holds, shown or still staged, is not appended again; one that
// has left the list is.
TEST_F(WindowOutputsTest, NewResultIsRefusedWhileTheListHoldsIt) {
    // Takes one folder through the three states that matter to the check: staged, shown as a row,
    // and removed again. The refused calls must leave nothing behind, or the list would hold more
    // than a and b after the second flush.
    const NativeString a = KESTRANE_NATIVE("/t/a/");
    const NativeString b = KESTRANE_NATIVE("/t/b/");
    EXPECT_TRUE(outputs.appendNewResult(a, {}));
    EXPECT_FALSE(outputs.appendNewResult(a, {}));  // staged
    outputs.flush();
    EXPECT_FALSE(outputs.appendNewResult(a, {}));  // a row
    EXPECT_TRUE(outputs.appendNewResult(b, {}));
    outputs.flush();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.nativePath(0), a);
    EXPECT_EQ(results.nativePath(1), b);
    EXPECT_EQ(outputs.resultCount(), 2u);

    // The row is removed from the model directly, without telling the outputs, as the check has to
    // follow what the list really holds. The folder then counts as new and goes to the end, so the
    // order becomes b, a.
    results.removeAt(0);
    EXPECT_TRUE(outputs.appendNewResult(a, {}));
    outputs.flush();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.nativePath(0), b);
    EXPECT_EQ(results.nativePath(1), a);
}

TEST_F(WindowOutputsTest, DuePumpDeliversTheBatchInOrderAndTheLatestStatusTexts) {
    const NativeString found[] = {KESTRANE_NATIVE("/t/a/"), KESTRANE_NATIVE("/t/b/"), KESTRANE_NATIVE("/t/c/")};
    for (const NativeString& folder : found) {
        outputs.appendResult(folder, {});
        outputs.appendLogLine(folder);
        outputs.setStatusText(StatusPanel::Entry, folder);
        // The clock has not moved, so none of these three calls is due, and all three folders
        // gather in one batch.
        outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
    }
    // Replaces the folder paths set in the loop: a panel keeps only its latest pending text,
    // whereas rows and log lines are all kept.
    outputs.setStatusText(StatusPanel::Entry, KESTRANE_NATIVE("latest"));
    outputs.setStatusText(StatusPanel::Count, KESTRANE_NATIVE("共找到3个空文件夹"));
    ASSERT_EQ(results.size(), 0);

    // One interval is enough here for rows and log lines too, because these outputs have shown
    // nothing yet. The longer wait between showings, tested below, counts from an earlier showing.
    fakeNow += 15ms;
    outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
    ASSERT_EQ(results.size(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(results.nativePath(row), found[row]);
    EXPECT_EQ(logLines(), (QStringList{"/t/a/", "/t/b/", "/t/c/"}));
    EXPECT_EQ(entryPanel.text(), QStringLiteral("latest"));
    EXPECT_EQ(countPanel.text(), QStringLiteral("共找到3个空文件夹"));
    EXPECT_EQ(outputs.resultCount(), 3u);
    EXPECT_TRUE(outputs.containsResult(KESTRANE_NATIVE("/t/b/")));
}

// Rows and lines follow at the first pump 120 ms (eight intervals) after the last
// showing, however many pumps came between; status texts at every pump.
TEST_F(WindowOutputsTest, NewRowsAndLogLinesFollowEightIntervalsAfterTheLastShowingStatusTextsAtEveryPump) {
    // The showing pump is the first at which the times add up to 120 ms or more. Steps of 15 ms
    // reach 120 at the eighth pump, index 7; steps of 40 ms give 40, 80, 120, so index 2; a single
    // step of 500 ms is past it at index 0. The pumps listed after that one check that nothing is
    // shown a second time.
    const struct {
        const char* name;
        std::vector<std::chrono::milliseconds> pumps;  // time from one pump to the next
        std::size_t showingPump;                       // the first pump that shows, from 0
    } cases[] = {
        {"a pump every interval", {15ms, 15ms, 15ms, 15ms, 15ms, 15ms, 15ms, 15ms, 15ms}, 7},
        {"pumps late", {40ms, 40ms, 40ms, 40ms}, 2},
        {"one pump long after", {500ms, 15ms}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one `outputs`, so the previous case's folder has to leave both the list
        // and the log for the counts below to start from zero.
        results.clear();
        log.clear();
        // A second is well over 120 ms, so the next pump is a showing wherever the previous case
        // stopped, and the wait is measured from there.
        fakeNow += 1s;
        outputs.pumpEvents(KESTRANE_NATIVE("/t/"));  // shows what there is, and starts the count
        const NativeString folder = NativeFromUtf8("/t/" + std::string(c.name) + "/");
        ASSERT_TRUE(outputs.appendNewResult(folder, {}));
        outputs.appendLogLine(folder);
        for (std::size_t pump = 0; pump < c.pumps.size(); ++pump) {
            SCOPED_TRACE(pump);
            // Each pump gets a text of its own, so a panel left over from the pump before would be
            // noticed.
            const QString text = QStringLiteral("entry %1").arg(pump);
            outputs.setStatusText(StatusPanel::Entry, kestrane::NativePathFromUserText(text));
            fakeNow += c.pumps[pump];
            outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
            EXPECT_EQ(entryPanel.text(), text);
            EXPECT_TRUE(outputs.containsResult(folder));
            EXPECT_EQ(outputs.resultCount(), 1u);
            // Until the showing pump the folder is only staged: the lookup and the count above
            // already include it, but the widgets do not.
            if (pump < c.showingPump) {
                EXPECT_EQ(results.size(), 0);
                EXPECT_TRUE(log.toPlainText().isEmpty());
            } else {
                ASSERT_EQ(results.size(), 1);
                EXPECT_EQ(results.nativePath(0), folder);
                EXPECT_EQ(logLines(), QStringList{DisplayTextOf(folder)}) << "shown once";
            }
        }
    }
}

// Counted from the start of the test, the pump runs at 15 ms, is asked again at 25 ms and once
// more at 30 ms. The second call is only 10 ms after the first and does nothing. It must not
// restart the wait either, or the third call would be 5 ms into a new interval instead of due.
TEST_F(WindowOutputsTest, NextPumpIsAFullIntervalAfterTheLastOne) {
    fakeNow += 15ms;
    outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
    outputs.setStatusText(StatusPanel::Entry, KESTRANE_NATIVE("a"));
    fakeNow += 10ms;
    outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
    EXPECT_TRUE(entryPanel.text().isEmpty());
    fakeNow += 5ms;
    outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
    EXPECT_EQ(entryPanel.text(), QStringLiteral("a"));
}

// Fixes the order inside a due pump: pending output goes to the widgets first, then events are
// handled. Written the other way round, a handler would see old contents, and its own change to a
// panel would be overwritten.
TEST_F(WindowOutputsTest, HandlersRunningAtThePumpSeeEverythingWrittenBeforeIt) {
    outputs.appendResult(KESTRANE_NATIVE("/t/a/"), {});
    outputs.appendLogLine(KESTRANE_NATIVE("/t/a/"));
    outputs.setStatusText(StatusPanel::Entry, KESTRANE_NATIVE("before"));
    // No list has -1 rows, so the check below also fails if the handler never ran.
    int seenRows = -1;
    QString seenPanel;
    // A zero timer fires when events are next handled, which is inside the pumpEvents call below.
    QTimer::singleShot(0, &entryPanel, [&] {
        seenRows = results.size();
        seenPanel = entryPanel.text();
        entryPanel.clear();  // as Stop does
    });
    fakeNow += 15ms;
    outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
    EXPECT_EQ(seenRows, 1);
    EXPECT_EQ(seenPanel, QStringLiteral("before"));
    EXPECT_TRUE(entryPanel.text().isEmpty()) << "a text set by a handler is not overwritten by an old one";

    // The handler cleared the panel without going through the outputs; a later text must still
    // reach it.
    outputs.setStatusText(StatusPanel::Entry, KESTRANE_NATIVE("after"));
    outputs.flush();
    EXPECT_EQ(entryPanel.text(), QStringLiteral("after"));
}

// The clock does not move in this test, so no pump could be due; whatever appears in the widgets
// was put there by flush.
TEST_F(WindowOutputsTest, FlushDeliversEverythingWithoutWaitingForThePump) {
    outputs.appendResult(KESTRANE_NATIVE("/t/a/"), {});
    outputs.appendLogLine(KESTRANE_NATIVE("/t/a/"));
    outputs.setStatusText(StatusPanel::Count, KESTRANE_NATIVE("共找到1个空文件夹"));
    outputs.setStatusText(StatusPanel::Entry, KESTRANE_NATIVE("..."));
    outputs.flush();
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(logLines(), QStringList{"/t/a/"});
    EXPECT_EQ(countPanel.text(), QStringLiteral("共找到1个空文件夹"));
    EXPECT_EQ(entryPanel.text(), QStringLiteral("..."));
}

TEST(WindowOutputsClockTest, ClockIsReadAtEveryFewCallsOnlyAndAtEveryCallWithoutAnInterval) {
    ResultListModel results;
    QPlainTextEdit log;
    QLabel entryPanel;
    QLabel countPanel;
    const struct {
        std::chrono::microseconds interval;
        int expectedReads;
    } cases[] = {
        {15ms, 2},  // never due here: one read per four calls
        {0ms, 16},  // always due: read before and after handling events, at every call
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval.count());
        fakeNow = WindowOutputs::Clock::time_point(1h);
        // The last argument is left out, so the default number of calls per clock read applies;
        // the fixture above passes 1 instead.
        WindowOutputs outputs({results, log, entryPanel, countPanel}, c.interval, &FakeNow);
        // Set to zero only after construction, so that just the reads made by the eight pump calls
        // are counted.
        clockReads = 0;
        for (int call = 0; call < 8; ++call) outputs.pumpEvents(KESTRANE_NATIVE("/t/"));
        EXPECT_EQ(clockReads, c.expectedReads);
    }
}

TEST(ResultListModelTest, LookupFollowsStageCommitRemoveAndClear) {
    ResultListModel model;
    int insertions = 0;
    // Each rowsInserted signal makes attached views update, so the number of signals matters as
    // well as the rows.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    for (const auto* folder : {KESTRANE_NATIVE("/t/a/"), KESTRANE_NATIVE("/t/b/"), KESTRANE_NATIVE("/t/c/")}) {
        model.stage(folder);
    }
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.stagedCount(), 3u);
    // A staged folder is found by the lookup although the model has no rows yet.
    EXPECT_TRUE(model.contains(KESTRANE_NATIVE("/t/b/")));
    model.commitStaged();
    EXPECT_EQ(insertions, 1) << "one insertion per batch";
    EXPECT_EQ(model.stagedCount(), 0u);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("/t/b/"));
    EXPECT_EQ(NativePathFromVariant(model.index(2, 0).data(ResultListModel::NativePathRole)),
              NativeString(KESTRANE_NATIVE("/t/c/")));

    // The row after the removed one moves up, so /t/c/ goes from row 2 to row 1, and the lookup
    // must forget only /t/b/.
    model.removeAt(1);
    EXPECT_FALSE(model.contains(KESTRANE_NATIVE("/t/b/")));
    EXPECT_TRUE(model.contains(KESTRANE_NATIVE("/t/a/")));
    EXPECT_EQ(model.nativePath(1), NativeString(KESTRANE_NATIVE("/t/c/")));

    // Two rows are left, 0 and 1, so -1 and 2 are the nearest numbers outside the list on either
    // side.
    model.removeAt(-1);
    model.removeAt(2);
    EXPECT_EQ(model.rowCount(), 2) << "rows outside the list are no-ops";

    // Gives clear both kinds of entry to drop: two rows and one that is still staged.
    model.stage(KESTRANE_NATIVE("/t/d/"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.stagedCount(), 0u);
    for (const auto* folder : {KESTRANE_NATIVE("/t/a/"), KESTRANE_NATIVE("/t/c/"), KESTRANE_NATIVE("/t/d/")}) {
        EXPECT_FALSE(model.contains(folder));
    }
}

// Rows that arrive over many commits, of sizes that end anywhere within the list's
// blocks of storage, then leave and come back in runs: every row keeps its path,
// identity and start folder, in order, and the lookup follows.
TEST(ResultListModelTest, RowsKeepTheirEntriesAndOrderThroughCommitsRemovalAndReturn) {
    struct Case {
        const char* name;
        int rows;
        int batch;       // rows staged between two commits
        int leaveEvery;  // every so many rows, one leaves and is put back
    };
    const Case cases[] = {
        {"one row per commit, few runs leaving", 300, 1, 40},
        {"odd batches, many runs leaving", 5000, 37, 9},
        {"batches the size of a pump's, every other row leaving", 20000, 2048, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultListModel model;
        const auto pathOf = [](int i) { return NativeFromUtf8("/t/" + std::to_string(i) + "/"); };
        for (int i = 0; i < c.rows; ++i) {
            // Rows staged from here on belong to start index 1, earlier ones to 0. The index must
            // be fixed when a row is staged, not when it is committed: with 5000 rows in batches
            // of 37, the last commit before row 2500 ends at 2479 rows, so 21 rows are still
            // staged at this point and must keep 0.
            if (i == c.rows / 2) model.setScanStart(KESTRANE_NATIVE("/t/"));
            // The row's number serves as its file number too, so an identity that ends up at
            // another row is noticed.
            model.stage(pathOf(i), FolderIdentity{1, static_cast<std::uint64_t>(i), true});
            if ((i + 1) % c.batch == 0) model.commitStaged();
        }
        // Commits the incomplete last batch. Batches of 37 leave 5 of 5000 rows staged, batches of
        // 2048 leave 1568 of 20000; with one row per commit nothing is left, and the call must add
        // nothing.
        model.commitStaged();

        // Compares the whole model with the row numbers expected in it, and returns an empty text
        // if all match or else the first difference. The row count is checked first, which keeps
        // the index into `numbers` in range.
        const auto rowsWrong = [&](const std::vector<int>& numbers) {
            if (model.rowCount() != static_cast<int>(numbers.size())) return std::string("row count");
            for (int row = 0; row < model.rowCount(); ++row) {
                const int i = numbers[static_cast<std::size_t>(row)];
                const std::uint32_t start = i < c.rows / 2 ? 0 : 1;
                if (model.nativePath(row) != pathOf(i) || model.identity(row).file != static_cast<std::uint64_t>(i) ||
                    model.startIndex(row) != start || !model.contains(pathOf(i))) {
                    return "row " + std::to_string(row);
                }
            }
            return std::string();
        };
        std::vector<int> all(static_cast<std::size_t>(c.rows));
        for (int i = 0; i < c.rows; ++i) all[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(rowsWrong(all), "");

        std::vector<bool> leaving(all.size());
        std::vector<int> stay;
        std::vector<int> rows;
        std::vector<ResultListModel::Entry> entries;
        for (int i = 0; i < c.rows; ++i) {
            // Row 0 leaves in every case. With one in 40 of 300 rows, 8 rows leave, far apart;
            // with every other row of 20000, each of the 10000 leaving rows is a run of its own.
            leaving[static_cast<std::size_t>(i)] = i % c.leaveEvery == 0;
            if (!leaving[static_cast<std::size_t>(i)]) {
                stay.push_back(i);
                continue;
            }
            rows.push_back(i);
            // Identity and start index are read while the row is still in the model; after
            // removeRows the same number would mean another row.
            entries.push_back({pathOf(i), model.identity(i), model.startIndex(i)});
        }
        // Takes one flag per row, by the numbering before the removal, so rows that move up during
        // it do not shift the flags.
        model.removeRows(leaving);
        EXPECT_EQ(rowsWrong(stay), "");
        EXPECT_FALSE(model.contains(pathOf(0)));

        // The numbers are positions in the finished list, passed in ascending order. When every
        // other row left, 1, 3, 5 remained, and 0, 2, 4 go back between them, so each row regains
        // its old number and the first check must hold again.
        model.insertRows(rows, std::move(entries));
        EXPECT_EQ(rowsWrong(all), "");
    }
}

}  // namespace
}  // namespace kestrane::testing
