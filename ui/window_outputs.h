// The scan's outputs over the window's widgets. The scan calls these once or twice
// for every entry, so they only record: found folders and status texts are kept
// aside and reach the widgets at the next real pump, and the pump lets Qt handle
// events only when its interval has passed since the last time. Stop and close
// therefore act within one interval, and nothing found is lost or shown twice.
#pragma once

#include <chrono>
#include <vector>

#include "native_string.h"
#include "result_index.h"
#include "scan_outputs.h"

class QLabel;
class QPlainTextEdit;
class ResultListModel;

class WindowOutputs final : public kestrane::ScanOutputs {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    struct Widgets {
        ResultListModel& results;
        QPlainTextEdit& log;
        QLabel& entryPanel;
        QLabel& countPanel;
    };

    static constexpr std::chrono::microseconds kDefaultInterval{15000};

    explicit WindowOutputs(Widgets widgets, std::chrono::microseconds interval = kDefaultInterval,
                           Now now = &Clock::now);

    bool containsResult(kestrane::NativeStringView folder) const override;
    void appendResult(kestrane::NativeStringView folder) override;
    std::size_t resultCount() const override;
    void appendLogLine(kestrane::NativeStringView line) override;
    void setStatusText(kestrane::StatusPanel panel, kestrane::NativeStringView text) override;
    void pumpEvents(kestrane::NativeStringView currentFolder) override;

    // Puts everything kept aside into the widgets. Called at each real pump and once
    // more when the scan has returned, so the final texts are exact.
    void flush();

private:
    struct PendingText {
        kestrane::NativeString text;
        bool changed = false;
    };

    Widgets widgets_;
    std::chrono::microseconds interval_;
    Now now_;
    Clock::time_point nextPump_;

    std::vector<kestrane::NativeString> pendingResults_;
    kestrane::ResultIndex pendingIndex_;
    std::vector<kestrane::NativeString> pendingLog_;
    PendingText pendingStatus_[2];
};
