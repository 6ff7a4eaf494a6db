// What the window's benchmarks share: clocks, and a shell and a folder picker that
// are never asked for anything.
#pragma once

#include <time.h>

#include <chrono>
#include <optional>

#include "folder_picker.h"
#include "shell_services.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of the calling thread.
inline double ThreadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class NoShell final : public ShellServices {
public:
    void openFolder(kestrane::NativeStringView, ShellFailed) override {}
    void showInFileManager(kestrane::NativeStringView, ShellFailed) override {}
    void openWebAddress(const QString&, ShellFailed) override {}
};

class NoPicker final : public FolderPicker {
public:
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
};

}  // namespace bench
