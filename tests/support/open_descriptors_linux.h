// How many descriptors this process has open now, for tests that watch what the
// program keeps open.
#pragma once

namespace kestrane::testing {

// From /proc/self/fd, the listing's own descriptor left out; -1 when the listing
// cannot be opened (no descriptor free for it).
long OpenDescriptors();

}  // namespace kestrane::testing
