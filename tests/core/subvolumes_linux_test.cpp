// Subvolumes of a btrfs file system made for the test: an image file in the
// temporary tree, attached to a loop device and mounted in a private mount
// namespace. Needs root, loop devices and mkfs.btrfs; skips with the reason
// where any of them is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/btrfs.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "privileges_posix.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "temp_tree.h"
#include "unique_fd_posix.h"

extern char** environ;

namespace kestrane {
namespace {

using testing::ChildRights;
using testing::RecordingOutputs;
using testing::TempTree;

// What kestrane-scan asks of a scan without --remove: no identities.
class ListingOutputs : public RecordingOutputs {
public:
    bool keepsIdentities() const override { return false; }
};

std::string Failed(const std::string& what) { return "!" + what + ": " + std::strerror(errno); }

// Runs mkfs.btrfs on `image`; "" or why not.
std::string MakeBtrfs(const std::string& image) {
    const char* argv[] = {"mkfs.btrfs", "-q", "-f", image.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mkfs.btrfs", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "!mkfs.btrfs cannot be run: " + std::string(std::strerror(spawned));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "!mkfs.btrfs failed";
    }
    return "";
}

// Attaches `image` to a free loop device that lets go of it once unmounted, and
// mounts it as btrfs on `at`; "" or why not.
std::string MountImage(const std::string& image, const std::string& at) {
    const UniqueFd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) return Failed("no loop devices");
    const int number = ioctl(control.get(), LOOP_CTL_GET_FREE);
    if (number < 0) return Failed("no free loop device");
    const std::string device = "/dev/loop" + std::to_string(number);
    const UniqueFd loop(open(device.c_str(), O_RDWR | O_CLOEXEC));
    const UniqueFd file(open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (!loop || !file) return Failed("cannot open " + device);
    loop_config config{};
    config.fd = static_cast<std::uint32_t>(file.get());
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(loop.get(), LOOP_CONFIGURE, &config) != 0) return Failed("cannot attach " + device);
    if (mount(device.c_str(), at.c_str(), "btrfs", 0, nullptr) != 0) {
        const std::string why = Failed("cannot mount btrfs");
        ioctl(loop.get(), LOOP_CLR_FD, 0);
        return why;
    }
    return "";
}

// Makes the subvolume `name` in `parent`; with `of`, a snapshot of that subvolume.
bool MakeSubvolume(const std::string& parent, const std::string& name, const std::string& of = "",
                   bool readOnly = false) {
    const UniqueFd folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    if (of.empty()) {
        btrfs_ioctl_vol_args args{};
        std::strncpy(args.name, name.c_str(), BTRFS_PATH_NAME_MAX);
        return ioctl(folder.get(), BTRFS_IOC_SUBVOL_CREATE, &args) == 0;
    }
    const UniqueFd source(open(of.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source) return false;
    btrfs_ioctl_vol_args_v2 args{};
    args.fd = source.get();
    args.flags = readOnly ? BTRFS_SUBVOL_RDONLY : 0;
    std::strncpy(args.name, name.c_str(), BTRFS_SUBVOL_NAME_MAX);
    return ioctl(folder.get(), BTRFS_IOC_SNAP_CREATE_V2, &args) == 0;
}

// The tree on the btrfs mount `m`:
//   plain/                 an empty folder
//   sv/                    an empty subvolume
//   full/inner/            a subvolume holding an empty folder
//   holder/sv/             a folder holding only an empty subvolume
//   snaps/base/            an empty subvolume, with a read-only and a writable
//   snaps/ro/, snaps/rw/   snapshot of it
//   deep/a/b/sv/, deep/a/b/e/   a subvolume deeper down, beside an empty folder
std::string MakeTree(const std::string& m) {
    for (const char* folder : {"plain", "holder", "snaps", "deep", "deep/a", "deep/a/b", "deep/a/b/e"}) {
        if (mkdir((m + "/" + folder).c_str(), 0755) != 0) return Failed(std::string("mkdir ") + folder);
    }
    const bool made = MakeSubvolume(m, "sv") && MakeSubvolume(m, "full") && MakeSubvolume(m + "/holder", "sv") &&
                      MakeSubvolume(m + "/snaps", "base") &&
                      MakeSubvolume(m + "/snaps", "ro", m + "/snaps/base", /*readOnly=*/true) &&
                      MakeSubvolume(m + "/snaps", "rw", m + "/snaps/base") &&
                      MakeSubvolume(m + "/deep/a/b", "sv");
    if (!made) return Failed("cannot make a subvolume");
    if (mkdir((m + "/full/inner").c_str(), 0755) != 0) return Failed("mkdir full/inner");
    return "";
}

struct Variant {
    std::string name;
    ScanOptions options;
    bool identities;
};

std::vector<Variant> Variants() {
    std::vector<Variant> variants;
    for (const testing::ScanMode& mode : testing::kScanModes) {
        for (const bool nested : {false, true}) {
            for (const bool identities : {true, false}) {
                Variant v{std::string(mode.name) + (nested ? ", nested" : "") +
                              (identities ? ", with identities" : ", listing only"),
                          mode.options, identities};
                v.options.nested = nested;
                variants.push_back(v);
            }
        }
    }
    return variants;
}

// Scans `start` in every variant; one group of results per variant, each ended by
// an empty item; "start protected" when the summary says the start was left out
// as a folder the system needs.
std::vector<std::string> ScanInEveryVariant(const std::string& start, const std::vector<Variant>& variants) {
    std::vector<std::string> lines;
    for (const Variant& variant : variants) {
        ListingOutputs listing;
        RecordingOutputs withIdentities;
        RecordingOutputs& out = variant.identities ? withIdentities : listing;
        const ScanSummary summary = testing::ScanInto(start, out, variant.options);
        lines.insert(lines.end(), out.results.begin(), out.results.end());
        if (summary.startProtected) lines.emplace_back("start protected");
        for (const auto& u : out.unreadable) lines.push_back("unreadable " + u.folder);
        lines.emplace_back();
    }
    return lines;
}

// Sets up the file system in a child and scans the tree's mount and, as a start of
// its own, the subvolume "sv"; hands back the results of both, or "!" and why not.
testing::ChildOutcome ScanSubvolumes(const TempTree& tree, const std::vector<Variant>& variants) {
    const std::string image = tree.path("image");
    const std::string m = tree.path("m");
    return testing::RunInChild(ChildRights::PrivateMounts, [&] {
        const UniqueFd file(open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!file || ftruncate(file.get(), off_t{128} << 20) != 0) return Failed("cannot make the image");
        std::string why = MakeBtrfs(image);
        if (why.empty()) why = MountImage(image, m);
        if (!why.empty()) {
            unlink(image.c_str());
            return why;
        }
        why = MakeTree(m);
        std::vector<std::string> lines;
        if (why.empty()) {
            lines = ScanInEveryVariant(m, variants);
            const std::vector<std::string> ofStart = ScanInEveryVariant(m + "/sv", variants);
            lines.insert(lines.end(), ofStart.begin(), ofStart.end());
        }
        umount2(m.c_str(), MNT_DETACH);
        unlink(image.c_str());  // the loop device lets go of it once unmounted
        return why.empty() ? testing::JoinWithNul(lines) : why;
    });
}

TEST(Subvolumes, AreNeverListedAndCountAsContent) {
    TempTree tree{"m/"};
    const std::vector<Variant> variants = Variants();
    const testing::ChildOutcome outcome = ScanSubvolumes(tree, variants);
    if (!outcome.ran) GTEST_SKIP() << outcome.skipReason;
    if (!outcome.output.empty() && outcome.output[0] == '!') GTEST_SKIP() << outcome.output.substr(1);

    // The same in nested mode: a folder holding a subvolume holds something, so
    // neither holder/ nor snaps/ nor deep/ is listed, nor full/, the subvolume
    // around an empty folder.
    const std::set<std::string> expected = {"m/plain/", "m/full/inner/", "m/deep/a/b/e/"};
    const std::vector<std::string> lines = testing::SplitAtNul(outcome.output);
    auto from = lines.begin();
    for (const char* start : {"the mount", "a subvolume as the start"}) {
        for (const Variant& variant : variants) {
            SCOPED_TRACE(std::string(start) + ", " + variant.name);
            const auto end = std::find(from, lines.end(), std::string());
            ASSERT_NE(end, lines.end());
            if (std::string(start) == "the mount") {
                const std::vector<std::string> found = tree.relative(std::vector<std::string>(from, end));
                EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
            } else {
                EXPECT_EQ(std::vector<std::string>(from, end), std::vector<std::string>{"start protected"})
                    << "an empty subvolume scanned as the start is not a result, and the summary says why";
            }
            from = end + 1;
        }
    }
}

}  // namespace
}  // namespace kestrane
