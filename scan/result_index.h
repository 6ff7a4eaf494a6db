// The lookup kept beside a result list, so that asking whether a folder is already
// listed costs O(1) however long the list grows. Paths compare as the platform's
// file system compares names: exactly on POSIX, without regard to case on Windows.
// The owner of the list keeps the index in step: insert on append, erase when an
// entry leaves the list, clear with it.
//
// No insert stops to relink every key: a table that is full hands its keys over to
// one twice its size a few at each later insert, instead of growing at once (which,
// at hundreds of thousands of keys, would hold up the caller for tens of ms).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "native_string.h"

namespace kestrane {

// The form under which two paths that name the same folder compare equal, on a
// platform where names do not compare exactly (Windows).
NativeString ResultKey(NativeStringView path);

class ResultIndex {
public:
    ResultIndex() : storage_(std::make_unique<Storage>()) {}

    bool contains(NativeStringView path) const;
    void insert(NativeStringView path);
    // Forgets one entry of that path; others equal to it stay known.
    void erase(NativeStringView path);
    // Forgets every entry at once: the keys live in one arena, so clearing a list
    // of hundreds of thousands costs a few large frees, not one per key.
    void clear() { storage_ = std::make_unique<Storage>(); }

private:
    using Key = std::pmr::basic_string<NativeChar>;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(NativeStringView key) const { return std::hash<NativeStringView>()(key); }
    };
    // How many list entries share a key, so that removing one of two equal entries
    // keeps the other findable.
    using Counts = std::pmr::unordered_map<Key, std::size_t, Hash, std::equal_to<>>;
    struct Storage {
        std::pmr::monotonic_buffer_resource arena;
        // New keys go here. It was sized ahead for `room` keys, so an insert never
        // makes it rehash.
        Counts current{&arena};
        std::size_t room = 0;
        // The full table before it, whose keys move to `current` a few at a time.
        Counts older{&arena};
    };

    // The entry of the key in either table, or null.
    std::size_t* find(NativeStringView key) const;
    void insertKey(NativeStringView key);
    void eraseKey(NativeStringView key);
    void startLargerTable();
    void moveSomeKeysAcross();

    std::unique_ptr<Storage> storage_;
};

}  // namespace kestrane
