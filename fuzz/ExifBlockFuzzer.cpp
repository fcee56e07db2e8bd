// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF blocks carried from a source picture into a converted one.
#include "fuzz/PictureFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pel::fuzz::fuzzExifBlock(data, size);
    return 0;
}
