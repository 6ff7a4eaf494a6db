#include "folder_chain_linux.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "long_path_posix.h"
#include "path_rules.h"

namespace kestrane {
namespace {

constexpr int kBelowStartFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTypedPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Levels below the start whose descriptors stay open: the deepest ones, where
// the next folder most likely lies, and above them markers, every stride-th level,
// so that a chain that climbs back up (removal deepest first) reopens at most a
// stride of levels each time its deepest ones run out, not the whole way down
// from the start. The stride is a power of two times kOpenLevels, the smallest
// that leaves at most kMarkers markers: as the chain grows, every other marker
// closes; as it shrinks, the markers kept are markers still.
constexpr std::size_t kOpenLevels = 16;
constexpr std::size_t kMarkers = 48;

std::size_t MarkerStride(std::size_t depth) {
    std::size_t stride = kOpenLevels;
    while (depth / stride > kMarkers) stride *= 2;
    return stride;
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
        if (!startFd_.valid()) {
            error = errno;
            return -1;
        }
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
        if (!startParentFd_.valid()) {
            error = errno;
            return -1;
        }
    }
    return startParentFd_.get();
}

int FolderChain::openName(int parent, const std::string& name, int& error) {
    int fd = openat(parent, name.c_str(), kBelowStartFlags);
    if (fd < 0 && IsResourceShortage(errno)) {
        // Give up every descriptor but the one in use and the start's, and try again.
        giveUpAllBut(parent);
        fd = openat(parent, name.c_str(), kBelowStartFlags);
    }
    if (fd < 0) error = errno;
    return fd;
}

void FolderChain::giveUpAllBut(int keep) {
    keepMarkers_ = false;  // there is no room for them
    for (Level& level : levels_) {
        if (level.fd.get() != keep) level.fd.reset();
    }
    if (startParentFd_.get() != keep) startParentFd_.reset();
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

    // From the deepest open level among those shared, down to the last shared one.
    int current = openStart(error);
    if (current < 0) return -1;
    std::size_t from = common;
    while (from > 0 && !levels_[from - 1].fd.valid()) --from;
    if (from > 0) current = levels_[from - 1].fd.get();
    for (std::size_t k = from; k < common; ++k) {
        const int fd = openName(current, levels_[k].name, error);
        if (fd < 0) {
            levels_.resize(k);
            return -1;
        }
        levels_[k].fd.reset(fd);
        current = fd;
    }

    // Then the names the chain does not hold yet.
    while (pos < relative.size()) {
        std::size_t end = relative.find('/', pos);
        if (end == std::string_view::npos) end = relative.size();
        Level level{std::string(relative.substr(pos, end - pos)), UniqueFd()};
        pos = end + 1;
        const int fd = openName(current, level.name, error);
        if (fd < 0) return -1;
        level.fd.reset(fd);
        levels_.push_back(std::move(level));
        current = fd;
    }
    keepWithinBudget();
    return current;
}

void FolderChain::keepWithinBudget() {
    const std::size_t depth = levels_.size();
    if (depth <= kOpenLevels) return;
    const std::size_t stride = keepMarkers_ ? MarkerStride(depth) : depth + 1;
    for (std::size_t k = 0; k + kOpenLevels < depth; ++k) {
        if ((k + 1) % stride != 0) levels_[k].fd.reset();
    }
}

}  // namespace kestrane
