// Removal of a folder the scan listed: that very folder, or nothing.
//
// The folder is named by its path, the identity its listing carried, and the start
// folder of its scan. The start folder is opened as the user typed it (links in the
// typed path are the user's choice); below it no link is ever followed, the folder
// found at the end must be the one listed, and it is removed only by the system's
// remove-empty-folder call, which refuses a folder that holds anything.
#pragma once

#include <memory>

#include "folder_attributes.h"
#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

enum class RemovalOutcome {
    Removed,   // the listed folder is gone from the disk, by this call
    Gone,      // already gone from the disk: nothing to remove
    NotEmpty,  // it holds something now, and stays; `error` is the system's code for that
    Changed,   // since the scan the path runs through a link, or leads to another folder
    Refused,   // the system refused; `error` says why
};

struct RemovalResult {
    RemovalOutcome outcome = RemovalOutcome::Refused;
    int error = 0;                // the platform's error code, for NotEmpty and Refused
    // For Removed: the folder as it was just before it went, but for its times when
    // a folder inside it was removed before by the same remover: those are the times
    // it had before that.
    FolderAttributes attributes;
    // For Removed: the folder that held it, as it was when the folder went (unknown
    // when the system would not tell). Undo makes the folder again in that one only.
    FolderIdentity parent;
};

// Removes listed folders of one scan, one after the other. The folders on the way
// down from the start stay open between calls, so that removing many folders with
// the same parents costs little more than one system call each. Paths of any
// length work.
class Remover {
public:
    explicit Remover(NativeStringView start);
    ~Remover();
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;

    // `folder` is a result of a scan of the start folder, with its identity.
    RemovalResult remove(NativeStringView folder, const FolderIdentity& identity);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One folder alone.
RemovalResult RemoveListedFolder(NativeStringView start, NativeStringView folder, const FolderIdentity& identity);

// What a refusal is, as far as the user is told.
enum class RefusalKind { Permission, Busy, ReadOnlyFileSystem, NotSupported, Other };
RefusalKind KindOfRefusal(int error);

}  // namespace kestrane
