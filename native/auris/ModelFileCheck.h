// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a speech model file's own description of itself before the engine
// loads it: the engine takes a file cut before its weights for an empty model
// and reads a file cut inside its last weights as if it were whole.
#ifndef PEL_NATIVE_AURIS_MODELFILECHECK_H
#define PEL_NATIVE_AURIS_MODELFILECHECK_H

#include <string>

namespace pel::auris {

// Empty when the file is whole as far as its header and tensor records tell;
// otherwise why it cannot be used, as a phrase ("the file is cut short ...").
// A tensor type this check does not know ends the check without a verdict:
// the engine is the judge of those.
std::string modelFileProblem(const char* path);

}  // namespace pel::auris

#endif
