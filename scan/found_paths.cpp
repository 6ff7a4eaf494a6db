#include "found_paths.h"

#include <algorithm>

namespace kestrane {

void FoundPaths::append(NativeStringView path, const FolderIdentity& identity) {
    const std::size_t limit = std::min(path.size(), last_.size());
    const auto differs = std::mismatch(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(limit),
                                       last_.begin());
    const auto shared = static_cast<std::size_t>(differs.first - path.begin());
    const NativeStringView own = path.substr(shared);
    // Whatever may run out of memory comes first: a path that cannot be kept
    // leaves the store as it was.
    last_.reserve(path.size());
    entries_.push_back(Entry{shared, own.size(), identity});
    try {
        text_.append(own);
    } catch (...) {
        entries_.pop_back();
        throw;
    }
    last_.resize(shared);
    last_.append(own);
}

bool FoundPaths::Cursor::next() {
    if (index_ == paths_.entries_.size()) return false;
    const Entry& entry = paths_.entries_[index_++];
    path_.resize(entry.shared);
    path_.append(paths_.text_, textAt_, entry.own);
    textAt_ += entry.own;
    return true;
}

}  // namespace kestrane
