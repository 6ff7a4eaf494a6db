#include "list_removal.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "background_steps.h"
#include "path_rules.h"
#include "removal_texts.h"
#include "restore_folder.h"
#include "result_index.h"
#include "result_list_model.h"
#include "stop_flag.h"
#include "window_outputs.h"

namespace {

using kestrane::NativeString;
using kestrane::NativeStringView;

// How far the disk work may run ahead of the window taking its results.
constexpr std::size_t kFoldersAhead = 4096;

// The folder at hand, counted from one, when `taken` folders are done.
std::size_t AtHand(std::size_t taken, std::size_t total) { return std::min(taken + 1, total); }

std::size_t FoldersAhead(const WindowOutputs& outputs) {
    // A window that pumps at every call (as in the tests) goes in lock step.
    return outputs.interval().count() == 0 ? 1 : kFoldersAhead;
}

// One remover (or restorer) per start folder, made again only when the start
// changes from one folder to the next. Used on the worker thread only.
template <typename Worker>
class WorkerPerStart {
public:
    explicit WorkerPerStart(const std::vector<NativeString>& starts) : starts_(starts) {}
    Worker& operator()(std::uint32_t start) {
        if (!worker_ || start != start_) {
            worker_.emplace(starts_[start]);
            start_ = start;
        }
        return *worker_;
    }

private:
    std::vector<NativeString> starts_;  // a copy: the window may add starts meanwhile
    std::optional<Worker> worker_;
    std::uint32_t start_ = 0;
};

// What the worker gives for each step, in chunks it makes as it goes: storage for
// hundreds of thousands of results made (and touched) at once would hold up the
// window before the first folder. The worker writes an element before it publishes
// the step; the window's thread reads it after.
template <typename T>
class StepResults {
public:
    explicit StepResults(std::size_t count) : chunks_((count + kChunk - 1) / kChunk) {}
    T& forWorker(std::size_t i) {
        std::unique_ptr<T[]>& chunk = chunks_[i / kChunk];
        if (!chunk) chunk = std::make_unique<T[]>(kChunk);
        return chunk[i % kChunk];
    }
    const T& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

private:
    static constexpr std::size_t kChunk = 4096;
    std::vector<std::unique_ptr<T[]>> chunks_;
};

}  // namespace

RemovalSummary RemoveListedRows(ResultListModel& results, const std::vector<int>& rows, WindowOutputs& outputs,
                                bool stoppable, bool showProgress) {
    RemovalSummary summary;
    summary.undo.listGeneration = results.generation();
    // The worker reads the rows in place: none is added, moved or removed until the
    // removal returns (a running scan's staged folders become rows now, and the
    // window takes no other command that changes the list meanwhile).
    results.commitStaged();
    const std::size_t total = rows.size();
    StepResults<kestrane::RemovalResult> outcomes(total);
    std::vector<bool> leaving(static_cast<std::size_t>(results.size()), false);
    WorkerPerStart<kestrane::Remover> remover(results.starts());
    summary.undo.entries.reserve(total);  // growing it would copy what it holds, in one go

    BackgroundSteps steps;
    steps.count = total;
    steps.maxAhead = FoldersAhead(outputs);
    steps.stopping = [stoppable] { return stoppable && kestrane::StopRequested(); };
    steps.step = [&](std::size_t i) {
        const int row = rows[i];
        outcomes.forWorker(i) = remover(results.startIndex(row)).remove(results.nativePath(row), results.identity(row));
    };
    std::size_t taken = 0;
    // A folder the user asked to remove that is still on the disk: a line in the log.
    const auto reportStayed = [&](int row, const kestrane::RemovalResult& result) {
        summary.lastStayedLine = CannotRemoveLine(results.nativePath(row), result);
        outputs.appendLogLine(summary.lastStayedLine);
        ++summary.stayed;
    };
    steps.take = [&](std::size_t i) {
        taken = i + 1;
        const kestrane::RemovalResult& result = outcomes[i];
        const int row = rows[i];
        switch (result.outcome) {
        case kestrane::RemovalOutcome::Removed:
            leaving[static_cast<std::size_t>(row)] = true;
            // Where it stood is counted once all outcomes are known.
            summary.undo.entries.push_back(
                {NativeString(results.nativePath(row)), result.attributes, results.identity(row), result.parent,
                 results.startIndex(row), 0, row});
            ++summary.removed;
            break;
        case kestrane::RemovalOutcome::Gone:
            // Nothing to remove and nothing to say in the log; counted, since it was
            // not removed by this command either.
            leaving[static_cast<std::size_t>(row)] = true;
            ++summary.gone;
            break;
        case kestrane::RemovalOutcome::NotEmpty:
            // Not removed, and no longer a result: it leaves the list.
            leaving[static_cast<std::size_t>(row)] = true;
            reportStayed(row, result);
            break;
        case kestrane::RemovalOutcome::Changed:
        case kestrane::RemovalOutcome::Refused:
            reportStayed(row, result);
            break;
        }
    };
    steps.pump = [&] {
        // Once for each batch taken: the pump shows the latest when it is due.
        if (showProgress) {
            outputs.setStatusText(kestrane::StatusPanel::Entry, RemovalProgressText(AtHand(taken, total), total));
        }
        outputs.pumpEvents({});
    };
    std::size_t done = 0;
    try {
        done = steps.run();
    } catch (...) {
        results.removeRows(leaving);  // what is gone from the disk leaves the list all the same
        throw;
    }
    summary.notReached = total - done;

    // Entries before each removed one that stay: its row less the rows before it that leave.
    std::vector<RemovedEntry>& removed = summary.undo.entries;
    std::vector<std::size_t> byRow(removed.size());
    for (std::size_t e = 0; e < byRow.size(); ++e) byRow[e] = e;
    std::sort(byRow.begin(), byRow.end(), [&](std::size_t a, std::size_t b) { return removed[a].row < removed[b].row; });
    int row = 0;
    int leavingBefore = 0;
    for (const std::size_t e : byRow) {
        for (; row < removed[e].row; ++row) leavingBefore += leaving[static_cast<std::size_t>(row)];
        removed[e].keptBefore = removed[e].row - leavingBefore;
    }
    results.removeRows(leaving);
    summary.left = std::move(leaving);
    return summary;
}

RemovalSummary RemoveListedRows(ResultListModel& results, int first, int last, WindowOutputs& outputs,
                                bool stoppable, bool showProgress) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(std::max(last - first, 0)));
    for (int row = first; row < last; ++row) rows.push_back(row);
    return RemoveListedRows(results, rows, outputs, stoppable, showProgress);
}

void KeepForUndo(UndoRecord& kept, RemovalSummary&& done) {
    if (!done.undo.empty()) {
        kept = std::move(done.undo);
        return;
    }
    // After a new scan the kept folders come back at the end of the list, wherever
    // entries left it.
    if (kept.empty() || kept.listGeneration != done.undo.listGeneration) return;
    // Each kept folder comes back before the entry that was `keptBefore` rows down;
    // the entries above that which left the list since are no longer there.
    std::vector<int> leftBefore(done.left.size() + 1, 0);
    for (std::size_t row = 0; row < done.left.size(); ++row) leftBefore[row + 1] = leftBefore[row] + done.left[row];
    for (RemovedEntry& entry : kept.entries) {
        const std::size_t place = std::min(static_cast<std::size_t>(std::max(entry.keptBefore, 0)), done.left.size());
        entry.keptBefore -= leftBefore[place];
    }
}

std::vector<int> RowsOfSingleRemoval(const ResultListModel& results, int row) {
    // A folder listed inside starts with the selected folder's path, its final
    // separator included, compared as the file system compares names.
    const auto keyOf = [](NativeStringView path) {
        if constexpr (kestrane::kNamesCompareExactly) {
            return NativeString(path);
        } else {
            return kestrane::ResultKey(path);
        }
    };
    const NativeString folder = keyOf(kestrane::WithTrailingSeparator(results.nativePath(row)));
    const auto isInside = [&](NativeStringView path) {
        if (path.size() <= folder.size()) return false;
        if constexpr (kestrane::kNamesCompareExactly) {
            return path.substr(0, folder.size()) == folder;
        } else {
            // The key maps unit for unit: that of the path's first units, as many
            // as the folder's, is the start of the path's whole key.
            return keyOf(path.substr(0, folder.size())) == folder;
        }
    };
    std::vector<std::pair<std::ptrdiff_t, int>> inside;  // (depth, row)
    for (int other = 0; other < results.size(); ++other) {
        const NativeStringView path = results.nativePath(other);
        if (other != row && isInside(path)) {
            inside.emplace_back(std::count(path.begin(), path.end(), kestrane::kSeparator), other);
        }
    }
    // Deepest first, and in list order at one depth.
    std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> rows;
    rows.reserve(inside.size() + 1);
    for (const auto& entry : inside) rows.push_back(entry.second);
    rows.push_back(row);
    return rows;
}

UndoSummary UndoRemoval(UndoRecord& undo, ResultListModel& results, WindowOutputs& outputs) {
    UndoSummary summary;
    std::vector<RemovedEntry>& entries = undo.entries;
    const std::size_t total = entries.size();
    WorkerPerStart<kestrane::Restorer> restorer(results.starts());
    StepResults<kestrane::RestoreResult> made(total);  // for each entry

    // Made again from the last removed to the first: parents before their folders.
    const auto entryOf = [total](std::size_t step) { return total - 1 - step; };
    std::vector<std::size_t> restored;  // entries made again, last removed first
    BackgroundSteps making;
    making.count = total;
    making.maxAhead = FoldersAhead(outputs);
    making.stopping = [] { return kestrane::StopRequested(); };
    making.step = [&](std::size_t i) {
        const RemovedEntry& entry = entries[entryOf(i)];
        made.forWorker(entryOf(i)) = restorer(entry.start).recreate(entry.path, entry.identity, entry.parent);
    };
    std::size_t taken = 0;
    making.take = [&](std::size_t i) {
        taken = i + 1;
        const std::size_t e = entryOf(i);
        if (made[e].outcome == kestrane::RestoreOutcome::Restored) {
            restored.push_back(e);
        } else {
            outputs.appendLogLine(CannotRestoreLine(entries[e].path, made[e]));
            ++summary.skipped;
        }
    };
    making.pump = [&] {
        outputs.setStatusText(kestrane::StatusPanel::Entry, RestoreProgressText(AtHand(taken, total), total));
        outputs.pumpEvents({});
    };
    summary.notReached = total - making.run();
    summary.restored = restored.size();

    // Attributes and times in the order of removal: a folder's after those inside it.
    const std::vector<std::size_t> inRemovalOrder(restored.rbegin(), restored.rend());
    StepResults<int> finishErrors(inRemovalOrder.size());
    BackgroundSteps finishing;
    finishing.count = inRemovalOrder.size();
    finishing.maxAhead = making.maxAhead;
    finishing.stopping = [] { return false; };  // what was made gets its attributes
    finishing.step = [&](std::size_t i) {
        const std::size_t e = inRemovalOrder[i];
        finishErrors.forWorker(i) = restorer(entries[e].start).finish(entries[e].path, made[e].identity, entries[e].attributes);
    };
    finishing.take = [&](std::size_t i) {
        if (finishErrors[i] != 0) outputs.appendLogLine(CannotFinishLine(entries[inRemovalOrder[i]].path, finishErrors[i]));
    };
    finishing.pump = [&outputs] { outputs.pumpEvents({}); };
    finishing.run();

    // Back into the list in their former order, which is not the order of removal
    // where a command removed the folders inside one before it.
    const bool samePlaces = undo.listGeneration == results.generation();
    std::vector<std::size_t> inListOrder = inRemovalOrder;
    std::stable_sort(inListOrder.begin(), inListOrder.end(),
                     [&entries](std::size_t a, std::size_t b) { return entries[a].row < entries[b].row; });
    std::vector<int> rows;
    std::vector<ResultListModel::Entry> back;
    for (const std::size_t e : inListOrder) {
        const int rank = static_cast<int>(rows.size());
        rows.push_back(samePlaces ? entries[e].keptBefore + rank : results.size() + rank);
        back.push_back({std::move(entries[e].path), made[e].identity, entries[e].start});
    }
    results.insertRows(rows, std::move(back));
    entries.resize(summary.notReached);  // the first removed, which a stop left untried
    return summary;
}
