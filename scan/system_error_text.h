#pragma once

#include "native_string.h"

namespace kestrane {

// The system's own message for an error code of the file calls, without a final
// full stop or line break.
NativeString SystemErrorText(int code);

}  // namespace kestrane
