// bench-gui-scan: scans a tree in the real main window and reports how long the
// scan took, the longest time the window went without handling events, and, with
// --stop-after, how long a Stop click takes to end the scan.
//
// Usage: bench-gui-scan [--runs N] [--stop-after MS] TREE
// Prints one line per run: "scan_ms=... results=... max_gap_ms=... [stop_ms=...]".
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "folder_picker.h"
#include "native_path_qt.h"
#include "shell_services.h"
#include "tform1.h"
#include "theme_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The shell is never asked for anything here.
class NoShell final : public ShellServices {
public:
    void openFolder(kestrane::NativeStringView) override {}
    void showInFileManager(kestrane::NativeStringView) override {}
    void openWebAddress(const QString&) override {}
};

class NoPicker final : public FolderPicker {
public:
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
};

struct Run {
    double scanMs = 0;
    double maxGapMs = 0;
    double stopMs = -1;
    int results = 0;
};

Run ScanOnce(TForm1& form, const QString& tree, std::optional<int> stopAfterMs) {
    auto* field = form.findChild<QComboBox*>(QStringLiteral("ComboBox_Drive"));
    auto* scan = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* stop = form.findChild<QPushButton*>(QStringLiteral("Button_Stop"));
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("ListBox1"));
    field->setEditText(tree);

    Run run;
    // A zero-interval timer fires once each time the window handles its events.
    Clock::time_point lastHandled;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        run.maxGapMs = std::max(run.maxGapMs, Milliseconds(now - lastHandled));
        lastHandled = now;
    });

    // A stop "clicked" at a fixed moment: the click waits in the queue, as a user's
    // would, until the scan lets the window handle it.
    Clock::time_point stopClicked;
    QTimer stopper;
    stopper.setSingleShot(true);
    stopper.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stopper, &QTimer::timeout, [&] { stop->click(); });

    const Clock::time_point start = Clock::now();
    lastHandled = start;
    watch.start(0);
    if (stopAfterMs) {
        stopper.start(*stopAfterMs);
        stopClicked = start + std::chrono::milliseconds(*stopAfterMs);
    }
    scan->click();
    const Clock::time_point end = Clock::now();
    watch.stop();
    run.maxGapMs = std::max(run.maxGapMs, Milliseconds(end - lastHandled));

    run.scanMs = Milliseconds(end - start);
    run.results = list->model()->rowCount();
    if (stopAfterMs && end > stopClicked) run.stopMs = Milliseconds(end - stopClicked);
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int runs = 1;
    std::optional<int> stopAfterMs;
    const char* tree = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
            stopAfterMs = std::atoi(argv[++i]);
        } else {
            tree = argv[i];
        }
    }
    if (tree == nullptr || runs < 1) {
        std::fprintf(stderr, "usage: bench-gui-scan [--runs N] [--stop-after MS] TREE\n");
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
    for (int i = 0; i < runs; ++i) {
        const Run run = ScanOnce(form, treeText, stopAfterMs);
        std::printf("scan_ms=%.1f results=%d max_gap_ms=%.1f", run.scanMs, run.results, run.maxGapMs);
        if (stopAfterMs) std::printf(" stop_ms=%.1f", run.stopMs);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
