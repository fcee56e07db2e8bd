// SPDX-License-Identifier: GPL-3.0-or-later
// The HEIC fixtures of this program are written through libheif with the x265
// encoder, which keeps a few KB of its global state allocated for the rest of
// the process. That is the encoder's own and out of our reach; everything
// else this program leaks is still reported. Only this test program carries it.

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
#endif
