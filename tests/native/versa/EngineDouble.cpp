// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineDouble.h"

#include <sstream>

namespace pel::test {

// Replaces the engine's two factories with objects that keep no state of their own: each call
// copies its arguments into the one shared EngineDouble and answers from the hooks and statuses a
// test put there beforehand. A new call overwrites the record of the last one, while configs and
// destroyed grow until reset(). As reset() also zeroes the live counts, the engines must be
// destroyed first, or their destructors would take the counts below zero.
EngineDouble& EngineDouble::instance()
{
    static EngineDouble engine;
    return engine;
}

namespace {

class TranslatorDouble final : public versa::Translator {
public:
    TranslatorDouble() { ++EngineDouble::instance().liveTranslators; }
    ~TranslatorDouble() override
    {
        auto& e = EngineDouble::instance();
        --e.liveTranslators;
        e.destroyed.push_back("translator");
    }
    std::vector<versa::TranslationResult> translateBatch(const std::vector<Tokens>& source,
                                                         const std::vector<Tokens>& targetPrefix,
                                                         const versa::TranslationOptions& options) override
    {
        auto& e = EngineDouble::instance();
        ++e.translateCalls;
        e.source = source;
        e.targetPrefix = targetPrefix;
        e.options = options;
        if (e.results)
            return e.results();
        // Only the first prefix is used: {{"spa_Latn"}} gives the single result spa_Latn, hola,
        // mundo, whatever the batch size.
        Tokens hypothesis = targetPrefix.empty() ? Tokens{} : targetPrefix.front();
        hypothesis.insert(hypothesis.end(), {"hola", "mundo"});
        return {versa::TranslationResult{{hypothesis}}};
    }
};

// Pieces are the words of the text; decoding joins them with single spaces.
class TokenizerDouble final : public versa::Tokenizer {
public:
    TokenizerDouble() { ++EngineDouble::instance().liveTokenizers; }
    ~TokenizerDouble() override
    {
        auto& e = EngineDouble::instance();
        --e.liveTokenizers;
        e.destroyed.push_back("tokenizer");
    }
    versa::Status load(const std::string& modelPath) override
    {
        auto& e = EngineDouble::instance();
        e.loadPath = modelPath;
        return e.loadStatus;
    }
    versa::Status encode(const std::string& text, Tokens& pieces) const override
    {
        auto& e = EngineDouble::instance();
        e.encoded = text;
        // Runs after the text is recorded, so a hook that throws still leaves encoded set and
        // pieces untouched.
        if (e.onEncode)
            e.onEncode();
        if (!e.encodeStatus.ok)
            return e.encodeStatus;
        std::istringstream words(text);
        for (std::string w; words >> w;)
            pieces.push_back(w);
        return {};
    }
    versa::Status decode(const Tokens& pieces, std::string& text) const override
    {
        auto& e = EngineDouble::instance();
        e.decoded = pieces;
        if (e.onDecode)
            e.onDecode();
        if (!e.decodeStatus.ok)
            return e.decodeStatus;
        // Appends to text without clearing it; the separator goes before every piece but the
        // first.
        for (size_t i = 0; i < pieces.size(); ++i)
            text += (i ? " " : "") + pieces[i];
        return {};
    }
};

}  // namespace

}  // namespace pel::test

namespace pel::versa {

std::unique_ptr<Translator> createTranslator(const TranslatorConfig& config)
{
    auto& e = test::EngineDouble::instance();
    e.configs.push_back(config);
    // The config is recorded before the hook and the translator made after it, so a refused
    // attempt shows in configs but not in liveTranslators.
    if (e.onCreate)
        e.onCreate(config);
    return std::make_unique<test::TranslatorDouble>();
}

std::unique_ptr<Tokenizer> createTokenizer()
{
    return std::make_unique<test::TokenizerDouble>();
}

}  // namespace pel::versa
