// The entries of one folder's listing, read before any of them is visited, so that
// the folder's handle can be closed before the walk descends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "folder_identity.h"
#include "folder_name_filter.h"
#include "native_string.h"
#include "path_rules.h"

namespace kestrane {

class FolderEntries {
    static constexpr std::size_t kLargeGrowth = std::size_t{256} << 10;

public:
    struct Entry {
        std::uint32_t offset;  // into the name store
        std::uint32_t length;
        bool isFolder;  // the directory bit: a real folder, never a link to one
        bool passedOver = false;  // a folder the user excluded: content, not entered
    };

    void clear() {
        names_.clear();
        entries_.clear();
        provesEmpty_ = false;
        identity_ = {};
        complete_ = false;
        mountRoot_ = false;
    }

    // Drops the storage of an unusually large listing once it is done with.
    void releaseIfLarge(std::size_t keep = std::size_t{1} << 20) {
        if (names_.capacity() * sizeof(NativeChar) > keep) NativeString().swap(names_);
        if (entries_.capacity() * sizeof(Entry) > keep) std::vector<Entry>().swap(entries_);
    }

    void add(NativeStringView name, bool isFolder) {
        // A large listing grows fourfold, not twofold: each step copies what it
        // holds into memory touched for the first time, which costs more than
        // reading the names did.
        if (entries_.size() == entries_.capacity() && entries_.capacity() >= kLargeGrowth / sizeof(Entry)) {
            entries_.reserve(entries_.capacity() * 4);
        }
        if (names_.size() + name.size() + 1 > names_.capacity() && names_.capacity() >= kLargeGrowth / sizeof(NativeChar)) {
            names_.reserve(std::max(names_.capacity() * 4, names_.size() + name.size() + 1));
        }
        entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                            static_cast<std::uint32_t>(name.size()), isFolder});
        names_.append(name);
        names_.push_back(NativeChar{0});
    }

    // Marks the subfolders that `filter` excludes. Readers apply it to every
    // listing they make, so the walk and whatever reads ahead of it agree.
    void passOver(const FolderNameFilter& filter) {
        if (filter.empty()) return;
        for (Entry& e : entries_) {
            if (e.isFolder && !IsDotEntry(nameOf(e)) && filter.excludes(nameOf(e))) e.passedOver = true;
        }
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return names_.size() * sizeof(NativeChar) + entries_.size() * sizeof(Entry); }
    bool empty() const { return entries_.empty(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }
    // A name is followed by a NUL: its data() is a C string as well, which opens
    // the folder without a copy.
    NativeStringView nameOf(const Entry& e) const {
        return NativeStringView(names_.data() + e.offset, e.length);
    }

    // The one traversal rule: the walk enters an entry exactly when isSubfolder
    // accepts it, in listing order: a real folder other than "." and ".." that the
    // user did not exclude. Whatever reads ahead of the walk goes through the
    // subfolders with nextSubfolder, which is built on the same test, so both
    // agree entry for entry.
    bool isSubfolder(const Entry& e) const { return e.isFolder && !e.passedOver && !IsDotEntry(nameOf(e)); }

    // The index of the first subfolder at or after `from`, or size() when none is left.
    std::size_t nextSubfolder(std::size_t from) const {
        while (from < entries_.size() && !isSubfolder(entries_[from])) ++from;
        return from;
    }

    // Appends the names of the subfolders, in listing order, each followed by a NUL.
    void appendSubfolderNames(NativeString& out) const {
        for (std::size_t i = nextSubfolder(0); i < entries_.size(); i = nextSubfolder(i + 1)) {
            out.append(names_, entries_[i].offset, entries_[i].length + 1);  // its NUL with it
        }
    }

    // Set by the reader: the listing was read to its end, the folder can be searched,
    // and it held nothing but "." and "..". Only such a listing makes a folder empty.
    bool provesEmpty() const { return provesEmpty_; }
    void setProvesEmpty(bool value) { provesEmpty_ = value; }

    // Set by the reader with provesEmpty(), from the handle it listed: which folder
    // the listing proved empty. Not known for any other listing.
    const FolderIdentity& identity() const { return identity_; }
    void setIdentity(const FolderIdentity& identity) { identity_ = identity; }
    // Set by the reader: the listing was read to its end without an error, so it
    // names everything the folder holds.
    bool complete() const { return complete_; }
    void setComplete(bool value) { complete_ = value; }

    // Set by the reader when it saw the folder is where a file system is mounted
    // (it lies on another mount than its parent). False when it cannot tell.
    bool mountRoot() const { return mountRoot_; }
    void setMountRoot(bool value) { mountRoot_ = value; }

private:
    NativeString names_;  // each name followed by a NUL
    std::vector<Entry> entries_;
    bool provesEmpty_ = false;
    FolderIdentity identity_;
    bool complete_ = false;
    bool mountRoot_ = false;
};

}  // namespace kestrane
