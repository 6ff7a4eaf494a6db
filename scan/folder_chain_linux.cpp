#include "folder_chain_linux.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include "long_path_posix.h"
#include "path_rules.h"

namespace kestrane {
namespace {

constexpr int kBelowStartFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTypedPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The base of the pattern of levels kept open: 8 while the budget holds its (b-1)
// levels for each power of b of a chain millions deep; smaller bases need fewer
// descriptors for a given depth and a few more opens per level.
std::size_t PatternBase(std::size_t budget) {
    if (budget >= 40) return 8;
    if (budget >= 16) return 4;
    return 2;
}

bool IsResourceShortage(int error) { return error == EMFILE || error == ENFILE; }

// A path as the user gave it. Paths too long for one call are walked in pieces,
// which needs read permission on the way; short ones, the common case, need none.
int OpenTypedPath(const std::string& path) {
    if (path.size() < PATH_MAX) return ::open(path.c_str(), kTypedPathFlags);
    return OpenFolderAnyLength(path);
}

}  // namespace

ListedPlace PlaceOf(std::string_view start, std::string_view folder) {
    const NativeString base = WithTrailingSeparator(start);
    ListedPlace place;
    if (folder.size() < base.size() || folder.compare(0, base.size(), base) != 0) return place;
    std::string_view relative = folder.substr(base.size());
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    place.valid = true;
    if (relative.empty()) {
        place.isStart = true;
        return place;
    }
    const std::size_t cut = relative.rfind('/');
    if (cut == std::string_view::npos) {
        place.leaf = relative;
    } else {
        place.parent = relative.substr(0, cut);
        place.leaf = relative.substr(cut + 1);
    }
    return place;
}

FolderChain::FolderChain(std::string_view start) : start_(WithTrailingSeparator(start)) {}

int FolderChain::openStart(int& error) {
    if (!startFd_.valid()) {
        startFd_.reset(OpenTypedPath(start_));
        if (!startFd_.valid() && IsResourceShortage(errno) && makeRoom(-1)) startFd_.reset(OpenTypedPath(start_));
        if (!startFd_.valid()) {
            error = errno;
            return -1;
        }
        if (onOpen_) onOpen_();
    }
    return startFd_.get();
}

int FolderChain::openStartParent(std::string& leaf, int& error) {
    std::string_view trimmed = start_;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (trimmed.empty()) {
        error = EBUSY;  // the root, which nothing holds
        return -1;
    }
    const std::size_t cut = trimmed.rfind('/');
    leaf.assign(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
    if (!startParentFd_.valid()) {
        const std::string parent = cut == std::string_view::npos ? "." : cut == 0 ? "/" : std::string(trimmed.substr(0, cut));
        startParentFd_.reset(OpenTypedPath(parent));
        if (!startParentFd_.valid() && IsResourceShortage(errno) && makeRoom(-1)) {
            startParentFd_.reset(OpenTypedPath(parent));
        }
        if (!startParentFd_.valid()) {
            error = errno;
            return -1;
        }
        if (onOpen_) onOpen_();
    }
    return startParentFd_.get();
}

void FolderChain::chooseKept(std::size_t depth) {
    const std::size_t base = PatternBase(budget_);
    // For every power of the base, its multiples in the block of base times as many
    // levels that holds the deepest level. Over the budget, the finest steps go
    // first (all but the deepest level): a climb then reopens up to a step of the
    // finest kept size each level, still a fixed number however deep the chain.
    std::vector<std::size_t> steps;
    for (std::size_t step = 1; step <= depth; step *= base) {
        steps.push_back(step);
        if (step > depth / base) break;
    }
    kept_.assign(1, depth);
    for (auto step = steps.rbegin(); step != steps.rend() && kept_.size() < budget_; ++step) {
        const std::size_t block = *step > depth / base ? 0 : *step * base;
        const std::size_t first = block == 0 ? *step : depth / block * block;
        // Deepest first, so that a partly kept step keeps the levels nearest the end.
        for (std::size_t level = depth / *step * *step; level >= first && level > 0 && kept_.size() < budget_; level -= *step) {
            if (std::find(kept_.begin(), kept_.end(), level) == kept_.end()) kept_.push_back(level);
        }
    }
    std::sort(kept_.begin(), kept_.end(), std::greater<>());
}

bool FolderChain::kept(std::size_t level) const {
    return std::binary_search(kept_.begin(), kept_.end(), level, std::greater<>());
}

bool FolderChain::makeRoom(int inUse) {
    std::size_t held = 0;
    for (const Level& level : levels_) held += level.fd.valid() ? 1 : 0;
    bool closed = false;
    if (startParentFd_.valid() && startParentFd_.get() != inUse) {
        startParentFd_.reset();
        closed = true;
    }
    budget_ = std::max<std::size_t>(1, std::min(budget_, held) - 1);
    chooseKept(levels_.size());
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        if (!levels_[k].fd.valid() || levels_[k].fd.get() == inUse || kept(k + 1)) continue;
        levels_[k].fd.reset();
        closed = true;
    }
    // Kept levels over the budget: only the one in use can be, and it stays.
    return closed;
}

int FolderChain::openName(int parent, const std::string& name, int& error) {
    int fd = openat(parent, name.c_str(), kBelowStartFlags);
    // Short of descriptors: keep fewer and try again, while there are any to give up.
    while (fd < 0 && IsResourceShortage(errno) && makeRoom(parent)) {
        fd = openat(parent, name.c_str(), kBelowStartFlags);
    }
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (onOpen_) onOpen_();
    return fd;
}

int FolderChain::open(std::string_view relative, int& error) {
    // How many levels the chain shares with `relative`.
    std::size_t common = 0;
    std::size_t pos = 0;
    while (common < levels_.size() && pos < relative.size()) {
        const std::string& name = levels_[common].name;
        const std::size_t end = pos + name.size();
        const bool whole = end == relative.size() || (end < relative.size() && relative[end] == '/');
        if (!whole || relative.compare(pos, name.size(), name) != 0) break;
        pos = std::min(end + 1, relative.size());
        ++common;
    }
    levels_.resize(common);
    // Then the names the chain does not hold yet, not open so far.
    while (pos < relative.size()) {
        std::size_t end = relative.find('/', pos);
        if (end == std::string_view::npos) end = relative.size();
        levels_.push_back(Level{std::string(relative.substr(pos, end - pos)), UniqueFd()});
        pos = end + 1;
    }

    int current = openStart(error);
    if (current < 0) return -1;
    const std::size_t depth = levels_.size();
    if (depth == 0) return current;
    chooseKept(depth);

    // From the deepest open level down, keeping open only the levels the pattern
    // names for the new depth; those above the walk that it no longer names close
    // first, so that the walk never holds more than the budget and two.
    std::size_t from = depth;
    while (from > 0 && !levels_[from - 1].fd.valid()) --from;
    for (std::size_t level = 1; level < from; ++level) {
        if (!kept(level)) levels_[level - 1].fd.reset();
    }
    if (from > 0) current = levels_[from - 1].fd.get();
    for (std::size_t level = from + 1; level <= depth; ++level) {
        const int fd = openName(current, levels_[level - 1].name, error);
        if (fd < 0) {
            levels_.resize(level - 1);
            return -1;
        }
        levels_[level - 1].fd.reset(fd);
        if (level > 1 && !kept(level - 1)) levels_[level - 2].fd.reset();
        current = fd;
    }
    return current;
}

}  // namespace kestrane
