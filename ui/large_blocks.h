// How the C library hands out large blocks to the window's process.
//
// A scan over hundreds of thousands of folders grows the log's text to tens of MB.
// glibc maps blocks above a threshold on their own, and grows such a block in place;
// but it raises that threshold to the size of any mapped block freed, which the
// log's text of the previous scan is when a new scan clears the log. The next log
// then grows inside the heap, by copying all its text at each doubling (60 to 90 ms
// at 250,000 lines, all on the window's thread). A fixed threshold keeps large blocks
// mapped, scan after scan.
#pragma once

// Called once, before the window's first large block; does nothing where the C
// library has no such threshold.
void KeepLargeBlocksMapped();
