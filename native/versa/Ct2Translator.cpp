// SPDX-License-Identifier: GPL-3.0-or-later
// The translator over CTranslate2: a pool of replicas for one device index.
#include "native/versa/Engine.h"

#include <ctranslate2/translator.h>

namespace pel::versa {

namespace {

// Runs translation batches on a CTranslate2 replica pool that is loaded in the constructor and
// lives as long as the object. The constructor maps the neutral config to CTranslate2's device and
// compute types, where anything but Cuda means CPU and anything but Int8 means AUTO.
// translateBatch copies the options over, runs the batch and keeps the hypotheses of each result.
// Failures to load or run leave as exceptions.
class Ct2Translator final : public Translator {
public:
    explicit Ct2Translator(const TranslatorConfig& config)
        : m_pool(
              config.modelDir, config.device == Device::Cuda ? ctranslate2::Device::CUDA : ctranslate2::Device::CPU,
              config.computeType == ComputeType::Int8 ? ctranslate2::ComputeType::INT8 : ctranslate2::ComputeType::AUTO,
              std::vector<int>{config.deviceIndex})
    {}

    std::vector<TranslationResult> translateBatch(const std::vector<Tokens>& source,
                                                  const std::vector<Tokens>& targetPrefix,
                                                  const TranslationOptions& options) override
    {
        ctranslate2::TranslationOptions o;
        o.beam_size = options.beamSize;
        o.repetition_penalty = options.repetitionPenalty;
        o.no_repeat_ngram_size = options.noRepeatNgramSize;
        o.max_decoding_length = options.maxDecodingLength;
        o.max_input_length = options.maxInputLength;
        // A maximum batch size of 0 means the sources are not split into smaller batches. Results
        // come back in source order.
        const auto results = m_pool.translate_batch(source, targetPrefix, o, 0, ctranslate2::BatchType::Examples);
        std::vector<TranslationResult> out;
        out.reserve(results.size());
        for (const auto& r : results)
            out.push_back(TranslationResult{r.hypotheses});
        return out;
    }

private:
    ctranslate2::Translator m_pool;
};

}  // namespace

std::unique_ptr<Translator> createTranslator(const TranslatorConfig& config)
{
    return std::make_unique<Ct2Translator>(config);
}

}  // namespace pel::versa
