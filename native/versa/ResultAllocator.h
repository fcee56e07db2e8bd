// SPDX-License-Identifier: GPL-3.0-or-later
// Allocator of the texts the translate functions hand out. Internal to the
// library and its tests, which replace it to see an allocation fail. Whatever
// it returns is released with std::free.
#ifndef PEL_NATIVE_VERSA_RESULTALLOCATOR_H
#define PEL_NATIVE_VERSA_RESULTALLOCATOR_H

#include <cstddef>

namespace pel::versa {

using ResultAllocator = void* (*)(size_t);
extern ResultAllocator resultAllocator;

}  // namespace pel::versa

#endif
