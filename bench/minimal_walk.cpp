// The floor a scan is measured against: a single-threaded walk that opens each
// folder relative to its parent, reads it to its end with getdents64, counts the
// folders that hold nothing but "." and "..", and does nothing else. No output, no
// links followed, one descriptor per level.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::size_t emptyCount = 0;

void Walk(int fd) {
    std::vector<char> buffer(64 * 1024);
    std::vector<std::string> subfolders;
    bool onlyDots = true;
    for (;;) {
        const long n = getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            const bool dot = e->d_name[0] == '.' &&
                             (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'));
            if (dot) continue;
            onlyDots = false;
            if (e->d_type == DT_DIR) subfolders.emplace_back(e->d_name);
        }
    }
    if (onlyDots) ++emptyCount;
    for (const std::string& name : subfolders) {
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        Walk(child);
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal-walk DIR\n");
        return 64;
    }
    const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    Walk(fd);
    std::printf("%zu\n", emptyCount);
    return 0;
}
