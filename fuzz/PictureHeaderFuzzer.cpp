// SPDX-License-Identifier: GPL-3.0-or-later
// Picture heads as they come from disk.
#include "fuzz/PictureFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pel::fuzz::fuzzPictureHeader(data, size);
    return 0;
}
