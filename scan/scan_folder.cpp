#include "scan_folder.h"

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "folder_entries.h"
#include "folder_reader.h"
#include "path_rules.h"
#include "read_error.h"
#include "scan_failure.h"
#include "stop_flag.h"

namespace kestrane {
namespace {

constexpr NativeStringView kClosingRemark = KESTRANE_NATIVE("...");

// Recursion unrolled into an explicit stack of folders, so that no depth of tree can
// exhaust the call stack. Each folder's steps for one entry are: visit it (enter a
// subfolder, or show a file's name and pump), then finish it (record the folder if
// its listing proved it empty, pump, show the name, honour a stop).
//
// In nested mode every folder is decided when the walk leaves it instead, from
// what its own listing held and what was decided for its subfolders: the walk
// keeps one flag per folder on its path, and nothing is listed twice or read again.
class Walk final : ReadControl {
public:
    Walk(ScanOutputs& outputs, const ScanOptions& options, NativeStringView startPath)
        : out_(outputs),
          nested_(options.nested),
          showsStatus_(outputs.showsStatusText()),
          passOver_(options.exclude),
          reader_(ReaderSettings{.readAhead = options.readAhead,
                                 .fewestReaders = options.fewestReaders,
                                 .prefetchAtOnce = options.prefetchAtOnce,
                                 .keepIdentities = outputs.keepsIdentities(),
                                 .keepFileNames = showsStatus_},
                  passOver_),
          path_(WithTrailingSeparator(startPath)),
          startName_(StartNameOf(startPath)),
          // The package lists are read at the first candidate outside the home
          // folder: the window keeps handling events meanwhile.
          protection_(options.protection, path_, [this] { out_.pumpEvents(path_); }) {}

    ScanSummary run() {
        ScanSummary summary;
        if (!reader_.enterStart(path_, push(), *this)) {
            setDepth(0);
            out_.setStatusText(StatusPanel::Entry, kClosingRemark);
            summary.startError = reader_.lastError();
            return summary;
        }
        summary.startListed = true;
        while (depth_ > 0) {
            Folder& folder = top();
            if (folder.next < folder.entries.size()) {
                visitNextEntry();
            } else {
                endFolder();
            }
        }
        summary.stopped = StopRequested();
        summary.startName = startName_;
        summary.startLeftOut = startLeftOut_;
        summary.startProtected = startProtected_;
        return summary;
    }

private:
    struct Folder {
        FolderEntries entries;
        std::size_t next = 0;        // the entry to visit next
        std::size_t baseLength = 0;  // length of the folder's path in path_
        bool checked = false;        // whether its own emptiness has been looked at
        // Nested mode: every entry visited so far is a dot entry or a subfolder
        // that holds only empty folders and is not protected.
        bool onlyEmptyFolders = true;
        bool hasSubfolders = false;
    };

    // The folder the walk is in: kept at hand, as it is asked for at every entry.
    Folder& top() { return *top_; }
    void setDepth(std::size_t depth) {
        depth_ = depth;
        top_ = depth == 0 ? nullptr : frames_[depth - 1].get();
    }

    // Frames are kept when the walk climbs back, so their storage serves the next
    // folder at the same depth.
    FolderEntries& push() {
        if (depth_ == frames_.size()) frames_.push_back(std::make_unique<Folder>());
        Folder& folder = *frames_[depth_++];
        top_ = &folder;
        folder.entries.clear();
        folder.next = 0;
        folder.baseLength = path_.size();
        folder.checked = false;
        folder.onlyEmptyFolders = true;
        folder.hasSubfolders = false;
        return folder.entries;
    }

    bool keepReading() override {
        out_.pumpEvents(path_);
        return !StopRequested();
    }

    void visitNextEntry() {
        Folder& folder = top();
        const FolderEntries::Entry& entry = folder.entries[folder.next++];
        const NativeStringView name = folder.entries.nameOf(entry);
        if (!entry.isFolder) {
            folder.onlyEmptyFolders = false;
            if (showsStatus_) out_.setStatusText(StatusPanel::Entry, name);
            out_.pumpEvents(path_);
        } else if (folder.entries.isSubfolder(entry)) {
            folder.hasSubfolders = true;
            path_.append(name);
            path_.push_back(kSeparator);
            const std::size_t parentDepth = depth_;
            if (reader_.enterChild(name, path_, push(), *this)) return;  // finished in endFolder
            setDepth(parentDepth);
            folder.onlyEmptyFolders = false;
            reportUnreadable(reader_.lastError());
            if (showsStatus_) out_.setStatusText(StatusPanel::Entry, kClosingRemark);  // not listed: passed over
            path_.resize(folder.baseLength);
        } else if (entry.passedOver) {
            folder.onlyEmptyFolders = false;
        }
        finishEntry();
    }

    // A folder is looked at once, after the first entry of its listing, or as it
    // is left when its listing names nothing the walk visits (an empty folder,
    // listed without its dot entries when no entry's name is shown).
    void checkFolder() {
        Folder& folder = top();
        if (folder.checked) return;
        folder.checked = true;
        if (!nested_ && folder.entries.provesEmpty() && !isProtected()) appendResult(folder);
    }

    void finishEntry() {
        Folder& folder = top();
        checkFolder();
        out_.pumpEvents(path_);
        if (showsStatus_) out_.setStatusText(StatusPanel::Entry, folder.entries.nameOf(folder.entries[folder.next - 1]));
        if (StopRequested()) {
            // What was not visited is not known to be empty.
            for (std::size_t i = folder.next; i < folder.entries.size(); ++i) {
                if (!IsDotEntry(folder.entries.nameOf(folder.entries[i]))) folder.onlyEmptyFolders = false;
            }
            folder.next = folder.entries.size();
        }
    }

    void endFolder() {
        checkFolder();
        bool onlyEmptyFolders = false;  // what the parent learns of this folder
        if (nested_ && holdsOnlyEmptyFolders(top())) {
            onlyEmptyFolders = !isProtected();
            if (onlyEmptyFolders) appendResult(top());
        }
        if (showsStatus_) {
            out_.setStatusText(StatusPanel::Count, countText());
            out_.setStatusText(StatusPanel::Entry, kClosingRemark);
        }
        reader_.leave();
        top().entries.releaseIfLarge();
        setDepth(depth_ - 1);
        if (depth_ == 0) return;
        if (!onlyEmptyFolders) top().onlyEmptyFolders = false;
        path_.resize(top().baseLength);
        finishEntry();
    }

    // `folder` is the one at the top, path_, unless the list holds it already. The
    // start folder is left out when the path it was given as cannot remove it; it
    // is a result for nothing else.
    void appendResult(const Folder& folder) {
        if (depth_ == 1 && startName_ != StartName::Own) {
            if (!out_.containsResult(path_)) startLeftOut_ = true;
            return;
        }
        if (out_.appendNewResult(path_, folder.entries.identity())) out_.appendLogLine(path_);
    }

    // Nested mode, when the walk leaves the folder: its listing named everything it
    // holds, and that is nothing but subfolders that themselves qualified (or, with
    // no subfolder at all, nothing: the listing proved it empty).
    static bool holdsOnlyEmptyFolders(const Folder& folder) {
        return folder.onlyEmptyFolders && folder.entries.complete() &&
               (folder.hasSubfolders || folder.entries.provesEmpty());
    }

    // Asked only of a folder about to be listed: the folder at the top, path_.
    bool isProtected() {
        CandidateFacts facts;
        facts.mountRoot = top().entries.mountRoot();
        facts.parentMountRoot = depth_ >= 2 && frames_[depth_ - 2]->entries.mountRoot();
        const bool needed = protection_.isProtected(path_, facts);
        if (needed && depth_ == 1) startProtected_ = true;
        return needed;
    }

    // path_ names the folder that could not be entered. After a stop, a listing cut
    // short is no failure; refusals by design are not failures either.
    void reportUnreadable(int error) {
        if (StopRequested() || IsDeliberatePassOver(error)) return;
        out_.reportUnreadable(path_, error);
    }

    // "共找到" count "个空文件夹", rebuilt only when the count has changed.
    NativeStringView countText() {
        const std::size_t count = out_.resultCount();
        if (count != shownCount_ || countText_.empty()) {
            shownCount_ = count;
            const std::string digits = std::to_string(count);
            countText_ = KESTRANE_NATIVE("共找到");
            countText_.append(digits.begin(), digits.end());
            countText_ += KESTRANE_NATIVE("个空文件夹");
        }
        return countText_;
    }

    ScanOutputs& out_;
    const bool nested_;
    const bool showsStatus_;
    const FolderNameFilter passOver_;
    // The reader keeps no reference to these (its read-ahead copies what its
    // threads read), so the order of the members does not matter to them. Each
    // folder on its own: growing the stack never moves one whose names are in use.
    std::vector<std::unique_ptr<Folder>> frames_;
    std::size_t depth_ = 0;
    Folder* top_ = nullptr;  // frames_[depth_ - 1]
    FolderReader reader_;
    NativeString path_;
    const StartName startName_;
    bool startLeftOut_ = false;
    bool startProtected_ = false;
    ProtectedFolders protection_;
    NativeString countText_;
    std::size_t shownCount_ = 0;
};

}  // namespace

ScanOptions DefaultScanOptions() {
    ScanOptions options;
    options.readAhead = std::thread::hardware_concurrency() > 1;
    return options;
}

ScanSummary ScanFolder(NativeStringView path, ScanOutputs& outputs) {
    return ScanFolder(path, outputs, DefaultScanOptions());
}

ScanSummary ScanFolder(NativeStringView path, ScanOutputs& outputs, const ScanOptions& options) {
    try {
        return Walk(outputs, options, path).run();
    } catch (const std::bad_alloc&) {
        // Thrown out of the walk, whose memory is free again by now.
        throw ScanFailure(ScanFailure::Kind::OutOfMemory);
    }
}

}  // namespace kestrane
