// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the translator and the tokenizer behind the shim. It records
// what the shim asks for and answers as a test sets it up beforehand.
#pragma once

#include "native/versa/Engine.h"

#include <functional>
#include <string>
#include <vector>

namespace pel::test {

using pel::versa::Tokens;

struct EngineDouble {
    // Fixed answers. A load hook may throw to fail that compute type.
    std::function<void(const versa::TranslatorConfig&)> onCreate;
    versa::Status loadStatus;
    versa::Status encodeStatus;
    versa::Status decodeStatus;
    std::function<void()> onEncode;  // may throw
    std::function<void()> onDecode;  // may throw
    // Unset: one hypothesis, the target prefix followed by "hola" "mundo".
    std::function<std::vector<versa::TranslationResult>()> results;

    // What the engines saw.
    std::vector<versa::TranslatorConfig> configs;
    std::string loadPath;
    std::string encoded;
    std::vector<Tokens> source;
    std::vector<Tokens> targetPrefix;
    versa::TranslationOptions options;
    int translateCalls = 0;
    Tokens decoded;
    std::vector<std::string> destroyed;  // "translator" / "tokenizer", in order
    int liveTranslators = 0;
    int liveTokenizers = 0;

    void reset() { *this = EngineDouble{}; }
    static EngineDouble& instance();
};

}  // namespace pel::test
