// The folders from a start folder down to the parent of the folder at hand, kept
// open between calls: consecutive folders that share parents reach them without a
// single path lookup. The start folder is opened by its path as the user gave it;
// every folder below it is opened one name at a time, relative to the one above,
// never through a link (O_NOFOLLOW). Descriptors are O_PATH ones, which need no
// read permission and serve only as the base of further *at calls.
//
// However deep the path, at most kMostHeld descriptors are open at once, the walk
// down included: the start's, its parent's, and a fixed budget of levels below it.
// Which levels stay open follows a pattern in base b (8 normally): of the level
// numbers that are multiples of b^j, those in the same block of b^(j+1) levels as
// the deepest level, for every j; that is, the deepest few levels, then every b-th
// level up to a multiple of b^2, every b^2-th up to a multiple of b^3, and so on.
// Climbing back up one level (removal deepest first) always finds the levels the
// pattern names for the new deepest level below the nearest one still open, so a
// level is reopened at most once per power of b: a climb of n levels costs about
// n * log_b(n) opens, 3 to 4 a level for chains of thousands. When the pattern names
// more levels than the budget allows (chains millions deep, or a shrunken budget),
// the finest steps stay closed first: a climb then reopens up to the finest step
// kept for each level, and the shallow markers still spare it the way from the
// start. A descriptor
// shortage (EMFILE, ENFILE) lowers the budget below what was held, closes the
// levels over it and tries again, as long as there is one to give up (then the
// open fails with that error); it never leaves the chain reopening every level
// from the start.
#pragma once

#include <cstddef>
#include <functional>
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
    // descriptor belongs to the chain and stays valid until the next call. Asked for
    // the same folder as the call before, it hands out the same descriptor, held
    // open meanwhile, and opens nothing. -1 with `error` set when a name cannot be
    // opened: ELOOP or ENOTDIR when it is a link or no folder, ENOENT when it is gone.
    int open(std::string_view relative, int& error);

    // The folder that holds the start folder, by the start's path as given, and the
    // start's own name in it. -1 with `error` set when there is none (the root).
    int openStartParent(std::string& leaf, int& error);

    // The most descriptors a chain holds at once, and the levels below the start it
    // keeps open between calls unless a shortage made it keep fewer.
    static constexpr std::size_t kMostHeld = 64;
    static constexpr std::size_t kLevelBudget = kMostHeld - 4;  // start, its parent, the walk's two

    // Called after every folder the chain opens below the start, for tests that
    // watch what a walk costs.
    void onOpen(std::function<void()> observer) { onOpen_ = std::move(observer); }

    // Keeps fewer descriptors after a shortage, its own or a caller's that is to try
    // again: lowers the budget below what is held and closes the levels over it, and
    // the start's parent, all but `inUse` (-1: none), a descriptor the chain handed
    // out or is opening from. False when there was nothing to give up.
    bool makeRoom(int inUse);

private:
    struct Level {
        std::string name;
        UniqueFd fd;
    };

    int openStart(int& error);
    int openName(int parent, const std::string& name, int& error);
    void chooseKept(std::size_t depth);
    bool kept(std::size_t level) const;

    std::string start_;
    UniqueFd startFd_;
    UniqueFd startParentFd_;
    std::vector<Level> levels_;
    std::size_t budget_ = kLevelBudget;
    std::vector<std::size_t> kept_;  // levels (1 for levels_[0]) to keep open, deepest first
    std::function<void()> onOpen_;
};

}  // namespace kestrane
