#include "descriptor_path_linux.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "long_path_posix.h"

namespace kestrane {

std::size_t DescriptorLimitForScan() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    // Half for the scan; the rest stays for the rest of the process.
    return static_cast<std::size_t>(limit.rlim_cur / 2);
}

DescriptorPath::DescriptorPath(std::size_t budget, std::size_t bufferSize, ReadOptions options,
                               DescriptorShortage* shortage, const FolderNameFilter* passOver)
    : scratch_{std::vector<char>(bufferSize), options},
      shortage_(shortage),
      passOver_(passOver),
      budget_(std::max<std::size_t>(budget, 2)) {}

bool DescriptorPath::fail(int code) {
    error_ = code;
    return false;
}

// Runs `open` (which returns a valid descriptor or sets errno) until it gets a
// descriptor or fails for another reason than a shortage: first after giving up
// every descriptor of this path but the top's and `spare`, then after asking
// others to give up theirs. It is tried once more after others had nothing left
// to give up: they may have given it up on their own since the last try.
template <class Open>
auto DescriptorPath::withDescriptor(int spare, Open open) {
    auto result = open();
    if (result || !IsDescriptorShortage(errno)) return result;
    shedDescriptors(spare);
    result = open();
    while (!result && IsDescriptorShortage(errno) && shortage_ != nullptr) {
        const bool freed = shortage_->relieve();
        shedDescriptors(spare);
        result = open();
        if (!freed) break;
    }
    return result;
}

bool DescriptorPath::identify(std::size_t level) {
    Level& l = levels_[level];
    if (l.idKnown) return true;
    if (!l.fd || !IdentifyFolder(l.fd.get(), l.id)) return false;
    l.idKnown = true;
    if (level >= kShortPath) deepIds_.insert(l.id);
    return true;
}

bool DescriptorPath::identifyAll() {
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (!identify(i)) return false;
    }
    return true;
}

bool DescriptorPath::idAt(std::size_t level, FileId& id) {
    if (!identify(level)) return false;
    id = levels_[level].id;
    return true;
}

// Whether a folder is already on the path, every folder of which is identified: a
// short path is searched directly, a long one through a set, so that neither
// allocates for every folder nor costs the depth of the path for every folder.
bool DescriptorPath::onPath(const FileId& id) const {
    const std::size_t direct = std::min(levels_.size(), kShortPath);
    for (std::size_t i = 0; i < direct; ++i) {
        if (levels_[i].id == id) return true;
    }
    for (const FileId& ancestor : anchorAncestors_) {
        if (ancestor == id) return true;
    }
    return levels_.size() > kShortPath && deepIds_.count(id) != 0;
}

bool DescriptorPath::enterStart(const NativeString& base, FolderEntries& out, const KeepReading& keepReading) {
    release();
    anchorAncestors_.clear();
    UniqueFd fd = withDescriptor(-1, [&] { return UniqueFd(OpenFolderAnyLength(base)); });
    if (!fd) return fail(errno);
    const bool subvolumes = MayHoldSubvolumes(fd.get());
    scratch_.subvolumes = subvolumes;
    FolderRead read;
    ReadOpenFolder(std::move(fd), /*sameMount=*/false, scratch_, out, read, keepReading);
    if (read.error != 0) return fail(read.error);
    out.setMountRoot(read.subvolumeRoot);
    const FileId id = FileIdOf(read.identity);
    if (pseudo_.isPseudo(read.fd.get(), id.device)) {
        out.clear();
        return fail(EXDEV);  // nothing of a pseudo file system is scanned, not even from inside
    }
    if (passOver_ != nullptr) out.passOver(*passOver_);
    // The start folder's descriptor is kept whatever it holds: it anchors reopening.
    push(std::move(read.fd), &id, base.size());
    levels_.back().subvolumes = subvolumes ? Subvolumes::Yes : Subvolumes::No;
    return true;
}

bool DescriptorPath::anchorAt(const NativeString& parentBase, const FileId& parentId,
                              const std::vector<FileId>& ancestors) {
    release();
    anchorAncestors_.clear();
    UniqueFd fd = withDescriptor(-1, [&] { return UniqueFd(OpenFolderAnyLength(parentBase)); });
    if (!fd) return fail(errno);
    FileId id;
    if (!IdentifyFolder(fd.get(), id) || id != parentId) return fail(ENOENT);  // moved or replaced
    anchorAncestors_ = ancestors;
    push(std::move(fd), &parentId, parentBase.size());
    return true;
}

void DescriptorPath::enterListed(std::size_t baseLength, const FileId& id) {
    levels_.push_back({UniqueFd(), id, true, false, baseLength});
    if (levels_.size() > kShortPath) deepIds_.insert(id);
}

bool DescriptorPath::enterChild(const char* name, const NativeString& base, FolderEntries& out,
                                const KeepReading& keepReading) {
    if (prefetched_ != nullptr && prefetched_->active() && takePrefetched(base, out)) return true;
    if (!levels_.back().fd && !reopenTop(base)) {
        out.clear();
        return false;
    }
    const int parentFd = levels_.back().fd.get();
    scratch_.subvolumes = topMayHoldSubvolumes();
    FolderRead read;
    withDescriptor(parentFd, [&] {
        ReadChildFolder(parentFd, name, scratch_, out, read, keepReading);
        errno = read.error;
        return read.error == 0;
    });
    if (read.error != 0) return fail(read.error);

    out.setMountRoot(read.crossed || read.subvolumeRoot);
    const bool idKnown = read.identity.known;
    const FileId id = FileIdOf(read.identity);
    Subvolumes subvolumes = levels_.back().subvolumes;  // on the same mount
    if (idKnown) {
        // Perhaps on another mount: it may be a mount of one of its own ancestors,
        // or a pseudo file system.
        if (!identifyAll()) return fail(errno);
        if (id.device != levels_.back().id.device) {
            out.setMountRoot(true);
            subvolumes = Subvolumes::Unknown;
        }
        if (onPath(id)) return fail(ELOOP);
        if (id.device != levels_.back().id.device && pseudo_.isPseudo(read.fd.get(), id.device)) {
            return fail(EXDEV);
        }
    }
    if (!read.hasSubfolders) read.fd.reset();  // kept only to ask what is mounted here
    // Read here, not taken from the prefetch: no listing of it is kept from now on.
    if (prefetched_ != nullptr && !read.crossed && prefetched_->active()) prefetched_->noteReadElsewhere(base);
    if (passOver_ != nullptr) out.passOver(*passOver_);
    push(std::move(read.fd), idKnown ? &id : nullptr, base.size());
    levels_.back().subvolumes = subvolumes;
    return true;
}

// The listing of `base` that the prefetch read in the folder entered last, when it
// has one: the folder is not opened now, but when a subfolder of it is entered,
// and then checked to be the one the listing names. The prefetch crosses no
// mount: the folder lies on its parent's.
bool DescriptorPath::takePrefetched(const NativeString& base, FolderEntries& out) {
    const std::size_t top = levels_.size() - 1;
    if (!identify(top)) return false;
    ino_t self = 0;
    if (!prefetched_->take(base, levels_[top].id, out, self)) return false;
    out.setMountRoot(false);
    if (passOver_ != nullptr) out.passOver(*passOver_);
    const FileId id{levels_[top].id.device, self};
    const Subvolumes subvolumes = levels_[top].subvolumes;
    push(UniqueFd(), &id, base.size());
    levels_.back().subvolumes = subvolumes;
    return true;
}

// Call with the top level open. Known for the levels entered on the mount of the
// level above; asked of the file system (once per device) for the others, whose
// identity is known.
bool DescriptorPath::topMayHoldSubvolumes() {
    Level& top = levels_.back();
    if (top.subvolumes == Subvolumes::Unknown) {
        const bool holds = top.idKnown ? subvolumes_.mayHold(top.fd.get(), top.id.device)
                                       : MayHoldSubvolumes(top.fd.get());
        top.subvolumes = holds ? Subvolumes::Yes : Subvolumes::No;
    }
    return top.subvolumes == Subvolumes::Yes;
}

void DescriptorPath::leave() {
    Level& level = levels_.back();
    if (level.fd) --openCount_;
    if (levels_.size() > kShortPath && level.idKnown) deepIds_.erase(level.id);
    levels_.pop_back();
    lowestMaybeOpen_ = std::min(lowestMaybeOpen_, std::max<std::size_t>(levels_.size(), 1));
}

void DescriptorPath::release() {
    while (!levels_.empty()) leave();
}

void DescriptorPath::push(UniqueFd fd, const FileId* id, std::size_t baseLength) {
    if (fd) ++openCount_;
    levels_.push_back({std::move(fd), id != nullptr ? *id : FileId{}, id != nullptr, false, baseLength});
    if (levels_.size() > kShortPath && id != nullptr) deepIds_.insert(*id);
    if (openCount_ > budget_) keepWithinBudget();
}

// Gives up a level's descriptor, identifying the folder first so that it can be
// checked when it is opened again.
void DescriptorPath::closeLevel(std::size_t index) {
    Level& level = levels_[index];
    if (!level.fd) return;
    if (!identify(index)) level.lost = true;
    level.fd.reset();
    --openCount_;
}

// Gives up descriptors of the shallowest levels until the budget holds again. The
// start folder and the folder entered last are kept.
void DescriptorPath::keepWithinBudget() {
    std::size_t i = std::max<std::size_t>(lowestMaybeOpen_, 1);
    while (openCount_ > budget_ && i + 1 < levels_.size()) closeLevel(i++);
    lowestMaybeOpen_ = i;
}

// After running out of descriptors: keep only the folder entered last and `spare`,
// the descriptor about to be used.
std::size_t DescriptorPath::shedDescriptors(int spare) {
    const std::size_t before = openCount_;
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
        if (levels_[i].fd.get() != spare) closeLevel(i);
    }
    lowestMaybeOpen_ = 1;
    return before - openCount_;
}

bool DescriptorPath::giveUpSpareDescriptors() {
    const std::size_t before = openCount_;
    for (std::size_t i = 0; i < levels_.size(); ++i) closeLevel(i);
    lowestMaybeOpen_ = 1;
    return openCount_ < before;
}

// Makes sure the folder entered last has an open descriptor. The levels nearest the
// top keep theirs for the subfolders still to come; the others are passed through.
// `path` starts with the top folder's path.
bool DescriptorPath::reopenTop(const NativeString& path) {
    const std::size_t top = levels_.size() - 1;
    if (levels_[top].fd) return true;
    std::size_t anchor = top;
    while (!levels_[anchor].fd && anchor > 0) {
        if (levels_[anchor].lost) return fail(ENOENT);
        --anchor;
    }
    if (!levels_[0].fd && anchor == 0) {
        // Even the first folder was given up for want of descriptors: opened again
        // by its path, and checked like the others.
        Level& first = levels_[0];
        UniqueFd fd = withDescriptor(-1, [&] { return UniqueFd(OpenFolderAnyLength(path.substr(0, first.baseLength))); });
        const int code = errno;
        FileId id;
        if (first.lost || !fd || !IdentifyFolder(fd.get(), id) || id != first.id) {
            for (Level& level : levels_) level.lost = true;
            return fail(!fd ? code : ENOENT);
        }
        first.fd = std::move(fd);
        ++openCount_;
        if (top == 0) return true;
    }
    const std::size_t keepFrom = std::max(anchor + 1, top > budget_ / 2 ? top - budget_ / 2 : 0);
    UniqueFd passing;  // the last level passed through without keeping it
    int current = levels_[anchor].fd.get();
    for (std::size_t k = anchor + 1; k <= top; ++k) {
        Level& level = levels_[k];
        const std::size_t from = levels_[k - 1].baseLength;
        name_.assign(path, from, level.baseLength - 1 - from);
        UniqueFd fd = withDescriptor(current, [&] { return OpenChildFolder(current, name_.c_str()); });
        const int code = errno;
        FileId id;
        if (!fd || !IdentifyFolder(fd.get(), id) || id != level.id) {
            // Moved or replaced since it was listed: what remains of it is passed over.
            for (std::size_t j = k; j <= top; ++j) levels_[j].lost = true;
            return fail(!fd ? code : ENOENT);
        }
        current = fd.get();
        if (k >= keepFrom) {
            level.fd = std::move(fd);
            ++openCount_;
            lowestMaybeOpen_ = std::min(lowestMaybeOpen_, k);
        } else {
            passing = std::move(fd);  // the one before it is closed here
        }
    }
    keepWithinBudget();
    return true;
}

}  // namespace kestrane
