#include "remove_found.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "cli_messages.h"
#include "display_text.h"
#include "found_paths.h"
#include "read_error.h"
#include "platform_console.h"
#include "remove_listed_folder.h"
#include "scan_folder.h"
#include "scanner.h"
#include "stop_flag.h"
#include "terminal_outputs.h"

namespace kestrane {
namespace {

// Keeps what removal needs of every folder found.
class CollectingOutputs final : public TerminalOutputs {
public:
    using TerminalOutputs::TerminalOutputs;

    void appendResult(NativeStringView folder, const FolderIdentity& identity) override {
        folders.append(folder, identity);
    }
    std::size_t resultCount() const override { return folders.size(); }

    FoundPaths folders;
};

std::string Reason(const RemovalResult& result) {
    switch (result.outcome) {
    case RemovalOutcome::Gone:
        return "gone";
    case RemovalOutcome::NotEmpty:
        return "no longer empty";
    case RemovalOutcome::Changed:
        return "changed since the scan";
    default:
        return SystemErrorMessage(result.error);
    }
}

// Named after how many went when the line of the folder removed last did not go
// out whole: the user reads it here instead.
std::string LastOfThem(NativeStringView unwritten) {
    return unwritten.empty() ? std::string() : ", the last of them " + Quoted(unwritten);
}

// Interrupted while removing: says how far it went, then ends at once (a pipe
// nobody reads may hold the last line). `unwritten`, when not empty, is the folder
// removed last, whose line may have been cut short.
[[noreturn]] void EndRemovalInterrupted(std::size_t removed, NativeStringView unwritten = {}) {
    std::fprintf(stderr, "kestrane-scan: interrupted; stopped after removing %zu%s\n", removed,
                 LastOfThem(unwritten).c_str());
    EndInterrupted(kExitStopped);
}

}  // namespace

int RemoveFound(const NativeString& path, const ScanOptions& options, const ResultLines& lines, bool showProgress) {
    // A closed pipe must not end the program between two folders unseen: the
    // write fails instead, and removal stops with a word on how far it went.
    IgnoreClosedOutput();
    CollectingOutputs found(showProgress);
    ScanSummary summary;
    try {
        summary = ScanFolder(path, found, options);
    } catch (const std::exception& error) {
        found.finish();
        std::fprintf(stderr, "kestrane-scan: the scan failed, nothing was removed: %s\n", error.what());
        return kExitFailure;
    }
    found.finish();
    if (!summary.startListed) {
        std::fprintf(stderr, "kestrane-scan: cannot list %s: %s\n", Quoted(path).c_str(),
                     ReadErrorReason(summary.startError).c_str());
        return kExitNotListed;
    }
    if (summary.stopped) {
        std::fprintf(stderr, "kestrane-scan: interrupted during the scan; nothing was removed\n");
        return kExitStopped;
    }
    ReportStartLeftOut(path, summary);
    // The reader of a pipe may have gone during the scan: then the first folder
    // removed could not be told, and none is.
    if (found.folders.size() > 0) {
        if (const int error = OutputRefusal(); error != 0) {
            ReportCannotWriteResults(error, true);
            return kExitFailure;
        }
    }

    Remover remover(path);
    bool someStayed = false;
    std::size_t removed = 0;
    FoundPaths::Cursor folder(found.folders);
    while (folder.next()) {
        if (StopRequested()) break;
        const RemovalResult result = remover.remove(folder.path(), folder.identity());
        if (result.outcome == RemovalOutcome::Removed) {
            ++removed;
            // Nothing more is removed once the user can no longer be told what was:
            // each folder removed is written out before the next is touched.
            lines.write(stdout, folder.path());
            if (const int error = FlushStdout(); error != 0) {
                // The line of the folder just removed did not go out, or went out
                // cut short by an interrupt: it is named where the user reads why.
                if (StopRequested()) EndRemovalInterrupted(removed, folder.path());
                std::fprintf(stderr, "kestrane-scan: cannot write the folders removed: %s; stopped after removing %zu%s\n",
                             WriteErrorReason(error).c_str(), removed, LastOfThem(folder.path()).c_str());
                return kExitFailure;
            }
            continue;
        }
        // What is gone or holds something now is left alone, as it should be; what
        // changed or was refused is a folder the user asked to remove that stayed.
        someStayed = someStayed || (result.outcome != RemovalOutcome::Gone && result.outcome != RemovalOutcome::NotEmpty);
        std::fprintf(stderr, "kestrane-scan: left %s: %s\n", Quoted(folder.path()).c_str(),
                     Reason(result).c_str());
    }
    if (StopRequested()) EndRemovalInterrupted(removed);
    if (someStayed) return kExitSomeStayed;
    return found.unreadable() > 0 ? kExitFailure : kExitOk;
}

}  // namespace kestrane
