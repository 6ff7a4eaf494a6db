#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    int openParent(NativeStringView folder, int& error) {
        const ListedPlace place = PlaceOf(start, folder);
        if (!place.valid) {
            error = EINVAL;
            return -1;
        }
        if (place.isStart) return chain.openStartParent(leaf, error);
        leaf.assign(place.leaf);
        return chain.open(place.parent, error);
    }

    NativeString start;
    FolderChain chain;
    std::string leaf;
};

Restorer::Restorer(NativeStringView start) : state_(std::make_unique<State>(start)) {}

Restorer::~Restorer() = default;

RestoreResult Restorer::recreate(NativeStringView folder) {
    State& s = *state_;
    RestoreResult result;
    int error = 0;
    const int parent = s.openParent(folder, error);
    if (parent < 0) {
        const bool gone = error == ENOENT || error == ELOOP || error == ENOTDIR;
        result.outcome = gone ? RestoreOutcome::ParentGone : RestoreOutcome::Failed;
        result.error = error;
        return result;
    }
    // Private until finish(): nobody else puts anything into it meanwhile.
    if (mkdirat(parent, s.leaf.c_str(), 0700) != 0) {
        result.outcome = errno == EEXIST ? RestoreOutcome::Taken : RestoreOutcome::Failed;
        result.error = errno;
        return result;
    }
    const UniqueFd made(openat(parent, s.leaf.c_str(), kMadeFolderFlags));
    struct statx st {};
    if (!made.valid() || statx(made.get(), "", AT_EMPTY_PATH, kMadeFields, &st) != 0) {
        result.error = errno;
        return result;  // made, but lost at once: not restored
    }
    result.outcome = RestoreOutcome::Restored;
    result.identity = IdentityOf(st);
    return result;
}

int Restorer::finish(NativeStringView folder, const FolderIdentity& made, const FolderAttributes& attributes) {
    State& s = *state_;
    int error = 0;
    const int parent = s.openParent(folder, error);
    if (parent < 0) return error;
    const UniqueFd fd(openat(parent, s.leaf.c_str(), kMadeFolderFlags));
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
