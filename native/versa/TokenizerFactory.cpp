// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/versa/Engine.h"
#include "native/versa/SentencePieceTokenizer.h"

namespace pel::versa {

std::unique_ptr<Tokenizer> createTokenizer()
{
    return std::make_unique<SentencePieceTokenizer>();
}

}  // namespace pel::versa
