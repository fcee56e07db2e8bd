// SPDX-License-Identifier: GPL-3.0-or-later
// Flat C interface of the speech engine library. The application binds these
// names at run time, so only pointers, 32/64-bit integers and floats cross it.
#ifndef PEL_NATIVE_AURIS_WHISPERSHIM_H
#define PEL_NATIVE_AURIS_WHISPERSHIM_H

#include <stdint.h>

#if defined(__GNUC__)
#define PEL_WHISPER_EXPORT __attribute__((visibility("default")))
#else
#define PEL_WHISPER_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct whisper_context;
struct pel_whisper_params;

PEL_WHISPER_EXPORT int32_t pel_whisper_shim_api_version(void);
PEL_WHISPER_EXPORT const char* pel_whisper_backend_name(void);
// Why the last failed call of this thread failed ("" when none did). Valid
// until the next call of this interface on the same thread.
PEL_WHISPER_EXPORT const char* pel_whisper_last_error(void);

// Both refuse (null) a file whose size differs from what its header declares.
PEL_WHISPER_EXPORT struct whisper_context* pel_whisper_init_default(const char* model_path);
PEL_WHISPER_EXPORT struct whisper_context* pel_whisper_init_with_gpu(const char* model_path, int32_t use_gpu);
PEL_WHISPER_EXPORT void pel_whisper_free(struct whisper_context* ctx);

PEL_WHISPER_EXPORT struct pel_whisper_params* pel_whisper_create_default_full_params(int32_t strategy);
PEL_WHISPER_EXPORT void pel_whisper_destroy_full_params(struct pel_whisper_params* params);
PEL_WHISPER_EXPORT void pel_whisper_set_language(struct pel_whisper_params* params, const char* code);
PEL_WHISPER_EXPORT void pel_whisper_set_threads(struct pel_whisper_params* params, int32_t n);
PEL_WHISPER_EXPORT void pel_whisper_set_temperature(struct pel_whisper_params* params, float t);
PEL_WHISPER_EXPORT void pel_whisper_set_translate(struct pel_whisper_params* params, int32_t flag);
PEL_WHISPER_EXPORT void pel_whisper_set_max_tokens(struct pel_whisper_params* params, int32_t n);
PEL_WHISPER_EXPORT void pel_whisper_silence_progress(struct pel_whisper_params* params);

PEL_WHISPER_EXPORT int32_t pel_whisper_full(struct whisper_context* ctx, const struct pel_whisper_params* params,
                                            const float* samples, int32_t n_samples);

PEL_WHISPER_EXPORT int32_t pel_whisper_n_segments(struct whisper_context* ctx);
PEL_WHISPER_EXPORT int64_t pel_whisper_segment_t0(struct whisper_context* ctx, int32_t i);
PEL_WHISPER_EXPORT int64_t pel_whisper_segment_t1(struct whisper_context* ctx, int32_t i);
PEL_WHISPER_EXPORT const char* pel_whisper_segment_text(struct whisper_context* ctx, int32_t i);
PEL_WHISPER_EXPORT int32_t pel_whisper_n_tokens(struct whisper_context* ctx, int32_t i);
PEL_WHISPER_EXPORT float pel_whisper_token_p(struct whisper_context* ctx, int32_t i, int32_t j);

#ifdef __cplusplus
}
#endif

#endif
