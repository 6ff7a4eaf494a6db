// What Debian's package manager installed: the paths named in the file lists of
// its packages (LISTS/*.list, one absolute path a line, every folder included). A
// folder a package ships (/etc/ssl/private, /etc/kernel/postinst.d, a unit's
// *.wants folder) may be empty and still be needed.
//
// The lists name paths as the packages wrote them; where /lib links to /usr/lib
// they say /lib/systemd/system, which the walk finds as /usr/lib/systemd/system.
// So listed paths are resolved through the links in their parent folders before
// they are compared. Only paths that can lead into the scanned folder are kept,
// and resolving costs a look at a folder only where it can: links in the first
// two levels of a path (/bin, /lib, /var/run ...) are always followed, deeper ones
// wherever the path so far leads into the scanned folder or above it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "path_rules.h"

namespace kestrane {

// Whether `path` is `folder` or lies below it; both absolute, without a final "/".
bool PathIsWithin(std::string_view path, std::string_view folder);

class PackageFolders {
public:
    // Reads every *.list file in `listsFolder` and keeps the resolved paths that
    // are `under` (a resolved absolute path without a final "/") or lie below it.
    // A folder that cannot be read gives nothing. `meanwhile`, when given, is called
    // between files and every few thousand lines: reading every list of a machine
    // takes tens of ms, which a caller with a window to keep alive cannot wait out.
    void load(const std::string& listsFolder, const std::string& under,
              const std::function<void()>& meanwhile = nullptr);

    // `path` is resolved, absolute, without a final "/".
    bool empty() const { return paths_.empty(); }
    bool contains(std::string_view path) const { return !paths_.empty() && paths_.find(path) != paths_.end(); }

private:
    std::unordered_set<std::string, PathHash, std::equal_to<>> paths_;
};

}  // namespace kestrane
