// SPDX-License-Identifier: GPL-3.0-or-later
// Layout of the opaque parameter block. Internal to the library (and its tests):
// callers only ever hold a pointer.
#ifndef PEL_NATIVE_AURIS_PARAMSBLOCK_H
#define PEL_NATIVE_AURIS_PARAMSBLOCK_H

#include <whisper.h>

// Longest language code kept, in bytes; one more byte holds the NUL.
#define PEL_WHISPER_LANGUAGE_MAX 7

struct pel_whisper_params {
    struct whisper_full_params full;
    // The block owns its language text, so `full.language` stays valid for the
    // block's whole life, whichever thread set it and whether that thread lives.
    char language[PEL_WHISPER_LANGUAGE_MAX + 1];
};

#endif
