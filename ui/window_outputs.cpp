#include "window_outputs.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "native_path_qt.h"
#include "read_failure_text.h"
#include "result_list_model.h"

namespace {

// Each showing lays out the blocks at the end of the log that fill its view, whole:
// smaller blocks lay out fewer lines that are never seen, larger ones cost fewer
// blocks to insert. 16 costs the least of 8 to 64 on the flat benchmark tree
// (bench-window-outputs under callgrind; 32 is within 2%).
constexpr std::size_t kLinesPerBlock = 16;

// New rows and log lines are shown at the first pump at least this many pump
// intervals after the last showing (120 ms by default, about eight times a second):
// each showing makes the list and the log lay out and repaint what is in view, which
// on a fast scan costs more than the rows and lines it shows. Status texts are cheap
// and go out at every pump. What a showing costs beyond the fixed part is inserting
// the lines into the log; their text is made as they come (keepLine).
constexpr int kPumpIntervalsPerShowing = 8;
// Inserting a line into the log costs a microsecond or two: a scan that finds
// folders faster than that has its lines shown once this many wait, so that no
// showing holds up the window for long.
constexpr std::size_t kMostLinesPerShowing = 8192;

}  // namespace

WindowOutputs::WindowOutputs(Widgets widgets, std::chrono::microseconds interval, Now now,
                             int callsPerClockCheck)
    : widgets_(widgets),
      interval_(interval),
      now_(now),
      nextPump_(now() + interval),
      nextShowing_(nextPump_ - interval),  // the first due pump shows
      callsPerClockCheck_(interval.count() == 0 ? 1 : std::max(callsPerClockCheck, 1)) {}

bool WindowOutputs::containsResult(kestrane::NativeStringView folder) const {
    return widgets_.results.contains(folder);
}

void WindowOutputs::appendResult(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) {
    widgets_.results.stage(folder, identity);
}

bool WindowOutputs::appendNewResult(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) {
    return widgets_.results.stageNew(folder, identity);
}

std::size_t WindowOutputs::resultCount() const {
    return static_cast<std::size_t>(widgets_.results.size()) + widgets_.results.stagedCount();
}

void WindowOutputs::appendLogLine(kestrane::NativeStringView line) { keepLine(line, 0); }

void WindowOutputs::reportUnreadable(kestrane::NativeStringView folder, int error) { keepLine(folder, error); }

// Each line of a plain-text document costs a block, and inserting a block costs more
// than a scan spends on a folder. Lines therefore go in groups: a group is one block
// whose lines are separated by line separators, which show, wrap, select and copy as
// line breaks. A line is made into the log's text as it comes, into one string that
// keeps its storage from showing to showing: a found folder costs no allocation of
// its own, and a showing only inserts the text.
void WindowOutputs::keepLine(kestrane::NativeStringView path, int error) {
    if (logTextLines_ != 0) {
        logText_ += logTextLines_ % kLinesPerBlock == 0 ? QChar(u'\n') : QChar(QChar::LineSeparator);
    }
    ++logTextLines_;
    if (error == 0) {
        kestrane::AppendDisplayText(logText_, path);
    } else {
        logText_ += kestrane::UnreadableFolderText(path, error);
    }
}

void WindowOutputs::setStatusText(kestrane::StatusPanel panel, kestrane::NativeStringView text) {
    PendingText& pending = pendingStatus_[panel == kestrane::StatusPanel::Entry ? 0 : 1];
    pending.text.assign(text);  // reuses its storage: this runs for every entry
    pending.changed = true;
}

void WindowOutputs::pumpEvents(kestrane::NativeStringView) {
    if (--callsUntilClockCheck_ > 0) return;
    callsUntilClockCheck_ = callsPerClockCheck_;
    const Clock::time_point now = now_();
    if (now < nextPump_) return;
    showStatusTexts();
    if (now >= nextShowing_ || logTextLines_ >= kMostLinesPerShowing) {
        nextShowing_ = now + interval_ * kPumpIntervalsPerShowing;
        showRowsAndLines();
    }
    // Handlers run here. Folders found but not yet shown are already in the list's
    // model (staged), so a handler that acts on the whole list acts on them too.
    QCoreApplication::processEvents();
    nextPump_ = now_() + interval_;
}

void WindowOutputs::flush() {
    showRowsAndLines();
    showStatusTexts();
}

void WindowOutputs::showRowsAndLines() {
    widgets_.results.commitStaged();
    if (logTextLines_ == 0) return;
    // Scrolled to its end, the log finds its new top line by laying out every block
    // from the old top one, up to two views' worth, to learn how far to scroll the
    // pixels on screen. Nothing is scrolled while the view cannot paint, and
    // enabling it again repaints the view once, at its new top.
    QWidget* view = widgets_.log.viewport();
    const bool painting = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    widgets_.log.appendPlainText(logText_);
    view->setUpdatesEnabled(painting);
    logText_.resize(0);  // keeps its storage for the next showing
    logTextLines_ = 0;
}

void WindowOutputs::showStatusTexts() {
    QLabel* panels[2] = {&widgets_.entryPanel, &widgets_.countPanel};
    for (int i = 0; i < 2; ++i) {
        if (!pendingStatus_[i].changed) continue;
        pendingStatus_[i].changed = false;
        panels[i]->setText(kestrane::DisplayTextOf(pendingStatus_[i].text));
    }
}
