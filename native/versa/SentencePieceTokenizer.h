// SPDX-License-Identifier: GPL-3.0-or-later
// The tokenizer of the library: a SentencePiece processor.
#ifndef PEL_NATIVE_VERSA_SENTENCEPIECETOKENIZER_H
#define PEL_NATIVE_VERSA_SENTENCEPIECETOKENIZER_H

#include "native/versa/Engine.h"

#include <memory>

namespace sentencepiece {
// Declares a tokenizer that owns its SentencePiece processor through a pointer to a
// forward-declared type, so users of this header need no SentencePiece header.
class SentencePieceProcessor;
}

namespace pel::versa {

class SentencePieceTokenizer final : public Tokenizer {
public:
    SentencePieceTokenizer();
    // Defined in the source file, because deleting the processor needs its complete type.
    ~SentencePieceTokenizer() override;

    Status load(const std::string& modelPath) override;
    Status encode(const std::string& text, Tokens& pieces) const override;
    Status decode(const Tokens& pieces, std::string& text) const override;

private:
    std::unique_ptr<sentencepiece::SentencePieceProcessor> m_processor;
};

}  // namespace pel::versa

#endif
