// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny sequence-to-sequence model in CTranslate2's own model format, written
// at test time: one encoder and one decoder layer with random weights, over a
// given vocabulary. The decoder's embeddings and output layer are set so that
// each token is followed by one chosen successor, which makes the engine's
// output known in advance whatever the source says.
#ifndef PEL_TESTS_NATIVE_VERSA_TINYCT2MODEL_H
#define PEL_TESTS_NATIVE_VERSA_TINYCT2MODEL_H

#include <map>
#include <string>
#include <vector>

namespace pel::test {

struct TinyCt2Model {
    std::vector<std::string> vocabulary;  // the model's tokens, in id order
    // Token -> the token the decoder emits after it; "</s>" for any other.
    std::map<std::string, std::string> successor;
    // Token -> the token emitted after it when its successor is ruled out.
    std::map<std::string, std::string> second;
    unsigned seed = 7;
    unsigned binaryVersion = 6;  // what the engine reads; another number makes a model it refuses
};

// Writes model.bin, config.json and shared_vocabulary.txt into dir (which must
// exist). Returns false when a file cannot be written.
bool writeTinyCt2Model(const std::string& dir, const TinyCt2Model& model);

}  // namespace pel::test

#endif
