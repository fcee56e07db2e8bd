// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/MemoryPolicy.h"

#include "core/work/PoolRun.h"

#include <malloc.h>

namespace pel {

void fixLargeBlockBounds()
{
    // Setting the bound also stops the library from moving it or the trim bound.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

void giveFreedMemoryBack()
{
    workPool()->start([] { malloc_trim(0); });
}

}  // namespace pel
