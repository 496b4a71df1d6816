/*
 * Sets a process-wide malloc option where __GLIBC__ is defined.
 */
#include "common/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace common {

void setUpAllocator() {
#if defined(__GLIBC__)
    // Zero turns fastbins off entirely.
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace common
