// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engines that run inside the inference worker: the one over the speech
// library, and a stand-in that gives placeholder cues when no engine exists
// for a profile. Only the worker's thread calls them.

#include "core/types/PelError.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/engine/SpeechLibrary.h"
#include "subtitles/engine/TranscriptSegments.h"
#include "subtitles/engine/TranscriptionParams.h"
#include "subtitles/models/CuratedModels.h"
#include "subtitles/engine/SpeechEngineEnums.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace pel {

// A model file that the engine cannot load or run. It fails the whole job
// with its own sentence: never a silent stretch of the audio.
class SpeechModelUnreadable : public PelError {
public:
    // cause: a phrase such as "the file is cut short (...)".
    explicit SpeechModelUnreadable(const QString& cause) : PelError(textFor(cause)), m_cause(cause) {}
    const QString& cause() const { return m_cause; }
    static QString textFor(const QString& cause)
    {
        return QStringLiteral("The speech model could not be read: %1. Download it again from Settings → AI Models.")
            .arg(cause);
    }

private:
    QString m_cause;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    virtual QList<TranscriptSegment> transcribe(std::span<const float> samples, const TranscriptionParams& params) = 0;
    virtual void dispose() = 0;
};

// Threads of a run: the request's, else half the logical processors within 4..16.
int speechThreadsFor(qint64 requested, int logicalProcessors);

// The segments of the last run on a context, times in milliseconds.
QList<TranscriptSegment> readWhisperSegments(const WhisperBindings& lib, whisper_context* context);

class WhisperEngine final : public SpeechEngine {
public:
    struct Options {
        std::optional<WhisperBackend> preferred;
        std::optional<WhisperBackendGuard> guard;
        QList<WhisperBackend> confirmed;  // empty: probing was unavailable
        QString processFingerprint;
        QString libraryFolder;      // empty: the loader's path
        int logicalProcessors = 0;  // 0: this machine's
    };
    explicit WhisperEngine(Options options);
    ~WhisperEngine() override;

    void load(const QString& modelPath);
    QList<TranscriptSegment> transcribe(std::span<const float> samples, const TranscriptionParams& params) override;
    void dispose() override;

    std::optional<WhisperBackend> backend() const { return m_backend; }
    bool loaded() const { return m_context != nullptr; }

private:
    Options m_options;
    whisper_context* m_context = nullptr;
    std::optional<WhisperBackend> m_backend;
    std::optional<WhisperBindings> m_bindings;
};

// "Transcription is disabled on this machine: ..." for a guard with two or more crashes.
QString transcriptionDisabledMessage(const GuardState& state);

class MockSpeechEngine final : public SpeechEngine {
public:
    explicit MockSpeechEngine(ModelProfile profile, int answerDelayMs = 4)
        : m_profile(std::move(profile)), m_delayMs(answerDelayMs)
    {}
    QList<TranscriptSegment> transcribe(std::span<const float> samples, const TranscriptionParams& params) override;
    void dispose() override {}

private:
    ModelProfile m_profile;
    int m_delayMs;
};

}  // namespace pel
