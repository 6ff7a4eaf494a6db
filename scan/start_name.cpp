/*
 * Sorts a start path by its last component: dot names are told from the text alone, other names by
 * a file system lookup in NamesLink.
 */
#include "start_name.h"

namespace kestrane {
namespace {

bool IsSeparator(NativeChar c) { return c == kSeparator || c == KESTRANE_NATIVE('/'); }

}  // namespace

StartName StartNameOf(NativeStringView start) {
    std::size_t end = start.size();
    while (end > 0 && IsSeparator(start[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !IsSeparator(start[begin - 1])) --begin;
    const NativeStringView last = start.substr(begin, end - begin);
    if (last == KESTRANE_NATIVE(".") || last == KESTRANE_NATIVE("..")) return StartName::Dots;
    // An empty path gives end 0 too, so it counts as Own without a lookup.
    if (end == 0) return StartName::Own;  // the root
    return NamesLink(start) ? StartName::Link : StartName::Own;
}

}  // namespace kestrane
