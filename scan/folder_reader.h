// Reads the folders of one walk, one path from the start folder down at a time.
// Each platform has its own implementation; all of them
//  - return a folder's entries with the directory bit as the platform gives it,
//    dot entries included as the platform returns them;
//  - never enter a link, junction or other reparse point: it is an entry, no way in;
//  - keep the number of open handles independent of the depth of the walk;
//  - refuse a folder that cannot be listed, that is already on the current path
//    (a bind mount of its own ancestor), or where a pseudo file system is mounted.
#pragma once

#include <cstddef>
#include <memory>

#include "folder_entries.h"
#include "folder_name_filter.h"
#include "native_string.h"

namespace kestrane {

// Asked between large pieces of a long listing, so that a folder of many thousand
// entries neither freezes the window nor delays a stop. Returning false ends the
// read early; the listing then proves nothing about emptiness.
class ReadControl {
public:
    virtual bool keepReading() = 0;

protected:
    ~ReadControl() = default;
};

// What a walk needs of its listings.
struct ReaderSettings {
    // A second thread may read the subfolders the walk will reach later, where the
    // platform supports it.
    bool readAhead = false;
    // Readers that read ahead from the start and keep reading whatever the work
    // (for tests); more join while they pay.
    std::size_t fewestReaders = 1;
    // Where the platform prefetches folders from the disk for its readers, it
    // does so from the start, whatever the reads wait on (for tests).
    bool prefetchAtOnce = false;
    // Each listing that may make a result carries the identity of the folder listed.
    bool keepIdentities = true;
    // Every file of a listing is kept by name, and "." and "..". Without, a folder's
    // first file stands for all of them: enough to tell that it holds one, and a
    // folder of 50,000 files costs the walk one entry instead of 50,000 (to visit,
    // and to hold while it is read ahead); the dot entries, which are never
    // entered, are left out, so an empty folder's listing holds nothing. For a walk
    // that shows no entry's name.
    bool keepFileNames = true;
};

class FolderReader {
public:
    // Subfolders that `passOver` excludes are marked in every listing; it outlives
    // the reader.
    FolderReader(const ReaderSettings& settings, const FolderNameFilter& passOver);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Lists the start folder `base` (a path ending in the separator). False when it
    // cannot be listed; lastError() then tells why.
    bool enterStart(const NativeString& base, FolderEntries& out, ReadControl& control);

    // Lists `name`, a subfolder of the folder entered last, whose full path is `base`;
    // `name` is as the folder's listing gives it (FolderEntries::nameOf), NUL after.
    // Subfolders are entered in the order of that folder's listing, each once. The
    // entries given to enterStart/enterChild stay untouched until leave().
    bool enterChild(NativeStringView name, const NativeString& base, FolderEntries& out,
                    ReadControl& control);

    // Leaves the folder entered last.
    void leave();

    // The platform's error code of the last refused folder.
    int lastError() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrane
