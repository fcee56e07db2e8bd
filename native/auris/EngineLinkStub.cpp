// SPDX-License-Identifier: GPL-3.0-or-later
// Link-time stand-in for the speech engine, used only when no engine library is
// installed at build time. It gives the library a dependency on the engine's
// soname, so the dynamic loader pulls the real engine in where one is installed
// and refuses to load the library where none is. It is never installed or
// shipped, and its bodies never run.
#include <ggml-backend.h>
#include <whisper.h>

extern "C" {

size_t ggml_backend_dev_count(void)
{
    return 0;
}

void ggml_backend_load_all_from_path(const char*) {}

whisper_context_params whisper_context_default_params(void)
{
    return {};
}

whisper_context* whisper_init_from_file_with_params(const char*, whisper_context_params)
{
    return nullptr;
}

whisper_full_params whisper_full_default_params(whisper_sampling_strategy)
{
    return {};
}

int whisper_full(whisper_context*, whisper_full_params, const float*, int)
{
    return -1;
}

int whisper_full_n_segments(whisper_context*)
{
    return 0;
}

int64_t whisper_full_get_segment_t0(whisper_context*, int)
{
    return 0;
}

int64_t whisper_full_get_segment_t1(whisper_context*, int)
{
    return 0;
}

const char* whisper_full_get_segment_text(whisper_context*, int)
{
    return nullptr;
}

int whisper_full_n_tokens(whisper_context*, int)
{
    return 0;
}

float whisper_full_get_token_p(whisper_context*, int, int)
{
    return 0.0f;
}

void whisper_free(whisper_context*) {}

}  // extern "C"
