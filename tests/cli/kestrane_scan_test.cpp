#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "privileges_posix.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "run_program_posix.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RunProgram;
using testing::TempTree;

const std::string kScanner = KESTRANE_SCAN_EXE;

std::string Joined(const std::vector<std::string>& items, char terminator) {
    std::string out;
    for (const std::string& item : items) out += item + terminator;
    return out;
}

std::vector<std::string> ScanInProcess(const std::string& path, ScanOptions options = DefaultScanOptions()) {
    return testing::RecordedScan(path, options).results;
}

// The folder that a removal's message on standard error names as the last removed
// (after "the last of them "), or "" when it names none.
std::string LastRemovedNamed(const std::string& err) {
    const std::string said = ", the last of them '";
    const std::size_t at = err.find(said);
    if (at == std::string::npos) return "";
    const std::size_t from = at + said.size();
    const std::size_t end = err.find("'\n", from);
    return end == std::string::npos ? "" : err.substr(from, end - from);
}

// Removal broken off where the folder it removed last could not be printed names
// that folder instead: it is gone, and the output does not hold its line.
void ExpectTheUnprintedRemovalNamed(const testing::ProgramRun& run) {
    std::string named = LastRemovedNamed(run.err);
    ASSERT_FALSE(named.empty()) << "the last folder removed is named nowhere: " << run.err;
    EXPECT_FALSE(std::filesystem::exists(named)) << named;
    if (named.size() > 1 && named.back() == '/') named.pop_back();
    EXPECT_EQ(("\n" + run.out).find("\n" + named + "\n"), std::string::npos) << "its line went out whole";
    EXPECT_EQ(("\n" + run.out).find("\n" + named + "/\n"), std::string::npos) << "its line went out whole";
}

TEST(KestraneScan, PrintsWhatTheWindowWouldListByteForByte) {
    TempTree tree{"a/", "b/c/", "d/file", "line\nbreak/", "bad\xFF/", "空/"};
    const std::vector<std::string> expected = ScanInProcess(tree.root());
    ASSERT_EQ(expected.size(), 5u);

    const auto lines = RunProgram(kScanner, {tree.root()});
    EXPECT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_EQ(lines.out, Joined(expected, '\n'));
    EXPECT_EQ(lines.err, "");

    const auto nul = RunProgram(kScanner, {"-0", tree.root() + "/"});
    EXPECT_EQ(nul.exitCode, 0) << nul.err;
    EXPECT_EQ(nul.out, Joined(expected, '\0'));
}

// On a terminal a person reads the results, and there no name may move the
// cursor, change colours, pass for a line of its own or show reversed: control
// characters and layout controls show as '?' and what is not UTF-8 as U+FFFD, as GNU find and ls show names on a
// terminal. In a pipe or a file, and with -0 anywhere, each path goes out byte
// for byte (see above).
TEST(KestraneScan, ResultsOnATerminalShowNoControlCharacters) {
    const auto shown = [](std::string path) {
        // The right-to-left override and the line separator, three bytes each.
        for (const char* layout : {"\xe2\x80\xae", "\xe2\x80\xa8"}) {
            for (std::size_t at; (at = path.find(layout)) != std::string::npos;) path.replace(at, 3, "?");
        }
        std::string out;
        for (const char c : path) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                out += '?';
            } else if (byte == 0xFF) {
                out += "\xEF\xBF\xBD";
            } else {
                out += c;
            }
        }
        return out;
    };
    const auto lines = [](std::string text) {  // a terminal ends each line with "\r\n"
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
        return text;
    };
    testing::ProgramSetup terminal;
    terminal.stdoutOnTerminal = true;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool asStored;
    };
    for (const Case& c : {Case{"scan", {}, false}, Case{"--remove", {"--remove"}, false},
                          Case{"-0", {"-0"}, true}}) {
        SCOPED_TRACE(c.name);
        TempTree tree{"plain/",    "esc\x1b[31mred/", "line\nbreak/",          "tab\there/",           "del\x7f/",
                      "bad\xFF/", "空/",              "rlo\xe2\x80\xaetxt.exe/", "line sep\xe2\x80\xa8x/"};
        const std::vector<std::string> found = ScanInProcess(tree.root());
        ASSERT_EQ(found.size(), 9u);
        std::vector<std::string> expected;
        for (const std::string& path : found) expected.push_back(c.asStored ? path : shown(path));
        std::vector<std::string> args = c.options;
        args.push_back(tree.root());
        const auto run = RunProgram(kScanner, args, terminal);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(lines(run.out), Joined(expected, c.asStored ? '\0' : '\n'));
    }
}

TEST(KestraneScan, ExitCodesAndMessages) {
    TempTree tree{"file.txt", "-dashed/"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string inOut;  // must appear on stdout
        std::string inErr;  // must appear on stderr
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: kestrane-scan [-0] [--nested] [--exclude NAME]... [--remove] [--] PATH", ""},
        {"help names the removal's exit status", {"--help"}, 0, "3 when --remove left folders", ""},
        {"short help", {"-h"}, 0, "Usage:", ""},
        {"no path", {}, 64, "", "PATH is missing"},
        {"two paths", {tree.root(), tree.root()}, 64, "", "only one PATH"},
        {"unknown option", {"-x", tree.root()}, 64, "", "unknown option '-x'"},
        {"missing folder", {tree.path("missing")}, 2, "",
         "cannot list '" + tree.path("missing") + "': No such file"},
        {"a file", {tree.path("file.txt")}, 2, "", "cannot list '" + tree.path("file.txt") + "': Not a directory"},
        {"a pseudo file system", {"/proc/self"}, 2, "", "cannot list '/proc/self': a pseudo file system"},
        {"exclude without a name", {tree.root(), "--exclude"}, 64, "", "--exclude needs a NAME"},
        {"exclude with an empty name", {"--exclude=", tree.root()}, 64, "", "--exclude needs a NAME"},
        {"exclude with a path", {"--exclude", "a/b", tree.root()}, 64, "", "not a path: 'a/b'"},
        {"exclude with an unclosed bracket", {"--exclude", "cache[0-9", tree.root()}, 64, "",
         "--exclude 'cache[0-9': '[' has no closing ']'; write \\[ for the character itself"},
        {"exclude= with an unclosed bracket", {"--exclude=[", tree.root()}, 64, "", "'[' has no closing ']'"},
        {"exclude ending in a backslash", {"--exclude", "a\\", tree.root()}, 64, "",
         "--exclude 'a\\': a '\\' at the end escapes nothing; write \\\\ for the character itself"},
        {"exclude with an escaped bracket", {"--exclude", "\\[", tree.root()}, 0, tree.path("-dashed/"), ""},
        {"missing folder to remove", {"--remove", tree.path("missing")}, 2, "", "cannot list"},
        // An empty PATH (the root) to remove is refused where it is read: the
        // unknown option after it would end the run anyway, so nothing is removed
        // even where the refusal is missing.
        {"empty path to remove", {"--remove", "", "-x"}, 64, "", "PATH is empty"},
        {"empty path, then remove", {"", "--remove", "-x"}, 64, "", "PATH is empty"},
        {"path after --", {"--", tree.path("-dashed")}, 0, tree.path("-dashed") + "/\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunProgram(kScanner, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(KestraneScan, NestedAndExcludePrintWhatTheScanFinds) {
    TempTree tree{"a/b/c/", "a/d/", "node_modules/x/", "e/node_modules/", "f.txt"};
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool nested;
        std::vector<std::string> exclude;
    };
    const Case cases[] = {
        {"nested", {"--nested"}, true, {}},
        {"exclude", {"--exclude", "node_modules"}, false, {"node_modules"}},
        {"nested and two excludes", {"--nested", "--exclude=node_modules", "--exclude", "[cd]"}, true,
         {"node_modules", "[cd]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanOptions options = DefaultScanOptions();
        options.nested = c.nested;
        options.exclude = c.exclude;
        const std::vector<std::string> expected = ScanInProcess(tree.root(), options);
        std::vector<std::string> args = c.options;
        args.push_back(tree.root());
        const auto run = RunProgram(kScanner, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, Joined(expected, '\n'));
        EXPECT_EQ(run.err, "");
    }
    // The nested list holds the folders that hold only empty folders, after their subfolders.
    const auto nested = RunProgram(kScanner, {"--nested", tree.root()});
    EXPECT_LT(nested.out.find(tree.path("a/b/c/") + "\n"), nested.out.find(tree.path("a/b/") + "\n"));
    EXPECT_LT(nested.out.find(tree.path("a/b/") + "\n"), nested.out.find(tree.path("a/") + "\n"));
    EXPECT_NE(nested.out.find(tree.path("a/") + "\n"), std::string::npos);
}

// Root reads everything: the scanner runs as an unprivileged user.
TEST(KestraneScan, FolderThatCannotBeReadIsReportedAndTheExitStatusIsOne) {
    TempTree tree{"open/", "shut/inner/", "evil\x1b[31m/", "keep/x"};
    const std::vector<std::string> locked = {"shut", "evil\x1b[31m"};
    chmod(tree.root().c_str(), 0755);
    for (const std::string& name : locked) chmod(tree.path(name).c_str(), 0000);
    struct Restore {
        TempTree& tree;
        const std::vector<std::string>& locked;
        ~Restore() {
            for (const std::string& name : locked) chmod(tree.path(name).c_str(), 0755);
        }
    } restore{tree, locked};

    // The build folder may be closed to other users (a checkout in a private
    // folder): the unprivileged user runs a copy from a folder open to all.
    // The copy is one of the fixture's own files, so it goes with the fixture.
    std::ifstream program(kScanner, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(program), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(image.empty()) << "cannot read " << kScanner;
    TempTree bin{};
    chmod(bin.root().c_str(), 0755);
    bin.addFile("kestrane-scan", image);
    const std::string scanner = bin.path("kestrane-scan");
    chmod(scanner.c_str(), 0755);

    const std::string root = tree.root();
    const testing::ChildOutcome outcome = testing::RunInChild(testing::ChildRights::Unprivileged, [root, scanner] {
        const auto run = RunProgram(scanner, {root});
        return testing::JoinWithNul({std::to_string(run.exitCode), run.out, run.err});
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    const std::vector<std::string> items = testing::SplitAtNul(outcome.output);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "1") << "everything found is printed, then the status tells of what was not read";
    EXPECT_EQ(items[1], tree.path("open/") + "\n");
    EXPECT_NE(items[2].find("kestrane-scan: cannot read '" + tree.path("shut/") + "': Permission denied\n"),
              std::string::npos)
        << items[2];
    EXPECT_NE(items[2].find("kestrane-scan: cannot read '" + tree.path("evil?[31m/") + "': Permission denied\n"),
              std::string::npos)
        << "names are quoted safely for a terminal: " << items[2];
    EXPECT_EQ(items[2].find('\x1b'), std::string::npos);
}

TEST(KestraneScan, ProgressOnATerminalIsErasedAndLeavesOutputAlone) {
    TempTree tree{"a/", "b/c/", "d/e.txt"};
    const auto run = RunProgram(kScanner, {tree.root()}, /*stderrOnTerminal=*/true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Joined(ScanInProcess(tree.root()), '\n'));
    EXPECT_NE(run.err.find(" found  "), std::string::npos) << run.err;
    const std::string erase = "\r\x1b[K";
    ASSERT_GE(run.err.size(), erase.size());
    EXPECT_EQ(run.err.substr(run.err.size() - erase.size()), erase) << "the last line is erased";
}

TEST(KestraneScan, ProgressNeverCarriesControlCharactersFromNames) {
    TempTree tree{"evil\x1b]0;title\x07/", "x/"};
    const auto run = RunProgram(kScanner, {tree.root()}, /*stderrOnTerminal=*/true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.find('\x07'), std::string::npos);
    EXPECT_EQ(run.err.find("\x1b]"), std::string::npos);
}

// --remove prints what it removed, in the order found, and nothing else.
TEST(KestraneScan, RemoveRemovesWhatItFoundAndPrintsIt) {
    TempTree tree{"a/", "b/c/", "d/file", "line\nbreak/", "e/"};
    const std::vector<std::string> found = ScanInProcess(tree.root());
    ASSERT_EQ(found.size(), 4u);

    const auto run = RunProgram(kScanner, {"--remove", "-0", tree.root()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Joined(found, '\0'));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ScanInProcess(tree.root()), std::vector<std::string>{tree.path("b/")})
        << "one pass: a parent that became empty stays";
}

// A folder that stays is reported with its reason and makes the exit status 3.
// Root may write anywhere, so the parent is made immutable, which refuses root too.
// With --nested, a folder that held only the folders refused holds them still: it is
// left as no longer empty, which alone would not make the exit status 3.
TEST(KestraneScan, RemoveReportsWhatStayedAndExitsWithThree) {
    struct Case {
        const char* name;
        std::vector<std::string_view> tree;
        const char* locked;
        std::vector<std::string> options;
        std::vector<std::pair<const char*, const char*>> left;  // folder, reason, in the order tried
    };
    const Case cases[] = {
        {"flat", {"locked/e/", "x/"}, "locked", {}, {{"locked/e/", "Operation not permitted"}}},
        {"nested",
         {"w/locked/e/", "x/", "keep.txt"},  // the file keeps the start itself out of the list
         "w/locked",
         {"--nested"},
         {{"w/locked/e/", "Operation not permitted"},
          {"w/locked/", "Operation not permitted"},
          {"w/", "no longer empty"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (std::string_view entry : c.tree) tree.add(entry);
        const int fd = open(tree.path(c.locked).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto setImmutable = [fd](bool on) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        };
        if (!setImmutable(true)) {
            close(fd);
            GTEST_SKIP() << "this file system or user cannot set the immutable flag";
        }
        std::vector<std::string> args = c.options;
        args.push_back("--remove");
        args.push_back(tree.root());
        const auto run = RunProgram(kScanner, args);
        setImmutable(false);
        close(fd);

        std::string err;
        for (const auto& [folder, reason] : c.left) {
            err += "kestrane-scan: left '" + tree.path(folder) + "': " + reason + "\n";
        }
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.out, tree.path("x/") + "\n");
        EXPECT_EQ(run.err, err);
    }
}

// With --nested, folders that hold only empty folders come after their subfolders,
// so one run removes whole trees of empty folders; the folders it removes are the
// ones a nested scan lists, in its order, and what holds a file stays.
TEST(KestraneScan, RemoveNestedEmptiesWholeTreesInOneRun) {
    TempTree tree{"a/b/c/", "a/d/", "keep/file", "keep/e/", "keep/f/g/"};
    const auto listed = RunProgram(kScanner, {"--nested", "-0", tree.root()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;

    const auto run = RunProgram(kScanner, {"--nested", "--remove", "-0", tree.root()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, listed.out);
    EXPECT_EQ(run.err, "");
    struct stat st {};
    EXPECT_NE(lstat(tree.path("a").c_str(), &st), 0) << "the whole empty tree went";
    EXPECT_EQ(lstat(tree.path("keep/file").c_str(), &st), 0);
    EXPECT_NE(lstat(tree.path("keep/f").c_str(), &st), 0);
    EXPECT_EQ(ScanInProcess(tree.root()), std::vector<std::string>{}) << "nothing empty is left";
}

// A start given as a link, or by a path ending in "." or "..", cannot be removed by
// that path: it is not printed, a note says why, and the folder stays whether or not
// --remove was given; what lies below it is printed and removed as ever.
TEST(KestraneScan, StartThatItsPathCannotRemoveIsLeftOutWithANote) {
    struct Case {
        const char* name;
        const char* cwd;  // below the tree's root
        std::vector<std::string> args;
        std::string out;   // with the tree's root for "@"
        std::string note;  // the end of the note on stderr
        std::vector<const char*> gone;
    };
    const std::string kLinkNote = "itself is not listed: it is a link, not the folder; give the folder's own path\n";
    const std::string kDotsNote =
        "itself is not listed: no folder can be removed by a path ending in '.' or '..'; give its path\n";
    const Case cases[] = {
        {"link, scan only", "", {"le"}, "", "'le' " + kLinkNote, {}},
        {"link, removing", "", {"--remove", "le/"}, "", "'le/' " + kLinkNote, {}},
        {"link to empty folders, nested", "", {"--nested", "--remove", "ln"}, "ln/a/b/\nln/a/\n",
         "'ln' " + kLinkNote, {"n/a"}},
        {"dot", "e", {"--remove", "."}, "", "'.' " + kDotsNote, {}},
        {"dot and separator", "e", {"--remove", "./"}, "", "'./' " + kDotsNote, {}},
        {"dot-dot, nested", "n/a/b", {"--remove", "--nested", "../.."}, "../../a/b/\n../../a/\n",
         "'../..' " + kDotsNote, {"n/a"}},
        {"ending in /.", "", {"--remove", "@/e/."}, "", "'@/e/.' " + kDotsNote, {}},
    };
    const auto withRoot = [](std::string text, const std::string& root) {
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size())) {
            text.replace(at, 1, root);
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"e/", "n/a/b/", "le -> e", "ln -> n"};
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(withRoot(arg, tree.root()));
        const std::filesystem::path was = std::filesystem::current_path();
        std::filesystem::current_path(std::string(tree.path(c.cwd)));
        const auto run = RunProgram(kScanner, args);
        std::filesystem::current_path(was);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, withRoot(c.out, tree.root()));
        EXPECT_EQ(run.err, "kestrane-scan: " + withRoot(c.note, tree.root()));
        struct stat st {};
        for (const char* folder : {"e", "n", "n/a"}) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), std::string_view(folder)) != c.gone.end();
            EXPECT_EQ(lstat(tree.path(folder).c_str(), &st) != 0, gone) << folder;
        }
    }
}

// A start folder the system needs (here an empty file system mounted on it, in a
// private mount namespace) is not printed, and a note says why; with --remove it
// stays. Only a start that would otherwise be printed gets the note.
TEST(KestraneScan, StartThatTheSystemNeedsIsLeftOutWithANote) {
    TempTree tree{"empty-mount/", "mount-holding-a-folder/"};
    const std::string empty = tree.path("empty-mount");
    const std::string holding = tree.path("mount-holding-a-folder");
    const testing::ChildOutcome outcome = testing::RunInChild(testing::ChildRights::PrivateMounts, [&] {
        for (const std::string& at : {empty, holding}) {
            if (mount("tmpfs", at.c_str(), "tmpfs", 0, nullptr) != 0) {
                return std::string("!cannot mount: ").append(std::strerror(errno));
            }
        }
        mkdir((holding + "/inner").c_str(), 0755);
        std::vector<std::string> items;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{empty}, {"--remove", empty}, {holding}, {"--nested", holding}}) {
            const auto run = RunProgram(kScanner, args);
            items.insert(items.end(), {std::to_string(run.exitCode), run.out, run.err});
        }
        struct stat st {};
        items.push_back(lstat(empty.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "stays" : "gone");
        umount2(empty.c_str(), MNT_DETACH);
        umount2(holding.c_str(), MNT_DETACH);
        return testing::JoinWithNul(items);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    if (!outcome.output.empty() && outcome.output[0] == '!') GTEST_SKIP() << outcome.output.substr(1);
    const std::string note = "itself is not listed: the system needs it (a mount point, a subvolume, lost+found or "
                             "a folder a package ships)\n";
    const std::vector<std::string> expected = {
        "0", "", "kestrane-scan: '" + empty + "' " + note,
        "0", "", "kestrane-scan: '" + empty + "' " + note,
        "0", holding + "/inner/\n", "",  // not empty: never a result, so no note
        "0", holding + "/inner/\n", "kestrane-scan: '" + holding + "' " + note,
        "stays"};
    EXPECT_EQ(testing::SplitAtNul(outcome.output), expected);
}

// Output that cannot be written ends the scan at once with exit 1 and a message,
// whether it fails with ENOSPC or, SIGPIPE ignored, with EPIPE; so does a help text
// that cannot be written.
TEST(KestraneScan, FailedOutputEndsTheScanWithExitOne) {
    TempTree tree;
    for (int i = 0; i < 2000; ++i) tree.add("folder-with-a-long-name-" + std::to_string(i) + "/");  // > 64 KB of output
    struct Case {
        const char* name;
        std::vector<std::string> args;
        testing::ProgramSetup setup;
        std::string message;
    };
    testing::ProgramSetup full;
    full.stdoutFile = "/dev/full";
    testing::ProgramSetup closedPipe;
    closedPipe.stdoutClosedEarly = true;
    closedPipe.ignoreSigpipe = true;
    testing::ProgramSetup closed;
    closed.stdoutClosed = true;
    const Case cases[] = {
        {"results to a full disk", {tree.root()}, full, "cannot write the results"},
        {"results to a closed pipe", {tree.root()}, closedPipe, "cannot write the results"},
        {"results with standard output closed", {tree.root()}, closed, "cannot write the results: Bad file descriptor"},
        {"help to a full disk", {"--help"}, full, "cannot write the help text: " + std::string(std::strerror(ENOSPC))},
        {"version to a full disk", {"--version"}, full, "cannot write the version: " + std::string(std::strerror(ENOSPC))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunProgram(kScanner, c.args, c.setup);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// --remove whose output fails stops removing at once: each folder removed is
// written out before the next is touched, so the first that cannot be written is
// the last removed. It says so, and that many are gone, no more. A reader that
// goes away does not end it by SIGPIPE either: the user is told how many went,
// and which folder removed last has no line in the output.
TEST(KestraneScan, RemoveStopsWhenItCanNoLongerSayWhatItRemoved) {
    constexpr int kFolders = 3000;  // far more than one buffer of output, and than a pipe holds
    testing::ProgramSetup full;
    full.stdoutFile = "/dev/full";
    testing::ProgramSetup readerGone;
    readerGone.closeOutputWhenFull = true;
    testing::ProgramSetup readerGoneSigpipeIgnored = readerGone;
    readerGoneSigpipeIgnored.ignoreSigpipe = true;
    struct Case {
        const char* name;
        testing::ProgramSetup setup;
        bool onlyTheFirst;  // the first write fails; with a pipe, a pipeful went before
    };
    const Case cases[] = {
        {"to a full disk", full, true},
        {"to a pipe whose reader goes away", readerGone, false},
        {"to a pipe whose reader goes away, SIGPIPE ignored", readerGoneSigpipeIgnored, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (int i = 0; i < kFolders; ++i) tree.add("folder-with-a-long-name-" + std::to_string(i) + "/");
        const auto run = RunProgram(kScanner, {"--remove", tree.root()}, c.setup);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("cannot write the folders removed: "), std::string::npos) << run.err;
        const std::string said = "; stopped after removing ";
        const std::size_t at = run.err.find(said);
        ASSERT_NE(at, std::string::npos) << run.err;
        const std::size_t removed = std::stoul(run.err.substr(at + said.size()));
        ExpectTheUnprintedRemovalNamed(run);
        if (c.onlyTheFirst) {
            EXPECT_EQ(removed, 1u) << "removal went on after the output failed";
        } else {
            EXPECT_GT(removed, 0u);
            EXPECT_LT(removed, static_cast<std::size_t>(kFolders)) << "removal went on after the output failed";
        }
        EXPECT_EQ(ScanInProcess(tree.root()).size(), kFolders - removed);
    }
}

// --remove whose output cannot take a single line when it is about to start
// (closed, open only for reading, a pipe that nobody reads) removes nothing: it
// says the results cannot be written and that nothing was removed.
TEST(KestraneScan, RemoveStartsOnlyWhereItsOutputCanTakeTheResults) {
    testing::ProgramSetup closed;
    closed.stdoutClosed = true;
    testing::ProgramSetup readOnly;
    readOnly.stdoutFile = "/dev/null";
    readOnly.stdoutReadOnly = true;
    testing::ProgramSetup closedPipe;
    closedPipe.stdoutClosedEarly = true;
    testing::ProgramSetup closedPipeSigpipeIgnored = closedPipe;
    closedPipeSigpipeIgnored.ignoreSigpipe = true;
    struct Case {
        const char* name;
        testing::ProgramSetup setup;
        const char* reason;
    };
    const Case cases[] = {
        {"closed", closed, "Bad file descriptor"},
        {"open only for reading", readOnly, "Bad file descriptor"},
        {"a closed pipe", closedPipe, "Broken pipe"},
        {"a closed pipe, SIGPIPE ignored", closedPipeSigpipeIgnored, "Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"a/", "b/c/", "d/file"};
        const std::vector<std::string> found = ScanInProcess(tree.root());
        ASSERT_EQ(found.size(), 2u);
        const auto run = RunProgram(kScanner, {"--remove", tree.root()}, c.setup);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string("kestrane-scan: cannot write the results: ") + c.reason +
                               "; nothing was removed\n");
        EXPECT_EQ(ScanInProcess(tree.root()), found) << "removed with no way to say so";
    }
}

// Ctrl+C while the output waits on a reader that has paused (a pager, say) ends
// the program at once as interrupted: the write it waits in is broken off, and
// what is still buffered is dropped, but no folder's line goes out in part (a
// reader would take the part for a path). With --remove it says how many went,
// and exactly that many are gone.
TEST(KestraneScan, InterruptEndsTheProgramWhileItsOutputWaitsForAReader) {
    constexpr int kFolders = 3000;  // far more than a pipe and a buffer of output
    testing::ProgramSetup setup;
    setup.interruptWhenOutputFull = true;
    for (const bool removing : {false, true}) {
        SCOPED_TRACE(removing ? "--remove" : "scan");
        TempTree tree;
        for (int i = 0; i < kFolders; ++i) tree.add("folder-with-a-long-name-" + std::to_string(i) + "/");
        std::vector<std::string> args{tree.root()};
        if (removing) args.insert(args.begin(), "--remove");
        const auto run = RunProgram(kScanner, args, setup);
        EXPECT_FALSE(run.stillRunningAfterInterrupt) << "still waiting for its reader after Ctrl+C";
        EXPECT_EQ(run.exitCode, 130) << run.err;
        EXPECT_EQ(run.err.find("cannot write"), std::string::npos) << run.err;
        if (!removing) {
            ASSERT_FALSE(run.out.empty());
            EXPECT_EQ(run.out.back(), '\n') << "the last line went out in part";
            std::istringstream lines(run.out);
            for (std::string line; std::getline(lines, line);) {
                ASSERT_TRUE(line.starts_with(tree.root() + "/folder-with-a-long-name-") && line.ends_with("/"))
                    << line;
            }
            continue;
        }
        const std::string said = "interrupted; stopped after removing ";
        const std::size_t at = run.err.find(said);
        ASSERT_NE(at, std::string::npos) << run.err;
        const std::size_t removed = std::stoul(run.err.substr(at + said.size()));
        EXPECT_GT(removed, 0u);
        EXPECT_EQ(ScanInProcess(tree.root()).size(), kFolders - removed);
        // Broken off while it wrote a folder's line: that folder is named, and every
        // other folder removed went out. Between two folders: every one went out.
        const auto linesOut = static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
        if (LastRemovedNamed(run.err).empty()) {
            EXPECT_EQ(linesOut, removed) << "a folder removed is named nowhere";
        } else {
            ExpectTheUnprintedRemovalNamed(run);
            EXPECT_EQ(linesOut + 1, removed);
        }
    }
}

// `ulimit -n 8` leaves the scan five descriptors: enough for complete results.
TEST(KestraneScan, CompleteUnderEightDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
#endif
    TempTree tree;
    for (int b = 0; b < 6; ++b) {
        std::string chain = "b" + std::to_string(b) + "/";
        for (int level = 0; level < 10; ++level) {
            tree.add(chain + "e/");
            chain += "l/";
        }
        tree.add(chain);
    }
    const std::vector<std::string> expected = ScanInProcess(tree.root());
    ASSERT_EQ(expected.size(), 6u * 11u);
    testing::ProgramSetup setup;
    setup.maxDescriptors = 8;
    const auto run = RunProgram(kScanner, {tree.root()}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Joined(expected, '\n'));
}

// Under an address-space limit (`ulimit -v`) that leaves room for what the scan
// needs, the read-ahead's threads fit too: small stacks, and malloc's arenas
// shared instead of one reserved per thread (64 MiB of address space each,
// asked for at 128 MiB to align it). Measured on the tree below: the scan needs
// about 8 MB of address space (7 MB fails, 8 MB completes); with 8 MiB thread
// stacks and an arena per reader it failed with "out of memory" in every run at
// 15-17 MB, and failed or crashed in some runs at 24 and 32 MB: a reader denied
// its arena has each allocation mapped on its own, a page or more apiece. Only
// some 200 MB left room for a reader's arena. The limits here, two and four times
// the need, leave a margin for another system's larger libraries and stay far
// below what an arena per reader takes.
TEST(KestraneScan, CompleteUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under an address-space limit";
#else
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2) {
        GTEST_SKIP() << "with one core the scan starts no reader: the walk alone fits any limit it fits";
    }
    // Enough folders that a reader records listings while the walk replays.
    TempTree tree;
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 1500; ++i) {
            const std::string folder = "b" + std::to_string(b) + "/s" + std::to_string(i) + "/";
            tree.addFile(folder + "f");
            if (i % 3 == 0) tree.add(folder + "e/");
        }
    }
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"empty folders", {}}, {"nested", {"--nested"}}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(tree.root());
        const auto unlimited = RunProgram(kScanner, args);
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
        ASSERT_EQ(std::count(unlimited.out.begin(), unlimited.out.end(), '\n'), 8 * 500);
        for (const long megabytes : {16, 32}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(megabytes) + " MB of address space");
            testing::ProgramSetup setup;
            setup.maxAddressSpace = megabytes << 20;
            const auto run = RunProgram(kScanner, args, setup);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // Thousands of lines: a failure names how many came out, not each one.
            EXPECT_TRUE(run.out == unlimited.out)
                << std::count(run.out.begin(), run.out.end(), '\n') << " lines printed of 4000";
        }
    }
#endif
}

// Memory that runs out, on the walk's thread or a reader's, ends the scan with
// exit 1 and a message, never an abort. Each limit either leaves enough (complete
// results, exit 0) or not (exit 1); a run of limits covers both.
TEST(KestraneScan, OutOfMemoryEndsTheScanWithExitOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under an address-space limit";
#else
    TempTree tree;
    const std::string longName(200, 'n');
    for (int b = 0; b < 4; ++b) {
        const std::string folder = "b" + std::to_string(b) + "/";
        tree.add(folder + "empty/");
        for (int i = 0; i < 6000; ++i) tree.addFile(folder + longName + std::to_string(i));
    }
    const std::vector<std::string> expected = ScanInProcess(tree.root());
    std::size_t complete = 0;
    std::size_t failed = 0;
    for (long megabytes = 4; megabytes <= 64; megabytes += 2) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        testing::ProgramSetup setup;
        setup.maxAddressSpace = megabytes << 20;
        const auto run = RunProgram(kScanner, {tree.root()}, setup);
        if (run.exitCode == 127) continue;  // too little to load the program at all
        if (run.exitCode == 0) {
            EXPECT_EQ(run.out, Joined(expected, '\n'));
            ++complete;
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
            ++failed;
        }
    }
    EXPECT_GT(complete, 0u);
    EXPECT_GT(failed, 0u) << "no limit was low enough to run out";
#endif
}

}  // namespace
}  // namespace kestrane
