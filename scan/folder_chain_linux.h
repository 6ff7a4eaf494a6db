// The folders from a start folder down to the parent of the folder at hand, kept
// open between calls: consecutive folders that share parents reach them without a
// single path lookup. The start folder is opened by its path as the user gave it;
// every folder below it is opened one name at a time, relative to the one above,
// never through a link (O_NOFOLLOW). Descriptors are O_PATH ones, which need no
// read permission and serve only as the base of further *at calls. At most a few
// dozen stay open however deep the path (none but those in use once descriptors
// ran short): a level whose descriptor was given up is opened again from the
// nearest open one above it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "native_string.h"
#include "unique_fd_posix.h"

namespace kestrane {

// Where a listed folder lies below the start folder of its scan.
struct ListedPlace {
    bool valid = false;    // false: the folder does not lie below the start as listed
    bool isStart = false;  // the start folder itself
    std::string_view parent;  // names below the start, separated by "/", up to its parent
    std::string_view leaf;    // its own name
};

// `folder` is a result of a scan of `start`: the start's path with its final
// separator, then names each followed by the separator.
ListedPlace PlaceOf(std::string_view start, std::string_view folder);

class FolderChain {
public:
    explicit FolderChain(std::string_view start);

    // Opens the folder `relative` below the start ("" for the start itself). The
    // descriptor belongs to the chain and stays valid until the next call. -1 with
    // `error` set when a name cannot be opened: ELOOP or ENOTDIR when it is a link
    // or no folder, ENOENT when it is gone.
    int open(std::string_view relative, int& error);

    // The folder that holds the start folder, by the start's path as given, and the
    // start's own name in it. -1 with `error` set when there is none (the root).
    int openStartParent(std::string& leaf, int& error);

    // Gives up every descriptor the chain holds but `keep` and the start's, for a
    // caller that ran short of descriptors and is to try again; from now on only
    // those in use are kept.
    void giveUpAllBut(int keep);

private:
    struct Level {
        std::string name;
        UniqueFd fd;
    };

    int openStart(int& error);
    int openName(int parent, const std::string& name, int& error);
    void keepWithinBudget();

    std::string start_;
    UniqueFd startFd_;
    UniqueFd startParentFd_;
    std::vector<Level> levels_;
    bool keepMarkers_ = true;
};

}  // namespace kestrane
