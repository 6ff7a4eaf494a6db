#include "result_index.h"

namespace kestrane {

// POSIX file systems compare names byte for byte: "A/" and "a/" are two folders.
NativeString ResultKey(NativeStringView path) { return NativeString(path); }

}  // namespace kestrane
