// Paths of any length for the Win32 file calls. A plain path is limited to MAX_PATH
// characters; beyond that a call needs the "\\?\" form, which takes the path
// verbatim and so must be absolute and already normalised.
#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// The form of `path` to hand to a file call that will append `suffixLength` more
// characters (such as a search mask). A path that fits stays as it is, so the
// system resolves it exactly as it resolves any other; a longer one becomes the
// "\\?\" form of its full path. Empty when the full path cannot be worked out.
std::wstring PathForFileCall(std::wstring_view path, std::size_t suffixLength = 0);

}  // namespace kestrane
