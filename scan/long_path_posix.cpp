#include "long_path_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace kestrane {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The longest piece handed to one openat call, well inside PATH_MAX.
constexpr std::size_t kPieceLimit = PATH_MAX / 2;

}  // namespace

int OpenFolderAnyLength(std::string_view path) {
    if (path.size() < kPieceLimit) return open(std::string(path).c_str(), kFolderFlags);

    int fd = open(path.front() == '/' ? "/" : ".", kFolderFlags);
    std::size_t pos = 0;
    while (fd >= 0 && pos < path.size()) {
        while (pos < path.size() && path[pos] == '/') ++pos;
        if (pos == path.size()) break;
        // Whole components, as many as fit in one piece; a component is at most
        // NAME_MAX bytes, so every piece holds at least one.
        std::size_t end = pos;
        while (end < path.size()) {
            std::size_t next = path.find('/', end);
            next = next == std::string_view::npos ? path.size() : next + 1;
            if (end > pos && next - pos > kPieceLimit) break;
            end = next;
        }
        const int child = openat(fd, std::string(path.substr(pos, end - pos)).c_str(), kFolderFlags);
        const int saved = errno;
        close(fd);
        errno = saved;
        fd = child;
        pos = end;
    }
    return fd;
}

int OpenParentAnyLength(std::string_view path, std::string& leaf) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::string_view trimmed = path.substr(0, end);
    const std::size_t cut = trimmed.rfind('/');
    if (cut == std::string_view::npos) {
        leaf.assign(trimmed);
        return open(".", kFolderFlags);
    }
    leaf.assign(trimmed.substr(cut + 1));
    return OpenFolderAnyLength(cut == 0 ? std::string_view("/") : trimmed.substr(0, cut));
}

}  // namespace kestrane
