// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/MemoryPolicy.h"

#include <malloc.h>

namespace pel {

void keepLargeBlocksOutOfTheHeap()
{
    // Setting the bound also stops the C library from moving it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

}  // namespace pel
