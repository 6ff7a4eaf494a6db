// Scans into the window on small fixture trees: what the list, the log and the two
// status panels show, and how Stop, a second Scan click and closing the window act
// on a running scan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>

#include "native_path_qt.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

QString CountText(int count) { return QStringLiteral("共找到%1个空文件夹").arg(count); }

// The results of the core scan of the same path, in walk order.
std::vector<NativeString> CoreScan(NativeStringView path, const ScanOptions& options = DefaultScanOptions()) {
    return testing::RecordedScan(path, options).results;
}

QStringList DisplayTexts(const std::vector<NativeString>& paths) {
    QStringList texts;
    for (const NativeString& path : paths) texts << DisplayTextOf(path);
    return texts;
}

struct ScanCase {
    const char* scenario;
    std::vector<std::string_view> tree;
    bool trailingSeparator;                // type the start path with its final separator
    std::vector<std::string_view> found;  // relative to the root; "" is the root itself
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.scenario; }

class ScanIntoWindowTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanIntoWindowTest, ListLogAndPanelsShowWhatTheWalkFound) {
    const ScanCase& c = GetParam();
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);
    NativeString start = tree.root();
    if (c.trailingSeparator) start.push_back(kSeparator);

    WindowHarness window;
    window.scan(start);

    const std::vector<NativeString> listed = window.listedPaths();
    std::vector<NativeString> expected;
    for (std::string_view relative : c.found) {
        NativeString path = tree.path(relative);
        if (path.back() != kSeparator) path.push_back(kSeparator);
        expected.push_back(path);
    }
    std::vector<NativeString> sortedListed = listed;
    std::sort(sortedListed.begin(), sortedListed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedListed, expected);
    EXPECT_EQ(listed, CoreScan(start)) << "the window lists in walk order";
    EXPECT_EQ(window.listedTexts(), DisplayTexts(listed));
    EXPECT_EQ(window.logLines(), DisplayTexts(listed));
    EXPECT_EQ(window.panel(0), QStringLiteral("..."));
    EXPECT_EQ(window.panel(1), CountText(static_cast<int>(expected.size())));
    EXPECT_FALSE(window.form.scanRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ScanIntoWindowTest,
    ::testing::Values(
        ScanCase{"EmptyStartFolderIsItsOwnResult", {}, false, {""}},
        ScanCase{"StartPathWithItsSeparatorIsNotGivenASecond", {}, true, {""}},
        ScanCase{"FolderHoldingOnlyEmptyFoldersIsNotListed", {"a/", "b/c/"}, false, {"a/", "b/c/"}},
        ScanCase{"HiddenEmptyFolderIsFound", {".hidden/", "full/f.txt"}, false, {".hidden/"}},
        ScanCase{"NothingEmpty", {"x/f.txt", "y/z/g.txt"}, false, {}},
        ScanCase{"ManyResults",
                 {"r0/", "r1/", "r2/", "r3/", "r4/", "r5/", "r6/", "r7/", "r8/", "r9/", "s/t/u/", "s/f"},
                 false,
                 {"r0/", "r1/", "r2/", "r3/", "r4/", "r5/", "r6/", "r7/", "r8/", "r9/", "s/t/u/"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.scenario); });

// A start that cannot be listed says so in panel 0, and panel 1 shows that nothing
// was found, never the count of an earlier scan.
TEST(ScanWindowTest, PathThatCannotBeListedSaysWhyAndShowsACountOfNothing) {
    TempTree tree{"a/", "file.txt"};
    struct Case {
        NativeString path;
        QString reason;
    };
    std::vector<Case> cases = {
        {tree.path("missing"), QStringLiteral("不存在")},
        {tree.path("missing/deeper"), QStringLiteral("不存在")},
        {tree.path("file.txt"), QStringLiteral("不是文件夹")},
    };
    if (kSeparator == '/') cases.push_back({KESTRANE_NATIVE("/proc"), QStringLiteral("伪文件系统")});
    WindowHarness window;
    for (const Case& c : cases) {
        SCOPED_TRACE(DisplayTextOf(c.path).toStdString());
        window.scan(tree.root());
        ASSERT_EQ(window.panel(1), CountText(1));

        window.scan(c.path);
        EXPECT_TRUE(window.listedPaths().empty());
        EXPECT_TRUE(window.logLines().isEmpty());
        EXPECT_EQ(window.panel(0), QStringLiteral("无法读取 ") + DisplayTextOf(c.path) + QStringLiteral("：") + c.reason);
        EXPECT_EQ(window.panel(1), CountText(0));
    }
}

// The box takes effect at the next scan: in nested mode the list holds the folders
// holding only empty folders too, in the order of the core scan.
TEST(ScanWindowTest, NestedModeListsFoldersHoldingOnlyEmptyFoldersFromTheNextScan) {
    TempTree tree{"a/b/c/", "a/d/", "e/f.txt", "g/"};
    ScanOptions nested = DefaultScanOptions();
    nested.nested = true;
    const std::vector<NativeString> nestedOrder = CoreScan(tree.root(), nested);
    const std::vector<NativeString> defaultOrder = CoreScan(tree.root());
    ASSERT_EQ(nestedOrder.size(), 5u);  // a/b/c, a/b, a/d, a, g
    ASSERT_EQ(defaultOrder.size(), 3u);

    WindowHarness window;
    auto* box = window.child<QCheckBox>("CheckBox_Nested");
    const QPoint onTheBox(6, box->height() / 2);  // the box itself, not the free space beside the text
    bool ticked = false;
    {
        // Ticked while a scan runs: that scan goes on as it started.
        AtEveryPump watch([&] {
            if (!ticked && window.form.scanRunning()) {
                ticked = true;
                QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
            }
        });
        window.scan(tree.root());
    }
    ASSERT_TRUE(ticked);
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(window.listedPaths(), defaultOrder);

    window.scan(tree.root());
    EXPECT_EQ(window.listedPaths(), nestedOrder);
    EXPECT_EQ(window.logLines(), DisplayTexts(nestedOrder));
    EXPECT_EQ(window.panel(1), CountText(5));

    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    window.scan(tree.root());
    EXPECT_EQ(window.listedPaths(), defaultOrder);
}

// Removal in list order empties a tree of empty folders from the bottom up.
TEST(ScanWindowTest, RemoveAllInNestedModeRemovesWholeTreesOfEmptyFolders) {
    TempTree tree{"x/a/b/c/", "x/a/d/", "x/e/", "keep/f.txt"};
    WindowHarness window;
    window.child<QCheckBox>("CheckBox_Nested")->setChecked(true);
    window.scan(tree.root());
    ASSERT_EQ(window.listedPaths().size(), 6u);  // x/a/b/c, x/a/b, x/a/d, x/a, x/e, x

    QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tree.path("x"))));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(tree.path("keep/f.txt"))));
    EXPECT_TRUE(window.listedPaths().empty());
    EXPECT_EQ(window.panel(0), QStringLiteral("所有空目录删除完成."));
}

// A start typed as a link, or as a path ending in "." or "..", is not listed
// itself, so that removing all never meets a folder that path cannot remove: the
// rest goes, and the start stays, with nothing refused. When the start would have
// been listed, the log's last line says so, and which path to give instead.
TEST(ScanWindowTest, StartThatItsPathCannotRemoveIsNotListedAndRemoveAllEndsClean) {
    struct Case {
        const char* name;
        const char* start;  // below the tree's root
        bool nested;
        std::vector<const char*> listed;  // the folders listed, below the root
        const char* why;  // the end of the log's last line; none when the start would not be listed
    };
    const char* const kLink = " 本身：它是链接，不是文件夹；请输入文件夹本身的路径";
    const char* const kDots = " 本身：以“.”或“..”结尾的路径无法删除文件夹；请输入它的路径";
    const Case cases[] = {
        {"link to an empty folder", "le", false, {}, kLink},
        {"link to an empty folder, nested", "le/", true, {}, kLink},
        {"link to empty folders", "ln", false, {"ln/a/b"}, nullptr},
        {"link to empty folders, nested", "ln", true, {"ln/a/b", "ln/a"}, kLink},
        {"ending in /.", "n/.", true, {"n/./a/b", "n/./a"}, kDots},
        {"ending in /..", "n/a/..", false, {"n/a/../a/b"}, nullptr},
        {"empty, ending in /.", "e/.", false, {}, kDots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"e/", "n/a/b/", "le -> e", "ln -> n"};
        WindowHarness window;
        window.child<QCheckBox>("CheckBox_Nested")->setChecked(c.nested);
        window.scan(tree.path(c.start));
        std::vector<NativeString> expected;
        for (const char* folder : c.listed) expected.push_back(tree.path(folder) + kSeparator);
        EXPECT_EQ(window.listedPaths(), expected);
        QStringList log = DisplayTexts(expected);
        if (c.why != nullptr) {
            log << QStringLiteral("未列出 ") + DisplayTextOf(tree.path(c.start)) + QString::fromUtf8(c.why);
        }
        EXPECT_EQ(window.logLines(), log);

        QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
        EXPECT_TRUE(window.listedPaths().empty());
        EXPECT_EQ(window.panel(0), QStringLiteral("所有空目录删除完成."));
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(tree.path("e"))));
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(tree.path("n"))));
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(tree.path("n/a/b"))), c.listed.empty());
    }
}

TEST(ScanWindowTest, NewScanClearsListAndLogButKeepsTheCountUntilAFolderEnds) {
    TempTree first{"a/", "b/"};
    TempTree second{"c/"};
    WindowHarness window;
    window.scan(first.root());
    ASSERT_EQ(window.listedPaths().size(), 2u);

    QString countAtFirstPump;
    {
        AtEveryPump watch([&] {
            if (countAtFirstPump.isEmpty()) countAtFirstPump = window.panel(1);
        });
        window.scan(second.root());
    }
    EXPECT_EQ(countAtFirstPump, CountText(2));
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{second.path("c/")});
    EXPECT_EQ(window.logLines(), QStringList{DisplayTextOf(second.path("c/"))});
    EXPECT_EQ(window.panel(1), CountText(1));
}

// Twelve empty folders, so that a walk that went on after the stop would find more.
class RunningScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 12; ++i) {
            std::string name = std::to_string(i);
            name.insert(name.begin(), 'e');
            name += '/';
            tree.add(name);
        }
        walkOrder = CoreScan(tree.root());
        ASSERT_EQ(walkOrder.size(), 12u);
    }
    std::vector<NativeString> prefix(std::size_t count) const {
        return {walkOrder.begin(), walkOrder.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    TempTree tree;
    std::vector<NativeString> walkOrder;
};

TEST_F(RunningScanTest, StopEndsTheScanAtTheNextPumpAndKeepsWhatWasFound) {
    WindowHarness window;
    bool stopped = false;
    {
        AtEveryPump watch([&] {
            if (!stopped && window.foundSoFar() == 3) {
                stopped = true;
                QTest::mouseClick(window.button("Button_Stop"), Qt::LeftButton);
                EXPECT_EQ(StopFlag, 1);
                EXPECT_EQ(window.panel(0), QString()) << "Stop empties panel 0 at once";
            }
        });
        window.scan(tree.root());
    }
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(window.form.scanRunning());
    EXPECT_EQ(window.listedPaths(), prefix(3));
    EXPECT_EQ(window.logLines(), DisplayTexts(prefix(3)));
    EXPECT_EQ(window.panel(1), CountText(3));
    EXPECT_EQ(window.panel(0), QStringLiteral("..."));
}

TEST_F(RunningScanTest, StopWithNoScanRunningOnlyEmptiesPanelZero) {
    WindowHarness window;
    window.scan(tree.root());
    const std::vector<NativeString> listed = window.listedPaths();
    const QStringList log = window.logLines();
    const QString count = window.panel(1);

    QTest::mouseClick(window.button("Button_Stop"), Qt::LeftButton);
    EXPECT_EQ(StopFlag, 1);
    EXPECT_EQ(window.panel(0), QString());
    EXPECT_EQ(window.panel(1), count);
    EXPECT_EQ(window.listedPaths(), listed);
    EXPECT_EQ(window.logLines(), log);

    window.scan(tree.root());
    EXPECT_EQ(window.listedPaths(), walkOrder) << "the next scan sets the flag back";
}

TEST_F(RunningScanTest, ScanClickedWhileAScanRunsIsIgnored) {
    WindowHarness window;
    int clicks = 0;
    {
        AtEveryPump watch([&] {
            if (clicks < 3 && window.form.scanRunning()) {
                ++clicks;
                QTest::mouseClick(window.button("Button1"), Qt::LeftButton);
            }
        });
        window.scan(tree.root());
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(window.listedPaths(), walkOrder);
    EXPECT_EQ(window.logLines(), DisplayTexts(walkOrder));
    EXPECT_EQ(window.panel(1), CountText(12));
}

TEST_F(RunningScanTest, ClosingTheWindowDuringAScanStopsItAndEndsTheEventLoop) {
    WindowHarness window;
    window.pathField()->setEditText(DisplayTextOf(tree.root()));
    bool closed = false;
    AtEveryPump watch([&] {
        if (!closed && window.form.scanRunning() && window.foundSoFar() == 2) {
            closed = true;
            window.form.close();
        }
    });
    QTimer::singleShot(0, window.button("Button1"), &QPushButton::click);
    const int exitCode = QApplication::exec();  // returns once the window has closed

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(window.form.isVisible());
    EXPECT_FALSE(window.form.scanRunning());
    EXPECT_EQ(StopFlag, 1);
    EXPECT_EQ(window.listedPaths(), prefix(2));
    EXPECT_EQ(window.panel(0), QStringLiteral("..."));
}

TEST_F(RunningScanTest, RemoveAllDuringAScanStopsItFirstThenRemovesWhatItFound) {
    WindowHarness window;
    bool clicked = false;
    bool both = false;  // a pump saw the scan and a removal running at once
    std::size_t foundAtClick = 0;
    {
        AtEveryPump watch([&] {
            both = both || (window.form.scanRunning() && window.form.removalRunning());
            if (!clicked && window.form.scanRunning() && window.foundSoFar() >= 3) {
                clicked = true;
                foundAtClick = window.foundSoFar();
                QTest::mouseClick(window.button("Button5"), Qt::LeftButton);
            }
        });
        window.scan(tree.root());
    }
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(both);
    EXPECT_FALSE(window.form.scanRunning());
    EXPECT_FALSE(window.form.removalRunning());
    EXPECT_TRUE(window.listedPaths().empty());
    EXPECT_EQ(window.panel(0), QStringLiteral("所有空目录删除完成."));
    // What the scan found is gone, the rest of the walk was never made.
    std::size_t removed = 0;
    while (removed < walkOrder.size() && !std::filesystem::exists(std::filesystem::path(walkOrder[removed]))) {
        ++removed;
    }
    EXPECT_GE(removed, foundAtClick);
    EXPECT_LT(removed, walkOrder.size()) << "the scan was stopped";
    for (std::size_t i = removed; i < walkOrder.size(); ++i) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(walkOrder[i])))
            << DisplayTextOf(walkOrder[i]).toStdString();
    }
    EXPECT_EQ(window.logLines().size(), static_cast<int>(removed)) << "the log keeps what the scan found";
}

TEST(ScanWindowTest, ExitButtonClosesTheWindowThroughTheCloseHandler) {
    WindowHarness window;
    StopFlag = 0;
    QTest::mouseClick(window.button("Button2"), Qt::LeftButton);
    EXPECT_FALSE(window.form.isVisible());
    EXPECT_EQ(StopFlag, 1) << "closing clicks Stop";
}

}  // namespace
}  // namespace kestrane::testing
