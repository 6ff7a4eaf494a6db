#include <windows.h>

#include "result_index.h"

namespace kestrane {

// NTFS compares names by mapping each UTF-16 unit through its upper-case table,
// one unit to one, with no locale and no normalisation. The invariant locale's
// upper-casing by file-system rules (no LCMAP_LINGUISTIC_CASING) is the same kind
// of mapping: "C:\X\" and "c:\x\" share a key, "ß" and "SS" do not.
NativeString ResultKey(NativeStringView path) {
    if (path.empty()) return {};
    NativeString key(path.size(), L'\0');
    const int length = static_cast<int>(path.size());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(), length, key.data(), length,
                      nullptr, nullptr, 0) != length) {
        key.assign(path);  // not expected of a one-to-one mapping; keep the exact text then
    }
    return key;
}

}  // namespace kestrane
