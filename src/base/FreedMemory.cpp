#include "base/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ with that C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lectoria {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace lectoria
