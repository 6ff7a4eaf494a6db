// The recursive scan: walks the tree below a start folder depth first and writes
// every empty folder, the start folder included, to the outputs, each once, in the
// order the walk enters them. The start folder itself is left out when the path it
// was given as cannot remove it (start_name.h): a link, or a path ending in "." or
// "..". Progress goes to the two status panels; the event pump runs after every
// entry, and a StopFlag of 1 ends the walk after the entry at hand at every depth.
// Protected folders (protected_folders.h) are never written, and folders below the
// start that cannot be read are reported to the outputs.
//
// In nested mode a folder whose whole subtree holds nothing but folders is written
// as well: each folder is decided when the walk leaves it, so it comes after
// everything below it, and removing in list order empties such a tree from the
// bottom up.
#pragma once

#include <cstddef>
#include <vector>

#include "native_string.h"
#include "protected_folders.h"
#include "scan_outputs.h"
#include "start_name.h"

namespace kestrane {

// How a scan went. The window has no use for it; the command-line scanner does.
struct ScanSummary {
    bool startListed = false;  // false: the start folder could not be listed
    int startError = 0;        // the platform's error code when it could not
    bool stopped = false;      // the walk ended early on a stop request
    // The start folder qualified as a result but was left out, as the path it was
    // given as cannot remove it; `startName` says why.
    bool startLeftOut = false;
    StartName startName = StartName::Own;
    // The start folder qualified as a result but is one the system needs (a mount
    // point, a subvolume, ...: protected_folders.h), so it was not listed.
    bool startProtected = false;
};

struct ScanOptions {
    // Read the folders the walk will reach later on a second thread, where the
    // platform supports it. Worth it only with a second core.
    bool readAhead = true;
    // Readers that read ahead from the start and keep reading, whatever the work
    // (for tests); more join while they pay.
    std::size_t fewestReaders = 1;
    // Where folders are prefetched from the disk for the readers, from the start,
    // whatever the reads wait on (for tests).
    bool prefetchAtOnce = false;

    // Also list the folders that hold nothing but empty folders, after their
    // subfolders.
    bool nested = false;

    // Globs on a folder's own name (folder_name_filter.h): matching folders below
    // the start are not entered and count as content.
    std::vector<NativeString> exclude{};

    // Where the rules for protected folders read what they protect.
    ProtectionSources protection{};
};

// The options a scan runs with on this machine.
ScanOptions DefaultScanOptions();

// `path` is taken as the user gave it; the final separator is added when missing,
// so the empty path scans the root. Results are that path extended by entry names,
// each followed by the separator. Throws ScanFailure (scan_failure.h) when the scan
// cannot go on without passing folders over: descriptors or memory exhausted.
ScanSummary ScanFolder(NativeStringView path, ScanOutputs& outputs);  // with DefaultScanOptions()
ScanSummary ScanFolder(NativeStringView path, ScanOutputs& outputs, const ScanOptions& options);

}  // namespace kestrane
