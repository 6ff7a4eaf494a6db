#include "base_system_folders_linux.h"

#include <algorithm>
#include <iterator>

#include "package_folders_linux.h"

namespace kestrane {
namespace {

// The folders of the Filesystem Hierarchy Standard that may be empty on a working
// system, with those Debian's base-files makes at install time.
constexpr std::string_view kBaseSystemFolders[] = {
    "/boot",           "/etc/opt",          "/home",          "/media",
    "/mnt",            "/opt",              "/root",          "/run/lock",
    "/srv",            "/usr/local",        "/usr/local/bin", "/usr/local/etc",
    "/usr/local/games", "/usr/local/include", "/usr/local/lib", "/usr/local/sbin",
    "/usr/local/share", "/usr/local/share/man", "/usr/local/src", "/usr/src",
    "/var/backups",    "/var/cache",        "/var/local",     "/var/lock",
    "/var/log",        "/var/mail",         "/var/opt",       "/var/tmp",
};

}  // namespace

bool IsBaseSystemFolder(std::string_view path) {
    return std::find(std::begin(kBaseSystemFolders), std::end(kBaseSystemFolders), path) !=
           std::end(kBaseSystemFolders);
}

bool BaseSystemFoldersWithin(std::string_view folder) {
    return std::any_of(std::begin(kBaseSystemFolders), std::end(kBaseSystemFolders),
                       [folder](std::string_view base) { return PathIsWithin(base, folder); });
}

}  // namespace kestrane
