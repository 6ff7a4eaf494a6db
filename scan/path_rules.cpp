/*
 * Ends folder paths so that a name can follow directly.
 */
#include "path_rules.h"

namespace kestrane {

NativeString WithTrailingSeparator(NativeStringView path) {
    NativeString result(path);
    // empty() is tested first: back() on an empty string is undefined.
    if (result.empty() || result.back() != kSeparator) result.push_back(kSeparator);
    return result;
}

}  // namespace kestrane
