// bench-gui-scan: scans a tree in the real main window and reports how long the
// scan took, the longest time the window went without handling events, and, with
// --stop-after, how long a Stop click takes to end the scan.
//
// With --remove it then removes what the scan found (删除空目录) and reports the
// same of the removal; with --cancel-after, the removal is first cancelled (取消)
// that long after it started, --cancels times, before it runs to its end. It
// removes folders: give it only a tree made for the purpose.
//
// Usage: bench-gui-scan [--runs N] [--warmup N] [--stop-after MS] TREE
//        bench-gui-scan --remove [--cancel-after MS [--cancels N]] TREE
// --warmup N scans N times first without reporting them, as hyperfine's --warmup does
// for the command-line scanner it is compared with: the tree's pages and the window's
// first-use costs (fonts, glyphs, the first layouts) are then paid before the runs.
// Prints one line per run: "scan_ms=... cpu_ms=... results=... max_gap_ms=... max_gap_end_ms=...
// max_gap_cpu_ms=... [stop_ms=...]", where cpu_ms is the processor time the window's thread
// spent on the scan and max_gap_cpu_ms the most it spent between two handled events: on a
// machine shared with other work, wall-clock times also count the time the thread waited
// for a core, these only the window's own work;
// with --remove a line "cancel_ms=... removed=... max_gap_ms=..." per cancel, then
// "remove_ms=... removed=... left=... max_gap_ms=...".
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "native_path_qt.h"
#include "tform1.h"
#include "theme_manager.h"
#include "window_bench_support.h"

namespace {

using namespace bench;

struct Run {
    double scanMs = 0;
    double cpuMs = 0;
    double maxGapMs = 0;
    double maxGapEndMs = 0;
    double maxGapCpuMs = 0;
    double stopMs = -1;
    int results = 0;
};

// Times a click of a button that runs until its work is done (Scan, 删除空目录):
// the longest time without handling events meanwhile, and, with `stopAfterMs`,
// how long after a click of 取消 at that moment the work ended.
struct Timed {
    double ms = 0;
    double cpuMs = 0;  // processor time of the window's thread
    double maxGapMs = 0;
    double maxGapEndMs = 0;  // when the longest gap ended, from the click
    double maxGapCpuMs = 0;  // the most processor time the thread spent in one gap
    double stopMs = -1;
};

Timed TimeClick(TForm1& form, QPushButton* button, std::optional<int> stopAfterMs) {
    auto* stop = form.findChild<QPushButton*>(QStringLiteral("Button_Stop"));
    Timed timed;
    Clock::time_point lastHandled;
    double lastHandledCpu = 0;
    QTimer watch;
    Clock::time_point start;
    const auto handled = [&](Clock::time_point now) {
        if (Milliseconds(now - lastHandled) > timed.maxGapMs) {
            timed.maxGapMs = Milliseconds(now - lastHandled);
            timed.maxGapEndMs = Milliseconds(now - start);
        }
        lastHandled = now;
        const double cpu = ThreadCpuMilliseconds();
        timed.maxGapCpuMs = std::max(timed.maxGapCpuMs, cpu - lastHandledCpu);
        lastHandledCpu = cpu;
    };
    QObject::connect(&watch, &QTimer::timeout, [&] { handled(Clock::now()); });
    Clock::time_point stopClicked;
    QTimer stopper;
    stopper.setSingleShot(true);
    stopper.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stopper, &QTimer::timeout, [&] { stop->click(); });

    start = Clock::now();
    lastHandled = start;
    lastHandledCpu = ThreadCpuMilliseconds();
    const double startCpu = lastHandledCpu;
    watch.start(0);
    if (stopAfterMs) {
        stopper.start(*stopAfterMs);
        stopClicked = start + std::chrono::milliseconds(*stopAfterMs);
    }
    button->click();
    const Clock::time_point end = Clock::now();
    watch.stop();
    handled(end);
    timed.ms = Milliseconds(end - start);
    timed.cpuMs = lastHandledCpu - startCpu;
    if (stopAfterMs && end > stopClicked) timed.stopMs = Milliseconds(end - stopClicked);
    return timed;
}

Run ScanOnce(TForm1& form, const QString& tree, std::optional<int> stopAfterMs) {
    auto* field = form.findChild<QComboBox*>(QStringLiteral("ComboBox_Drive"));
    auto* scan = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("ListBox1"));
    field->setEditText(tree);
    const Timed timed = TimeClick(form, scan, stopAfterMs);
    Run run;
    run.scanMs = timed.ms;
    run.cpuMs = timed.cpuMs;
    run.maxGapMs = timed.maxGapMs;
    run.maxGapEndMs = timed.maxGapEndMs;
    run.maxGapCpuMs = timed.maxGapCpuMs;
    run.stopMs = timed.stopMs;
    run.results = list->model()->rowCount();
    return run;
}

// Scans `tree` and removes what was found. With `cancelAfterMs`, the removal is
// first started and cancelled that long after `cancels` times (each start goes on
// with what the last one left), then run to its end.
int RemoveOnce(TForm1& form, const QString& tree, std::optional<int> cancelAfterMs, int cancels) {
    auto* field = form.findChild<QComboBox*>(QStringLiteral("ComboBox_Drive"));
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("ListBox1"));
    auto* remove = form.findChild<QPushButton*>(QStringLiteral("Button5"));
    field->setEditText(tree);
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();

    for (int i = 0; cancelAfterMs && i < cancels; ++i) {
        const int before = list->model()->rowCount();
        const Timed cancelled = TimeClick(form, remove, cancelAfterMs);
        std::printf("cancel_ms=%.1f removed=%d max_gap_ms=%.1f\n", cancelled.stopMs,
                    before - list->model()->rowCount(), cancelled.maxGapMs);
        std::fflush(stdout);
    }
    const int found = list->model()->rowCount();
    const Timed removal = TimeClick(form, remove, std::nullopt);
    const int left = list->model()->rowCount();
    std::printf("remove_ms=%.1f removed=%d left=%d max_gap_ms=%.1f max_gap_end_ms=%.1f\n", removal.ms, found - left,
                left, removal.maxGapMs, removal.maxGapEndMs);
    const QString panel = form.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text();
    if (left != 0 || panel != QStringLiteral("所有空目录删除完成.")) {
        std::fprintf(stderr, "bench-gui-scan: the removal left %d folders: %s\n", left, panel.toUtf8().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int runs = 1;
    int warmups = 0;
    std::optional<int> stopAfterMs;
    std::optional<int> cancelAfterMs;
    int cancels = 5;
    bool remove = false;
    const char* tree = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--warmup") == 0 && i + 1 < argc) {
            warmups = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
            stopAfterMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--cancel-after") == 0 && i + 1 < argc) {
            cancelAfterMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--cancels") == 0 && i + 1 < argc) {
            cancels = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--remove") == 0) {
            remove = true;
        } else {
            tree = argv[i];
        }
    }
    if (tree == nullptr || runs < 1 || warmups < 0) {
        std::fprintf(stderr, "usage: bench-gui-scan [--runs N] [--warmup N] [--stop-after MS] TREE\n"
                             "       bench-gui-scan --remove [--cancel-after MS [--cancels N]] TREE\n");
        return 64;
    }

    QApplication::setApplicationName(kApplicationTitle);
    ThemeManager::TrySetStyle(kStartupThemeName, false);
    TForm1 form(std::make_unique<NoShell>(), std::make_unique<NoPicker>());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "bench-gui-scan: the window was not shown\n");
        return 1;
    }
    const QString treeText = kestrane::DisplayTextOf(tree);
    if (remove) return RemoveOnce(form, treeText, cancelAfterMs, cancels);
    for (int i = 0; i < warmups; ++i) ScanOnce(form, treeText, stopAfterMs);
    for (int i = 0; i < runs; ++i) {
        const Run run = ScanOnce(form, treeText, stopAfterMs);
        std::printf("scan_ms=%.1f cpu_ms=%.1f results=%d max_gap_ms=%.1f max_gap_end_ms=%.1f max_gap_cpu_ms=%.1f",
                    run.scanMs, run.cpuMs, run.results, run.maxGapMs, run.maxGapEndMs, run.maxGapCpuMs);
        if (stopAfterMs) std::printf(" stop_ms=%.1f", run.stopMs);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
