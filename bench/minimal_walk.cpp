// The floor a scan is measured against on one core: a single-threaded walk that
// opens each folder relative to its parent, reads it to its end with getdents64
// into one reused buffer, counts the folders that hold nothing but "." and "..",
// and does nothing else. Subfolder names are kept in one store per depth, reused
// from folder to folder, so nothing is allocated per name or per folder once the
// walk has reached its deepest level. No output, no links followed, one
// descriptor per level.
//   bench-minimal-walk DIR
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::size_t emptyCount = 0;
std::vector<char> buffer(64 * 1024);
std::vector<std::string> namesAtDepth;  // subfolder names, NUL-separated, per depth

bool IsDot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

void Walk(int fd, std::size_t depth) {
    if (namesAtDepth.size() == depth) namesAtDepth.emplace_back();
    namesAtDepth[depth].clear();
    bool onlyDots = true;
    for (;;) {
        const long n = getdents64(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += e->d_reclen;
            if (IsDot(e->d_name)) continue;
            onlyDots = false;
            if (e->d_type == DT_DIR) namesAtDepth[depth].append(e->d_name).push_back('\0');
        }
    }
    if (onlyDots) ++emptyCount;
    for (std::size_t at = 0; at < namesAtDepth[depth].size();) {
        const char* name = namesAtDepth[depth].c_str() + at;
        at += std::char_traits<char>::length(name) + 1;
        const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) Walk(child, depth + 1);
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-minimal-walk DIR\n");
        return 64;
    }
    const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    Walk(fd, 0);
    std::printf("%zu\n", emptyCount);
    return 0;
}
