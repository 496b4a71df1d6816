#pragma once
// How the program's memory allocator is set up at start, before anything is allocated.

namespace common {

// Small blocks let go are merged with their free neighbours at once, rather than kept aside on
// glibc's fast lists until the next large block comes or goes. A large value let go (a server's
// answer, a structure) otherwise leaves a million small blocks that glibc then walks all at once,
// which costs more than making the value once it no longer fits in the processor's caches:
// letting go of ten times the value took some nineteen times as long, and now ten times. The
// per-thread caches of freed blocks stay. Elsewhere than glibc, nothing changes.
void setUpAllocator();

}  // namespace common
