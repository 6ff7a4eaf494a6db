#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "privileges_posix.h"
#include "pseudo_file_systems_linux.h"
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
// Each case mounts something inside the tree and scans the tree.
struct MountCase {
    const char* name;
    const char* type;      // nullptr: bind the tree's root onto `at`
    const char* at;        // a folder of the tree
    std::set<std::string> expected;
};

void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

class MountTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountTest, WalkStopsAtPseudoFileSystemsAndCyclesOnly) {
    const MountCase& c = GetParam();
    TempTree tree{"a/b/mnt/", "e/", "f/x"};
    const std::string root = tree.root();
    const std::string at = tree.path(c.at);
    const testing::ChildOutcome outcome = testing::RunInChild(ChildRights::PrivateMounts, [&] {
        const int rc = c.type == nullptr ? mount(root.c_str(), at.c_str(), nullptr, MS_BIND, nullptr)
                                         : mount(c.type, at.c_str(), c.type, 0, nullptr);
        if (rc != 0) return std::string("!cannot mount: ").append(std::strerror(errno));
        // Both ways of scanning, one after the other, separated by an empty item.
        std::vector<std::string> lines;
        for (const testing::ScanMode& mode : testing::kScanModes) {
            RecordingOutputs out;
            StopFlag = 0;
            ScanFolder(root, out, mode.options);
            lines.insert(lines.end(), out.results.begin(), out.results.end());
            lines.emplace_back();
        }
        umount2(at.c_str(), MNT_DETACH);
        return testing::JoinWithNul(lines);
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    if (!outcome.output.empty() && outcome.output[0] == '!') GTEST_SKIP() << outcome.output.substr(1);
    const std::vector<std::string> lines = testing::SplitAtNul(outcome.output);
    auto from = lines.begin();
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        const auto end = std::find(from, lines.end(), std::string());
        ASSERT_NE(end, lines.end());
        const std::vector<std::string> found = tree.relative(std::vector<std::string>(from, end));
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.expected);
        EXPECT_EQ(found.size(), c.expected.size()) << "each folder once";
        from = end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, MountTest,
    ::testing::Values(
        // The bind mount shows the tree inside itself: entered once, its own copy of
        // the root is recognised on the path and not entered again.
        MountCase{"BindMountOfAncestor", nullptr, "a/b/mnt", {"e/"}},
        MountCase{"Proc", "proc", "a/b/mnt", {"e/"}},
        MountCase{"Sysfs", "sysfs", "a/b/mnt", {"e/"}},
        // A real file system is walked: an empty one is an empty folder.
        MountCase{"EmptyTmpfsIsWalked", "tmpfs", "a/b/mnt", {"a/b/mnt/", "e/"}}),
    [](const ::testing::TestParamInfo<MountCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
