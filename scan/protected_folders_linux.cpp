// The Linux rules. Candidates are named by the walk's paths, which begin with the
// start folder as the user gave it (perhaps relative, perhaps through a link); below
// the start the walk never follows a link. So the start is resolved once, and a
// candidate's resolved path is that followed by the names below the start: no
// call per candidate. The mount tables name resolved paths, and the package lists
// are resolved as they are read. The folders the base system makes at install
// time are named by the resolved paths the hierarchy gives them.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base_system_folders_linux.h"
#include "mount_points_linux.h"
#include "package_folders_linux.h"
#include "protected_folders.h"

namespace kestrane {
namespace {

constexpr std::string_view kLostAndFound = "lost+found";

std::string Resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The start folder resolved, or at least made absolute when that fails (a path
// too long for realpath): the folder the tables would name if it has no links.
std::string ResolvedStart(const std::string& base) {
    std::string resolved = Resolved(base.empty() ? std::string("/") : base);
    if (!resolved.empty()) return resolved;
    if (!base.empty() && base[0] == '/') {
        resolved = base;
    } else {
        std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
        resolved = cwd ? std::string(cwd.get()) + "/" + base : "/" + base;
    }
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    return resolved;
}

std::string_view ParentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash);
}

// Whether the last name of `path` (final separators left out) is the file-system
// checker's folder.
bool NamedLostAndFound(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path.substr(path.rfind('/') + 1) == kLostAndFound;
}

std::string OrDefault(const NativeString& given, const char* machines) { return given.empty() ? machines : given; }

}  // namespace

struct ProtectedFolders::State {
    ProtectionSources sources;
    std::function<void()> whileReading;
    std::size_t startLength = 0;
    NativeString startBase;

    bool prepared = false;
    std::string start;  // resolved, without a final "/" (the root is "/")
    std::unordered_set<std::string, PathHash, std::equal_to<>> mountPoints;
    std::string home;  // resolved; empty when there is none to go by
    bool startInHome = false;  // and so is every candidate
    bool baseFoldersInReach = false;  // the start is or holds a folder of the base system
    bool packagesLoaded = false;
    PackageFolders packages;
    std::string scratch;

    void prepare() {
        prepared = true;
        start = ResolvedStart(startBase);
        for (const auto* table : {&sources.mountTable, &sources.fstab}) {
            const bool isFstab = table == &sources.fstab;
            const std::string text =
                ReadWholeFile(OrDefault(*table, isFstab ? "/etc/fstab" : "/proc/self/mountinfo"));
            // Candidates lie at or below the start, and lost+found is asked of
            // their parents too: no other mount point can ever match.
            const std::string_view reach = ParentOf(start);
            for (std::string& point : isFstab ? MountPointsInFstab(text) : MountPointsInMountInfo(text)) {
                if (PathIsWithin(point, reach)) mountPoints.insert(std::move(point));
            }
        }
        std::string homeFolder = sources.home;
        if (homeFolder.empty()) {
            const char* variable = std::getenv("HOME");
            homeFolder = variable != nullptr ? variable : "";
        }
        // A home of "/" would hold everything: the package lists would never count.
        if (!homeFolder.empty()) home = Resolved(homeFolder);
        if (home == "/") home.clear();
        startInHome = !home.empty() && PathIsWithin(start, home);
        baseFoldersInReach = BaseSystemFoldersWithin(start);
    }

    // The candidate's resolved path, built in `scratch`.
    std::string_view resolvedPathOf(NativeStringView folder) {
        NativeStringView below = folder.substr(std::min(startLength, folder.size()));
        while (!below.empty() && below.back() == '/') below.remove_suffix(1);
        scratch = start;
        if (!below.empty()) {
            if (scratch != "/") scratch.push_back('/');
            scratch.append(below);
        }
        return scratch;
    }

    // No table names anything a candidate could be: what the reader saw of it
    // decides alone, and its resolved path need not be built. Package lists count
    // once read, or never when the start lies in the home folder.
    bool onlyFactsCount() const {
        return mountPoints.empty() && !baseFoldersInReach &&
               (startInHome || (packagesLoaded && packages.empty()));
    }

    bool isMountPoint(std::string_view path) const {
        return !mountPoints.empty() && mountPoints.find(path) != mountPoints.end();
    }

    bool isPackaged(std::string_view path) {
        if (!home.empty() && PathIsWithin(path, home)) return false;
        if (!packagesLoaded) {
            packagesLoaded = true;
            packages.load(OrDefault(sources.packageLists, "/var/lib/dpkg/info"), start, whileReading);
        }
        return packages.contains(path);
    }
};

ProtectedFolders::ProtectedFolders(const ProtectionSources& sources, NativeStringView startBase,
                                   std::function<void()> whileReading)
    : state_(std::make_unique<State>()) {
    state_->sources = sources;
    state_->whileReading = std::move(whileReading);
    state_->startBase.assign(startBase);
    state_->startLength = startBase.size();
}

ProtectedFolders::~ProtectedFolders() = default;

bool ProtectedFolders::isProtected(NativeStringView folder, const CandidateFacts& facts) {
    State& s = *state_;
    if (!s.prepared) s.prepare();
    if (facts.mountRoot) return true;
    if (s.onlyFactsCount() && folder.size() > s.startLength) {
        // Below the start the walk follows no link: the name is the resolved one.
        return facts.parentMountRoot && NamedLostAndFound(folder);
    }
    const std::string_view path = s.resolvedPathOf(folder);
    if (s.isMountPoint(path)) return true;
    // The file-system checker's folder, at the root of a file system.
    if (NamedLostAndFound(path) &&
        (facts.parentMountRoot || s.isMountPoint(ParentOf(path)))) {
        return true;
    }
    if (s.baseFoldersInReach && IsBaseSystemFolder(path)) return true;
    return s.isPackaged(path);
}

}  // namespace kestrane
