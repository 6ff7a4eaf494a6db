#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "folder_chain_linux.h"
#include "remove_listed_folder.h"
#include "removal_times.h"
#include "statx_identity_linux.h"

namespace kestrane {
namespace {

// What removal checks and what undo needs to make the folder again, in one call.
constexpr unsigned kRemovalFields = kIdentityFields | STATX_MODE | STATX_UID | STATX_GID | STATX_ATIME | STATX_MTIME;

RemovalResult Outcome(RemovalOutcome outcome, int error = 0) { return {outcome, error, {}, {}}; }

// Why the way down to the parent failed, as an outcome for the folder below it.
RemovalResult ParentOutcome(int error) {
    switch (error) {
    case ENOENT:
        return Outcome(RemovalOutcome::Gone);  // and with it the folder
    case ELOOP:    // a link where a folder was
    case ENOTDIR:  // something else where a folder was
        return Outcome(RemovalOutcome::Changed);
    default:
        return Outcome(RemovalOutcome::Refused, error);
    }
}

}  // namespace

struct Remover::State {
    explicit State(NativeStringView start) : start(start), chain(start) {}
    NativeString start;
    FolderChain chain;
    std::string leaf;
    TimesBeforeRemoval timesBefore;
    FolderIdentity parent;       // of the run of folders removed last
    FolderIdentity startParent;  // of the start folder, when it went
};

Remover::Remover(NativeStringView start) : state_(std::make_unique<State>(start)) {}

Remover::~Remover() = default;

RemovalResult Remover::remove(NativeStringView folder, const FolderIdentity& identity) {
    State& s = *state_;
    const ListedPlace place = PlaceOf(s.start, folder);
    if (!place.valid) return Outcome(RemovalOutcome::Refused, EINVAL);
    if (!identity.known) return Outcome(RemovalOutcome::Changed);  // nothing to tell it by

    int error = 0;
    int parent = -1;
    if (place.isStart) {
        parent = s.chain.openStartParent(s.leaf, error);
    } else {
        parent = s.chain.open(place.parent, error);
        s.leaf.assign(place.leaf);
    }
    if (parent < 0) return ParentOutcome(error);

    // The folder itself: not through a link, and the one that was listed.
    struct statx st {};
    if (statx(parent, s.leaf.c_str(), AT_SYMLINK_NOFOLLOW, kRemovalFields, &st) != 0) {
        return errno == ENOENT ? Outcome(RemovalOutcome::Gone) : Outcome(RemovalOutcome::Refused, errno);
    }
    // A start folder typed as a link is the user's choice, but no link is removed as
    // a folder.
    if (place.isStart && S_ISLNK(st.stx_mode)) return Outcome(RemovalOutcome::Refused, ENOTDIR);
    if (!S_ISDIR(st.stx_mode) || !SameFolder(identity, IdentityOf(st))) return Outcome(RemovalOutcome::Changed);
    // The parent's identity, for undo, and its times, which go to timesBefore before
    // the first folder inside it is removed: asked once for each run of folders in
    // one parent. The start folder's own parent is asked alone (it is removed once).
    if (place.isStart) {
        s.startParent = FolderIdentity{};
        struct statx held {};
        if (statx(parent, "", AT_EMPTY_PATH, kIdentityFields, &held) == 0) s.startParent = IdentityOf(held);
    } else if (s.timesBefore.parentChanged(place.parent)) {
        s.parent = FolderIdentity{};
        struct statx held {};
        if (statx(parent, "", AT_EMPTY_PATH, kIdentityFields | STATX_ATIME | STATX_MTIME, &held) == 0) {
            s.parent = IdentityOf(held);
            s.timesBefore.keep(s.parent, Nanoseconds(held.stx_atime), Nanoseconds(held.stx_mtime));
        }
    }
    // Between this check and the removal the name could be given to another empty
    // folder of the same parent; no call removes a folder by its descriptor. That
    // folder would be empty and at the very place listed.
    if (unlinkat(parent, s.leaf.c_str(), AT_REMOVEDIR) != 0) {
        switch (errno) {
        case ENOENT:
            return Outcome(RemovalOutcome::Gone);
        case ENOTEMPTY:
        case EEXIST:
            return Outcome(RemovalOutcome::NotEmpty, errno);
        default:
            return Outcome(RemovalOutcome::Refused, errno);
        }
    }
    RemovalResult removed = Outcome(RemovalOutcome::Removed);
    removed.attributes.bits = static_cast<std::uint32_t>(st.stx_mode & 07777);
    removed.attributes.owner = st.stx_uid;
    removed.attributes.group = st.stx_gid;
    removed.attributes.accessed = Nanoseconds(st.stx_atime);
    removed.attributes.modified = Nanoseconds(st.stx_mtime);
    s.timesBefore.giveBack(IdentityOf(st), removed.attributes);
    removed.parent = place.isStart ? s.startParent : s.parent;
    return removed;
}

RemovalResult RemoveListedFolder(NativeStringView start, NativeStringView folder, const FolderIdentity& identity) {
    return Remover(start).remove(folder, identity);
}

RefusalKind KindOfRefusal(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return RefusalKind::Permission;
    case EBUSY:
        return RefusalKind::Busy;
    case EROFS:
        return RefusalKind::ReadOnlyFileSystem;
    case ENOSYS:      // an operation the file system does not have (a FUSE one, say)
    case EOPNOTSUPP:  // ENOTSUP
        return RefusalKind::NotSupported;
    default:
        return RefusalKind::Other;
    }
}

}  // namespace kestrane
