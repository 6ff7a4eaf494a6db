// Making removed folders again, for undo: each at its former path, with its former
// attributes. Parents come first, so folders are made in two steps: recreate() makes
// the folder, private to this user, and finish() gives it its attributes and times
// once everything inside it has been made (making a folder changes its parent's
// times). As with removal, nothing below the start folder is reached through a link.
#pragma once

#include <memory>

#include "folder_attributes.h"
#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

enum class RestoreOutcome {
    Restored,
    Taken,       // something is at the path again: left as it is
    ParentGone,  // the folder that held it is gone, or is a link now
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

    RestoreResult recreate(NativeStringView folder);
    // 0, or the platform's error code of the first thing that could not be set
    // (an owner that this user may not give away, for instance); the rest is set
    // all the same.
    int finish(NativeStringView folder, const FolderIdentity& made, const FolderAttributes& attributes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrane
