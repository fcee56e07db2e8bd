// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pel {

// Fixes the C library's bound for blocks mapped on their own at 32 MiB, its
// usual upper limit. Left to itself the library raises that bound to each
// large block freed and the heap's trim bound to twice that, so freed memory
// at the heap's top stayed resident after each pass: repeated Sortbay
// intakes of one tree held up to 10 MB more each. A fixed bound keeps the
// trim bound at its default and the heap gives freed memory back. Called
// once at the start of the program.
void fixLargeBlockBounds();

// Hands the memory freed inside the heap back to the system, on the work
// pool. After a large Sortbay intake and its pass the heap kept the freed
// pages of their rows resident between blocks still in use (155 MB resident
// with 44 MB in use after 100,000 files), and each further intake peaked
// higher. Costs about 10 ms of a pool thread at that size.
void giveFreedMemoryBack();

}  // namespace pel
