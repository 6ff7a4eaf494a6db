// The times of folders that hold removed folders, as they were before the first
// folder inside each went. Removing a folder changes its parent's modification
// time; when the parent is removed later in the same batch, undo is to make it
// again with the times it had before the batch began, not those the removal of its
// folders left it. A remover keeps one of these for its batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "folder_attributes.h"
#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

class TimesBeforeRemoval {
public:
    // Whether a folder about to be removed lies in another folder than the one
    // removed before it: then its parent's times are to be kept first. Folders of one
    // parent follow one another, so this asks the system once for each run of them.
    bool parentChanged(NativeStringView parent) {
        if (hasLastParent_ && parent == lastParent_) return false;
        lastParent_.assign(parent);
        hasLastParent_ = true;
        return true;
    }

    // Before a folder inside `parent` is removed, with the parent's times then. Only
    // the first call for a parent counts: later ones come after a removal in it.
    void keep(const FolderIdentity& parent, std::int64_t accessed, std::int64_t modified) {
        if (!parent.known) return;
        times_.try_emplace(FolderKey(parent), Kept{parent, accessed, modified});
    }

    // When `folder` itself is removed: the times kept for it, if a folder inside it
    // went before, replace those it had just before it went.
    void giveBack(const FolderIdentity& folder, FolderAttributes& attributes) {
        const auto kept = times_.find(FolderKey(folder));
        if (kept == times_.end()) return;
        if (SameFolder(kept->second.identity, folder)) {
            attributes.accessed = kept->second.accessed;
            attributes.modified = kept->second.modified;
        }
        times_.erase(kept);  // the folder is gone; its key may be given to another
    }

private:
    struct Kept {
        FolderIdentity identity;
        std::int64_t accessed;
        std::int64_t modified;
    };
    std::unordered_map<FolderKey, Kept, FolderKeyHash> times_;
    NativeString lastParent_;  // the parent of the folder removed last, as given
    bool hasLastParent_ = false;
};

}  // namespace kestrane
