#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "privileges_posix.h"
#include "pseudo_file_systems_linux.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_modes.h"
#include "scan_folder.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::ChildRights;
using testing::RecordingOutputs;
using testing::TempTree;

TEST(PseudoFileSystems, TypesAreRecognisedByName) {
    for (const char* type : {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "tracefs",
                             "debugfs", "securityfs", "mqueue", "binfmt_misc"}) {
        EXPECT_TRUE(IsPseudoFileSystemType(type)) << type;
    }
    for (const char* type : {"ext4", "xfs", "btrfs", "tmpfs", "vfat", "nfs4", "fuse.sshfs", "overlay", ""}) {
        EXPECT_FALSE(IsPseudoFileSystemType(type)) << type;
    }
}

TEST(PseudoFileSystems, MountInfoLinesGiveDeviceAndType) {
    const std::string text =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
        "40 28 0:38 / /mnt/with\\040space rw - tmpfs tmpfs rw\n"
        "malformed line\n"
        "41 28 7:3 / /media/usb rw,relatime - vfat /dev/loop3 rw";  // no final newline
    const std::vector<MountedType> mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].device, makedev(0, 21));
    EXPECT_EQ(mounts[0].type, "proc");
    EXPECT_EQ(mounts[1].device, makedev(254, 0));
    EXPECT_EQ(mounts[1].type, "ext4");  // optional fields before the dash are skipped
    EXPECT_EQ(mounts[2].type, "tmpfs");
    EXPECT_EQ(mounts[3].device, makedev(7, 3));
    EXPECT_EQ(mounts[3].type, "vfat");
}

// Mounts are made in a private mount namespace, so the machine's own stay untouched.
// Each case mounts something inside the tree, makes folders inside the mount, and
// scans the tree in every scan mode, in both modes of listing, and once more with
// no mount table to go by, so that what the reader saw on its way down must do.
struct MountCase {
    const char* name;
    const char* type;      // nullptr: bind `source` (a folder of the tree; "" the root) onto `at`
    const char* at;        // a folder of the tree
    std::vector<std::string> inside;  // folders made inside the mount
    std::set<std::string> expected;
    std::set<std::string> expectedNested;
    const char* source = "";
};

void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

ProtectionSources NoTables() {
    ProtectionSources none;
    none.mountTable = none.fstab = none.packageLists = none.home = "/nonexistent/kestrane";
    return none;
}

struct Variant {
    std::string name;
    ScanOptions options;
};

std::vector<Variant> Variants() {
    std::vector<Variant> variants;
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            for (const bool tables : {true, false}) {
                Variant v{std::string(mode.name) + (nested ? ", nested" : "") + (tables ? "" : ", no mount table"),
                          mode.options};
                v.options.nested = nested;
                if (!tables) v.options.protection = NoTables();
                variants.push_back(v);
            }
        }
    }
    return variants;
}

class MountTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountTest, MountPointsAreNeverListedAndPseudoFileSystemsAndCyclesNotEntered) {
    const MountCase& c = GetParam();
    TempTree tree{"a/b/mnt/", "e/", "f/x", "g/"};
    const std::string root = tree.root();
    const std::string at = tree.path(c.at);
    const std::string source = tree.path(c.source);
    const std::vector<Variant> variants = Variants();
    const testing::ChildOutcome outcome = testing::RunInChild(ChildRights::PrivateMounts, [&] {
        const int rc = c.type == nullptr ? mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr)
                                         : mount(c.type, at.c_str(), c.type, 0, nullptr);
        if (rc != 0) return std::string("!cannot mount: ").append(std::strerror(errno));
        for (const std::string& folder : c.inside) {
            // Parents first: "x/y" makes x, then x/y.
            for (std::size_t slash = 0; slash != std::string::npos;) {
                slash = folder.find('/', slash + 1);
                mkdir((at + "/" + folder.substr(0, slash)).c_str(), 0755);
            }
        }
        // One group per variant, each ended by an empty item; a pseudo file
        // system or a cycle is passed over without a report.
        std::vector<std::string> lines;
        for (const Variant& variant : variants) {
            RecordingOutputs out;
            ScanInto(root, out, variant.options);
            lines.insert(lines.end(), out.results.begin(), out.results.end());
            for (const auto& u : out.unreadable) lines.push_back("unreadable " + u.folder);
            lines.emplace_back();
        }
        umount2(at.c_str(), MNT_DETACH);
        return testing::JoinWithNul(lines);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    if (!outcome.output.empty() && outcome.output[0] == '!') GTEST_SKIP() << outcome.output.substr(1);
    const std::vector<std::string> lines = testing::SplitAtNul(outcome.output);
    auto from = lines.begin();
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const auto end = std::find(from, lines.end(), std::string());
        ASSERT_NE(end, lines.end());
        const std::vector<std::string> found = tree.relative(std::vector<std::string>(from, end));
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
                  variant.options.nested ? c.expectedNested : c.expected);
        EXPECT_EQ(found.size(), (variant.options.nested ? c.expectedNested : c.expected).size()) << "each folder once";
        from = end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, MountTest,
    ::testing::Values(
        // The bind mount shows the tree inside itself: entered once, its own copy of
        // the root is recognised on the path and not entered again.
        MountCase{"BindMountOfAncestor", nullptr, "a/b/mnt", {}, {"e/", "g/"}, {"e/", "g/"}},
        MountCase{"Proc", "proc", "a/b/mnt", {}, {"e/", "g/"}, {"e/", "g/"}},
        MountCase{"Sysfs", "sysfs", "a/b/mnt", {}, {"e/", "g/"}, {"e/", "g/"}},
        // A real file system is walked, but where it is mounted is never listed,
        // and counts as content of the folder that holds it.
        MountCase{"EmptyTmpfsIsNotListed", "tmpfs", "a/b/mnt", {}, {"e/", "g/"}, {"e/", "g/"}},
        MountCase{"TmpfsHoldingOnlyEmptyFolders", "tmpfs", "a/b/mnt", {"x/y"},
                  {"a/b/mnt/x/y/", "e/", "g/"}, {"a/b/mnt/x/y/", "a/b/mnt/x/", "e/", "g/"}},
        // The file-system checker's folder, only at the root of a file system.
        MountCase{"LostAndFoundAtTheRootOfAFileSystem", "tmpfs", "a/b/mnt", {"lost+found", "d/lost+found"},
                  {"a/b/mnt/d/lost+found/", "e/", "g/"}, {"a/b/mnt/d/lost+found/", "a/b/mnt/d/", "e/", "g/"}},
        // A bind mount of an empty folder of the same file system: only the mount
        // tells the two folders apart.
        MountCase{"BindMountOfAnEmptyFolder", nullptr, "a/b/mnt", {}, {"e/", "g/"}, {"e/", "g/"}, "g"}),
    [](const ::testing::TestParamInfo<MountCase>& info) { return std::string(info.param.name); });

// A start folder where a file system is mounted: the walk sees no parent of it,
// so the mount table tells. The summary says the start was left out for it when
// it would have been a result (nested, holding only an empty folder).
TEST(MountPoints, StartFolderWhereAFileSystemIsMountedIsNotListed) {
    TempTree tree{"mnt/"};
    const std::string at = tree.path("mnt");
    const testing::ChildOutcome outcome = testing::RunInChild(ChildRights::PrivateMounts, [&] {
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, nullptr) != 0) {
            return std::string("!cannot mount: ").append(std::strerror(errno));
        }
        mkdir((at + "/inner").c_str(), 0755);
        std::vector<std::string> lines;
        for (const bool nested : {false, true}) {
            ScanOptions options;
            options.nested = nested;
            RecordingOutputs out;
            const ScanSummary summary = ScanInto(at, out, options);
            lines.insert(lines.end(), out.results.begin(), out.results.end());
            lines.emplace_back(summary.startProtected ? "start protected" : "start not protected");
            lines.emplace_back();
        }
        umount2(at.c_str(), MNT_DETACH);
        return testing::JoinWithNul(lines);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    if (!outcome.output.empty() && outcome.output[0] == '!') GTEST_SKIP() << outcome.output.substr(1);
    const std::vector<std::string> expected = {at + "/inner/", "start not protected", "",
                                               at + "/inner/", "start protected", ""};
    EXPECT_EQ(testing::SplitAtNul(outcome.output), expected);
}

}  // namespace
}  // namespace kestrane
