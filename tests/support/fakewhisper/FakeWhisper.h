// SPDX-License-Identifier: GPL-3.0-or-later
// Where the stand-in speech libraries are, and what they answer. Link the test
// with `pel_fakewhisper`.
//
// Variants (one folder each, every one holding libauris-cpu.so, libauris-cuda.so,
// libauris-vulkan.so and libauris.so; pel_whisper_backend_name gives "cpu",
// "cuda", "vulkan" and "cpu"):
//   ok           the full interface, version 4
//   old-api      reports interface version 1
//   no-full      lacks pel_whisper_full
//   plain-names  the seven readers only as whisper_full_n_segments ... whisper_free
//   no-gpu-init  lacks pel_whisper_init_with_gpu
//   init-fails   every model load returns null
//   init-aborts  a model load aborts the process
//   init-hangs   a model load never returns
//   load-fails   the loader cannot open it (a dependency is missing)
//   load-aborts  opening it aborts the process
//
// A model load works when the path names a readable file. A run over n samples
// gives ceil(n / 48000) segments (at most 256): segment i spans i*300 to
// min((i+1)*300, n/160) in 10 ms units, reads " fake segment <i> (<language>)"
// (", translated" added inside the brackets when translation is on; the language
// is "en" until set, "auto" when set empty), and has i % 3 tokens with
// probabilities 0.2, 0.4. Extra exported C functions for checks:
// int64_t fakewhisper_stat(const char*) ("init_calls", "free_calls", "full_calls",
// "live_contexts", "last_use_gpu" (-1 after pel_whisper_init_default),
// "last_strategy", "last_threads", "last_translate", "last_max_tokens",
// "last_silenced", "last_samples"; -1 for unknown names),
// float fakewhisper_last_temperature(), const char* fakewhisper_last_language().
#pragma once

#include <cstdint>
#include <string>

#ifndef PEL_FAKEWHISPER_DIR
#error "link the test with pel_fakewhisper"
#endif

namespace pel::fakewhisper {

inline constexpr const char* kOk = "ok";
inline constexpr const char* kOldApi = "old-api";
inline constexpr const char* kNoFull = "no-full";
inline constexpr const char* kPlainNames = "plain-names";
inline constexpr const char* kNoGpuInit = "no-gpu-init";
inline constexpr const char* kInitFails = "init-fails";
inline constexpr const char* kInitAborts = "init-aborts";
inline constexpr const char* kInitHangs = "init-hangs";
inline constexpr const char* kLoadFails = "load-fails";
inline constexpr const char* kLoadAborts = "load-aborts";

inline constexpr int kSamplesPerSegment = 48000;
inline constexpr int64_t kSegmentLength = 300;  // 10 ms units
inline constexpr int kMaxSegments = 256;

// Folder of one variant: put it on the loader's path of a child process, or
// open its files by full path.
inline std::string variantDir(const std::string& variant)
{
    return std::string(PEL_FAKEWHISPER_DIR) + "/" + variant;
}

// backend: "cpu", "cuda", "vulkan", or empty for the plain libauris.so.
inline std::string libraryPath(const std::string& variant, const std::string& backend)
{
    return variantDir(variant) + (backend.empty() ? "/libauris.so" : "/libauris-" + backend + ".so");
}

inline int segmentCount(int64_t samples)
{
    if (samples <= 0)
        return 0;
    const int64_t n = (samples + kSamplesPerSegment - 1) / kSamplesPerSegment;
    return n > kMaxSegments ? kMaxSegments : static_cast<int>(n);
}

inline int64_t segmentStart(int i)
{
    return i * kSegmentLength;
}

inline int64_t segmentEnd(int i, int64_t samples)
{
    const int64_t end = (i + 1) * kSegmentLength;
    return end < samples / 160 ? end : samples / 160;
}

inline std::string segmentText(int i, const std::string& language = "en", bool translated = false)
{
    return " fake segment " + std::to_string(i) + " (" + (language.empty() ? "auto" : language) +
           (translated ? ", translated" : "") + ")";
}

inline int tokenCount(int i)
{
    return i % 3;
}

inline float tokenProbability(int j)
{
    return 0.2f * static_cast<float>(j + 1);
}

}  // namespace pel::fakewhisper
