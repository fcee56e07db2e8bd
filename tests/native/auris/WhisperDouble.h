// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the speech engine functions the shim calls. It records every
// call and answers with fixed results that a test sets up beforehand. Built as a
// shared library under the engine's soname, so the real libauris-cpu.so binds to
// it as well.
#pragma once

#include <whisper.h>

#include <string>
#include <vector>

namespace pel::test {

struct DoubleSegment {
    int64_t t0 = 0;
    int64_t t1 = 0;
    const char* text = nullptr;  // null stands for an engine that has no text
    std::vector<float> tokenP;
};

struct WhisperDouble {
    // Fixed results.
    bool failLoad = false;               // whisper_init_* returns null
    int fullResult = 0;                  // what whisper_full returns
    size_t devices = 1;                  // what ggml_backend_dev_count says
    std::string throwFrom;               // a function that throws std::out_of_range("map::at"), as the engine can
    std::vector<DoubleSegment> nextRun;  // results a successful run leaves readable

    // What the engine last saw.
    std::vector<std::string> calls;
    std::string modelPath;
    whisper_context_params contextParams{};
    whisper_sampling_strategy strategy = WHISPER_SAMPLING_GREEDY;
    whisper_full_params fullParams{};
    std::string language;  // text behind fullParams.language during the run
    bool languageNull = true;
    const float* samples = nullptr;
    int sampleCount = 0;
    std::vector<int> readerArgs;  // segment (and token) indexes the readers got

    // Results of the last successful run, as the engine keeps them.
    std::vector<DoubleSegment> current;

    int count(const std::string& name) const;
    bool called(const std::string& name) const { return count(name) > 0; }
    void reset();

    static WhisperDouble& instance();
    static whisper_context* context();                // the one context it hands out
    static whisper_context_params contextDefaults();  // what whisper_context_default_params gives
    static whisper_full_params defaultsFor(whisper_sampling_strategy s);
};

}  // namespace pel::test
