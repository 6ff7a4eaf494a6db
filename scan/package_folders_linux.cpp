#include "package_folders_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace kestrane {
namespace {

constexpr std::string_view kListSuffix = ".list";

// Links this close to the root are followed whatever the scanned folder.
constexpr std::size_t kAlwaysResolvedDepth = 2;

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path != "/") path.push_back('/');
    path.append(name);
    return path;
}

std::size_t DepthOf(std::string_view path) {
    return path == "/" ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

std::string_view ParentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// Resolves the links in the parent folders of listed paths, each folder once. A
// folder that cannot lead into the scanned folder resolves to nothing (an empty
// string). The lists name a folder's entries one after another, so the last
// answer is kept at hand as well.
class ParentResolver {
public:
    explicit ParentResolver(const std::string& under) : under_(under) {}

    // `raw` is absolute, without a final "/".
    const std::string& resolve(std::string_view raw) {
        if (lastResolved_ != nullptr && raw == lastRaw_) return *lastResolved_;
        const std::string& resolved = resolveUncached(raw);
        lastRaw_.assign(raw);
        lastResolved_ = &resolved;
        return resolved;
    }

    // Whether a path resolved to `path` may lead into the scanned folder.
    bool leadsIn(std::string_view path) const {
        return !path.empty() && (PathIsWithin(path, under_) || PathIsWithin(under_, path));
    }

private:
    const std::string& resolveUncached(std::string_view raw) {
        const auto known = folders_.find(raw);
        if (known != folders_.end()) return known->second;
        std::string resolved;
        if (raw == "/") {
            resolved = "/";
        } else {
            const std::string parent = resolveUncached(ParentOf(raw));
            if (DepthOf(raw) <= kAlwaysResolvedDepth || leadsIn(parent)) {
                resolved = Join(parent, raw.substr(raw.rfind('/') + 1));
                struct stat st {};
                if (lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                    char* real = realpath(resolved.c_str(), nullptr);
                    if (real != nullptr) resolved = real;
                    std::free(real);
                }
                if (DepthOf(raw) > kAlwaysResolvedDepth && !leadsIn(resolved)) resolved.clear();
            }
        }
        // Node-based: references handed out stay valid as the map grows.
        return folders_.emplace(std::string(raw), std::move(resolved)).first->second;
    }

    const std::string& under_;
    std::unordered_map<std::string, std::string, PathHash, std::equal_to<>> folders_;
    std::string lastRaw_;
    const std::string* lastResolved_ = nullptr;
};

// The first two components of `path` ("/usr/share" of "/usr/share/doc/x"), or the
// whole of a shorter path.
std::string_view TopOf(std::string_view path) {
    const std::size_t second = path.find('/', 1);
    if (second == std::string_view::npos) return path;
    return path.substr(0, std::min(path.find('/', second + 1), path.size()));
}

// Reads whole files into storage kept from one file to the next.
class FileText {
public:
    // The text of the file `name` in `folder`; empty when it cannot be read.
    std::string_view read(int folder, const char* name) {
        const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        struct stat st {};
        // One byte more than the size lets the end be seen in the first read.
        if (fstat(fd, &st) == 0 && st.st_size >= 0) reserve(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t used = 0;
        for (;;) {
            if (used == capacity_) reserve(capacity_ * 2);
            const ssize_t n = ::read(fd, storage_.get() + used, capacity_ - used);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            used += static_cast<std::size_t>(n);
        }
        close(fd);
        return std::string_view(storage_.get(), used);
    }

private:
    void reserve(std::size_t size) {
        if (size <= capacity_) return;
        capacity_ = std::max<std::size_t>(size, 64 * 1024);
        storage_ = std::make_unique_for_overwrite<char[]>(capacity_);  // what it held is read again
    }

    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
};

}  // namespace

bool PathIsWithin(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

void PackageFolders::load(const std::string& listsFolder, const std::string& under) {
    paths_.clear();
    struct CloseFolder {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseFolder> folder(opendir(listsFolder.c_str()));
    if (!folder) return;
    ParentResolver resolver(under);
    FileText file;
    // Most paths of a list share their first two components with the path before.
    std::string lastTop;
    bool lastTopLeadsIn = false;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() <= kListSuffix.size() || name.substr(name.size() - kListSuffix.size()) != kListSuffix) {
            continue;
        }
        std::string_view rest = file.read(dirfd(folder.get()), entry->d_name);
        while (!rest.empty()) {
            const std::size_t eol = std::min(rest.find('\n'), rest.size());
            std::string_view line = rest.substr(0, eol);
            rest.remove_prefix(std::min(eol + 1, rest.size()));
            if (line == "/.") line = "/";  // how the lists name the root
            while (line.size() > 1 && line.back() == '/') line.remove_suffix(1);
            if (line.empty() || line[0] != '/') continue;
            if (line == "/") {
                if (under == "/") paths_.emplace("/");
                continue;
            }
            // Below its first two levels, a path that does not lead into the scanned
            // folder there never does (see ParentResolver).
            const std::string_view top = TopOf(line);
            if (top.size() < line.size()) {
                if (top != lastTop) {
                    lastTop.assign(top);
                    lastTopLeadsIn = resolver.leadsIn(resolver.resolve(top));
                }
                if (!lastTopLeadsIn) continue;
            }
            const std::string& parent = resolver.resolve(ParentOf(line));
            if (parent.empty()) continue;  // leads elsewhere
            std::string path = Join(parent, line.substr(line.rfind('/') + 1));
            if (PathIsWithin(path, under)) paths_.insert(std::move(path));
        }
    }
}

}  // namespace kestrane
