#include "scan_folder.h"

#include <deque>
#include <string>
#include <thread>

#include "folder_entries.h"
#include "folder_reader.h"
#include "path_rules.h"
#include "stop_flag.h"

namespace kestrane {
namespace {

constexpr NativeStringView kClosingRemark = KESTRANE_NATIVE("...");

// Recursion unrolled into an explicit stack of folders, so that no depth of tree can
// exhaust the call stack. Each folder's steps for one entry are: visit it (enter a
// subfolder, or show a file's name and pump), then finish it (record the folder if
// its listing proved it empty, pump, show the name, honour a stop).
class Walk final : ReadControl {
public:
    Walk(ScanOutputs& outputs, const ScanOptions& options) : out_(outputs), reader_(options.readAhead) {}

    ScanSummary run(NativeStringView startPath) {
        ScanSummary summary;
        path_ = WithTrailingSeparator(startPath);
        if (!reader_.enterStart(path_, push(), *this)) {
            depth_ = 0;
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
        return summary;
    }

private:
    struct Folder {
        FolderEntries entries;
        std::size_t next = 0;        // the entry to visit next
        std::size_t baseLength = 0;  // length of the folder's path in path_
        bool checked = false;        // whether its own emptiness has been looked at
    };

    Folder& top() { return frames_[depth_ - 1]; }

    // Frames are kept when the walk climbs back, so their storage serves the next
    // folder at the same depth.
    FolderEntries& push() {
        if (depth_ == frames_.size()) frames_.emplace_back();
        Folder& folder = frames_[depth_++];
        folder.entries.clear();
        folder.next = 0;
        folder.baseLength = path_.size();
        folder.checked = false;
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
            out_.setStatusText(StatusPanel::Entry, name);
            out_.pumpEvents(path_);
        } else if (folder.entries.isSubfolder(entry)) {
            path_.append(name);
            path_.push_back(kSeparator);
            const std::size_t parentDepth = depth_;
            if (reader_.enterChild(name, path_, push(), *this)) return;  // finished in endFolder
            depth_ = parentDepth;
            out_.setStatusText(StatusPanel::Entry, kClosingRemark);  // not listed: passed over
            path_.resize(top().baseLength);
        }
        finishEntry();
    }

    void finishEntry() {
        Folder& folder = top();
        if (!folder.checked) {
            folder.checked = true;
            const NativeStringView base = path_;
            if (folder.entries.provesEmpty() && !out_.containsResult(base)) {
                out_.appendResult(base, folder.entries.identity());
                out_.appendLogLine(base);
            }
        }
        out_.pumpEvents(path_);
        out_.setStatusText(StatusPanel::Entry, folder.entries.nameOf(folder.entries[folder.next - 1]));
        if (StopRequested()) folder.next = folder.entries.size();
    }

    void endFolder() {
        out_.setStatusText(StatusPanel::Count, countText());
        out_.setStatusText(StatusPanel::Entry, kClosingRemark);
        reader_.leave();
        top().entries.releaseIfLarge();
        --depth_;
        if (depth_ == 0) return;
        path_.resize(top().baseLength);
        finishEntry();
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
    FolderReader reader_;
    NativeString path_;
    std::deque<Folder> frames_;  // a deque: growing it never moves a folder whose names are in use
    std::size_t depth_ = 0;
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
    return Walk(outputs, options).run(path);
}

}  // namespace kestrane
