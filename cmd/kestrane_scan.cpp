#include <cstdio>
#include <exception>
#include <string>

#include "display_text.h"
#include "kestrane_version.h"
#include "platform_console.h"
#include "remove_found.h"
#include "result_index.h"
#include "scan_folder.h"
#include "scanner.h"
#include "stop_flag.h"
#include "terminal_progress.h"

namespace kestrane {
namespace {

constexpr const char* kUsage =
    "Usage: kestrane-scan [-0] [--remove] PATH\n";

constexpr const char* kHelp =
    "Usage: kestrane-scan [-0] [--remove] PATH\n"
    "\n"
    "Finds every empty folder below PATH, PATH itself included, and prints each one\n"
    "as soon as it is found, in the order of the walk, with its final separator. A\n"
    "folder is empty when it holds no entry at all: hidden files, links and empty\n"
    "subfolders all count as content. Links are never followed, and pseudo file\n"
    "systems such as /proc are not entered. An empty PATH scans the root.\n"
    "Nothing is removed unless --remove is given.\n"
    "\n"
    "Options:\n"
    "  -0          end each folder with a NUL byte instead of a newline\n"
    "  --remove    after the scan, remove every folder found, in the order found,\n"
    "              and print each folder removed instead. A folder is removed only\n"
    "              while it is still empty and still the folder found: below PATH\n"
    "              no link is followed. Each folder left is reported on standard\n"
    "              error with the reason.\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 when the walk ended (with --remove: and no folder stayed but\n"
    "those gone or no longer empty), 1 when the output could not be written or the\n"
    "scan failed, 2 when PATH cannot be listed, 3 when --remove left folders that\n"
    "changed since the scan or could not be removed, 64 on bad usage, 130 when\n"
    "interrupted.\n";

// Prints results as the walk finds them; keeps only what the lookup needs.
class PrintingOutputs final : public ScanOutputs {
public:
    PrintingOutputs(char terminator, bool showProgress)
        : terminator_(terminator), progress_(showProgress) {}

    bool containsResult(NativeStringView folder) const override { return index_.contains(folder); }
    void appendResult(NativeStringView folder, const FolderIdentity&) override {
        index_.insert(folder);
        ++count_;
        WriteResult(stdout, folder, terminator_);
    }
    std::size_t resultCount() const override { return count_; }
    void appendLogLine(NativeStringView) override {}
    void setStatusText(StatusPanel, NativeStringView) override {}
    void pumpEvents(NativeStringView currentFolder) override { progress_.update(count_, currentFolder); }

    void finish() { progress_.erase(); }

private:
    char terminator_;
    ResultIndex index_;
    std::size_t count_ = 0;
    TerminalProgress progress_;
};

int Usage(const char* problem) {
    std::fprintf(stderr, "kestrane-scan: %s\n%sTry 'kestrane-scan --help' for more.\n", problem, kUsage);
    return kExitUsage;
}

std::string Quoted(NativeStringView path) {
    std::string quoted(1, '\'');
    quoted += TerminalSafeTail(DisplayUtf8(path), std::string::npos / 2);
    quoted += '\'';
    return quoted;
}

}  // namespace

int RunScanner(const std::vector<NativeString>& args) {
    char terminator = '\n';
    bool removing = false;
    const NativeString* path = nullptr;
    bool optionsEnded = false;
    for (const NativeString& arg : args) {
        if (!optionsEnded && arg == KESTRANE_NATIVE("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == KESTRANE_NATIVE("-h") || arg == KESTRANE_NATIVE("--help"))) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("--version")) {
            std::printf("kestrane-scan %s\n", kProgramVersion);
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("-0")) {
            terminator = '\0';
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("--remove")) {
            removing = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + Quoted(arg)).c_str());
        } else if (path != nullptr) {
            return Usage("only one PATH may be given");
        } else {
            path = &arg;
        }
    }
    if (path == nullptr) return Usage("PATH is missing");

    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    StopOnInterrupt();
    StopFlag = 0;
    if (removing) return RemoveFound(*path, terminator, StderrIsTerminal());

    PrintingOutputs outputs(terminator, StderrIsTerminal());
    ScanSummary summary;
    try {
        summary = ScanFolder(*path, outputs);
    } catch (const std::exception& error) {
        outputs.finish();
        std::fflush(stdout);
        std::fprintf(stderr, "kestrane-scan: the scan failed: %s\n", error.what());
        return kExitFailure;
    }
    outputs.finish();

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrane-scan: cannot write the results\n");
        return kExitFailure;
    }
    if (!summary.startListed) {
        std::fprintf(stderr, "kestrane-scan: cannot list %s: %s\n", Quoted(*path).c_str(),
                     ErrorText(summary.startError).c_str());
        return kExitNotListed;
    }
    return summary.stopped ? kExitStopped : kExitOk;
}

}  // namespace kestrane
