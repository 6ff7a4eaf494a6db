// Removal of listed folders on Linux: the very folder the scan listed, or nothing,
// whatever was done to the tree between the scan and the removal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "changing_tree.h"
#include "folder_identity_at_linux.h"
#include "folder_made_again_linux.h"
#include "privileges_posix.h"
#include "recorded_scan.h"
#include "recording_outputs.h"
#include "remove_listed_folder.h"
#include "restore_folder.h"
#include "scan_folder.h"
#include "scan_modes.h"
#include "stop_flag.h"
#include "temp_tree.h"

namespace kestrane {
namespace {

using testing::ChangingTree;
using testing::ChildRights;
using testing::IdentityAt;
using testing::RecordingOutputs;
using testing::TempTree;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string Describe(const FolderIdentity& id) {
    std::string text = std::to_string(id.volume) + ":" + std::to_string(id.file);
    if (!id.known) text += " unknown";
    text += id.birthKnown ? " born " + std::to_string(id.birth) : " birth unknown";
    return text;
}

// Field by field: a result that lacks a birth time the file system keeps would pass
// a comparison that lets unknown birth times pass.
void ExpectSameFields(const FolderIdentity& got, const FolderIdentity& expected) {
    EXPECT_EQ(Describe(got), Describe(expected));
}

TEST(ResultIdentity, IsThatOfTheFolderListedInEveryScanMode) {
    TempTree tree{"a/", "b/c/", "d/f.txt", "e/"};
    for (const testing::ScanMode& mode : testing::kScanModes) {
        SCOPED_TRACE(mode.name);
        RecordingOutputs out;
        ScanInto(tree.root(), out, mode.options);
        ASSERT_EQ(out.results.size(), 3u);
        ASSERT_EQ(out.identities.size(), out.results.size());
        for (std::size_t i = 0; i < out.results.size(); ++i) {
            SCOPED_TRACE(out.results[i]);
            EXPECT_TRUE(out.identities[i].known);
            ExpectSameFields(out.identities[i], IdentityAt(out.results[i]));
        }
    }
}

struct ChangeCase {
    const char* name;
    std::vector<std::string_view> tree;
    const char* start;
    const char* listed;  // the result to remove, relative to the tree's root
    std::function<void(ChangingTree&)> change;
    RemovalOutcome expected;
    std::vector<const char*> survivors;  // entries that must still be there
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeTest, RemovesTheListedFolderOrNothing) {
    const ChangeCase& c = GetParam();
    ChangingTree tree(c.tree);
    const RecordingOutputs found = testing::RecordedScan(tree.path(c.start));
    const std::string listed = tree.path(c.listed);
    std::size_t index = 0;
    while (index < found.results.size() && found.results[index] != listed) ++index;
    ASSERT_LT(index, found.results.size()) << listed << " was not found";

    c.change(tree);
    if (HasFailure() || IsSkipped()) return;
    const RemovalResult result = RemoveListedFolder(tree.path(c.start), listed, found.identities[index]);
    EXPECT_EQ(result.outcome, c.expected) << "error " << result.error;
    if (c.expected == RemovalOutcome::Removed) {
        EXPECT_FALSE(Exists(listed));
    }
    // What stays for holding something carries the system's code, for the user's message.
    if (c.expected == RemovalOutcome::NotEmpty) {
        EXPECT_TRUE(result.error == ENOTEMPTY || result.error == EEXIST) << "error " << result.error;
    }
    for (const char* survivor : c.survivors) EXPECT_TRUE(Exists(tree.path(survivor))) << survivor;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeTest,
    ::testing::Values(
        ChangeCase{"StillEmpty", {"start/a/b/e/"}, "start", "start/a/b/e/", [](ChangingTree&) {},
                   RemovalOutcome::Removed, {"start/a/b"}},
        ChangeCase{"StartFolderItself", {"start/"}, "start", "start/", [](ChangingTree&) {},
                   RemovalOutcome::Removed, {}},
        // Links in the path as typed are the user's choice.
        ChangeCase{"StartTypedThroughALink", {"real/e/", "typed -> real"}, "typed", "typed/e/",
                   [](ChangingTree&) {}, RemovalOutcome::Removed, {"real", "typed"}},
        // The case of a tree others can write to: a parent becomes a link to a
        // folder that holds an empty folder of the same name.
        ChangeCase{"ParentSwappedForALink", {"start/A/B/empty/", "X/empty/"}, "start", "start/A/B/empty/",
                   [](ChangingTree& t) {
                       t.move("start/A/B", "moved");
                       t.link("start/A/B", t.path("X"));
                   },
                   RemovalOutcome::Changed, {"X/empty", "moved/empty"}},
        // Through the link the listed folder itself is reached: still not removed,
        // as no link below the start is followed.
        ChangeCase{"ParentSwappedForALinkToItsNewPlace", {"start/A/B/empty/"}, "start", "start/A/B/empty/",
                   [](ChangingTree& t) {
                       t.move("start/A/B", "moved");
                       t.link("start/A/B", t.path("moved"));
                   },
                   RemovalOutcome::Changed, {"moved/empty"}},
        ChangeCase{"ParentSwappedForAnotherFolder", {"start/A/B/empty/", "X/empty/"}, "start", "start/A/B/empty/",
                   [](ChangingTree& t) {
                       t.move("start/A/B", "moved");
                       t.move("X", "start/A/B");
                   },
                   RemovalOutcome::Changed, {"start/A/B/empty", "moved/empty"}},
        ChangeCase{"ParentReplacedByAFile", {"start/p/e/", "file"}, "start", "start/p/e/",
                   [](ChangingTree& t) {
                       t.move("start/p", "moved");
                       t.move("file", "start/p");
                   },
                   RemovalOutcome::Changed, {"start/p", "moved/e"}},
        ChangeCase{"ListedFolderReplacedByALinkToIt", {"start/e/"}, "start", "start/e/",
                   [](ChangingTree& t) {
                       t.move("start/e", "old-e");
                       t.link("start/e", "../old-e");
                   },
                   RemovalOutcome::Changed, {"old-e", "start/e"}},
        ChangeCase{"ListedFolderReplacedByAnotherEmptyFolder", {"start/e/", "spare/"}, "start", "start/e/",
                   [](ChangingTree& t) {
                       t.move("start/e", "old-e");
                       t.move("spare", "start/e");
                   },
                   RemovalOutcome::Changed, {"old-e", "start/e"}},
        // Removed and made again at once: a new folder with the old one's inode.
        ChangeCase{"ListedFolderMadeAgainWithItsInode", {"start/e/"}, "start", "start/e/",
                   [](ChangingTree& t) {
                       const std::string why = testing::MakeFolderAgain(t.path("start/e"));
                       if (!why.empty()) GTEST_SKIP() << why;
                   },
                   RemovalOutcome::Changed, {"start/e"}},
        ChangeCase{"FolderGainedAFile", {"start/e/"}, "start", "start/e/",
                   [](ChangingTree& t) { t.tree.addFile("start/e/new.txt", "written after the scan"); },
                   RemovalOutcome::NotEmpty, {"start/e/new.txt"}},
        ChangeCase{"FolderGone", {"start/e/"}, "start", "start/e/",
                   [](ChangingTree& t) { t.removeFolder("start/e"); }, RemovalOutcome::Gone, {}},
        ChangeCase{"ParentGone", {"start/p/e/"}, "start", "start/p/e/",
                   [](ChangingTree& t) { t.move("start/p", "moved"); }, RemovalOutcome::Gone,
                   {"moved/e"}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The folder at the listed place has the listed device and inode: whether it is
// the folder listed depends on its birth time, where the file system keeps one.
// The listed identity is changed here, so that no inode needs to be reused.
TEST(Remover, TellsTheListedFolderByItsBirthTime) {
    struct Case {
        const char* name;
        std::function<void(FolderIdentity&)> change;
        RemovalOutcome expected;
    };
    const Case cases[] = {
        {"same birth time", [](FolderIdentity&) {}, RemovalOutcome::Removed},
        {"born a nanosecond later", [](FolderIdentity& id) { id.birth += 1; }, RemovalOutcome::Changed},
        {"born a second earlier", [](FolderIdentity& id) { id.birth -= 1000000000; }, RemovalOutcome::Changed},
        // A list made where birth times were not known: device and inode decide.
        {"listed without a birth time",
         [](FolderIdentity& id) {
             id.birthKnown = false;
             id.birth = 0;
         },
         RemovalOutcome::Removed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"start/e/"};
        FolderIdentity listed = IdentityAt(tree.path("start/e"));
        if (!listed.birthKnown) GTEST_SKIP() << "this file system records no birth times";
        c.change(listed);
        const RemovalResult result = RemoveListedFolder(tree.path("start"), tree.path("start/e") + "/", listed);
        EXPECT_EQ(result.outcome, c.expected) << "error " << result.error;
        EXPECT_EQ(Exists(tree.path("start/e")), c.expected != RemovalOutcome::Removed);
    }
}

// One remover for a whole list keeps the parents it opened: a parent swapped for a
// link in the middle of the batch still leads to the folders that were listed in
// it, never through the link.
TEST(Remover, KeepsToTheListedFoldersThroughoutABatch) {
    ChangingTree tree({"start/a/e1/", "start/a/e2/", "start/a/e3/", "start/b/e4/", "start/e5/", "X/e2/", "X/e3/"});
    const RecordingOutputs found = testing::RecordedScan(tree.path("start"));
    ASSERT_EQ(found.results.size(), 5u);

    Remover remover(tree.path("start"));
    std::vector<RemovalOutcome> outcomes;
    for (std::size_t i = 0; i < found.results.size(); ++i) {
        if (found.results[i] == tree.path("start/a/e2/")) {
            // a has been entered for e1 or e3 by now, or will be entered after this.
            tree.move("start/a", "moved-a");
            tree.link("start/a", tree.path("X"));
        }
        outcomes.push_back(remover.remove(found.results[i], found.identities[i]).outcome);
    }
    EXPECT_TRUE(Exists(tree.path("X/e2")));
    EXPECT_TRUE(Exists(tree.path("X/e3")));
    EXPECT_FALSE(Exists(tree.path("start/b/e4")));
    EXPECT_FALSE(Exists(tree.path("start/e5")));
    // Whatever was removed of a's folders was removed where they were listed.
    for (std::size_t i = 0; i < found.results.size(); ++i) {
        if (outcomes[i] == RemovalOutcome::Removed) continue;
        EXPECT_EQ(outcomes[i], RemovalOutcome::Changed) << found.results[i];
        EXPECT_NE(found.results[i].find("/start/a/"), std::string::npos) << found.results[i];
    }
}

// Removing a folder changes its parent's times: a parent removed by the same
// remover later gives the times it had before the first folder inside it went,
// wherever the folders inside it stand in the batch. A parent removed by a remover
// of its own gives its times as they are then.
TEST(Remover, GivesAParentTheTimesFromBeforeTheFoldersInsideItWent) {
    struct Case {
        const char* name;
        std::vector<const char*> order;  // removed in this order, below "start"
        bool sameRemover;
        std::vector<const char*> asBefore;  // whose times are those set before the batch
    };
    const Case cases[] = {
        {"children then parent", {"p/x", "p/y", "p"}, true, {"p/x", "p/y", "p"}},
        {"another parent's folder between", {"p/x", "q/z", "p/y", "q", "p"}, true, {"p/x", "q/z", "p/y", "q", "p"}},
        {"three levels", {"p/y", "q/z", "p/x", "p", "q", "."}, true, {"p/y", "q/z", "p/x", "p", "q", "."}},
        {"parent by a remover of its own", {"p/x", "p/y", "p"}, false, {"p/x", "p/y"}},
    };
    const timespec times[2] = {{1100000000, 7}, {1200000000, 8}};
    const std::int64_t accessed = 1100000000000000007;
    const std::int64_t modified = 1200000000000000008;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{"start/p/x/", "start/p/y/", "start/q/z/"};
        std::vector<FolderIdentity> identities;
        for (const char* folder : c.order) {
            const std::string path = tree.path(std::string("start/") + folder);
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            identities.push_back(IdentityAt(path));
        }
        std::optional<Remover> remover;
        remover.emplace(tree.path("start"));
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const std::string name = c.order[i];
            SCOPED_TRACE(name);
            if (!c.sameRemover && i + 1 == c.order.size()) remover.emplace(tree.path("start"));
            const std::string folder = name == "." ? tree.path("start") + "/" : tree.path("start/" + name) + "/";
            const RemovalResult result = remover->remove(folder, identities[i]);
            ASSERT_EQ(result.outcome, RemovalOutcome::Removed) << "error " << result.error;
            const bool asBefore = std::find(c.asBefore.begin(), c.asBefore.end(), name) != c.asBefore.end();
            EXPECT_EQ(result.attributes.accessed == accessed && result.attributes.modified == modified, asBefore)
                << result.attributes.accessed << " " << result.attributes.modified;
        }
    }
}

// A parent this user may not write to, as an unprivileged user (root may write
// anywhere).
TEST(Remover, ParentWithoutWritePermissionRefuses) {
    TempTree tree{"start/locked/e/", "start/open/e/"};
    struct Restore {
        TempTree& tree;
        ~Restore() {
            for (const char* folder : {"", "start", "start/locked", "start/open"}) {
                chmod(tree.path(folder).c_str(), 0755);
            }
        }
    } restore{tree};
    for (const char* folder : {"", "start"}) ASSERT_EQ(chmod(tree.path(folder).c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.path("start/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(tree.path("start/locked").c_str(), 0555), 0);

    RecordingOutputs found;
    ScanInto(tree.path("start"), found);
    ASSERT_EQ(found.results.size(), 2u);
    const std::string start = tree.path("start");
    const testing::ChildOutcome child = testing::RunInChild(ChildRights::Unprivileged, [&] {
        Remover remover(start);
        std::string outcomes;
        for (std::size_t i = 0; i < found.results.size(); ++i) {
            const RemovalResult r = remover.remove(found.results[i], found.identities[i]);
            outcomes += found.results[i] + "=" + std::to_string(static_cast<int>(r.outcome)) + ":" +
                        std::to_string(static_cast<int>(KindOfRefusal(r.error))) + ";";
        }
        return outcomes;
    });
    if (!child.ran) GTEST_SKIP() << child.skipReason;
    const std::string refused = std::to_string(static_cast<int>(RemovalOutcome::Refused)) + ":" +
                                std::to_string(static_cast<int>(RefusalKind::Permission));
    EXPECT_NE(child.output.find(tree.path("start/locked/e/") + "=" + refused), std::string::npos) << child.output;
    EXPECT_TRUE(Exists(tree.path("start/locked/e")));
    EXPECT_FALSE(Exists(tree.path("start/open/e"))) << child.output;
}

// In a private mount namespace: a read-only bind mount, and an empty file system
// mounted on a folder given to the remover.
TEST(Remover, ReadOnlyFileSystemAndMountPointRefuse) {
    TempTree tree{"start/ro/e/", "start/mnt/"};
    const std::string start = tree.path("start");
    const std::string ro = tree.path("start/ro");
    const std::string mnt = tree.path("start/mnt");
    const testing::ChildOutcome child = testing::RunInChild(ChildRights::PrivateMounts, [&] {
        if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return std::string("!cannot make a read-only bind mount: ") + std::strerror(errno);
        }
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, nullptr) != 0) {
            return std::string("!cannot mount tmpfs: ") + std::strerror(errno);
        }
        RecordingOutputs found;
        ScanInto(start, found);
        // The scan never lists a mount point; a list made before the mount could, or a
        // caller that names one: removal must still refuse it.
        const FolderIdentity mounted = IdentityAt(mnt);
        if (!mounted.known) return std::string("!cannot look at the mount point");
        found.results.push_back(mnt + "/");
        found.identities.push_back(mounted);
        Remover remover(start);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < found.results.size(); ++i) {
            const RemovalResult r = remover.remove(found.results[i], found.identities[i]);
            lines.push_back(found.results[i] + " " + std::to_string(static_cast<int>(r.outcome)) + " " +
                            std::to_string(static_cast<int>(KindOfRefusal(r.error))));
        }
        umount2(mnt.c_str(), MNT_DETACH);
        umount2(ro.c_str(), MNT_DETACH);
        return testing::JoinWithNul(lines);
    });
    if (!child.ran) GTEST_SKIP() << child.skipReason;
    if (!child.output.empty() && child.output[0] == '!') GTEST_SKIP() << child.output.substr(1);
    const auto line = [](const std::string& path, RefusalKind kind) {
        return path + " " + std::to_string(static_cast<int>(RemovalOutcome::Refused)) + " " +
               std::to_string(static_cast<int>(kind));
    };
    const std::vector<std::string> expected = {line(tree.path("start/ro/e/"), RefusalKind::ReadOnlyFileSystem),
                                               line(tree.path("start/mnt/"), RefusalKind::Busy)};
    std::vector<std::string> got = testing::SplitAtNul(child.output);
    std::sort(got.begin(), got.end());
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(got, sortedExpected);
    EXPECT_TRUE(Exists(tree.path("start/ro/e")));
    EXPECT_TRUE(Exists(tree.path("start/mnt")));
}

struct StatOf {
    explicit StatOf(const std::string& path) { exists = lstat(path.c_str(), &st) == 0; }
    std::int64_t accessed() const { return std::int64_t{st.st_atim.tv_sec} * 1000000000 + st.st_atim.tv_nsec; }
    std::int64_t modified() const { return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec; }
    struct stat st {};
    bool exists = false;
};

// Folders removed bottom-up (as a list that holds folders holding only empty
// folders is removed), then made again: parents first, attributes last.
TEST(Restorer, MakesRemovedFoldersAgainWithModeOwnerAndTimes) {
    TempTree tree{"start/A/B/c/"};
    const bool root = geteuid() == 0;
    struct Setting {
        const char* folder;
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    const Setting settings[] = {
        {"start/A/B/c", 0751, root ? 1234u : geteuid(), root ? 5678u : getegid()},
        {"start/A/B", 02750, root ? 4321u : geteuid(), root ? 8765u : getegid()},
        {"start/A", 0555, geteuid(), getegid()},
    };
    std::vector<std::string> listed;
    std::vector<FolderIdentity> identities;
    for (const Setting& s : settings) {
        const std::string path = tree.path(s.folder);
        ASSERT_EQ(chown(path.c_str(), s.owner, s.group), 0);
        ASSERT_EQ(chmod(path.c_str(), s.mode), 0);
        listed.push_back(path + "/");
        identities.push_back(IdentityAt(path));
    }
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path("start/A/B/c").c_str(), times, 0), 0);

    Remover remover(tree.path("start"));
    std::vector<FolderAttributes> removed;
    std::vector<FolderIdentity> parents;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const RemovalResult r = remover.remove(listed[i], identities[i]);
        ASSERT_EQ(r.outcome, RemovalOutcome::Removed) << listed[i] << " error " << r.error;
        removed.push_back(r.attributes);
        parents.push_back(r.parent);
    }
    EXPECT_EQ(removed[0].accessed, 1000000000123456789);
    EXPECT_EQ(removed[0].modified, 1200000000987654321);
    ASSERT_FALSE(Exists(tree.path("start/A")));

    Restorer restorer(tree.path("start"));
    std::vector<FolderIdentity> made(listed.size());
    for (std::size_t i = listed.size(); i-- > 0;) {
        const RestoreResult r = restorer.recreate(listed[i], identities[i], parents[i]);
        ASSERT_EQ(r.outcome, RestoreOutcome::Restored) << listed[i] << " error " << r.error;
        made[i] = r.identity;
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(restorer.finish(listed[i], made[i], removed[i]), 0) << listed[i];
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(settings[i].folder);
        const StatOf now(tree.path(settings[i].folder));
        ASSERT_TRUE(now.exists);
        EXPECT_TRUE(S_ISDIR(now.st.st_mode));
        EXPECT_EQ(now.st.st_mode & 07777, settings[i].mode);
        EXPECT_EQ(now.st.st_uid, settings[i].owner);
        EXPECT_EQ(now.st.st_gid, settings[i].group);
        EXPECT_EQ(now.accessed(), removed[i].accessed);
        EXPECT_EQ(now.modified(), removed[i].modified);
    }
    chmod(tree.path("start/A").c_str(), 0755);  // for the fixture's clean-up
}

TEST(Restorer, LeavesATakenPathAndAMissingOrLinkedParentAlone) {
    ChangingTree tree({"start/taken/", "start/gone/e/", "start/linked/e/", "elsewhere/"});
    const RecordingOutputs found = testing::RecordedScan(tree.path("start"));
    ASSERT_EQ(found.results.size(), 3u);
    Remover remover(tree.path("start"));
    std::map<std::string, std::pair<FolderIdentity, FolderIdentity>> removed;  // the folder's and its parent's
    for (std::size_t i = 0; i < found.results.size(); ++i) {
        const RemovalResult r = remover.remove(found.results[i], found.identities[i]);
        ASSERT_EQ(r.outcome, RemovalOutcome::Removed);
        removed[found.results[i]] = {found.identities[i], r.parent};
    }
    const auto recreate = [&](Restorer& restorer, const std::string& folder) {
        return restorer.recreate(folder, removed.at(folder).first, removed.at(folder).second).outcome;
    };
    tree.tree.addFile("start/taken", "a file took its place");
    tree.removeFolder("start/gone");
    tree.move("start/linked", "moved");
    tree.link("start/linked", tree.path("elsewhere"));

    Restorer restorer(tree.path("start"));
    EXPECT_EQ(recreate(restorer, tree.path("start/taken/")), RestoreOutcome::Taken);
    EXPECT_EQ(recreate(restorer, tree.path("start/gone/e/")), RestoreOutcome::ParentGone);
    EXPECT_EQ(recreate(restorer, tree.path("start/linked/e/")), RestoreOutcome::ParentGone);
    EXPECT_FALSE(Exists(tree.path("elsewhere/e"))) << "nothing is made through a link";
    EXPECT_FALSE(Exists(tree.path("moved/e")));
}

// A folder made again in place of the one undo made, before undo gives it the
// removed folder's attributes, is not the folder undo made: left as it is. Told by
// its birth time, as the inode may be the same (the listed identity is shifted by
// a nanosecond so that no inode needs to be reused here).
TEST(Restorer, LeavesAFolderBornAtAnotherTimeAlone) {
    TempTree tree{"start/e/"};
    const std::string folder = tree.path("start/e") + "/";
    const FolderIdentity listed = IdentityAt(tree.path("start/e"));
    const RemovalResult removed = RemoveListedFolder(tree.path("start"), folder, listed);
    ASSERT_EQ(removed.outcome, RemovalOutcome::Removed) << "error " << removed.error;

    Restorer restorer(tree.path("start"));
    const RestoreResult made = restorer.recreate(folder, listed, removed.parent);
    ASSERT_EQ(made.outcome, RestoreOutcome::Restored) << "error " << made.error;
    if (!IdentityAt(tree.path("start/e")).birthKnown) GTEST_SKIP() << "this file system records no birth times";
    FolderIdentity bornElsewhen = made.identity;
    bornElsewhen.birth += 1;
    const StatOf before(tree.path("start/e"));
    FolderAttributes attributes = removed.attributes;
    attributes.bits = 0711;
    ASSERT_NE(before.st.st_mode & 07777, attributes.bits);

    EXPECT_EQ(restorer.finish(folder, bornElsewhen, attributes), ESTALE);
    EXPECT_EQ(StatOf(tree.path("start/e")).st.st_mode & 07777, before.st.st_mode & 07777) << "left as it is";
    EXPECT_EQ(restorer.finish(folder, made.identity, attributes), 0);
    EXPECT_EQ(StatOf(tree.path("start/e")).st.st_mode & 07777, 0711u) << "the folder made is finished";
}

}  // namespace
}  // namespace kestrane
