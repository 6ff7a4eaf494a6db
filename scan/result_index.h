// The lookup kept beside a result list, so that asking whether a folder is already
// listed costs O(1) however long the list grows. Paths compare as the platform's
// file system compares names: exactly on POSIX, without regard to case on Windows.
// The owner of the list keeps the index in step: insert on append, erase when an
// entry leaves the list, clear with it.
//
// A scan asks once per found folder, so the lookup is built for that: an open table
// of (hash, key) slots, probed in order, where a lookup of a path that is not there
// (the usual answer) reads one or two cache lines and never the keys themselves.
// The keys live in one arena, each with the number of list entries that share it.
//
// No insert stops to move every key: a table that is full hands its slots over to
// one at least twice its size a few at each later insert, instead of growing at once
// (which, at hundreds of thousands of keys, would hold up the caller for ms).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <memory_resource>
#include <string>

#include "block_memory.h"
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
    // Inserts the path unless some entry of it is known already, and says whether
    // it did: one lookup where contains() and then insert() take two.
    bool insertNew(NativeStringView path);
    // Forgets one entry of that path; others equal to it stay known.
    void erase(NativeStringView path);
    // Forgets every entry at once: the keys live in one arena, so clearing a list
    // of hundreds of thousands costs a few large frees, not one per key.
    void clear() { storage_ = std::make_unique<Storage>(); }

private:
    // A key in the arena: its length and entry count, then its characters.
    struct Key {
        std::size_t length;
        std::size_t count;  // list entries that share the key; 0 only while being made
        NativeStringView view() const { return {reinterpret_cast<const NativeChar*>(this + 1), length}; }
    };
    // An empty slot has no key; a slot whose key left (erased, or moved to the next
    // table) keeps a marker, so that the probes that passed it still go on.
    struct Slot {
        std::size_t hash;
        Key* key;
    };
    struct FreeSlots {
        std::size_t bytes;  // no initializer, so that a table can be made in the class
        void operator()(Slot* first) const { FreeBlock(first, bytes); }
    };
    struct Table {
        std::unique_ptr<Slot[], FreeSlots> array;  // not `slots`: a word Qt's headers take
        std::size_t mask = 0;  // capacity - 1; the capacity is a power of two
        std::size_t used = 0;  // slots that are not empty, markers included
        std::size_t live = 0;  // slots with a key
        std::size_t capacity() const { return array ? mask + 1 : 0; }
    };
    struct Storage {
        std::pmr::monotonic_buffer_resource arena{BlockMemoryResource()};
        Table current;  // new keys go here
        // The full table before it, whose slots move to `current` a few at each
        // insert, in slot order from `olderNext`.
        Table older;
        std::size_t olderNext = 0;
    };

    static Key goneMarker_;
    static Key* Gone() { return &goneMarker_; }
    static Slot* FindIn(const Table& table, NativeStringView key, std::size_t hash);
    static void Place(Table& table, Slot slot);

    // The slot of the key in either table, or null.
    Slot* find(NativeStringView key, std::size_t hash) const;
    void add(NativeStringView key, std::size_t hash);
    void insertKey(NativeStringView key);
    bool insertNewKey(NativeStringView key);
    void eraseKey(NativeStringView key);
    void startLargerTable();
    void moveSomeSlotsAcross();

    std::unique_ptr<Storage> storage_;
};

}  // namespace kestrane
