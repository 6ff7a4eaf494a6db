// Folders the user asked the walk to pass over, by a glob on the folder's own name
// (as fd's --exclude does for a pattern without a separator):
//   *       any run of characters, the empty one and a leading dot included
//   ?       one character
//   [abc]   one of the characters; [a-z] a range; [!a] or [^a] any but these
//   \c      the character c itself
// A "[" without its "]" stands for itself, and so does a "\" at the end; neither is
// likely what was meant, and FindGlobFlaw finds them for a caller to refuse. Names
// compare as the file system compares them: exactly on POSIX, without regard to
// case on Windows. A folder passed over is not entered and counts as content of
// its parent.
#pragma once

#include <vector>

#include "native_string.h"

namespace kestrane {

bool GlobMatchesName(NativeStringView pattern, NativeStringView name);

// What in a pattern is read otherwise than its writer most likely meant.
enum class GlobFlaw {
    None,
    UnclosedBracket,  // a "[" with no "]" to close it: taken as the character itself
    TrailingEscape,   // a "\" with nothing after it: taken as the character itself
};

// The first flaw of `pattern`, read as GlobMatchesName reads it.
GlobFlaw FindGlobFlaw(NativeStringView pattern);

class FolderNameFilter {
public:
    FolderNameFilter() = default;
    explicit FolderNameFilter(const std::vector<NativeString>& patterns);

    bool empty() const { return patterns_.empty(); }
    bool excludes(NativeStringView name) const;

private:
    std::vector<NativeString> patterns_;  // in the form names are compared in
};

}  // namespace kestrane
