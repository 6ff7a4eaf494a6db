#include "window_outputs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "native_path_qt.h"
#include "result_list_model.h"

WindowOutputs::WindowOutputs(Widgets widgets, std::chrono::microseconds interval, Now now)
    : widgets_(widgets), interval_(interval), now_(now), nextPump_(now() + interval) {}

bool WindowOutputs::containsResult(kestrane::NativeStringView folder) const {
    return widgets_.results.contains(folder) || pendingIndex_.contains(folder);
}

void WindowOutputs::appendResult(kestrane::NativeStringView folder) {
    pendingResults_.emplace_back(folder);
    pendingIndex_.insert(folder);
}

std::size_t WindowOutputs::resultCount() const {
    return static_cast<std::size_t>(widgets_.results.size()) + pendingResults_.size();
}

void WindowOutputs::appendLogLine(kestrane::NativeStringView line) { pendingLog_.emplace_back(line); }

void WindowOutputs::setStatusText(kestrane::StatusPanel panel, kestrane::NativeStringView text) {
    PendingText& pending = pendingStatus_[panel == kestrane::StatusPanel::Entry ? 0 : 1];
    pending.text.assign(text);  // reuses its storage: this runs for every entry
    pending.changed = true;
}

void WindowOutputs::pumpEvents(kestrane::NativeStringView) {
    if (now_() < nextPump_) return;
    flush();
    // Handlers run here: they see the list, the log and the panels exactly as the
    // scan has written them so far.
    QCoreApplication::processEvents();
    nextPump_ = now_() + interval_;
}

void WindowOutputs::flush() {
    if (!pendingResults_.empty()) {
        widgets_.results.append(pendingResults_);
        pendingIndex_.clear();
    }
    if (!pendingLog_.empty()) {
        QString lines;
        for (std::size_t i = 0; i < pendingLog_.size(); ++i) {
            if (i != 0) lines += QLatin1Char('\n');
            lines += kestrane::DisplayTextOf(pendingLog_[i]);
        }
        pendingLog_.clear();
        widgets_.log.appendPlainText(lines);
    }
    QLabel* panels[2] = {&widgets_.entryPanel, &widgets_.countPanel};
    for (int i = 0; i < 2; ++i) {
        if (!pendingStatus_[i].changed) continue;
        pendingStatus_[i].changed = false;
        panels[i]->setText(kestrane::DisplayTextOf(pendingStatus_[i].text));
    }
}
