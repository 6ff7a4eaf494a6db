// The rules for protected folders on Linux, on fixture tables and package lists
// rather than the machine's: mount points from the mount table and from fstab,
// lost+found at the root of a file system, folders that packages ship (resolved
// through links, and not looked up below the home folder).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fs_ops.h"
#include "mount_points_linux.h"
#include "package_folders_linux.h"
#include "path_rules.h"
#include "protected_folders.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::RecordingOutputs;
using testing::TempTree;

TEST(MountTables, MountPointsAreReadFromBothTables) {
    const std::string mountInfo =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 28 0:38 / /mnt/with\\040space rw - tmpfs tmpfs rw\n"
        "41 28 0:39 /sub /srv/bound/ rw - ext4 /dev/vdb rw\n"
        "malformed\n";
    EXPECT_EQ(MountPointsInMountInfo(mountInfo),
              (std::vector<std::string>{"/proc", "/", "/mnt/with space", "/srv/bound"}));

    const std::string fstab =
        "# <file system> <mount point> <type> <options> <dump> <pass>\n"
        "UUID=1234\t/\text4\terrors=remount-ro 0 1\n"
        "   \n"
        "/dev/sdb1 /media/usb\\040disk vfat noauto 0 0\n"
        "/swapfile none swap sw 0 0\n"
        "/dev/sdc1 swap swap defaults 0 0\n"
        "server:/export /mnt/nfs/ nfs defaults 0 0\n"
        "  # an indented comment\n";
    EXPECT_EQ(MountPointsInFstab(fstab), (std::vector<std::string>{"/", "/media/usb disk", "/mnt/nfs"}));
}

std::string Resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// "@" in a fixture line stands for the scanned tree's resolved root.
std::string Expand(const std::string& line, const std::string& root) {
    std::string out;
    for (char c : line) {
        if (c == '@') {
            out += root;
        } else {
            out.push_back(c);
        }
    }
    return out + "\n";
}

struct RuleCase {
    const char* name;
    std::vector<std::string_view> tree;
    std::vector<std::string> fstab;
    std::vector<std::string> mountInfo;
    std::vector<std::string> packageList;
    bool homeIsTheTree = false;
    std::set<std::string> expected;
    std::set<std::string> expectedNested;
    const char* start = "";  // the folder to scan, relative to the tree
    bool needsLinks = false;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ProtectionRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ProtectionRuleTest, ProtectedFoldersAreNotListedAndCountAsContent) {
    const RuleCase& c = GetParam();
    if (c.needsLinks && !testing::CanMakeLinks()) GTEST_SKIP() << "this account cannot make links";
    TempTree tree;
    for (std::string_view entry : c.tree) tree.add(entry);
    const std::string root = Resolved(tree.root());

    TempTree fixtures{"lists/"};
    const auto write = [&](const char* file, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += Expand(line, root);
        fixtures.addFile(file, text);
        return fixtures.path(file);
    };
    ProtectionSources sources;
    sources.fstab = write("fstab", c.fstab);
    sources.mountTable = write("mountinfo", c.mountInfo);
    write("lists/pkg.list", c.packageList);
    write("lists/pkg.md5sums", {"@/etc/own"});  // not a file list: never read
    sources.packageLists = fixtures.path("lists");
    sources.home = c.homeIsTheTree ? tree.root() : fixtures.path("no-home");

    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (nested ? ", nested" : ""));
            ScanOptions options = mode.options;
            options.nested = nested;
            options.protection = sources;
            RecordingOutputs out;
            ScanInto(tree.path(c.start), out, options);
            const std::vector<std::string> found = tree.relative(out.results);
            EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), nested ? c.expectedNested : c.expected);
            EXPECT_EQ(found.size(), (nested ? c.expectedNested : c.expected).size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProtectionRuleTest,
    ::testing::Values(
        RuleCase{"FolderNamedInFstab",
                 {"mnt/usb/", "data/", "f"},
                 {"/dev/sdb1 @/mnt/usb ext4 defaults 0 2"}, {}, {}, false,
                 {"data/"}, {"data/"}},
        RuleCase{"FolderInTheMountTable",
                 {"disk/", "x/y/", "f"},
                 {}, {"41 28 0:39 / @/disk rw - ext4 /dev/vdb rw"}, {}, false,
                 {"x/y/"}, {"x/y/", "x/"}},
        RuleCase{"LostAndFoundOnlyAtTheRootOfAFileSystem",
                 {"disk/lost+found/", "disk/f", "other/lost+found/", "f"},
                 {}, {"41 28 0:39 / @/disk rw - ext4 /dev/vdb rw"}, {}, false,
                 {"other/lost+found/"}, {"other/lost+found/", "other/"}},
        RuleCase{"FolderAPackageShips",
                 {"etc/ssl/private/", "etc/own/", "f"},
                 {}, {}, {"/.", "@", "@/etc", "@/etc/ssl", "@/etc/ssl/private"}, false,
                 {"etc/own/"}, {"etc/own/"}},
        // Below the home folder the lists are not even read.
        RuleCase{"PackageListsDoNotCountInTheHomeFolder",
                 {"etc/ssl/private/", "etc/own/", "f"},
                 {}, {}, {"@/etc/ssl/private"}, true,
                 {"etc/own/", "etc/ssl/private/"}, {"etc/own/", "etc/ssl/private/", "etc/ssl/", "etc/"}},
        // The list names the folder through a link, as /lib/systemd does where /lib
        // links to /usr/lib.
        RuleCase{"PackagedPathThroughALink",
                 {"usr/lib/unit.wants/", "usr/lib/free/", "lib -> usr/lib", "f"},
                 {}, {}, {"@/lib", "@/lib/unit.wants"}, false,
                 {"usr/lib/free/"}, {"usr/lib/free/"}, "", true},
        // The start given through a link: the tables name the folder it leads to.
        RuleCase{"StartGivenThroughALink",
                 {"real/mnt/", "real/keep/", "real/f", "alias -> real"},
                 {"/dev/sdb1 @/real/mnt ext4 defaults 0 2"}, {}, {}, false,
                 {"alias/keep/"}, {"alias/keep/"}, "alias", true}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Lists are read a piece at a time: a path that straddles two pieces, one on a
// line longer than a piece, and the last line without its end of line all count.
TEST(PackageLists, LargeListsAreReadWholeAPieceAtATime) {
    TempTree tree{"keep/", "lists/"};
    const std::string root = Resolved(tree.root());
    std::string text;
    std::set<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        std::string path = root;
        path.append("/keep/f").append(std::to_string(i));
        if (i % 997 == 0) expected.insert(path);
        text.append(i % 997 == 0 ? path : "/usr/share/doc/some-package/file" + std::to_string(i)).push_back('\n');
    }
    std::string longName = root + "/keep/";
    longName.append(70000, 'x');
    expected.insert(longName);
    text.append(longName).push_back('\n');
    const std::string last = root + "/keep/last";
    expected.insert(last);
    text.append(last);  // no end of line
    tree.addFile("lists/big.list", text);

    PackageFolders packages;
    packages.load(tree.path("lists"), root);
    for (const std::string& path : expected) EXPECT_TRUE(packages.contains(path)) << path.substr(0, 200);
    EXPECT_FALSE(packages.contains(root + "/keep/f1"));
}

// Reading the lists lets the caller in between files and within a long file, and
// what is read is the same with or without it. A folder of lists that cannot be
// read still gives nothing.
TEST(PackageLists, ReadingCallsTheCallerBackAndKeepsWhatItReads) {
    struct Case {
        const char* name;
        int files;
        int linesPerFile;
        bool listsFolderMissing;
        bool expectCallsWithinAFile;
    };
    const Case cases[] = {
        {"several short lists", 5, 3, false, false},
        {"one long list", 1, 20000, false, true},
        {"no folder of lists", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"keep/", "lists/"};
        const std::string root = Resolved(tree.root());
        std::set<std::string> listed;
        for (int f = 0; f < c.files; ++f) {
            std::string text;
            for (int i = 0; i < c.linesPerFile; ++i) {
                std::string path = root + "/keep/" + std::to_string(f) + "-" + std::to_string(i);
                listed.insert(path);
                text.append(path).push_back('\n');
            }
            tree.addFile("lists/p" + std::to_string(f) + ".list", text);
        }
        const std::string lists = c.listsFolderMissing ? tree.path("missing") : tree.path("lists");

        PackageFolders quiet;
        quiet.load(lists, root);
        PackageFolders called;
        int calls = 0;
        called.load(lists, root, [&] { ++calls; });

        for (const std::string& path : listed) {
            EXPECT_TRUE(quiet.contains(path)) << path;
            EXPECT_TRUE(called.contains(path)) << path;
        }
        EXPECT_FALSE(called.contains(root + "/keep/other"));
        if (c.files > 0) {
            EXPECT_GE(calls, c.files);
        }
        if (c.expectCallsWithinAFile) {
            EXPECT_GE(calls, 2 * c.files);
        }
        if (c.listsFolderMissing) {
            EXPECT_FALSE(called.contains(root + "/keep"));
        }
    }
}

// The rules call back while they read the package lists, and only then: a candidate
// below the home folder never has them read.
// Sources with no mount point in either table (the files do not exist), the
// package lists in the tree's lists/, and `home` as the home folder.
ProtectionSources NoMountTables(const TempTree& tree, const std::string& home) {
    ProtectionSources sources;
    sources.mountTable = tree.path("no-mountinfo");
    sources.fstab = tree.path("no-fstab");
    sources.packageLists = tree.path("lists");
    sources.home = home;
    return sources;
}

TEST(ProtectedFoldersLinux, CallsBackWhileReadingThePackageLists) {
    TempTree tree{"home/a/", "other/b/", "lists/"};
    const std::string root = Resolved(tree.root());
    tree.addFile("lists/pkg.list", root + "/other/b\n");
    const ProtectionSources sources = NoMountTables(tree, tree.path("home"));

    int calls = 0;
    const NativeString base = WithTrailingSeparator(tree.root());
    ProtectedFolders rules(sources, base, [&] { ++calls; });
    EXPECT_FALSE(rules.isProtected(base + "home/a/", {}));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(rules.isProtected(base + "other/b/", {}));
    EXPECT_GT(calls, 0);
}

// With nothing in the tables or the lists that a candidate could be, what the
// reader saw decides: a mount's root, and lost+found on a mount's root, at any
// depth and for the start itself; whether the lists were found empty or are not
// read because the start lies in the home folder.
TEST(ProtectedFoldersLinux, WithEmptyTablesWhatTheReaderSawDecides) {
    struct Case {
        const char* below;  // below the start; empty: the start itself
        CandidateFacts facts;
        bool expected;
    };
    const Case cases[] = {
        {"a/", {}, false},
        {"a/", {.mountRoot = true}, true},
        {"a/", {.parentMountRoot = true}, false},
        {"lost+found/", {}, false},
        {"lost+found/", {.parentMountRoot = true}, true},
        {"a/b/lost+found/", {.parentMountRoot = true}, true},
        {"a/lost+found2/", {.parentMountRoot = true}, false},
        {"lost+found/a/", {.parentMountRoot = true}, false},
        {"", {.mountRoot = true}, true},
        {"", {}, false},
    };
    TempTree tree{"home/lost+found/", "lists/"};
    tree.addFile("lists/pkg.list", "/usr\n");  // nothing in the tree
    for (const bool startInHome : {false, true}) {
        const ProtectionSources sources = NoMountTables(tree, tree.path(startInHome ? "home" : "elsewhere"));
        const NativeString start = WithTrailingSeparator(tree.path("home"));
        ProtectedFolders rules(sources, start);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.below) + (startInHome ? " (start in home)" : ""));
            // Asked twice: the first question may read the lists, the second not.
            EXPECT_EQ(rules.isProtected(start + c.below, c.facts), c.expected);
            EXPECT_EQ(rules.isProtected(start + c.below, c.facts), c.expected);
        }
    }
}

// The folders of the hierarchy that the base system makes at install time, and
// that no package list names, are protected when a scan reaches them (from the
// root, or from a folder above them), and nothing else is for their sake: not what
// lies below them, nor a folder whose name only begins like theirs.
TEST(ProtectedFoldersLinux, FoldersTheBaseSystemMakesAreProtected) {
    struct Case {
        const char* start;
        const char* folder;
        bool expected;
    };
    const Case cases[] = {
        {"/", "/media/", true},
        {"/", "/srv/", true},
        {"/", "/etc/opt/", true},
        {"/", "/usr/local/src/", true},
        {"/", "/usr/local/share/man/", true},
        {"/", "/var/mail/", true},
        {"/usr/", "/usr/local/games/", true},
        {"/usr/local/", "/usr/local/include/", true},
        {"/", "/media/usb/", false},
        {"/", "/srv2/", false},
        {"/", "/usr/local/src/project/", false},
        {"/", "/etc/optional/", false},
    };
    TempTree tree{"lists/"};
    // No list in lists/: only the base system's folders count.
    const ProtectionSources sources = NoMountTables(tree, tree.path("home"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " from " + c.start);
        ProtectedFolders rules(sources, c.start);
        EXPECT_EQ(rules.isProtected(c.folder, {}), c.expected);
    }
}

}  // namespace
}  // namespace kestrane
