// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/auris/WhisperShim.h"

#include "native/auris/ModelFileCheck.h"
#include "native/auris/ParamsBlock.h"

#include <ggml-backend.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#ifndef PEL_WHISPER_BACKEND
#define PEL_WHISPER_BACKEND "cpu"
#endif

namespace {

constexpr int32_t kShimApiVersion = 5;

// Readers never hand out null: the application decodes the pointer as text.
const char kEmptyText[] = "";

// What went wrong in the last failed call of this thread.
thread_local std::string t_lastError;

void fail(std::string text)
{
    t_lastError = std::move(text);
}

// No exception may leave a function of the C interface: a C caller has no way
// to catch it and dies. Each one becomes the function's error value and a text.
void failFromException(const char* where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        fail(std::string(where) + ": " + e.what());
    } catch (...) {
        fail(std::string(where) + ": unknown failure in the engine");
    }
}

std::string folderOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// An engine built with one processor module per instruction set has no
// compute device until its modules are loaded: they are looked for beside
// this library, then beside the engine's own. An engine linked as one piece
// has its device already, and nothing is loaded.
void loadEngineModulesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (ggml_backend_dev_count() > 0)
            return;
        for (const void* anchor : {reinterpret_cast<const void*>(&folderOf),
                                   reinterpret_cast<const void*>(&ggml_backend_load_all_from_path)}) {
            const std::string folder = folderOf(anchor);
            if (!folder.empty())
                ggml_backend_load_all_from_path(folder.c_str());
            if (ggml_backend_dev_count() > 0)
                return;
        }
    });
}

// use_gpu: -1 keeps the engine's default.
whisper_context* initChecked(const char* model_path, int32_t use_gpu)
{
    t_lastError.clear();
    if (model_path == nullptr) {
        fail("no model path");
        return nullptr;
    }
    try {
        loadEngineModulesOnce();
        if (ggml_backend_dev_count() == 0) {
            fail("the engine has no processor module (libggml-cpu-*.so) beside libauris-cpu.so");
            return nullptr;
        }
        whisper_context_params cparams = whisper_context_default_params();
        if (use_gpu != -1)
            cparams.use_gpu = use_gpu != 0;
        const std::string problem = pel::auris::modelFileProblem(model_path);
        if (!problem.empty()) {
            fail(problem);
            return nullptr;
        }
        whisper_context* ctx = whisper_init_from_file_with_params(model_path, cparams);
        if (ctx == nullptr)
            fail("the engine could not read the file");
        return ctx;
    } catch (...) {
        failFromException("loading the model");
        return nullptr;
    }
}

}  // namespace

extern "C" {

int32_t pel_whisper_shim_api_version(void)
{
    return kShimApiVersion;
}

const char* pel_whisper_backend_name(void)
{
    return PEL_WHISPER_BACKEND;
}

const char* pel_whisper_last_error(void)
{
    return t_lastError.c_str();
}

whisper_context* pel_whisper_init_default(const char* model_path)
{
    return initChecked(model_path, -1);
}

whisper_context* pel_whisper_init_with_gpu(const char* model_path, int32_t use_gpu)
{
    // Any value but 0 asks for the graphics card; -1 must not read as "default".
    return initChecked(model_path, use_gpu != 0 ? 1 : 0);
}

void pel_whisper_free(whisper_context* ctx)
{
    try {
        if (ctx != nullptr)
            whisper_free(ctx);
    } catch (...) {
        failFromException("freeing the model");
    }
}

pel_whisper_params* pel_whisper_create_default_full_params(int32_t strategy)
{
    // Compared as unsigned so that negative values fall to greedy as well.
    const uint32_t wanted = static_cast<uint32_t>(strategy);
    const auto chosen = wanted < 2u ? static_cast<whisper_sampling_strategy>(wanted) : WHISPER_SAMPLING_GREEDY;

    auto* block = static_cast<pel_whisper_params*>(std::calloc(1, sizeof(pel_whisper_params)));
    if (block == nullptr) {
        fail("out of memory");
        return nullptr;
    }
    try {
        block->full = whisper_full_default_params(chosen);
    } catch (...) {
        failFromException("making the run parameters");
        std::free(block);
        return nullptr;
    }
    return block;
}

void pel_whisper_destroy_full_params(pel_whisper_params* params)
{
    std::free(params);
}

void pel_whisper_set_language(pel_whisper_params* params, const char* code)
{
    if (params == nullptr || code == nullptr)
        return;
    const size_t n = strnlen(code, PEL_WHISPER_LANGUAGE_MAX);
    std::memcpy(params->language, code, n);
    params->language[n] = '\0';
    params->full.language = params->language;
}

void pel_whisper_set_threads(pel_whisper_params* params, int32_t n)
{
    if (params != nullptr && n > 0)
        params->full.n_threads = n;
}

void pel_whisper_set_temperature(pel_whisper_params* params, float t)
{
    if (params != nullptr)
        params->full.temperature = t;
}

void pel_whisper_set_translate(pel_whisper_params* params, int32_t flag)
{
    if (params != nullptr)
        params->full.translate = flag != 0;
}

void pel_whisper_set_max_tokens(pel_whisper_params* params, int32_t n)
{
    if (params != nullptr && n > 0)
        params->full.max_tokens = n;
}

void pel_whisper_silence_progress(pel_whisper_params* params)
{
    if (params == nullptr)
        return;
    params->full.print_special = false;
    params->full.print_progress = false;
    params->full.print_realtime = false;
    params->full.print_timestamps = false;
}

int32_t pel_whisper_full(whisper_context* ctx, const pel_whisper_params* params, const float* samples,
                         int32_t n_samples)
{
    t_lastError.clear();
    if (ctx == nullptr || params == nullptr || samples == nullptr || n_samples <= 0) {
        fail("nothing to transcribe");
        return -1;
    }
    try {
        // The engine gets its own copy: a run never changes the caller's block.
        whisper_full_params copy = params->full;
        const int32_t result = whisper_full(ctx, copy, samples, n_samples);
        if (result != 0)
            fail("the engine stopped with code " + std::to_string(result));
        return result;
    } catch (...) {
        failFromException("transcribing");
        return -2;
    }
}

// The readers answer "nothing" rather than let a failure of the engine out.
int32_t pel_whisper_n_segments(whisper_context* ctx)
{
    try {
        return ctx != nullptr ? whisper_full_n_segments(ctx) : 0;
    } catch (...) {
        failFromException("reading the segments");
        return 0;
    }
}

int64_t pel_whisper_segment_t0(whisper_context* ctx, int32_t i)
{
    try {
        return ctx != nullptr && i >= 0 ? whisper_full_get_segment_t0(ctx, i) : 0;
    } catch (...) {
        failFromException("reading a segment");
        return 0;
    }
}

int64_t pel_whisper_segment_t1(whisper_context* ctx, int32_t i)
{
    try {
        return ctx != nullptr && i >= 0 ? whisper_full_get_segment_t1(ctx, i) : 0;
    } catch (...) {
        failFromException("reading a segment");
        return 0;
    }
}

const char* pel_whisper_segment_text(whisper_context* ctx, int32_t i)
{
    if (ctx == nullptr || i < 0)
        return kEmptyText;
    try {
        const char* text = whisper_full_get_segment_text(ctx, i);
        return text != nullptr ? text : kEmptyText;
    } catch (...) {
        failFromException("reading a segment");
        return kEmptyText;
    }
}

int32_t pel_whisper_n_tokens(whisper_context* ctx, int32_t i)
{
    try {
        return ctx != nullptr && i >= 0 ? whisper_full_n_tokens(ctx, i) : 0;
    } catch (...) {
        failFromException("reading a segment");
        return 0;
    }
}

float pel_whisper_token_p(whisper_context* ctx, int32_t i, int32_t j)
{
    try {
        return ctx != nullptr && i >= 0 && j >= 0 ? whisper_full_get_token_p(ctx, i, j) : 0.0f;
    } catch (...) {
        failFromException("reading a segment");
        return 0.0f;
    }
}

}  // extern "C"
