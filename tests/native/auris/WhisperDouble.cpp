// SPDX-License-Identifier: GPL-3.0-or-later
#include "WhisperDouble.h"

#include <ggml-backend.h>

#include <algorithm>
#include <stdexcept>

// Stands in for the engine's C functions, answering from one process-wide recorder that a test
// fills and reads. The whisper functions log their own name there, and those that take settings or
// indexes keep them too; the two ggml functions are not logged. A whisper_full that returns 0
// copies nextRun into current, and the segment readers answer from current until whisper_free or
// reset empties it. So nextRun has to be set before the run. The recorder has no lock, so calls
// must not overlap across threads.
struct whisper_context {
    int unused = 0;
};

namespace pel::test {

namespace {
// The public header only declares this type, so the definition above is what lets an object exist.
// Only its address is used.
whisper_context theContext;

// Gives a pointer into current, or null when the index is out of range: with two segments, 2 gives
// null. The pointer dies when current is next replaced or cleared.
const DoubleSegment* segmentAt(int i)
{
    auto& d = WhisperDouble::instance();
    if (i < 0 || static_cast<size_t>(i) >= d.current.size())
        return nullptr;
    return &d.current[static_cast<size_t>(i)];
}
}  // namespace

int WhisperDouble::count(const std::string& name) const
{
    // Compares whole names, so "whisper_full" does not count "whisper_full_n_segments".
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

// Assigns a fresh object, so each field returns to its initializer in the header, for example
// devices to 1.
void WhisperDouble::reset()
{
    *this = WhisperDouble();
}

WhisperDouble& WhisperDouble::instance()
{
    static WhisperDouble d;
    return d;
}

whisper_context* WhisperDouble::context()
{
    return &theContext;
}

whisper_context_params WhisperDouble::contextDefaults()
{
    // The 3 and 7 below differ from the zeros of p{}, so a caller that zeroes the block itself can
    // be told from one that starts here.
    whisper_context_params p{};
    p.use_gpu = true;
    p.flash_attn = true;
    p.gpu_device = 3;
    p.dtw_n_top = 7;
    return p;
}

whisper_full_params WhisperDouble::defaultsFor(whisper_sampling_strategy s)
{
    whisper_full_params p{};
    p.strategy = s;
    p.n_threads = 4;
    p.n_max_text_ctx = 16384;
    p.translate = false;
    p.print_special = true;
    p.print_progress = true;
    p.print_realtime = true;
    p.print_timestamps = true;
    p.max_tokens = 0;
    p.language = "en";
    p.temperature = 0.0f;
    p.suppress_blank = true;
    // Only the chosen strategy's own field gets 5; the other stays at -1.
    p.greedy.best_of = s == WHISPER_SAMPLING_GREEDY ? 5 : -1;
    p.beam_search.beam_size = s == WHISPER_SAMPLING_BEAM_SEARCH ? 5 : -1;
    return p;
}

}  // namespace pel::test

using pel::test::WhisperDouble;

extern "C" {

// The engine's device registry, as the test sets it.
size_t ggml_backend_dev_count(void)
{
    return WhisperDouble::instance().devices;
}

void ggml_backend_load_all_from_path(const char*) {}

whisper_context_params whisper_context_default_params(void)
{
    WhisperDouble::instance().calls.push_back("whisper_context_default_params");
    return WhisperDouble::contextDefaults();
}

whisper_context* whisper_init_from_file_with_params(const char* path, whisper_context_params params)
{
    auto& d = WhisperDouble::instance();
    // Logged and stored before any throw, so a failed load still shows its arguments. A throw
    // takes precedence over failLoad.
    d.calls.push_back("whisper_init_from_file_with_params");
    d.modelPath = path != nullptr ? path : "";
    d.contextParams = params;
    if (d.throwFrom == "whisper_init_from_file_with_params")
        throw std::out_of_range("map::at");
    return d.failLoad ? nullptr : WhisperDouble::context();
}

whisper_full_params whisper_full_default_params(whisper_sampling_strategy strategy)
{
    auto& d = WhisperDouble::instance();
    d.calls.push_back("whisper_full_default_params");
    d.strategy = strategy;
    return WhisperDouble::defaultsFor(strategy);
}

int whisper_full(whisper_context*, whisper_full_params params, const float* samples, int n_samples)
{
    auto& d = WhisperDouble::instance();
    d.calls.push_back("whisper_full");
    d.fullParams = params;
    d.languageNull = params.language == nullptr;
    // Copied now because the caller's text may be gone after the run; null is kept apart in
    // languageNull.
    d.language = params.language != nullptr ? params.language : "";
    d.samples = samples;
    d.sampleCount = n_samples;
    if (d.throwFrom == "whisper_full")
        throw std::out_of_range("map::at");
    // An engine may scribble on its own copy; the caller's block must not see it.
    params.n_threads = -99;
    params.language = "zz";
    // A failed run leaves the results of the run before it readable.
    if (d.fullResult == 0)
        d.current = d.nextRun;
    return d.fullResult;
}

int whisper_full_n_segments(whisper_context*)
{
    auto& d = WhisperDouble::instance();
    d.calls.push_back("whisper_full_n_segments");
    return static_cast<int>(d.current.size());
}

int64_t whisper_full_get_segment_t0(whisper_context*, int i)
{
    WhisperDouble::instance().calls.push_back("whisper_full_get_segment_t0");
    // Overwritten by each reader, so it holds the latest indexes only.
    WhisperDouble::instance().readerArgs = {i};
    const auto* s = pel::test::segmentAt(i);
    return s != nullptr ? s->t0 : 0;
}

int64_t whisper_full_get_segment_t1(whisper_context*, int i)
{
    WhisperDouble::instance().calls.push_back("whisper_full_get_segment_t1");
    WhisperDouble::instance().readerArgs = {i};
    const auto* s = pel::test::segmentAt(i);
    return s != nullptr ? s->t1 : 0;
}

const char* whisper_full_get_segment_text(whisper_context*, int i)
{
    WhisperDouble::instance().calls.push_back("whisper_full_get_segment_text");
    WhisperDouble::instance().readerArgs = {i};
    const auto* s = pel::test::segmentAt(i);
    return s != nullptr ? s->text : nullptr;
}

int whisper_full_n_tokens(whisper_context*, int i)
{
    WhisperDouble::instance().calls.push_back("whisper_full_n_tokens");
    WhisperDouble::instance().readerArgs = {i};
    const auto* s = pel::test::segmentAt(i);
    return s != nullptr ? static_cast<int>(s->tokenP.size()) : 0;
}

float whisper_full_get_token_p(whisper_context*, int i, int j)
{
    WhisperDouble::instance().calls.push_back("whisper_full_get_token_p");
    WhisperDouble::instance().readerArgs = {i, j};
    const auto* s = pel::test::segmentAt(i);
    if (s == nullptr || j < 0 || static_cast<size_t>(j) >= s->tokenP.size())
        return 0.0f;
    return s->tokenP[static_cast<size_t>(j)];
}

void whisper_free(whisper_context* ctx)
{
    auto& d = WhisperDouble::instance();
    d.calls.push_back("whisper_free");
    // Freeing null is logged but keeps the results.
    if (ctx == WhisperDouble::context())
        d.current.clear();
}

}  // extern "C"
