// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the "load-fails" fakes and then kept off the loader's path, so
// that opening them fails the way a broken installation does.
__attribute__((visibility("default"))) int fakewhisper_missing_dependency(void)
{
    return 0;
}
