// A temporary folder tree built from a list of entries, removed again, entry by
// entry and deepest first, when the fixture goes. Entries are relative paths
// written with "/":
//   "a/"          a folder (its parents are made as needed)
//   "a/f.txt"     a file
//   "l -> a"      a symbolic link to a folder, with the target as written
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "native_string.h"

namespace kestrane::testing {

class TempTree {
public:
    TempTree();
    TempTree(std::initializer_list<std::string_view> entries);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    void add(std::initializer_list<std::string_view> entries);
    void add(std::string_view entry);
    void addFile(std::string_view relative, std::string_view content = {});

    // The tree's own folder, without a final separator.
    const NativeString& root() const { return root_; }

    // The native path of `relative` (written with "/") below the root.
    NativeString path(std::string_view relative) const;

    // Results of a scan of the root, made relative again ("a/b/" for root/a/b/,
    // "" for the root itself), for comparison with expected lists.
    std::vector<NativeString> relative(const std::vector<NativeString>& paths) const;

private:
    void ensureFolder(std::string_view relative);

    struct Made {
        NativeString path;
        bool isFolder;
    };

    NativeString root_;
    std::vector<Made> made_;  // in creation order: parents before children
    std::unordered_set<NativeString> folders_;
};

}  // namespace kestrane::testing
