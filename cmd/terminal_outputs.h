// What kestrane-scan's outputs have in common: no log and no status texts, each
// folder that cannot be read reported on standard error as it is met, and the
// running count on the terminal's last line. The outputs differ only in what
// they do with a folder found.
#pragma once

#include <cstddef>

#include "scan_outputs.h"
#include "terminal_progress.h"

namespace kestrane {

class TerminalOutputs : public ScanOutputs {
public:
    explicit TerminalOutputs(bool showProgress) : progress_(showProgress) {}

    // Each folder is walked once in a scan, so a folder found is never listed yet.
    bool containsResult(NativeStringView) const override { return false; }
    void appendLogLine(NativeStringView) override {}
    void reportUnreadable(NativeStringView folder, int error) override;
    void setStatusText(StatusPanel, NativeStringView) override {}
    bool showsStatusText() const override { return false; }
    // Called for every entry: the count is asked only of a line that is drawn.
    void pumpEvents(NativeStringView currentFolder) override {
        if (progress_.enabled()) progress_.update(resultCount(), currentFolder);
    }

    // Erases the progress line, before anything else is written.
    void finish() { progress_.erase(); }
    // How many folders could not be read.
    std::size_t unreadable() const { return unreadable_; }

private:
    std::size_t unreadable_ = 0;
    TerminalProgress progress_;
};

}  // namespace kestrane
