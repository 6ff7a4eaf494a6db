// What a scan writes to: the result list, the log, the two status panels and the
// event pump. The window implements it over its widgets, the command-line scanner
// over standard output, the tests over plain containers.
#pragma once

#include <cstddef>

#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

enum class StatusPanel {
    Entry = 0,  // the entry being visited, or a closing remark
    Count = 1,  // the running count of found folders
};

class ScanOutputs {
public:
    virtual ~ScanOutputs() = default;

    // The result list: exact-string lookup as the platform's file system compares
    // names, append at the end, and the number of entries. A result comes with the
    // identity of the folder its listing proved empty, which removal checks.
    virtual bool containsResult(NativeStringView folder) const = 0;
    virtual void appendResult(NativeStringView folder, const FolderIdentity& identity) = 0;
    virtual std::size_t resultCount() const = 0;
    // Appends the folder unless the list holds it already; whether it did. Outputs
    // whose lookup can answer and insert at once do both in one step.
    virtual bool appendNewResult(NativeStringView folder, const FolderIdentity& identity) {
        if (containsResult(folder)) return false;
        appendResult(folder, identity);
        return true;
    }

    virtual void appendLogLine(NativeStringView line) = 0;

    // A folder below the start that the walk could not read (`error` is the
    // platform's code; read_error.h tells what it means). It contributes nothing
    // and is never taken for an empty folder; the outputs tell the user.
    virtual void reportUnreadable(NativeStringView folder, int error) = 0;

    // Called once or twice for every entry: implementations keep the latest text and
    // show it when they next get round to it.
    virtual void setStatusText(StatusPanel panel, NativeStringView text) = 0;
    // False for outputs that show no status text: the walk then builds none.
    virtual bool showsStatusText() const { return true; }
    // False for outputs whose results are never removed: the walk then leaves
    // results without an identity, which costs a system call for each.
    virtual bool keepsIdentities() const { return true; }

    // Lets the user interface handle what is pending. Called after every entry, so
    // it must cost next to nothing when nothing is due. `currentFolder` is the
    // folder being listed, with its final separator.
    virtual void pumpEvents(NativeStringView currentFolder) = 0;
};

}  // namespace kestrane
