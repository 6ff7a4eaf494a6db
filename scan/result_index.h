// The lookup kept beside a result list, so that asking whether a folder is already
// listed costs O(1) however long the list grows. Paths compare as the platform's
// file system compares names: exactly on POSIX, without regard to case on Windows.
// The owner of the list keeps the index in step: insert on append, erase when an
// entry leaves the list, clear with it.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "native_string.h"

namespace kestrane {

// The form under which two paths that name the same folder compare equal.
NativeString ResultKey(NativeStringView path);

class ResultIndex {
public:
    bool contains(NativeStringView path) const { return counts_.count(ResultKey(path)) != 0; }
    void insert(NativeStringView path) { ++counts_[ResultKey(path)]; }
    // Forgets one entry of that path; others equal to it stay known.
    void erase(NativeStringView path);
    void clear() { counts_.clear(); }

private:
    // How many list entries share a key, so that removing one of two equal entries
    // keeps the other findable.
    std::unordered_map<NativeString, std::size_t> counts_;
};

}  // namespace kestrane
