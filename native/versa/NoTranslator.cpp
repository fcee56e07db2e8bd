// SPDX-License-Identifier: GPL-3.0-or-later
// The translator of a library built without the translation engine: every
// model load fails with this message, which the caller reads as the reason.
#include "native/versa/Engine.h"

#include <stdexcept>

namespace pel::versa {

std::unique_ptr<Translator> createTranslator(const TranslatorConfig&)
{
    throw std::runtime_error("this library was built without the translation engine");
}

}  // namespace pel::versa
