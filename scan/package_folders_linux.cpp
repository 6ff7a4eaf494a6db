#include "package_folders_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace kestrane {
namespace {

constexpr std::string_view kListSuffix = ".list";

// Lines read between two calls of the caller's `meanwhile`: a few hundred µs.
constexpr unsigned kLinesBetweenCalls = 4096;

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

// Reads files line by line through one buffer kept from file to file: memory
// stays the same however large a list is (some name tens of thousands of paths).
class LineReader {
public:
    // False when the file `name` in `folder` cannot be opened.
    bool open(int folder, const char* name) {
        if (fd_ >= 0) close(fd_);
        fd_ = openat(folder, name, O_RDONLY | O_CLOEXEC);
        start_ = end_ = 0;
        atEnd_ = fd_ < 0;
        if (!storage_) storage_ = std::make_unique_for_overwrite<char[]>(capacity_);
        return fd_ >= 0;
    }
    ~LineReader() {
        if (fd_ >= 0) close(fd_);
    }

    // The next line, without its end of line; valid until the next call. False at
    // the end of the file (or at a read error).
    bool next(std::string_view& line) {
        for (;;) {
            char* const data = storage_.get();
            const auto* eol = static_cast<const char*>(std::memchr(data + start_, '\n', end_ - start_));
            if (eol != nullptr) {
                line = std::string_view(data + start_, static_cast<std::size_t>(eol - (data + start_)));
                start_ = static_cast<std::size_t>(eol - data) + 1;
                return true;
            }
            if (atEnd_) {
                if (start_ == end_) return false;
                line = std::string_view(data + start_, end_ - start_);  // the last line has no end of line
                start_ = end_;
                return true;
            }
            fill();
        }
    }

private:
    // Moves the unfinished line to the front and reads more after it.
    void fill() {
        std::memmove(storage_.get(), storage_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        if (end_ == capacity_) {  // a line longer than the buffer
            auto larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
            std::memcpy(larger.get(), storage_.get(), end_);
            storage_ = std::move(larger);
            capacity_ *= 2;
        }
        ssize_t n;
        do {
            n = ::read(fd_, storage_.get() + end_, capacity_ - end_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            atEnd_ = true;
        } else {
            end_ += static_cast<std::size_t>(n);
        }
    }

    int fd_ = -1;
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 64 * 1024;
    std::size_t start_ = 0;  // the next line starts here
    std::size_t end_ = 0;    // what was read ends here
    bool atEnd_ = true;
};

}  // namespace

bool PathIsWithin(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

void PackageFolders::load(const std::string& listsFolder, const std::string& under,
                          const std::function<void()>& meanwhile) {
    paths_.clear();
    struct CloseFolder {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseFolder> folder(opendir(listsFolder.c_str()));
    if (!folder) return;
    ParentResolver resolver(under);
    LineReader file;
    // Most paths of a list share their first two components with the path before.
    std::string lastTop;
    bool lastTopLeadsIn = false;
    unsigned linesToCall = kLinesBetweenCalls;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() <= kListSuffix.size() || name.substr(name.size() - kListSuffix.size()) != kListSuffix) {
            continue;
        }
        if (meanwhile) meanwhile();
        if (!file.open(dirfd(folder.get()), entry->d_name)) continue;
        std::string_view line;
        while (file.next(line)) {
            if (--linesToCall == 0) {
                linesToCall = kLinesBetweenCalls;
                if (meanwhile) meanwhile();
            }
            if (line == "/.") line = "/";  // how the lists name the root
            while (line.size() > 1 && line.back() == '/') line.remove_suffix(1);
            if (line.empty() || line[0] != '/') continue;
            if (line == "/") {
                if (under == "/") paths_.emplace("/");
                continue;
            }
            // Below its first two levels, a path that does not lead into the scanned
            // folder there never does (see ParentResolver). lastTop always has two
            // components, so a path below it has the same first two, found without
            // looking for them.
            if (!lastTop.empty() && line.size() > lastTop.size() && line[lastTop.size()] == '/' &&
                line.starts_with(lastTop)) {
                if (!lastTopLeadsIn) continue;
            } else if (const std::string_view top = TopOf(line); top.size() < line.size()) {
                lastTop.assign(top);
                lastTopLeadsIn = resolver.leadsIn(resolver.resolve(top));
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
