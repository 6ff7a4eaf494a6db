// Making removed folders again, for undo: each at its former path, with its former
// attributes. Parents come first, so folders are made in two steps: recreate() makes
// the folder, private to this user, and finish() gives it its attributes and times
// once everything inside it has been made (making a folder changes its parent's
// times). As with removal, nothing below the start folder is reached through a link.
// A folder is made again only in the very folder it was removed from, or in one
// that this restorer has just made again in its place: a folder made anew at the
// same path by someone else is another folder, and nothing is put into it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "folder_attributes.h"
#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

enum class RestoreOutcome {
    Restored,
    Taken,       // something is at the path again: left as it is
    ParentGone,  // the folder that held it is gone, a link or another folder now
    Failed,      // the system refused; `error` says why
};

struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::Failed;
    int error = 0;
    FolderIdentity identity;  // of the folder made
};

class Restorer {
public:
    explicit Restorer(NativeStringView start);
    ~Restorer();
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

    // `removed` is the identity the folder had, `parent` that of the folder that
    // held it when it went (RemovalResult::parent). Parents are to be made before
    // the folders inside them.
    RestoreResult recreate(NativeStringView folder, const FolderIdentity& removed, const FolderIdentity& parent);
    // 0, or the platform's error code of the first thing that could not be set
    // (an owner that this user may not give away, for instance); the rest is set
    // all the same.
    int finish(NativeStringView folder, const FolderIdentity& made, const FolderAttributes& attributes);

private:
    // The identity the folder that held a removed folder must have now: its own if
    // this restorer did not make it again, else that of the folder made (unknown
    // when making it failed: nothing goes into what stands there now).
    FolderIdentity expectedParent(const FolderIdentity& parent) const;
    void noteMade(const FolderIdentity& removed, const FolderIdentity& made);

    struct MadeAgain {
        FolderIdentity removed;
        FolderIdentity made;
    };
    std::unordered_map<FolderKey, MadeAgain, FolderKeyHash> madeAgain_;  // by the removed folder's identity

    struct State;
    std::unique_ptr<State> state_;
};

// Shared by the platforms' restorers.
inline FolderIdentity Restorer::expectedParent(const FolderIdentity& parent) const {
    const auto found = madeAgain_.find(FolderKey(parent));
    if (found != madeAgain_.end() && SameFolder(found->second.removed, parent)) return found->second.made;
    return parent;
}

inline void Restorer::noteMade(const FolderIdentity& removed, const FolderIdentity& made) {
    if (removed.known) madeAgain_.insert_or_assign(FolderKey(removed), MadeAgain{removed, made});
}

}  // namespace kestrane
