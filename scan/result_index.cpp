#include "result_index.h"

#include <algorithm>

namespace kestrane {
namespace {

// Calls `use` with the key of `path`: the path itself where names compare exactly,
// so that the lookup made for every found folder copies nothing.
template <typename Use>
auto WithKey(NativeStringView path, Use use) {
    if constexpr (kNamesCompareExactly) {
        return use(path);
    } else {
        const NativeString key = ResultKey(path);
        return use(NativeStringView(key));
    }
}

// The first table holds this many keys; each next one twice as many as there are.
constexpr std::size_t kFirstRoom = 1024;

// Keys moved to the larger table at each insert: the older table, holding n keys,
// is empty after n / 2 inserts, while the larger one, sized for 2 n, holds 1.5 n at
// most by then.
constexpr int kKeysMovedPerInsert = 2;

}  // namespace

std::size_t* ResultIndex::find(NativeStringView key) const {
    Storage& s = *storage_;
    if (const auto it = s.current.find(key); it != s.current.end()) return &it->second;
    if (s.older.empty()) return nullptr;
    if (const auto it = s.older.find(key); it != s.older.end()) return &it->second;
    return nullptr;
}

void ResultIndex::insertKey(NativeStringView key) {
    if (std::size_t* count = find(key)) {
        ++*count;
        return;
    }
    Storage& s = *storage_;
    if (s.current.size() >= s.room) startLargerTable();
    s.current.emplace(Key(key, s.current.get_allocator()), 1);
    moveSomeKeysAcross();
}

void ResultIndex::eraseKey(NativeStringView key) {
    Storage& s = *storage_;
    for (Counts* table : {&s.current, &s.older}) {
        const auto it = table->find(key);
        if (it == table->end()) continue;
        if (--it->second == 0) table->erase(it);
        return;
    }
}

void ResultIndex::startLargerTable() {
    Storage& s = *storage_;
    // Left over only if erasing kept pace with inserting; moved now, as the older
    // table is about to take the current one's place.
    while (!s.older.empty()) moveSomeKeysAcross();
    // Both tables allocate from the same arena, so swapping them moves no key.
    s.current.swap(s.older);
    s.room = std::max(kFirstRoom, 2 * s.older.size());
    s.current.reserve(s.room);
}

void ResultIndex::moveSomeKeysAcross() {
    Storage& s = *storage_;
    for (int i = 0; i < kKeysMovedPerInsert && !s.older.empty(); ++i) {
        // The node itself moves: its key is neither copied nor hashed again.
        s.current.insert(s.older.extract(s.older.begin()));
    }
}

bool ResultIndex::contains(NativeStringView path) const {
    return WithKey(path, [this](NativeStringView key) { return find(key) != nullptr; });
}

void ResultIndex::insert(NativeStringView path) {
    WithKey(path, [this](NativeStringView key) { insertKey(key); });
}

void ResultIndex::erase(NativeStringView path) {
    WithKey(path, [this](NativeStringView key) { eraseKey(key); });
}

}  // namespace kestrane
