// Folders that are never listed, whatever they hold, because removing them would
// break the system: where a file system is mounted or is to be mounted, the
// file-system checker's lost+found, folders an installed package ships, on Linux
// the folders of the hierarchy that the base system makes (/media, /srv,
// /usr/local/src, ...), and on Windows the system's own folders. A protected folder counts as content of its
// parent, in both scan modes.
//
// Only candidates are asked about (folders the walk would otherwise list), so an
// ordinary folder costs nothing. What the rules need is read once per scan, when
// the first candidate comes: the mount tables at once, the package lists only when
// a candidate lies outside the user's home folder.
#pragma once

#include <functional>
#include <memory>

#include "native_string.h"

namespace kestrane {

// Where the rules read what they protect. An empty field means this machine's own;
// tests point them at fixture files.
struct ProtectionSources {
    NativeString mountTable;    // Linux: /proc/self/mountinfo
    NativeString fstab;         // Linux: /etc/fstab
    NativeString packageLists;  // Linux: /var/lib/dpkg/info, whose *.list files name what packages ship
    NativeString home;          // Linux: $HOME; package lists are not read for folders below it
    NativeString systemRoot;    // Windows: %SystemRoot%
};

// What the reader saw of a candidate and of its parent.
struct CandidateFacts {
    bool mountRoot = false;        // a file system is mounted on it
    bool parentMountRoot = false;  // its parent is where a file system is mounted
};

class ProtectedFolders {
public:
    // `startBase` is the start folder as the walk has it, with its final separator.
    // `whileReading`, when given, is called now and then while the rules read what
    // takes long (the package lists), so that the caller can keep its window alive.
    ProtectedFolders(const ProtectionSources& sources, NativeStringView startBase,
                     std::function<void()> whileReading = nullptr);
    ~ProtectedFolders();
    ProtectedFolders(const ProtectedFolders&) = delete;
    ProtectedFolders& operator=(const ProtectedFolders&) = delete;

    // `folder` is `startBase` followed by names, each with the final separator.
    bool isProtected(NativeStringView folder, const CandidateFacts& facts);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrane
