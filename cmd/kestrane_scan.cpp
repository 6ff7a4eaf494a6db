#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "cli_messages.h"
#include "display_text.h"
#include "folder_name_filter.h"
#include "kestrane_version.h"
#include "platform_console.h"
#include "read_error.h"
#include "remove_found.h"
#include "result_lines.h"
#include "scan_folder.h"
#include "scanner.h"
#include "stop_flag.h"
#include "terminal_outputs.h"

namespace kestrane {
namespace {

constexpr const char* kUsage =
    "Usage: kestrane-scan [-0] [--nested] [--exclude NAME]... [--remove] [--] PATH\n";

// Follows kUsage in the help text.
constexpr const char* kHelp =
    "\n"
    "Finds every empty folder below PATH, PATH itself included, and prints each one\n"
    "in the order of the walk, with its final separator: on a terminal as soon as\n"
    "it is found, elsewhere in blocks of whole lines. A folder is empty when it\n"
    "holds no entry at all: hidden files, links and empty subfolders all count as\n"
    "content. Links are never followed, and pseudo file systems such as /proc are\n"
    "not entered. An empty PATH scans the root.\n"
    "Protected folders are never printed: where a file system is mounted or is to\n"
    "be mounted (/etc/fstab), lost+found at the root of a file system, folders\n"
    "that installed packages ship, and those the base system makes (/media, /srv,\n"
    "/usr/local/src, ...). Nothing is removed unless --remove is given.\n"
    "PATH itself is printed only when it can be removed by that path: not when\n"
    "PATH is a link, nor when it ends in . or .. (give the folder's own path);\n"
    "a note on standard error then tells that it was left out.\n"
    "\n"
    "Options:\n"
    "  -0              end each folder with a NUL byte instead of a newline (and\n"
    "                  print names as stored even on a terminal, where control\n"
    "                  characters otherwise show as ?)\n"
    "  --nested        also print folders that hold nothing but empty folders, each\n"
    "                  after everything below it, so that removing in the printed\n"
    "                  order empties such a tree from the bottom up\n"
    "  --exclude NAME  pass over folders whose own name matches the glob NAME\n"
    "                  (*, ?, [...], \\ before a character to take it as it is);\n"
    "                  they count as content. May be repeated. A '[' without its\n"
    "                  ']', or a '\\' at the end, is refused\n"
    "  --remove        after the scan, remove every folder found, in the order\n"
    "                  found, and print each folder removed instead. A folder is\n"
    "                  removed only while it is still empty and still the folder\n"
    "                  found: below PATH no link is followed. Each folder left is\n"
    "                  reported on standard error with the reason. Each folder\n"
    "                  removed is printed before the next goes; removal stops at\n"
    "                  the first that cannot be printed (a pipe whose reader has\n"
    "                  gone too), says how many went and names that one on\n"
    "                  standard error; so it does when interrupted. Nothing is\n"
    "                  removed when standard output is closed or a pipe that\n"
    "                  nobody reads. An empty PATH is refused here: give / to\n"
    "                  remove from the root\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "  --              end the options: what follows is PATH, even when it begins\n"
    "                  with -\n"
    "\n"
    "A folder that cannot be read is reported on standard error and the scan goes on.\n"
    "\n"
    "Exit status: 0 when the walk ended and read every folder (with --remove: and\n"
    "no folder stayed but those gone or no longer empty), 1 when a folder could not\n"
    "be read, the output could not be written or the scan failed, 2 when PATH\n"
    "cannot be listed, 3 when --remove left folders that changed since the scan or\n"
    "could not be removed (3 rather than 1 when both apply), 64 on bad usage, 130\n"
    "when interrupted.\n";

// Prints results as the walk finds them. Nothing of them is kept: the walk asks
// the result list about the folder it is in, whose path it reaches only once in a
// scan, so the answer within one scan is always no. Memory thus grows with the
// depth of the tree, not with the number of results.
class PrintingOutputs final : public TerminalOutputs {
public:
    // `immediate`: each line goes out as soon as it is found (for a person at a
    // terminal); otherwise lines go out a block at a time.
    PrintingOutputs(ResultLines lines, bool showProgress, bool immediate)
        : TerminalOutputs(showProgress), lines_(lines), immediate_(immediate) {}

    // Lines are gathered here and written out a block at a time: a result costs a
    // copy, not a pass through the stream's locking and checks.
    void appendResult(NativeStringView folder, const FolderIdentity&) override {
        ++count_;
        lines_.append(pending_, folder);
        if (immediate_ || pending_.size() >= kPendingLimit) writePending();
    }
    std::size_t resultCount() const override { return count_; }
    bool keepsIdentities() const override { return false; }  // printed, never removed

    // Writes out the lines gathered so far. The walk stops at the first write
    // that fails, as nothing it finds after that can reach the reader. A write
    // broken off by an interrupt is no failure of the output: the scan ends as
    // interrupted.
    void writePending() {
        // A line for the terminal goes where the progress line stands: that is
        // erased first, and drawn again below it at its next turn.
        if (immediate_) finish();
        const int error = WriteLines(pending_, lines_.terminator);
        pending_.clear();
        if (error != 0 && !writeFailed_ && !StopRequested()) {
            writeFailed_ = true;
            writeError_ = error;
            StopFlag = 1;
        }
    }

    bool writeFailed() const { return writeFailed_; }
    int writeError() const { return writeError_; }

private:
    static constexpr std::size_t kPendingLimit = std::size_t{1} << 16;

    ResultLines lines_;
    const bool immediate_;
    std::string pending_;
    std::size_t count_ = 0;
    bool writeFailed_ = false;
    int writeError_ = 0;
};

// Writes the help text: 0, or the reason it could not be written.
int PrintHelp() {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return FlushStdout();
}

// An empty PATH means the root, which is what an unset shell variable gives:
// removal from the root must be asked for by name. Refused as soon as both are
// seen, before anything further is read.
constexpr const char* kEmptyPathToRemove = "PATH is empty; to remove from the root, give / itself";

int Usage(const char* problem) {
    std::fprintf(stderr, "kestrane-scan: %s\n%sTry 'kestrane-scan --help' for more.\n", problem, kUsage);
    return kExitUsage;
}

// What the command line asks for.
struct Request {
    ResultLines lines;
    bool removing = false;
    const NativeString* path = nullptr;
    ScanOptions options = DefaultScanOptions();
};

// Reads the arguments into `request`. Returns -1 to go on, or the exit status to
// end with (after help, or on bad usage).
int ParseArguments(const std::vector<NativeString>& args, Request& request) {
    bool optionsEnded = false;
    const auto addExclude = [&](NativeStringView pattern) {
        if (pattern.empty()) return Usage("--exclude needs a NAME");
        if (pattern.find(kSeparator) != NativeStringView::npos || pattern.find('/') != NativeStringView::npos) {
            return Usage(("--exclude takes a folder name, not a path: " + Quoted(pattern)).c_str());
        }
        // Taken literally, either would match a name the user most likely did not mean.
        switch (FindGlobFlaw(pattern)) {
        case GlobFlaw::UnclosedBracket:
            return Usage(("--exclude " + Quoted(pattern) + ": '[' has no closing ']'; write \\[ for the character itself")
                             .c_str());
        case GlobFlaw::TrailingEscape:
            return Usage(("--exclude " + Quoted(pattern) + ": a '\\' at the end escapes nothing; write \\\\ for the character itself")
                             .c_str());
        case GlobFlaw::None:
            break;
        }
        request.options.exclude.emplace_back(pattern);
        return -1;
    };
    const NativeStringView excludeEquals = KESTRANE_NATIVE("--exclude=");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const NativeString& arg = args[i];
        if (!optionsEnded && arg == KESTRANE_NATIVE("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == KESTRANE_NATIVE("-h") || arg == KESTRANE_NATIVE("--help"))) {
            const int error = PrintHelp();
            if (error == 0) return kExitOk;
            std::fprintf(stderr, "kestrane-scan: cannot write the help text: %s\n", WriteErrorReason(error).c_str());
            return kExitFailure;
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("--version")) {
            std::printf("kestrane-scan %s\n", kProgramVersion);
            const int error = FlushStdout();
            if (error == 0) return kExitOk;
            std::fprintf(stderr, "kestrane-scan: cannot write the version: %s\n", WriteErrorReason(error).c_str());
            return kExitFailure;
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("-0")) {
            request.lines.terminator = '\0';
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("--remove")) {
            request.removing = true;
            if (request.path != nullptr && request.path->empty()) return Usage(kEmptyPathToRemove);
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("--nested")) {
            request.options.nested = true;
        } else if (!optionsEnded && arg == KESTRANE_NATIVE("--exclude")) {
            if (i + 1 == args.size()) return Usage("--exclude needs a NAME");
            if (const int status = addExclude(args[++i]); status >= 0) return status;
        } else if (!optionsEnded && NativeStringView(arg).substr(0, excludeEquals.size()) == excludeEquals) {
            if (const int status = addExclude(NativeStringView(arg).substr(excludeEquals.size())); status >= 0) {
                return status;
            }
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + Quoted(arg)).c_str());
        } else if (request.path != nullptr) {
            return Usage("only one PATH may be given");
        } else {
            request.path = &arg;
            if (request.removing && arg.empty()) return Usage(kEmptyPathToRemove);
        }
    }
    if (request.path == nullptr) return Usage("PATH is missing");
    return -1;
}

}  // namespace

int RunScanner(const std::vector<NativeString>& args) {
    Request request;
    if (const int status = ParseArguments(args, request); status >= 0) return status;

    // Output that is closed, or a pipe nobody reads, is refused before anything is
    // scanned or removed: the user could not be told what was found or removed.
    if (const int error = OutputRefusal(); error != 0) {
        ReportCannotWriteResults(error, request.removing);
        return kExitFailure;
    }

    request.lines.forTerminal = request.lines.terminator == '\n' && StdoutIsTerminal();
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    StopOnInterrupt();
    StopFlag = 0;
    if (request.removing) {
        return RemoveFound(*request.path, request.options, request.lines, StderrIsTerminal());
    }

    PrintingOutputs outputs(request.lines, StderrIsTerminal(), StdoutIsTerminal());
    ScanSummary summary;
    try {
        summary = ScanFolder(*request.path, outputs, request.options);
    } catch (const std::exception& error) {
        outputs.finish();
        outputs.writePending();
        std::fflush(stdout);
        std::fprintf(stderr, "kestrane-scan: the scan failed: %s\n", error.what());
        return kExitFailure;
    }
    outputs.finish();
    // An interrupted scan drops what is still buffered (EndInterrupted).
    if (!summary.stopped) outputs.writePending();

    const auto cannotWrite = [](int error) {
        ReportCannotWriteResults(error, false);
        return kExitFailure;
    };
    if (outputs.writeFailed()) return cannotWrite(outputs.writeError());
    if (summary.stopped) EndInterrupted(kExitStopped);
    if (const int error = FlushStdout(); error != 0) return cannotWrite(error);
    if (!summary.startListed) {
        std::fprintf(stderr, "kestrane-scan: cannot list %s: %s\n", Quoted(*request.path).c_str(),
                     ReadErrorReason(summary.startError).c_str());
        return kExitNotListed;
    }
    ReportStartLeftOut(*request.path, summary);
    return outputs.unreadable() > 0 ? kExitFailure : kExitOk;
}

}  // namespace kestrane
