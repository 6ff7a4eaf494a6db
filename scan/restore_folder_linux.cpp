#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "folder_chain_linux.h"
#include "restore_folder.h"
#include "statx_identity_linux.h"
#include "unique_fd_posix.h"

namespace kestrane {
namespace {

constexpr int kMadeFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

timespec Timespec(std::int64_t nanoseconds) {
    std::int64_t seconds = nanoseconds / 1000000000;
    std::int64_t rest = nanoseconds % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

// The identity of the folder made, and its owner, in one call.
constexpr unsigned kMadeFields = kIdentityFields | STATX_UID | STATX_GID;

}  // namespace

struct Restorer::State {
    explicit State(NativeStringView start) : start(start), chain(start) {}

    // The folder that holds `folder`, with its name in `leaf`; -1 with `error`.
    int openParent(const ListedPlace& place, int& error) {
        if (!place.valid) {
            error = EINVAL;
            return -1;
        }
        if (place.isStart) return chain.openStartParent(leaf, error);
        leaf.assign(place.leaf);
        return chain.open(place.parent, error);
    }

    RestoreResult recreate(NativeStringView folder, const FolderIdentity& expectedParent);

    NativeString start;
    FolderChain chain;
    std::string leaf;
    // The parent the last folder was made in, by its names below the start, and its
    // identity as the system told it. Asked for the same folder as the call before,
    // the chain hands out the very descriptor it held open meanwhile, which is the
    // folder it was opened on whatever happens at its path: its identity is asked
    // once for each run of folders in one parent.
    bool parentChecked = false;
    std::string checkedParent;
    FolderIdentity checkedIdentity;
};

Restorer::Restorer(NativeStringView start) : state_(std::make_unique<State>(start)) {}

Restorer::~Restorer() = default;

RestoreResult Restorer::recreate(NativeStringView folder, const FolderIdentity& removed,
                                 const FolderIdentity& parentWas) {
    State& s = *state_;
    RestoreResult result = s.recreate(folder, expectedParent(parentWas));
    noteMade(removed, result.outcome == RestoreOutcome::Restored ? result.identity : FolderIdentity{});
    return result;
}

RestoreResult Restorer::State::recreate(NativeStringView folder, const FolderIdentity& expectedParent) {
    RestoreResult result;
    const ListedPlace place = PlaceOf(start, folder);
    const bool checked = parentChecked && place.valid && !place.isStart && checkedParent == place.parent;
    parentChecked = false;
    int error = 0;
    const int parent = openParent(place, error);
    if (parent < 0) {
        const bool gone = error == ENOENT || error == ELOOP || error == ENOTDIR;
        result.outcome = gone ? RestoreOutcome::ParentGone : RestoreOutcome::Failed;
        result.error = error;
        return result;
    }
    // The folder is made in the descriptor checked here, not by a path that might
    // lead elsewhere meanwhile.
    if (!checked) {
        struct statx held {};
        if (statx(parent, "", AT_EMPTY_PATH, kIdentityFields, &held) != 0) {
            result.error = errno;
            return result;
        }
        checkedIdentity = IdentityOf(held);
    }
    if (!place.isStart) {
        checkedParent.assign(place.parent);
        parentChecked = true;
    }
    if (!SameFolder(expectedParent, checkedIdentity)) {
        result.outcome = RestoreOutcome::ParentGone;
        return result;
    }
    // Private until finish(): nobody else puts anything into it meanwhile.
    if (mkdirat(parent, leaf.c_str(), 0700) != 0) {
        result.outcome = errno == EEXIST ? RestoreOutcome::Taken : RestoreOutcome::Failed;
        result.error = errno;
        return result;
    }
    // Its identity by its name in the parent: no descriptor needed, so none can be
    // short here.
    struct statx st {};
    const bool told = statx(parent, leaf.c_str(), AT_SYMLINK_NOFOLLOW, kMadeFields, &st) == 0;
    if (!told || !S_ISDIR(st.stx_mode)) {
        result.error = told ? ENOTDIR : errno;
        unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);  // made, but lost at once: not left half made
        return result;
    }
    result.outcome = RestoreOutcome::Restored;
    result.identity = IdentityOf(st);
    return result;
}

int Restorer::finish(NativeStringView folder, const FolderIdentity& made, const FolderAttributes& attributes) {
    State& s = *state_;
    s.parentChecked = false;  // the chain goes elsewhere: the next folder made asks again
    int error = 0;
    const int parent = s.openParent(PlaceOf(s.start, folder), error);
    if (parent < 0) return error;
    UniqueFd fd(openat(parent, s.leaf.c_str(), kMadeFolderFlags));
    // Short of descriptors: the chain keeps fewer, and the open is tried again.
    while (!fd.valid() && (errno == EMFILE || errno == ENFILE) && s.chain.makeRoom(parent)) {
        fd.reset(openat(parent, s.leaf.c_str(), kMadeFolderFlags));
    }
    struct statx st {};
    if (!fd.valid() || statx(fd.get(), "", AT_EMPTY_PATH, kMadeFields, &st) != 0) return errno;
    if (!SameFolder(made, IdentityOf(st))) return ESTALE;  // not the folder made: left alone

    // Owner first: giving a folder away clears its set-group-id bit.
    int first = 0;
    const auto note = [&first](int rc) {
        if (rc != 0 && first == 0) first = errno;
    };
    if (st.stx_uid != attributes.owner || st.stx_gid != attributes.group) {
        note(fchown(fd.get(), attributes.owner, attributes.group));
    }
    note(fchmod(fd.get(), static_cast<mode_t>(attributes.bits)));
    const timespec times[2] = {Timespec(attributes.accessed), Timespec(attributes.modified)};
    note(futimens(fd.get(), times));
    return first;
}

}  // namespace kestrane
