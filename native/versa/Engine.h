// SPDX-License-Identifier: GPL-3.0-or-later
// The two engines behind the C interface, as the shim sees them. The shim
// holds only these interfaces, so its whole contract can run against a double;
// the library links one implementation of each factory.
#ifndef PEL_NATIVE_VERSA_ENGINE_H
#define PEL_NATIVE_VERSA_ENGINE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pel::versa {

using Tokens = std::vector<std::string>;

enum class Device { Cpu, Cuda };
enum class ComputeType { Int8, Auto };

struct TranslatorConfig {
    std::string modelDir;
    Device device = Device::Cpu;
    int deviceIndex = 0;
    ComputeType computeType = ComputeType::Auto;
};

// The options the shim sets; everything else stays at the engine's defaults.
struct TranslationOptions {
    size_t beamSize = 1;
    float repetitionPenalty = 1.0f;
    size_t noRepeatNgramSize = 0;
    size_t maxDecodingLength = 512;
    size_t maxInputLength = 512;
};

struct TranslationResult {
    std::vector<Tokens> hypotheses;
};

class Translator {
public:
    virtual ~Translator() = default;
    // One result per source; an empty targetPrefix means no prefix at all.
    // Throws on engine failure.
    virtual std::vector<TranslationResult> translateBatch(const std::vector<Tokens>& source,
                                                          const std::vector<Tokens>& targetPrefix,
                                                          const TranslationOptions& options) = 0;
};

// Outcome of a tokenizer call: ok, or the tokenizer's own status text.
struct Status {
    bool ok = true;
    std::string text;
};

class Tokenizer {
public:
    virtual ~Tokenizer() = default;
    virtual Status load(const std::string& modelPath) = 0;
    virtual Status encode(const std::string& text, Tokens& pieces) const = 0;
    virtual Status decode(const Tokens& pieces, std::string& text) const = 0;
};

// Throws with the engine's message when the model does not load.
std::unique_ptr<Translator> createTranslator(const TranslatorConfig& config);
std::unique_ptr<Tokenizer> createTokenizer();

}  // namespace pel::versa

#endif
