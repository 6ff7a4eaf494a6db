/*
 * Builds the texts kestrane-scan writes to standard error: paths pass through Quoted() and error
 * codes through one of the two reason functions before a report prints them. FlushStdout() prints
 * no message itself but turns the state of standard output into an errno value, which
 * WriteErrorReason() can put into words.
 */
#include "cli_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "read_error.h"
#include "terminal_progress.h"

namespace kestrane {

std::string Quoted(NativeStringView path) {
    std::string quoted(1, '\'');
    quoted += TerminalSafeText(path);
    quoted += '\'';
    return quoted;
}

std::string WriteErrorReason(int code) { return std::strerror(code); }

void ReportCannotWriteResults(int error, bool nothingRemoved) {
    std::fprintf(stderr, "kestrane-scan: cannot write the results: %s%s\n", WriteErrorReason(error).c_str(),
                 nothingRemoved ? "; nothing was removed" : "");
}

std::string ReadErrorReason(int code) {
    if (ClassifyReadError(code) == ReadFailure::PseudoFileSystem) {
        return "a pseudo file system, which is not scanned";
    }
    return SystemErrorMessage(code);
}

void ReportCannotRead(NativeStringView folder, int error) {
    // Both temporary strings live until the call ends, so their c_str() pointers hold while it
    // prints.
    std::fprintf(stderr, "kestrane-scan: cannot read %s: %s\n", Quoted(folder).c_str(), ReadErrorReason(error).c_str());
}

int FlushStdout() {
    // Cleared first, so that a value left by an earlier call is not taken for the reason.
    errno = 0;
    // The stream's error flag also tells of an earlier failed write: fflush() may then succeed
    // with errno still 0, and EIO is returned.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    return errno != 0 ? errno : EIO;
}

// The two notes do not exclude each other: with both flags set, the one on protection comes first.
void ReportStartLeftOut(NativeStringView path, const ScanSummary& summary) {
    if (summary.startProtected) {
        std::fprintf(stderr,
                     "kestrane-scan: %s itself is not listed: the system needs it (a mount point, a subvolume, "
                     "lost+found or a folder a package ships)\n",
                     Quoted(path).c_str());
    }
    if (!summary.startLeftOut) return;
    const char* why = summary.startName == StartName::Link
                          ? "it is a link, not the folder; give the folder's own path"
                          : "no folder can be removed by a path ending in '.' or '..'; give its path";
    std::fprintf(stderr, "kestrane-scan: %s itself is not listed: %s\n", Quoted(path).c_str(), why);
}

}  // namespace kestrane
