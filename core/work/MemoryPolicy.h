// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pel {

// Blocks of 1 MiB and more are mapped on their own and returned whole when
// freed. By default the C library raises that bound to the size of each such
// block freed, after which large lists and tables of one pass land in the
// heap and leave it fragmented: repeated passes over one tree then held 10 MB
// more resident memory each. Called once at the start of the program.
void keepLargeBlocksOutOfTheHeap();

}  // namespace pel
