// A descriptor owned by one object: closed when the object goes, handed on by move.
#pragma once

#include <unistd.h>

#include "unique_resource.h"

namespace kestrane {

struct FdTraits {
    using Handle = int;
    static constexpr int invalid() { return -1; }
    static bool isValid(int fd) { return fd >= 0; }
    static bool close(int fd) { return ::close(fd) == 0; }
};

using UniqueFd = UniqueResource<FdTraits>;

}  // namespace kestrane
