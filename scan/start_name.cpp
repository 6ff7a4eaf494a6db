#include "start_name.h"

namespace kestrane {

StartName StartNameOf(NativeStringView start) {
    std::size_t end = start.size();
    while (end > 0 && (start[end - 1] == kSeparator || start[end - 1] == KESTRANE_NATIVE('/'))) --end;
    if (end == 0) return StartName::Own;  // the root
    return NamesLink(start) ? StartName::Link : StartName::Own;
}

}  // namespace kestrane
