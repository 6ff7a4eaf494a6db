// The entries of one folder's listing, read before any of them is visited, so that
// the folder's handle can be closed before the walk descends.
#pragma once

#include <cstdint>
#include <vector>

#include "folder_identity.h"
#include "native_string.h"
#include "path_rules.h"

namespace kestrane {

class FolderEntries {
public:
    struct Entry {
        std::uint32_t offset;  // into the name store
        std::uint32_t length;
        bool isFolder;  // the directory bit: a real folder, never a link to one
    };

    void clear() {
        names_.clear();
        entries_.clear();
        provesEmpty_ = false;
        identity_ = {};
    }

    // Drops the storage of an unusually large listing once it is done with.
    void releaseIfLarge() {
        constexpr std::size_t kKeep = std::size_t{1} << 20;
        if (names_.capacity() > kKeep) NativeString().swap(names_);
        if (entries_.capacity() * sizeof(Entry) > kKeep) std::vector<Entry>().swap(entries_);
    }

    void add(NativeStringView name, bool isFolder) {
        entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                            static_cast<std::uint32_t>(name.size()), isFolder});
        names_.append(name);
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return names_.size() * sizeof(NativeChar) + entries_.size() * sizeof(Entry); }
    bool empty() const { return entries_.empty(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }
    NativeStringView nameOf(const Entry& e) const {
        return NativeStringView(names_).substr(e.offset, e.length);
    }

    // A folder the walk enters: a real folder other than "." and "..". The walk and
    // whatever reads ahead of it must agree on these, entry for entry.
    bool isSubfolder(const Entry& e) const { return e.isFolder && !IsDotEntry(nameOf(e)); }

    // Set by the reader: the listing was read to its end, the folder can be searched,
    // and it held nothing but "." and "..". Only such a listing makes a folder empty.
    bool provesEmpty() const { return provesEmpty_; }
    void setProvesEmpty(bool value) { provesEmpty_ = value; }

    // Set by the reader with provesEmpty(), from the handle it listed: which folder
    // the listing proved empty. Not known for any other listing.
    const FolderIdentity& identity() const { return identity_; }
    void setIdentity(const FolderIdentity& identity) { identity_ = identity; }

private:
    NativeString names_;
    std::vector<Entry> entries_;
    bool provesEmpty_ = false;
    FolderIdentity identity_;
};

}  // namespace kestrane
