// The scan's outputs over the window's widgets. The scan calls these once or twice
// for every entry, so they only record: found folders and status texts are kept
// aside and reach the widgets at a real pump, and the pump lets Qt handle events
// only when its interval has passed since the last time. Status texts go out at
// every pump; new rows and log lines at the first pump a showing interval (a few
// pump intervals) after the last showing. Each log line is made into the log's text
// as it comes, so that a showing only hands that text over.
// Stop and close therefore act within one interval, and nothing found is lost or
// shown twice. An interval of zero pumps and shows at every call. A folder that
// could not be read becomes a line of the log, in its place among the found folders.
#pragma once

#include <chrono>

#include <QString>

#include "native_string.h"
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
    // The scan pumps once or twice per entry, microseconds apart; reading the clock
    // at every call would cost more than the rest of the pump.
    static constexpr int kDefaultCallsPerClockCheck = 4;

    explicit WindowOutputs(Widgets widgets, std::chrono::microseconds interval = kDefaultInterval,
                           Now now = &Clock::now, int callsPerClockCheck = kDefaultCallsPerClockCheck);

    bool containsResult(kestrane::NativeStringView folder) const override;
    void appendResult(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) override;
    bool appendNewResult(kestrane::NativeStringView folder, const kestrane::FolderIdentity& identity) override;
    std::size_t resultCount() const override;
    void appendLogLine(kestrane::NativeStringView line) override;
    void reportUnreadable(kestrane::NativeStringView folder, int error) override;
    void setStatusText(kestrane::StatusPanel panel, kestrane::NativeStringView text) override;
    void pumpEvents(kestrane::NativeStringView currentFolder) override;

    std::chrono::microseconds interval() const { return interval_; }

    // Puts everything kept aside into the widgets. Called when the scan has
    // returned, so the final list, log and texts are exact.
    void flush();

private:
    struct PendingText {
        kestrane::NativeString text;
        bool changed = false;
    };

    void showRowsAndLines();
    void showStatusTexts();

    Widgets widgets_;
    std::chrono::microseconds interval_;
    Now now_;
    Clock::time_point nextPump_;
    Clock::time_point nextShowing_;
    int callsPerClockCheck_;
    int callsUntilClockCheck_ = 1;

    void keepLine(kestrane::NativeStringView path, int error);
    // The lines kept since the last showing, as the log will hold them, and how many.
    QString logText_;
    std::size_t logTextLines_ = 0;
    PendingText pendingStatus_[2];
};
