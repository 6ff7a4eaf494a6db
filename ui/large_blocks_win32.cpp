#include "large_blocks.h"

// The Windows heap has no threshold that moves with what was freed.
void KeepLargeBlocksMapped() {}
