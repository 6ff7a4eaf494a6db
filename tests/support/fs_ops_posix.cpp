/*
 * Makes and removes the fixture's entries relative to an open descriptor of their parent folder,
 * so the full path never has to fit in one system call. Each operation hands AtParent a small
 * call, and AtParent turns its result into 0 or an errno value.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "fs_ops.h"
#include "long_path_posix.h"

namespace kestrane::testing {
namespace {

// Runs `call(parentFd, leaf)` in the folder that holds `path`, whatever its length.
template <typename Call>
int AtParent(const NativeString& path, Call call) {
    std::string leaf;
    const int parent = OpenParentAnyLength(path, leaf);
    if (parent < 0) return errno;
    // errno is read before close, which could overwrite it.
    const int rc = call(parent, leaf.c_str()) == 0 ? 0 : errno;
    close(parent);
    return rc;
}

}  // namespace

NativeString NativeFromUtf8(std::string_view relative) { return NativeString(relative); }

NativeString MakeTempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestrane-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // string.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

int MakeFolder(const NativeString& path) {
    return AtParent(path, [](int fd, const char* leaf) { return mkdirat(fd, leaf, 0755); });
}

int MakeFile(const NativeString& path, std::string_view content) {
    return AtParent(path, [content](int fd, const char* leaf) {
        // O_EXCL makes an existing entry an error instead of overwriting it.
        const int file = openat(fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0) return -1;
        const bool written = write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        close(file);
        return written ? 0 : -1;
    });
}

int MakeFolderLink(const NativeString& path, const NativeString& target) {
    return AtParent(path, [&target](int fd, const char* leaf) { return symlinkat(target.c_str(), fd, leaf); });
}

int RemoveFile(const NativeString& path) {
    // Without AT_REMOVEDIR, unlinkat removes a link itself and refuses a folder.
    return AtParent(path, [](int fd, const char* leaf) { return unlinkat(fd, leaf, 0); });
}

bool CanMakeLinks() { return true; }

}  // namespace kestrane::testing
