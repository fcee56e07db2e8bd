// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/versa/SentencePieceTokenizer.h"

#include <sentencepiece_processor.h>

namespace pel::versa {

namespace {

// Passes load, encode and decode on to one SentencePiece processor and turns its status into the
// neutral Status, with a text just on failure.
Status toStatus(const sentencepiece::util::Status& s)
{
    return s.ok() ? Status{} : Status{false, s.ToString()};
}

}  // namespace

SentencePieceTokenizer::SentencePieceTokenizer()
    : m_processor(std::make_unique<sentencepiece::SentencePieceProcessor>())
{}

SentencePieceTokenizer::~SentencePieceTokenizer() = default;

Status SentencePieceTokenizer::load(const std::string& modelPath)
{
    return toStatus(m_processor->Load(modelPath));
}

Status SentencePieceTokenizer::encode(const std::string& text, Tokens& pieces) const
{
    // The type of pieces, a vector of strings, picks the overload that yields text pieces rather
    // than ids.
    return toStatus(m_processor->Encode(text, &pieces));
}

Status SentencePieceTokenizer::decode(const Tokens& pieces, std::string& text) const
{
    return toStatus(m_processor->Decode(pieces, &text));
}

}  // namespace pel::versa
