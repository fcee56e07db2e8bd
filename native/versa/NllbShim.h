// SPDX-License-Identifier: GPL-3.0-or-later
// Flat C interface of the translation engine library. A caller binds these
// names at run time; only pointers, ints, a float and zero-terminated UTF-8
// texts cross it.
//
// Ownership: texts returned by the translate functions belong to the caller and
// are released with pel_nllb_free_string; the texts of pel_nllb_last_error and
// pel_nllb_backend_name belong to the library.
#ifndef PEL_NATIVE_VERSA_NLLBSHIM_H
#define PEL_NATIVE_VERSA_NLLBSHIM_H

#if defined(__GNUC__)
#define PEL_NLLB_EXPORT __attribute__((visibility("default")))
#else
#define PEL_NLLB_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NllbHandle NllbHandle;

PEL_NLLB_EXPORT int pel_nllb_shim_api_version(void);
PEL_NLLB_EXPORT const char* pel_nllb_backend_name(void);
// The calling thread's last error; empty after a successful call. Never NULL.
PEL_NLLB_EXPORT const char* pel_nllb_last_error(void);
PEL_NLLB_EXPORT void pel_nllb_free_string(char* text);

// device: "cpu", "cuda" or NULL (cpu); anything else falls back to cpu with a
// warning on standard error. A negative device index is taken as 0.
PEL_NLLB_EXPORT NllbHandle* pel_nllb_init(const char* model_dir, const char* spm_path, const char* device,
                                          int device_index);
PEL_NLLB_EXPORT void pel_nllb_destroy(NllbHandle* handle);

PEL_NLLB_EXPORT char* pel_nllb_translate_ex(NllbHandle* handle, const char* src_text, const char* src_lang_flores,
                                            const char* tgt_lang_flores, int beam_size, int no_repeat_ngram_size,
                                            float repetition_penalty, int max_decoding_length);
PEL_NLLB_EXPORT char* pel_nllb_translate(NllbHandle* handle, const char* src_text, const char* src_lang_flores,
                                         const char* tgt_lang_flores, int beam_size);

#ifdef __cplusplus
}
#endif

#endif
