// bench-window-outputs: what the window's thread spends on the outputs of a scan,
// without the disk. Feeds the real main window's outputs the calls a scan of one
// folder holding N empty folders makes (results, log lines, status texts, pumps, in
// the walk's order) and reports the processor time of the window's thread. Between
// folders the thread works for a while as the walk would (--walk-us per folder, 5 by
// default, about what the walk takes on the flat tree), so that pumps, showings and
// painting come as often as in a real scan; that work is left out of the figures.
//
// With --clock-us N, the outputs read a clock of their own that moves N microseconds
// per folder, so that they pump, show and paint at the same points whatever the
// machine's speed: the work done is then the same from run to run, which makes its
// instruction count (valgrind --tool=callgrind --toggle-collect=FeedOutputs) a steady
// figure on a busy machine.
//
// With --log-scrolled-up, the log holds a few lines before the scan and is scrolled to
// its top, as a user reading back would leave it: new lines then go in below the view.
//
// Usage: bench-window-outputs [--runs N] [--folders N] [--walk-us N] [--clock-us N] [--log-scrolled-up]
// Prints one line per run: "outputs_ms=... cpu_ms=... results=... max_gap_ms=...", the
// time and processor time of the window's thread without the walk's share.
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "result_list_model.h"
#include "tform1.h"
#include "theme_manager.h"
#include "window_bench_support.h"
#include "window_outputs.h"

namespace {

using namespace bench;

// Names like those of the benchmark's flat tree: 3 to 12 letters, digits, '-' and '_'.
std::vector<std::string> MakeNames(int count) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789-_";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(3, 12);
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    std::vector<std::string> names(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& name = names[static_cast<std::size_t>(i)];
        for (int n = length(random); n > 0; --n) name += kLetters[letter(random)];
        name += '_' + std::to_string(i);  // unique
    }
    return names;
}

Clock::time_point fakeNow;
Clock::time_point FakeNow() { return fakeNow; }

// Stands for the walk's own work on one folder.
std::uint64_t Walk(int iterations) {
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < iterations; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

// Iterations of Walk() that take about `us` microseconds of processor time.
int WalkIterations(int us) {
    if (us <= 0) return 0;
    constexpr int kTrial = 1 << 22;
    volatile std::uint64_t sink = 0;
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {  // the fastest of a few: the least disturbed
        const double start = ThreadCpuMilliseconds();
        sink = sink + Walk(kTrial);
        best = std::min(best, ThreadCpuMilliseconds() - start);
    }
    return static_cast<int>(kTrial / (best * 1000.0) * us);
}

// The calls a scan of a folder holding `names`, all empty folders, makes, in the
// walk's order: it enters each folder, finds it empty, records it, visits its dot
// entries, leaves it and goes on in the parent.
[[gnu::noinline]] void FeedOutputs(WindowOutputs::Widgets widgets, const std::vector<std::string>& names,
                                   int walkIterations, int clockUs) {
    static volatile std::uint64_t sink = 0;
    fakeNow = Clock::now();
    WindowOutputs outputs(widgets, WindowOutputs::kDefaultInterval, clockUs > 0 ? &FakeNow : &Clock::now);
    const std::string start = "/tmp/kestrane-bench/flat/";
    widgets.results.setScanStart(start);
    std::string path = start;
    std::string countText;
    for (const std::string& name : names) {
        sink = sink + Walk(walkIterations);
        fakeNow += std::chrono::microseconds(clockUs);
        path.resize(start.size());
        path += name;
        path += '/';
        outputs.pumpEvents(path);
        if (outputs.appendNewResult(path, {})) outputs.appendLogLine(path);
        outputs.pumpEvents(path);
        outputs.setStatusText(kestrane::StatusPanel::Entry, ".");
        outputs.pumpEvents(path);
        outputs.setStatusText(kestrane::StatusPanel::Entry, "..");
        countText = "共找到" + std::to_string(outputs.resultCount()) + "个空文件夹";
        outputs.setStatusText(kestrane::StatusPanel::Count, countText);
        outputs.setStatusText(kestrane::StatusPanel::Entry, "...");
        outputs.pumpEvents(start);
        outputs.setStatusText(kestrane::StatusPanel::Entry, name);
    }
    outputs.flush();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int runs = 1;
    int folders = 300000;
    int walkUs = 5;
    int clockUs = 0;
    bool logScrolledUp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // An option's value follows it; one left without a value keeps its default.
        const auto value = [&](int current) { return i + 1 < argc ? std::atoi(argv[++i]) : current; };
        if (option == "--log-scrolled-up") logScrolledUp = true;
        if (option == "--runs") runs = value(runs);
        if (option == "--folders") folders = value(folders);
        if (option == "--walk-us") walkUs = value(walkUs);
        if (option == "--clock-us") clockUs = value(clockUs);
    }
    const int walkIterations = WalkIterations(walkUs);
    volatile std::uint64_t sink = 0;
    QApplication::setApplicationName(kApplicationTitle);
    ThemeManager::TrySetStyle(kStartupThemeName, false);
    TForm1 form(std::make_unique<NoShell>(), std::make_unique<NoPicker>());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("ListBox1"));
    auto* results = qobject_cast<ResultListModel*>(list->model());
    auto* log = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* entry = form.findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    auto* count = form.findChild<QLabel*>(QStringLiteral("StatusPanel1"));
    const std::vector<std::string> names = MakeNames(folders);

    for (int run = 0; run < runs; ++run) {
        // The walk's share alone, measured now rather than assumed.
        const double walkStart = ThreadCpuMilliseconds();
        const Clock::time_point walkBegin = Clock::now();
        for (std::size_t i = 0; i < names.size(); ++i) sink = sink + Walk(walkIterations);
        const double walkCpuMs = ThreadCpuMilliseconds() - walkStart;
        const double walkMs = Milliseconds(Clock::now() - walkBegin);

        results->clear();
        log->clear();
        if (logScrolledUp) {
            for (int line = 0; line < 200; ++line) log->appendPlainText(QStringLiteral("before the scan"));
            QCoreApplication::processEvents();
            log->verticalScrollBar()->setValue(0);
        }
        QCoreApplication::processEvents();
        double maxGapMs = 0;
        Clock::time_point lastHandled = Clock::now();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            maxGapMs = std::max(maxGapMs, Milliseconds(now - lastHandled));
            lastHandled = now;
        });
        const double cpuStart = ThreadCpuMilliseconds();
        const Clock::time_point begin = Clock::now();
        watch.start(0);
        FeedOutputs({*results, *log, *entry, *count}, names, walkIterations, clockUs);
        const double cpuMs = ThreadCpuMilliseconds() - cpuStart - walkCpuMs;
        const double ms = Milliseconds(Clock::now() - begin) - walkMs;
        watch.stop();
        std::printf("outputs_ms=%.1f cpu_ms=%.1f results=%d max_gap_ms=%.1f\n", ms, cpuMs, results->rowCount(),
                    maxGapMs);
        std::fflush(stdout);
    }
    return 0;
}
