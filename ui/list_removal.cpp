#include "list_removal.h"

#include <memory>
#include <optional>

#include "removal_texts.h"
#include "restore_folder.h"
#include "result_list_model.h"
#include "stop_flag.h"
#include "window_outputs.h"

namespace {

// Progress texts are made every so many folders; the pump shows the latest.
constexpr std::size_t kFoldersPerProgressText = 256;

// One remover (or restorer) per start folder, made again only when the start
// changes from one entry to the next.
template <typename Worker>
class WorkerPerStart {
public:
    explicit WorkerPerStart(const ResultListModel& results) : results_(results) {}
    Worker& operator()(std::uint32_t start) {
        if (!worker_ || start != start_) {
            worker_.emplace(results_.start(start));
            start_ = start;
        }
        return *worker_;
    }

private:
    const ResultListModel& results_;
    std::optional<Worker> worker_;
    std::uint32_t start_ = 0;
};

}  // namespace

RemovalSummary RemoveListedRows(ResultListModel& results, int first, int last, WindowOutputs& outputs,
                                bool stoppable, bool showProgress) {
    RemovalSummary summary;
    summary.undo.listGeneration = results.generation();
    std::vector<bool> leaving(static_cast<std::size_t>(results.size()), false);
    WorkerPerStart<kestrane::Remover> remover(results);
    const std::size_t total = static_cast<std::size_t>(last - first);
    int keptBefore = first;
    try {
        for (int row = first; row < last; ++row) {
            if (stoppable && kestrane::StopRequested()) {
                summary.notReached = static_cast<std::size_t>(last - row);
                break;
            }
            const std::size_t done = static_cast<std::size_t>(row - first);
            if (showProgress && done % kFoldersPerProgressText == 0) {
                outputs.setStatusText(kestrane::StatusPanel::Entry, RemovalProgressText(done + 1, total));
            }
            const std::uint32_t start = results.startIndex(row);
            const kestrane::NativeStringView folder = results.nativePath(row);
            const kestrane::RemovalResult result = remover(start).remove(folder, results.identity(row));
            switch (result.outcome) {
            case kestrane::RemovalOutcome::Removed:
                leaving[static_cast<std::size_t>(row)] = true;
                summary.undo.entries.push_back({kestrane::NativeString(folder), result.attributes, start, keptBefore});
                ++summary.removed;
                break;
            case kestrane::RemovalOutcome::GoneOrNotEmpty:
                leaving[static_cast<std::size_t>(row)] = true;
                break;
            case kestrane::RemovalOutcome::Changed:
            case kestrane::RemovalOutcome::Refused:
                summary.lastStayedLine = CannotRemoveLine(folder, result);
                outputs.appendLogLine(summary.lastStayedLine);
                ++summary.stayed;
                ++keptBefore;
                break;
            }
            outputs.pumpEvents({});
        }
    } catch (...) {
        results.removeRows(leaving);  // what is gone from the disk leaves the list all the same
        throw;
    }
    results.removeRows(leaving);
    return summary;
}

UndoSummary UndoRemoval(UndoRecord& undo, ResultListModel& results, WindowOutputs& outputs) {
    UndoSummary summary;
    std::vector<RemovedEntry>& entries = undo.entries;
    const std::size_t total = entries.size();
    WorkerPerStart<kestrane::Restorer> restorer(results);

    // Made again from the last removed to the first: parents before their folders.
    struct Made {
        std::size_t entry;
        kestrane::FolderIdentity identity;
    };
    std::vector<Made> made;
    std::size_t next = total;
    while (next > 0 && !kestrane::StopRequested()) {
        const RemovedEntry& entry = entries[--next];
        const std::size_t done = total - next - 1;
        if (done % kFoldersPerProgressText == 0) {
            outputs.setStatusText(kestrane::StatusPanel::Entry, RestoreProgressText(done + 1, total));
        }
        const kestrane::RestoreResult result = restorer(entry.start).recreate(entry.path);
        if (result.outcome == kestrane::RestoreOutcome::Restored) {
            made.push_back({next, result.identity});
        } else {
            outputs.appendLogLine(CannotRestoreLine(entry.path, result));
            ++summary.skipped;
        }
        outputs.pumpEvents({});
    }
    summary.notReached = next;
    summary.restored = made.size();

    // Attributes and times in the order of removal: a folder's after those inside it.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const RemovedEntry& entry = entries[it->entry];
        if (const int error = restorer(entry.start).finish(entry.path, it->identity, entry.attributes)) {
            outputs.appendLogLine(CannotFinishLine(entry.path, error));
        }
        outputs.pumpEvents({});
    }

    // Back into the list in their former order.
    const bool samePlaces = undo.listGeneration == results.generation();
    std::vector<int> rows;
    std::vector<ResultListModel::Entry> back;
    rows.reserve(made.size());
    back.reserve(made.size());
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        RemovedEntry& entry = entries[it->entry];
        const int rank = static_cast<int>(rows.size());
        rows.push_back(samePlaces ? entry.keptBefore + rank : results.size() + rank);
        back.push_back({std::move(entry.path), it->identity, entry.start});
    }
    results.insertRows(rows, std::move(back));
    entries.resize(next);
    return summary;
}
