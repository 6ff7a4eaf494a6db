// Paths kept in the order they were found, each stored as the length it shares
// with the path before it and the rest of it. A walk finds folders next to each
// other, so the store grows with their names rather than with their full paths:
// the levels of a deep chain found deepest first cost a few bytes each, where
// keeping every path whole would grow with the square of the depth.
//
// Read back in order only, which is how removal goes through what a scan found.
#pragma once

#include <cstddef>
#include <vector>

#include "folder_identity.h"
#include "native_string.h"

namespace kestrane {

class FoundPaths {
public:
    void append(NativeStringView path, const FolderIdentity& identity);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Characters kept for all the paths together.
    std::size_t characters() const { return text_.size(); }

    // Goes through the paths in the order appended. `path` names the current one
    // and stays valid until next() is called again.
    class Cursor {
    public:
        explicit Cursor(const FoundPaths& paths) : paths_(paths) {}
        // Moves to the next path; false after the last.
        bool next();
        NativeStringView path() const { return path_; }
        const FolderIdentity& identity() const { return paths_.entries_[index_ - 1].identity; }

    private:
        const FoundPaths& paths_;
        std::size_t index_ = 0;
        std::size_t textAt_ = 0;  // where the next entry's own part starts in text_
        NativeString path_;
    };

private:
    struct Entry {
        std::size_t shared = 0;  // leading characters in common with the path before
        std::size_t own = 0;     // characters that follow them, kept in text_
        FolderIdentity identity;
    };

    std::vector<Entry> entries_;
    NativeString text_;  // the entries' own parts, one after another
    NativeString last_;  // the path appended last, to compare the next one with
};

}  // namespace kestrane
