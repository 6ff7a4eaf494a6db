/*
 * Passes on strerror's text for the code as it stands.
 */
#include <cstring>

#include "system_error_text.h"

namespace kestrane {

NativeString SystemErrorText(int code) { return std::strerror(code); }

}  // namespace kestrane
