// The work behind the window's removal commands and their undo, on the result list.
// Both are driven from the window's thread: the calls that touch the disk run on a
// second thread (background_steps.h) while this one takes their outcomes in order
// and pumps through the scan's cheap pump (WindowOutputs), which also carries their
// progress and log lines.
//
// Undo state: for every folder a command removed, what it takes to make it again
// and where its entry stood, counted in entries that stayed in the list. A command
// may remove its folders in another order than the list's (a single removal takes
// the folders inside the selected one first, deepest first), so each entry also
// keeps its row from before the command, which puts the entries back in list order.
// Undo makes
// the folders again in the reverse order of their removal, so parents come before
// the folders inside them, and gives each its attributes and times afterwards in
// the order of removal, so that making a folder does not change its parent's times
// after they were set. The times kept are those from before the command began: one
// remover serves a start folder's run of rows, and gives a folder whose folders it
// removed first the times it had before the first of them went (removal_times.h).
// It lives as long as the window.
#pragma once

#include <cstdint>
#include <vector>

#include "folder_attributes.h"
#include "native_string.h"
#include "removal_texts.h"
#include "remove_listed_folder.h"

class ResultListModel;
class WindowOutputs;

struct RemovedEntry {
    kestrane::NativeString path;
    kestrane::FolderAttributes attributes;
    kestrane::FolderIdentity identity;  // the folder's, as removed
    kestrane::FolderIdentity parent;    // the folder's that held it, when it went
    std::uint32_t start = 0;  // the start folder of its scan (ResultListModel::startIndex)
    int keptBefore = 0;       // entries before it that stayed in the list
    int row = 0;              // its row when the command began
};

struct UndoRecord {
    std::vector<RemovedEntry> entries;  // in the order removed
    std::uint64_t listGeneration = 0;   // of the list they left
    bool empty() const { return entries.empty(); }
};

struct RemovalSummary : RemovalCounts {
    kestrane::NativeString lastStayedLine;  // the log line of the last folder that stayed
    UndoRecord undo;
    std::vector<bool> left;  // by row of the list as it was: the entries that left it
};

// Removes the folders of `rows`, each row once, in the order given. Removed folders,
// folders already gone and folders no longer empty (no longer results) leave the
// list, the last with a line in the log; the others stay, each with a line in the
// log. With `stoppable`, a StopFlag of 1 ends the removal after the folder at hand.
// With `showProgress`, panel 0 counts the folders.
RemovalSummary RemoveListedRows(ResultListModel& results, const std::vector<int>& rows, WindowOutputs& outputs,
                                bool stoppable, bool showProgress);
// The rows [first, last), in list order.
RemovalSummary RemoveListedRows(ResultListModel& results, int first, int last, WindowOutputs& outputs,
                                bool stoppable, bool showProgress);

// The rows that removing the folder of `row` takes, in the order to remove them:
// the listed folders inside that folder, deepest first, and the row itself last. A
// folder that holds only listed folders (as the nested mode lists it) goes with them;
// each is still removed by its own listed identity, and only when empty.
std::vector<int> RowsOfSingleRemoval(const ResultListModel& results, int row);

// Makes `done` the removal that undo brings back, unless it removed nothing: then
// `kept`, the one before it, stays, and its folders come back in their places
// among the entries that are still listed.
void KeepForUndo(UndoRecord& kept, RemovalSummary&& done);

struct UndoSummary {
    std::size_t restored = 0;
    std::size_t skipped = 0;     // path taken, parent gone, or refused
    std::size_t notReached = 0;  // left in the record by a stop, for the next undo
};

// Makes the folders of `undo` again and puts them back into the list, in their
// former places when the list is still the one they left, at its end otherwise.
// What a stop left untried stays in `undo`.
UndoSummary UndoRemoval(UndoRecord& undo, ResultListModel& results, WindowOutputs& outputs);
