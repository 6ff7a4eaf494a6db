#include "descriptor_path_linux.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "long_path_posix.h"

namespace kestrane {
namespace {

constexpr int kClosed = -1;
constexpr int kLost = -2;  // moved or replaced since it was listed: not usable again

constexpr std::size_t kBufferSize = 64 * 1024;

bool IsResourceShortage(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

std::size_t DescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
    return std::clamp<std::size_t>(limit.rlim_cur / 8, 4, 64);
}

DescriptorPath::DescriptorPath(std::size_t budget, const FolderNameFilter* passOver)
    : passOver_(passOver), buffer_(kBufferSize), budget_(std::max<std::size_t>(budget, 2)) {}

DescriptorPath::~DescriptorPath() {
    while (!levels_.empty()) leave();
}

bool DescriptorPath::fail(int code) {
    error_ = code;
    return false;
}

// Whether a folder is already on the path: a short path is searched directly, a
// long one through a set, so that neither allocates for every folder nor costs
// the depth of the path for every folder.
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
    const int fd = OpenFolderAnyLength(base);
    if (fd < 0) return fail(errno);
    FolderRead read;
    // The start folder's descriptor is kept whatever it holds: it anchors reopening.
    ReadOpenFolder(fd, static_cast<dev_t>(-1), /*sameMount=*/false, buffer_, out, read, keepReading);
    if (read.error != 0) return fail(read.error);
    if (pseudo_.isPseudo(read.fd, read.id.device)) {
        close(read.fd);
        out.clear();
        return fail(EXDEV);  // nothing of a pseudo file system is scanned, not even from inside
    }
    if (passOver_ != nullptr) out.passOver(*passOver_);
    push(read.fd, read.id, base.size());
    return true;
}

bool DescriptorPath::anchorAt(const NativeString& parentBase, const FileId& parentId,
                              const std::vector<FileId>& ancestors) {
    while (!levels_.empty()) leave();
    anchorAncestors_.clear();
    const int fd = OpenFolderAnyLength(parentBase);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || FileId{st.st_dev, st.st_ino} != parentId) {
        close(fd);
        return fail(ENOENT);  // moved or replaced since it was listed
    }
    anchorAncestors_ = ancestors;
    push(fd, parentId, parentBase.size());
    return true;
}

bool DescriptorPath::enterChild(NativeStringView name, const NativeString& base, FolderEntries& out,
                                const KeepReading& keepReading) {
    if (!reopenTop(base)) {
        out.clear();
        return false;
    }
    const Level& parent = levels_.back();
    name_.assign(name);
    FolderRead read;
    ReadChildFolder(parent.fd, name_.c_str(), parent.id.device, buffer_, out, read, keepReading);
    if (IsResourceShortage(read.error)) {
        shedDescriptors(parent.fd);
        ReadChildFolder(parent.fd, name_.c_str(), parent.id.device, buffer_, out, read, keepReading);
    }
    if (read.error != 0) return fail(read.error);

    // A folder that is not identified lies on its parent's mount and holds no
    // subfolder: it can be neither of these.
    int refusal = 0;
    if (read.idKnown && onPath(read.id)) {
        refusal = ELOOP;  // a mount of one of its own ancestors
    } else if (read.idKnown && read.id.device != parent.id.device && pseudo_.isPseudo(read.fd, read.id.device)) {
        refusal = EXDEV;
    }
    if (refusal != 0 || !read.hasSubfolders) {
        if (read.fd >= 0) close(read.fd);  // kept only to ask what is mounted here
        read.fd = -1;
    }
    if (refusal != 0) return fail(refusal);
    if (passOver_ != nullptr) out.passOver(*passOver_);
    push(read.fd, read.id, base.size());
    return true;
}

void DescriptorPath::leave() {
    Level& level = levels_.back();
    closeLevel(level);
    if (levels_.size() > kShortPath) deepIds_.erase(level.id);
    levels_.pop_back();
    lowestMaybeOpen_ = std::min(lowestMaybeOpen_, std::max<std::size_t>(levels_.size(), 1));
}

void DescriptorPath::push(int fd, const FileId& id, std::size_t baseLength) {
    levels_.push_back({fd >= 0 ? fd : kClosed, id, baseLength});
    if (fd >= 0) ++openCount_;
    if (levels_.size() > kShortPath) deepIds_.insert(id);
    keepWithinBudget();
}

void DescriptorPath::closeLevel(Level& level) {
    if (level.fd >= 0) {
        close(level.fd);
        --openCount_;
        level.fd = kClosed;
    }
}

// Gives up descriptors of the shallowest levels until the budget holds again. The
// start folder and the folder entered last are kept.
void DescriptorPath::keepWithinBudget() {
    std::size_t i = std::max<std::size_t>(lowestMaybeOpen_, 1);
    while (openCount_ > budget_ && i + 1 < levels_.size()) closeLevel(levels_[i++]);
    lowestMaybeOpen_ = i;
}

// After running out of descriptors: keep only the start folder, the folder entered
// last and `spare`, the descriptor about to be used.
void DescriptorPath::shedDescriptors(int spare) {
    for (std::size_t i = 1; i + 1 < levels_.size(); ++i) {
        if (levels_[i].fd != spare) closeLevel(levels_[i]);
    }
}

int DescriptorPath::openChild(int parentFd, const char* childName) {
    int fd = OpenChildFolder(parentFd, childName);
    if (fd < 0 && IsResourceShortage(errno)) {
        shedDescriptors(parentFd);
        fd = OpenChildFolder(parentFd, childName);
    }
    return fd;
}

// Makes sure the folder entered last has an open descriptor. The levels nearest the
// top keep theirs for the subfolders still to come; the others are passed through.
// `path` starts with the top folder's path.
bool DescriptorPath::reopenTop(const NativeString& path) {
    const std::size_t top = levels_.size() - 1;
    if (levels_[top].fd >= 0) return true;
    if (levels_[top].fd == kLost) return fail(ENOENT);
    std::size_t anchor = top;
    while (levels_[anchor].fd < 0) --anchor;  // level 0 is always open
    const std::size_t keepFrom = std::max(anchor + 1, top > budget_ / 2 ? top - budget_ / 2 : 0);
    int current = levels_[anchor].fd;
    for (std::size_t k = anchor + 1; k <= top; ++k) {
        Level& level = levels_[k];
        const std::size_t from = levels_[k - 1].baseLength;
        name_.assign(path, from, level.baseLength - 1 - from);
        const int fd = openChild(current, name_.c_str());
        const int code = errno;
        struct stat st {};
        const bool same = fd >= 0 && fstat(fd, &st) == 0 && FileId{st.st_dev, st.st_ino} == level.id;
        if (k - 1 > anchor && k - 1 < keepFrom) close(current);  // passed through
        if (!same) {
            if (fd >= 0) close(fd);
            // Moved or replaced since it was listed: what remains of it is passed over.
            for (std::size_t j = k; j <= top; ++j) levels_[j].fd = kLost;
            return fail(fd < 0 ? code : ENOENT);
        }
        if (k >= keepFrom) {
            level.fd = fd;
            ++openCount_;
            lowestMaybeOpen_ = std::min(lowestMaybeOpen_, k);
        }
        current = fd;
    }
    keepWithinBudget();
    return true;
}

}  // namespace kestrane
