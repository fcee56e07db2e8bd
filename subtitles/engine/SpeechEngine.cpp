// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/engine/SpeechEngine.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace pel {

namespace {

// Runs speech recognition through function pointers bound from a library opened at run time, and
// makes placeholder cues in the mock engine. load() asks the guard, picks a backend, binds its
// build and creates the context that transcribe() runs on and dispose() frees. Each run builds its
// own parameter block and sample copy, then reads the segments back out of the context and trims
// them to the audio's length. Context and bindings outlive a run, so load() must succeed first,
// and a second load() needs a dispose() before it.
const QString kEngineSource = QStringLiteral("WhisperEngine");
// Upper bound in milliseconds for both segment times, 2^32 or roughly 49.7 days.
constexpr qint64 kTimeCap = 4294967296LL;

// The library's own account of its last failure, else the fallback.
QString lastFailure(const WhisperBindings& lib, const QString& fallback)
{
    // lastError is an optional binding, so it is tested before the call. The text is copied into a
    // QString at once, and one that is blank after trimming counts as no account.
    const char* text = lib.lastError ? lib.lastError() : nullptr;
    const QString said = text ? QString::fromUtf8(text).trimmed() : QString();
    return said.isEmpty() ? fallback : said;
}

// Carries the destroy function as a pointer because it is known only once a build is bound. With
// it the parameter block is released on every way out of transcribe(), throws included.
struct ParamsDeleter {
    void (*destroy)(pel_whisper_params*);
    void operator()(pel_whisper_params* p) const
    {
        if (p && destroy)
            destroy(p);
    }
};

}  // namespace

int speechThreadsFor(qint64 requested, int logicalProcessors)
{
    // The cap of 1048576 keeps a huge request within int. Zero or a negative request falls through
    // to the default: 6 processors give 3, raised to 4; 12 give 6; 64 give 32, lowered to 16.
    if (requested >= 1)
        return int(std::min<qint64>(requested, 1 << 20));
    return std::clamp(logicalProcessors / 2, 4, 16);
}

QList<TranscriptSegment> readWhisperSegments(const WhisperBindings& lib, whisper_context* context)
{
    QList<TranscriptSegment> out;
    const int32_t n = lib.nSegments(context);
    for (int32_t i = 0; i < n; ++i) {
        TranscriptSegment s;
        // The library counts in steps of 10 ms, so 150 becomes 1500 ms. The end is clamped from
        // the start upward: with t0 150 and t1 120 both times become 1500, never a negative
        // length.
        s.startMs = std::clamp<qint64>(lib.segmentT0(context, i) * 10, 0, kTimeCap);
        s.endMs = std::clamp<qint64>(lib.segmentT1(context, i) * 10, s.startMs, kTimeCap);
        const char* text = lib.segmentText(context, i);
        s.text = text ? QString::fromUtf8(text).trimmed() : QString();
        const int32_t tokens = lib.nTokens(context, i);
        if (tokens >= 1) {
            double sum = 0;
            for (int32_t j = 0; j < tokens; ++j)
                sum += double(lib.tokenP(context, i, j));
            // Mean of the token probabilities: 0.5 and 0.9 give 0.7. A segment without tokens
            // skips this, which also avoids a division by zero.
            s.confidence = sum / tokens;
        }
        out.append(s);
    }
    return out;
}

QString transcriptionDisabledMessage(const GuardState& state)
{
    return QStringLiteral(
               "Transcription is disabled on this machine: loading the speech model has crashed PEL %1 "
               "times, most recently on the %2 backend. This is usually a graphics-driver fault. Update "
               "your graphics drivers, then re-enable hardware acceleration to try again.")
        .arg(state.crashCount)
        .arg(state.lastCrashed ? speechBackendDisplayName(*state.lastCrashed) : QStringLiteral("GPU"));
}

WhisperEngine::WhisperEngine(Options options) : m_options(std::move(options)) {}

WhisperEngine::~WhisperEngine()
{
    dispose();
}

void WhisperEngine::load(const QString& modelPath)
{
    // Loading over a live context would overwrite its one pointer, and it could no longer be
    // freed.
    if (m_context)
        throw PelError(QStringLiteral("WhisperEngine: model already loaded; call dispose() first"));
    const std::optional<WhisperBackendGuard>& guard = m_options.guard;
    if (guard) {
        const GuardState state = guard->read();
        if (state.crashCount >= 2)
            throw PelError(transcriptionDisabledMessage(state));
    }
    // Backends that probing did not confirm join the guard's blocked ones. With only vulkan
    // confirmed, cuda, directML and cpu are blocked too, yet cpu remains the answer if vulkan is
    // not available. An empty confirmed list adds nothing.
    QList<WhisperBackend> blocked = guard ? guard->read().blocked : QList<WhisperBackend>{};
    if (!m_options.confirmed.isEmpty())
        for (WhisperBackend b : enumValues<WhisperBackend>())
            if (!m_options.confirmed.contains(b) && !blocked.contains(b))
                blocked.append(b);
    const WhisperBackend backend =
        resolveSpeechBackend(m_options.preferred, availableSpeechBackends(m_options.libraryFolder), blocked);
    logLine(kEngineSource, QStringLiteral("resolved backend = ") + speechBackendDisplayName(backend));

    // The mark must be set before the library is opened: if opening it or reading the model kills
    // the process, no later line here gets to record it.
    if (guard)
        guard->markPending(backend);
    try {
        const WhisperBindings lib = bindSpeechLibrary(backend, m_options.libraryFolder);
        const int32_t version = lib.apiVersion();
        // Checked before any model is read, so a build reporting 1 is refused against the minimum
        // of 2 without creating a context.
        if (version < kMinimumSpeechShimVersion)
            throw PelError(QStringLiteral("WhisperEngine: shim API too old — binary reports v%1 but this build needs "
                                          "at least v%2. Update the bundled auris-* libraries.")
                               .arg(version)
                               .arg(kMinimumSpeechShimVersion));
        const bool useGpu = backend != WhisperBackend::cpu;
        const QByteArray nativePath = QFile::encodeName(modelPath);  // freed with this scope on every path
        // A build without initWithGpu is given just the path, and the GPU choice is not passed on.
        whisper_context* context = lib.initWithGpu ? lib.initWithGpu(nativePath.constData(), useGpu ? 1 : 0)
                                                   : lib.initDefault(nativePath.constData());
        if (!context) {
            const QString cause = lastFailure(lib, QStringLiteral("the engine could not read the file"));
            logLine(kEngineSource, QStringLiteral("could not load ") + modelPath + QStringLiteral(": ") + cause);
            throw SpeechModelUnreadable(cause);
        }
        // The members are set only after every check has passed, so a failed load leaves the
        // engine unloaded and load() may be tried again.
        m_context = context;
        m_backend = backend;
        m_bindings = lib;
        // The process fingerprint goes with a GPU load; a cpu load passes none.
        if (guard)
            guard->markLoaded(useGpu ? std::optional<QString>(m_options.processFingerprint) : std::nullopt);
    } catch (...) {
        // A caught failure is no crash: only a process that died keeps its mark.
        if (guard)
            guard->clearPending();
        throw;
    }
}

QList<TranscriptSegment> WhisperEngine::transcribe(std::span<const float> samples, const TranscriptionParams& params)
{
    if (!m_context)
        throw PelError(QStringLiteral("WhisperEngine: no model loaded"));
    if (samples.empty())
        return {};
    if (!m_bindings)
        throw PelError(QStringLiteral("WhisperEngine: no library is loaded — load() must succeed before transcribe()"));
    const WhisperBindings& lib = *m_bindings;
    // The engine takes the sample count as int32_t, so a larger count would not survive the cast
    // below.
    if (samples.size() > size_t(INT32_MAX))
        throw PelError(QStringLiteral("WhisperEngine: too many samples for one run"));

    std::unique_ptr<pel_whisper_params, ParamsDeleter> block(lib.createParams(0), ParamsDeleter{lib.destroyParams});
    if (!block)
        throw PelError(QStringLiteral("pel_whisper_create_default_full_params returned NULL (out of memory?)"));
    // The buffer comes from malloc, so it has to be released with std::free and not delete.
    std::unique_ptr<float, decltype(&std::free)> native(
        static_cast<float*>(std::malloc(samples.size() * sizeof(float))), &std::free);
    if (!native)
        throw PelError(QStringLiteral("WhisperEngine: out of memory for the samples"));

    // No language means detection, never the engine's English default.
    const QByteArray language =
        params.language && !params.language->isEmpty() ? params.language->toUtf8() : QByteArrayLiteral("auto");
    // The byte array stays in scope until the run is over, so the pointer remains valid even if
    // the library keeps it instead of copying the text.
    lib.setLanguage(block.get(), language.constData());
    const int processors = m_options.logicalProcessors > 0 ? m_options.logicalProcessors : QThread::idealThreadCount();
    lib.setThreads(block.get(), speechThreadsFor(params.threads, processors));
    // Zero temperature, no translation and a token limit of zero or less each leave the value that
    // createParams() put in the block.
    if (params.temperature != 0.0)
        lib.setTemperature(block.get(), float(params.temperature));
    if (params.translate)
        lib.setTranslate(block.get(), 1);
    if (params.maxTokensPerSegment > 0)
        lib.setMaxTokens(block.get(), int32_t(std::min<qint64>(params.maxTokensPerSegment, INT32_MAX)));
    lib.silenceProgress(block.get());
    std::copy(samples.begin(), samples.end(), native.get());
    const int32_t result = lib.full(m_context, block.get(), native.get(), int32_t(samples.size()));
    if (result != 0) {
        const QString cause = lastFailure(lib, QStringLiteral("the engine stopped with code %1").arg(result));
        logLine(kEngineSource, QStringLiteral("transcription failed: ") + cause);
        throw SpeechModelUnreadable(cause);
    }
    // Nothing the engine says may reach past the audio it was given.
    const qint64 audioMs = qint64(samples.size()) * 1000 / 16000;
    QList<TranscriptSegment> segments;
    for (TranscriptSegment s : readWhisperSegments(lib, m_context)) {
        // 40000 samples are 2500 ms: a segment starting at 2500 is dropped, and one from 2000 to
        // 3000 ends at 2500. Fewer than 16 samples round down to 0 ms, which drops every segment.
        if (s.startMs >= audioMs)
            continue;
        s.endMs = std::min(s.endMs, audioMs);
        segments.append(s);
    }
    return segments;
}

// May be called repeatedly, and the destructor calls it as well: without a context it returns at
// once.
void WhisperEngine::dispose()
{
    if (!m_context)
        return;
    try {
        if (m_bindings)
            m_bindings->free(m_context);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("WhisperEngine.dispose"), QString::fromUtf8(e.what()));
    }
    // Cleared even when free threw, so the same context is never freed twice and load() is allowed
    // again.
    m_context = nullptr;
}

QList<TranscriptSegment> MockSpeechEngine::transcribe(std::span<const float> samples, const TranscriptionParams& params)
{
    const qint64 duration = qint64(samples.size()) * 1000 / 16000;
    QList<TranscriptSegment> out;
    if (duration < 1)
        return out;
    const QString language = params.language && !params.language->isEmpty() ? *params.language : QStringLiteral("auto");
    // Rounds up to whole cues of 3 seconds: 7000 ms give 9999 / 3000 = 3 cues, the last one from
    // 6000 to 7000.
    const qint64 count = (duration + 2999) / 3000;
    for (qint64 j = 0; j < count; ++j) {
        TranscriptSegment s;
        s.startMs = j * 3000;
        s.endMs = std::min(j * 3000 + 3000, duration);
        s.text = QStringLiteral("[mock:%1] cue %2 (%3)").arg(m_profile.profileId).arg(j).arg(language);
        s.confidence = 0.5;
        out.append(s);
    }
    // Blocks the calling thread to imitate a run that takes time; zero or less answers at once.
    if (m_delayMs > 0)
        QThread::msleep(m_delayMs);
    return out;
}

}  // namespace pel
