// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/versa/NllbShim.h"

#include "native/versa/Engine.h"
#include "native/versa/ResultAllocator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Turns flat C calls into runs of a translator and a tokenizer that one heap-allocated handle owns
// together. Init loads the translator, then the tokenizer, and gives out the handle once both are
// ready. A translation encodes the text, frames the pieces with language and end tokens, runs a
// batch of one and decodes the first hypothesis. Failures come back as null with the reason in a
// per-thread buffer, which init and translate clear on entry. The handle must outlive the calls
// that use it.
struct NllbHandle {
    std::unique_ptr<pel::versa::Translator> translator;
    std::unique_ptr<pel::versa::Tokenizer> tokenizer;
    std::string device;
};

namespace pel::versa {

ResultAllocator resultAllocator = &std::malloc;

}  // namespace pel::versa

namespace {

using namespace pel::versa;

constexpr int kShimApiVersion = 2;
constexpr size_t kErrorBufferSize = 1024;
constexpr size_t kMaxInputLength = 512;
constexpr int kDefaultMaxDecodingLength = 512;
// With 4, a run of four tokens may not occur twice in a hypothesis. Callers of
// pel_nllb_translate_ex choose their own value.
constexpr int kDefaultNoRepeatNgramSize = 4;
constexpr const char* kEndToken = "</s>";

// Each thread reads only its own last error, so callers need no lock.
thread_local char errorBuffer[kErrorBufferSize] = {};

void clearError()
{
    errorBuffer[0] = '\0';
}

// Copies the text, so the source may die right after, as an exception's message does. At most 1023
// bytes are kept, which leaves room for the NUL.
void setError(const char* text)
{
    if (text == nullptr)
        text = "(unknown error)";
    const size_t n = strnlen(text, kErrorBufferSize - 1);
    std::memcpy(errorBuffer, text, n);
    errorBuffer[n] = '\0';
}

void setError(const std::string& text)
{
    setError(text.c_str());
}

// Null and empty count alike as absent, so a caller can leave out a language either way.
bool given(const char* text)
{
    return text != nullptr && text[0] != '\0';
}

// Expects a non-null handle and source text and a cleared error buffer. Exceptions pass through to
// pel_nllb_translate_ex, which catches them.
char* translateChecked(NllbHandle* handle, const char* srcText, const char* srcLang, const char* tgtLang, int beamSize,
                       int noRepeatNgramSize, float repetitionPenalty, int maxDecodingLength)
{
    TranslationOptions options;
    options.repetitionPenalty = repetitionPenalty > 0.0f ? repetitionPenalty : 1.0f;  // NaN fails the test too
    options.maxDecodingLength =
        static_cast<size_t>(maxDecodingLength > 0 ? maxDecodingLength : kDefaultMaxDecodingLength);
    // The sign is tested before the cast, because -1 as size_t would be the largest possible
    // value. Both 0 and -3 give a beam of 1; for the n-gram size below they give 0, which switches
    // that limit off.
    options.beamSize = static_cast<size_t>(beamSize > 0 ? beamSize : 1);
    options.noRepeatNgramSize = static_cast<size_t>(noRepeatNgramSize > 0 ? noRepeatNgramSize : 0);
    options.maxInputLength = kMaxInputLength;

    Tokens pieces;
    if (Status s = handle->tokenizer->encode(srcText, pieces); !s.ok) {
        setError("pel_nllb_translate: SentencePiece encode failed: " + s.text);
        return nullptr;
    }
    Tokens source;
    source.reserve(pieces.size() + 2);
    // With srcLang "eng_Latn" and pieces A and B, the source becomes eng_Latn, A, B, </s>. Without
    // a language it is A, B, </s>; the two extra places reserved above are for these marks.
    if (given(srcLang))
        source.emplace_back(srcLang);
    for (auto& piece : pieces)
        source.push_back(std::move(piece));
    source.emplace_back(kEndToken);

    // Holds one prefix for the one source, or stays empty, which translateBatch reads as no
    // prefix.
    std::vector<Tokens> prefix;
    if (given(tgtLang))
        prefix.push_back(Tokens{tgtLang});
    const std::vector<TranslationResult> results = handle->translator->translateBatch({source}, prefix, options);
    if (results.empty() || results.front().hypotheses.empty()) {
        setError("pel_nllb_translate: empty result from CTranslate2");
        return nullptr;
    }

    // A copy, since results is const and the language token may have to be cut off.
    Tokens tokens = results.front().hypotheses.front();
    // The forced prefix can come back as the first token and would otherwise be decoded into the
    // text. A hypothesis that starts with another token is left whole.
    if (given(tgtLang) && !tokens.empty() && tokens.front() == tgtLang)
        tokens.erase(tokens.begin());

    std::string text;
    if (Status s = handle->tokenizer->decode(tokens, text); !s.ok) {
        setError("pel_nllb_translate: SentencePiece decode failed: " + s.text);
        return nullptr;
    }

    // The extra byte is for the NUL, which the copy below takes along. An empty translation
    // therefore still gives a one-byte text, distinct from the null of a failure.
    auto* out = static_cast<char*>(resultAllocator(text.size() + 1));
    if (out == nullptr) {
        setError("pel_nllb_translate: out-of-memory allocating result string");
        return nullptr;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

extern "C" {

int pel_nllb_shim_api_version(void)
{
    return kShimApiVersion;
}

const char* pel_nllb_backend_name(void)
{
    return "cpu";
}

const char* pel_nllb_last_error(void)
{
    // Points into the thread's own buffer, so a later init or translate on the same thread
    // overwrites the text; copy it to keep it.
    return errorBuffer;
}

void pel_nllb_free_string(char* text)
{
    std::free(text);
}

NllbHandle* pel_nllb_init(const char* model_dir, const char* spm_path, const char* device, int device_index)
{
    clearError();
    if (model_dir == nullptr || spm_path == nullptr) {
        setError("pel_nllb_init: model_dir and spm_path must be non-NULL");
        return nullptr;
    }
    TranslatorConfig config;
    config.modelDir = model_dir;
    std::string deviceName = "cpu";
    if (device != nullptr && std::strcmp(device, "cuda") == 0) {
        config.device = Device::Cuda;
        deviceName = "cuda";
    } else if (device != nullptr && std::strcmp(device, "cpu") != 0) {
        std::fprintf(stderr, "pel_nllb_init: unsupported device '%s', falling back to cpu\n", device);
    }
    config.deviceIndex = device_index < 0 ? 0 : device_index;

    try {
        std::unique_ptr<Translator> translator;
        std::string firstMessage;
        bool remembered = false;
        // Int8 is tried first and Auto second. The inner try lets the loop go on after a failed
        // load, and if both throw, the Int8 message is the one reported.
        for (ComputeType type : {ComputeType::Int8, ComputeType::Auto}) {
            config.computeType = type;
            try {
                translator = createTranslator(config);
                if (translator)
                    break;
            } catch (const std::exception& e) {
                if (!remembered) {
                    firstMessage = e.what();
                    remembered = true;
                }
            } catch (...) {
                // Nothing to remember; the next compute type may still load.
            }
        }
        if (!translator) {
            setError("pel_nllb_init: " + (remembered ? firstMessage : std::string("model load failed")));
            return nullptr;
        }

        // Until release() the unique_ptr owns everything, so a failed tokenizer load also frees
        // the translator already loaded.
        auto handle = std::make_unique<NllbHandle>();
        handle->translator = std::move(translator);
        handle->tokenizer = createTokenizer();
        handle->device = std::move(deviceName);
        if (Status s = handle->tokenizer->load(spm_path); !s.ok) {
            setError("pel_nllb_init: SentencePiece load failed: " + s.text);
            return nullptr;
        }
        return handle.release();
    } catch (const std::exception& e) {
        // Exceptions never cross the C interface.
        setError(std::string("pel_nllb_init: ") + e.what());
    } catch (...) {
        setError(nullptr);
    }
    return nullptr;
}

void pel_nllb_destroy(NllbHandle* handle)
{
    delete handle;
}

char* pel_nllb_translate_ex(NllbHandle* handle, const char* src_text, const char* src_lang_flores,
                            const char* tgt_lang_flores, int beam_size, int no_repeat_ngram_size,
                            float repetition_penalty, int max_decoding_length)
{
    clearError();
    if (handle == nullptr) {
        setError("pel_nllb_translate: null handle");
        return nullptr;
    }
    if (src_text == nullptr) {
        setError("pel_nllb_translate: src_text must be non-NULL");
        return nullptr;
    }
    try {
        return translateChecked(handle, src_text, src_lang_flores, tgt_lang_flores, beam_size, no_repeat_ngram_size,
                                repetition_penalty, max_decoding_length);
    } catch (const std::exception& e) {
        setError(std::string("pel_nllb_translate: ") + e.what());
    } catch (...) {
        setError(nullptr);
    }
    return nullptr;
}

char* pel_nllb_translate(NllbHandle* handle, const char* src_text, const char* src_lang_flores,
                         const char* tgt_lang_flores, int beam_size)
{
    clearError();
    // Stricter than pel_nllb_translate_ex, which accepts null languages. Empty ones pass here and
    // count as absent.
    if (src_lang_flores == nullptr || tgt_lang_flores == nullptr) {
        setError("pel_nllb_translate: src_lang_flores and tgt_lang_flores must be non-NULL");
        return nullptr;
    }
    // A repetition penalty of 1.0 leaves the token scores unchanged.
    return pel_nllb_translate_ex(handle, src_text, src_lang_flores, tgt_lang_flores, beam_size,
                                 kDefaultNoRepeatNgramSize, 1.0f, kDefaultMaxDecodingLength);
}

}  // extern "C"
