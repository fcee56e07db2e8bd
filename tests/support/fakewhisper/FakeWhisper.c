// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a libauris-*.so build: the same twenty C functions, with no
// engine behind them and fully predictable results (see FakeWhisper.h). One
// source, compiled once per variant and backend with the switches below.
//
//   FAKE_BACKEND        text from pel_whisper_backend_name
//   FAKE_API_VERSION    what pel_whisper_shim_api_version reports (default 4)
//   FAKE_INIT           model load: 0 works, 1 fails (null), 2 aborts, 3 hangs
//   FAKE_OMIT_FULL      no pel_whisper_full
//   FAKE_OMIT_GPU_INIT  no pel_whisper_init_with_gpu
//   FAKE_PLAIN_NAMES    the seven readers only under the engine's plain names
//   FAKE_ABORT_ON_LOAD  the process aborts while the loader opens the library
//   FAKE_NEEDS_MISSING  depends on a library that is never on the loader's path
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef FAKE_BACKEND
// With no switches set, the defaults build a library that calls itself "cpu", reports version 4
// and loads models.
#define FAKE_BACKEND "cpu"
#endif
#ifndef FAKE_API_VERSION
#define FAKE_API_VERSION 4
#endif
#ifndef FAKE_INIT
#define FAKE_INIT 0
#endif

// Keeps a function visible to the loader even when the build hides symbols by default.
#define EXPORT __attribute__((visibility("default")))

#ifdef FAKE_PLAIN_NAMES
// The name is chosen at compile time, so a build exports one of the two and not both:
// READER(pel_whisper_free, whisper_free) becomes whisper_free here.
#define READER(shimName, engineName) engineName
#else
#define READER(shimName, engineName) shimName
#endif

// The first two describe the same length and must change together: 48000 samples / 160 samples per
// 10 ms = 300. FakeWhisper.h repeats these numbers for the tests' expectations.
enum { kSamplesPerSegment = 48000, kSegmentCs = 300, kMaxSegments = 256, kTextBytes = 96 };

// Holds the results of the latest run; the next run on the same context overwrites them.
struct fake_context {
    int n_segments;
    int64_t t0[kMaxSegments];
    int64_t t1[kMaxSegments];
    char text[kMaxSegments][kTextBytes];
};

struct fake_params {
    int strategy;
    int threads;
    float temperature;
    int translate;
    int max_tokens;
    int silenced;
    char language[8];
};

// Counters shared by all contexts of this loaded library. Nothing resets them, so a test that
// follows earlier calls should compare differences.
static struct {
    int64_t init_calls, free_calls, full_calls, live_contexts;
    int64_t last_use_gpu;  // -1 after pel_whisper_init_default
    int64_t last_strategy, last_threads, last_translate, last_max_tokens, last_silenced, last_samples;
    float last_temperature;
    char last_language[8];
} stats = {.last_use_gpu = -1};

#ifdef FAKE_ABORT_ON_LOAD
// A constructor runs while the library is being opened, before the caller can look up any
// function.
__attribute__((constructor)) static void fake_abort_on_load(void)
{
    abort();
}
#endif

#ifdef FAKE_NEEDS_MISSING
extern int fakewhisper_missing_dependency(void);
// A relocation against the missing library keeps it among the needed ones.
__attribute__((used)) static int (*const fake_dependency_anchor)(void) = fakewhisper_missing_dependency;
#endif

// Given for a bad segment index, so callers get a readable string and not null.
static const char kEmpty[] = "";

// The call is counted before the outcome is decided, so failed loads show in init_calls, while
// live_contexts grows only when a context is returned.
static struct fake_context* fake_init(const char* path, int64_t use_gpu)
{
    ++stats.init_calls;
    stats.last_use_gpu = use_gpu;
    if (FAKE_INIT == 2)
        abort();
    // pause() returns after a handled signal, so the loop is what keeps the load hanging.
    if (FAKE_INIT == 3)
        for (;;)
            pause();
    if (FAKE_INIT == 1 || path == NULL)
        return NULL;
    // Opening only proves the file is readable; its content is not looked at, so even an empty
    // file passes as a model.
    FILE* model = fopen(path, "rb");
    if (model == NULL)
        return NULL;
    fclose(model);
    // Zeroed memory means no segments, so the readers give their fallback answers before the first
    // run.
    struct fake_context* ctx = calloc(1, sizeof *ctx);
    if (ctx != NULL)
        ++stats.live_contexts;
    return ctx;
}

EXPORT int32_t pel_whisper_shim_api_version(void)
{
    return FAKE_API_VERSION;
}

EXPORT const char* pel_whisper_backend_name(void)
{
    return FAKE_BACKEND;
}

EXPORT struct fake_context* pel_whisper_init_default(const char* model_path)
{
    // -1 cannot come from pel_whisper_init_with_gpu, which reduces its flag to 0 or 1, so the
    // statistics tell the two entry points apart.
    return fake_init(model_path, -1);
}

#ifndef FAKE_OMIT_GPU_INIT
EXPORT struct fake_context* pel_whisper_init_with_gpu(const char* model_path, int32_t use_gpu)
{
    return fake_init(model_path, use_gpu != 0);
}
#endif

EXPORT struct fake_params* pel_whisper_create_default_full_params(int32_t strategy)
{
    struct fake_params* p = calloc(1, sizeof *p);
    if (p == NULL)
        return NULL;
    // The unsigned cast lets one comparison reject negatives too: -1 becomes 4294967295 and falls
    // back to 0, as 2 does.
    p->strategy = (uint32_t)strategy < 2u ? strategy : 0;
    p->threads = 4;
    strcpy(p->language, "en");
    return p;
}

EXPORT void pel_whisper_destroy_full_params(struct fake_params* p)
{
    free(p);
}

EXPORT void pel_whisper_set_language(struct fake_params* p, const char* code)
{
    if (p == NULL || code == NULL)
        return;
    // At most 7 bytes are kept, leaving room for the terminator: "portuguese" becomes "portugu".
    // An empty code is stored as empty and shown as "auto" by a run.
    size_t n = strnlen(code, sizeof p->language - 1);
    memcpy(p->language, code, n);
    p->language[n] = '\0';
}

EXPORT void pel_whisper_set_threads(struct fake_params* p, int32_t n)
{
    // Zero or a negative count keeps the earlier value, 4 unless it was set.
    if (p != NULL && n > 0)
        p->threads = n;
}

EXPORT void pel_whisper_set_temperature(struct fake_params* p, float t)
{
    if (p != NULL)
        p->temperature = t;
}

EXPORT void pel_whisper_set_translate(struct fake_params* p, int32_t flag)
{
    if (p != NULL)
        p->translate = flag != 0;
}

EXPORT void pel_whisper_set_max_tokens(struct fake_params* p, int32_t n)
{
    if (p != NULL && n > 0)
        p->max_tokens = n;
}

EXPORT void pel_whisper_silence_progress(struct fake_params* p)
{
    if (p != NULL)
        p->silenced = 1;
}

#ifndef FAKE_OMIT_FULL
EXPORT int32_t pel_whisper_full(struct fake_context* ctx, const struct fake_params* p, const float* samples,
                                int32_t n_samples)
{
    // Rejected before anything is recorded: full_calls, the last_* values and the context's
    // earlier results stay unchanged.
    if (ctx == NULL || p == NULL || samples == NULL || n_samples <= 0)
        return -1;
    ++stats.full_calls;
    stats.last_strategy = p->strategy;
    stats.last_threads = p->threads;
    stats.last_translate = p->translate;
    stats.last_max_tokens = p->max_tokens;
    stats.last_silenced = p->silenced;
    stats.last_samples = n_samples;
    stats.last_temperature = p->temperature;
    memcpy(stats.last_language, p->language, sizeof stats.last_language);

    const int64_t duration_cs = n_samples / 160;
    // Rounds up, so a short tail gets its own segment: 100000 samples give 3 segments, and with a
    // duration of 625 they span 0-300, 300-600 and 600-625.
    int n = (int)((n_samples + kSamplesPerSegment - 1) / kSamplesPerSegment);
    // The arrays hold 256 segments, which is 768 seconds; audio after that gets no segment.
    if (n > kMaxSegments)
        n = kMaxSegments;
    ctx->n_segments = n;
    for (int i = 0; i < n; ++i) {
        const int64_t end = (int64_t)(i + 1) * kSegmentCs;
        ctx->t0[i] = (int64_t)i * kSegmentCs;
        ctx->t1[i] = end < duration_cs ? end : duration_cs;
        snprintf(ctx->text[i], kTextBytes, " fake segment %d (%s%s)", i, p->language[0] ? p->language : "auto",
                 p->translate ? ", translated" : "");
    }
    return 0;
}
#endif

EXPORT int32_t READER(pel_whisper_n_segments, whisper_full_n_segments)(struct fake_context* ctx)
{
    return ctx != NULL ? ctx->n_segments : 0;
}

// Slots at or above n_segments may still hold results of a longer earlier run, so the bound is the
// current count and not the array size.
static int fake_valid(const struct fake_context* ctx, int32_t i)
{
    return ctx != NULL && i >= 0 && i < ctx->n_segments;
}

EXPORT int64_t READER(pel_whisper_segment_t0, whisper_full_get_segment_t0)(struct fake_context* ctx, int32_t i)
{
    return fake_valid(ctx, i) ? ctx->t0[i] : 0;
}

EXPORT int64_t READER(pel_whisper_segment_t1, whisper_full_get_segment_t1)(struct fake_context* ctx, int32_t i)
{
    return fake_valid(ctx, i) ? ctx->t1[i] : 0;
}

EXPORT const char* READER(pel_whisper_segment_text, whisper_full_get_segment_text)(struct fake_context* ctx, int32_t i)
{
    // The text lives inside the context: it changes with the next run and must not be used after
    // the context is freed.
    return fake_valid(ctx, i) ? ctx->text[i] : kEmpty;
}

EXPORT int32_t READER(pel_whisper_n_tokens, whisper_full_n_tokens)(struct fake_context* ctx, int32_t i)
{
    // Segments 0, 1, 2 and 3 have 0, 1, 2 and 0 tokens, so callers also meet segments without
    // tokens.
    return fake_valid(ctx, i) ? i % 3 : 0;
}

EXPORT float READER(pel_whisper_token_p, whisper_full_get_token_p)(struct fake_context* ctx, int32_t i, int32_t j)
{
    // Uses the same i % 3 limit as the token count: segment 2 gives 0.2 and 0.4, and token 2 gives
    // 0.
    return fake_valid(ctx, i) && j >= 0 && j < i % 3 ? 0.2f * (float)(j + 1) : 0.0f;
}

EXPORT void READER(pel_whisper_free, whisper_free)(struct fake_context* ctx)
{
    // A null context is not counted, so free_calls matches the contexts really released.
    if (ctx == NULL)
        return;
    ++stats.free_calls;
    --stats.live_contexts;
    free(ctx);
}

// Inspection for tests; not part of the interface.
EXPORT int64_t fakewhisper_stat(const char* name)
{
    // The table stores addresses, so each call reads the current value. This works for the int64_t
    // fields only; temperature and language have their own functions.
    static const struct {
        const char* name;
        const int64_t* value;
    } table[] = {
        {"init_calls", &stats.init_calls},           {"free_calls", &stats.free_calls},
        {"full_calls", &stats.full_calls},           {"live_contexts", &stats.live_contexts},
        {"last_use_gpu", &stats.last_use_gpu},       {"last_strategy", &stats.last_strategy},
        {"last_threads", &stats.last_threads},       {"last_translate", &stats.last_translate},
        {"last_max_tokens", &stats.last_max_tokens}, {"last_silenced", &stats.last_silenced},
        {"last_samples", &stats.last_samples},
    };
    // A null name skips the loop and gives -1 like an unknown one. last_use_gpu can also be -1 as
    // a real value.
    for (size_t k = 0; name != NULL && k < sizeof table / sizeof table[0]; ++k)
        if (strcmp(table[k].name, name) == 0)
            return *table[k].value;
    return -1;
}

EXPORT float fakewhisper_last_temperature(void)
{
    return stats.last_temperature;
}

EXPORT const char* fakewhisper_last_language(void)
{
    // Points at the shared record, so the next accepted run changes the text; copy it to compare
    // runs.
    return stats.last_language;
}
