// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One generation run: a video's audio to the SRT text of its subtitle. The
// plan and every finished super-chunk are stored as they are made, so a run
// given the job again transcribes only what is not done yet.

#include "core/work/CancelSignal.h"
#include "database/access/AppDatabase.h"
#include "subtitles/engine/GpuFingerprint.h"
#include "subtitles/generation/AudioExtraction.h"
#include "subtitles/generation/Stitching.h"
#include "subtitles/generation/TranscriptRecords.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class SpeechEngineService;

struct SubtitleGenEvent {
    enum class Kind {
        stageText,
        jobStarted,
        chunkStarted,
        chunkDone,
        chunkError,
        jobCompleted,
        jobFailed,
        jobCancelled
    };
    Kind kind = Kind::stageText;
    qint64 jobId = 0;
    QString text;    // the stage, the failure or the SRT text
    int number = 0;  // super-chunks of JobStarted, the index of the chunk events
    bool terminal() const
    {
        return kind == Kind::jobCompleted || kind == Kind::jobFailed || kind == Kind::jobCancelled;
    }
};

// Hears each event; false stops the run at that point, leaving the job row as it is.
using SubtitleGenEventSink = std::function<bool(const SubtitleGenEvent&)>;

// The speech engine of one run: a model loaded once, then its transcriptions.
class GenerationEngine : public SpeechTranscriber {
public:
    virtual QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile profile) = 0;
    virtual QCoro::Task<> load(ModelProfile profile, QString modelPath) = 0;
};

// Over the inference worker's service; keeps the load's reuse key so that
// parallel runs never transcribe with each other's model.
class WorkerGenerationEngine final : public GenerationEngine {
public:
    explicit WorkerGenerationEngine(SpeechEngineService* service) : m_service(service) {}
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile profile) override;
    QCoro::Task<> load(ModelProfile profile, QString modelPath) override;
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams params) override;

private:
    SpeechEngineService* m_service;
    std::optional<QString> m_key;
};

// What a run reads of the audio; `AudioExtraction` in the program.
class GenerationAudio {
public:
    virtual ~GenerationAudio() = default;
    virtual QCoro::Task<qint64> durationMs(QString videoPath) = 0;
    // None after a success; empty after a time-out.
    virtual std::optional<QString> lastProbeError() const = 0;
    virtual bool probeAvailable() const = 0;
    virtual QCoro::Task<QList<Silence>> silences(QString videoPath, QPointer<CancelSignal> cancel) = 0;
    virtual QCoro::Task<QList<float>> samples(QString videoPath, SubChunk chunk) = 0;
    // Why the last `samples` gave none: none after a success (silence too),
    // empty when FFmpeg is missing, else FFmpeg's reason.
    virtual std::optional<QString> lastSampleFailure() const { return std::nullopt; }
};

class ExtractionAudio final : public GenerationAudio {
public:
    ExtractionAudio(AudioExtraction* extraction, ToolResolver ffprobe)
        : m_extraction(extraction), m_ffprobe(std::move(ffprobe))
    {}
    QCoro::Task<qint64> durationMs(QString videoPath) override { return m_extraction->probeAudioDurationMs(videoPath); }
    std::optional<QString> lastProbeError() const override { return m_extraction->lastFfprobeError(); }
    bool probeAvailable() const override;
    QCoro::Task<QList<Silence>> silences(QString videoPath, QPointer<CancelSignal> cancel) override
    {
        return m_extraction->detectSilences(videoPath, cancel);
    }
    QCoro::Task<QList<float>> samples(QString videoPath, SubChunk chunk) override
    {
        return m_extraction->extractAudioSamples(videoPath, chunk);
    }
    std::optional<QString> lastSampleFailure() const override { return m_extraction->lastExtractionError(); }

private:
    AudioExtraction* m_extraction;
    ToolResolver m_ffprobe;
};

using GenerationEngineFactory = std::function<std::unique_ptr<GenerationEngine>()>;

class SubtitleGenService {
public:
    SubtitleGenService(db::AppDatabase& database, GenerationAudio& audio, GenerationEngineFactory engines);
    ~SubtitleGenService();
    SubtitleGenService(const SubtitleGenService&) = delete;
    SubtitleGenService& operator=(const SubtitleGenService&) = delete;

    // Ends after the sink has heard a terminal event or asked to stop; a
    // failure outside one super-chunk's transcription passes on.
    QCoro::Task<> run(QString videoPath, qint64 mediaItemId, QString modelPath, ModelProfile profile,
                      SubtitleGenJobSettings settings, std::optional<qint64> resumeJobId, SubtitleGenEventSink sink);

    void cancel(qint64 jobId);
    bool isCancelled(qint64 jobId) const { return m_cancelled.contains(jobId); }
    // Created on first use; already fired for a cancelled job.
    QPointer<CancelSignal> cancelSignal(qint64 jobId);

private:
    db::AppDatabase& m_db;
    GenerationAudio& m_audio;
    GenerationEngineFactory m_engines;
    QSet<qint64> m_cancelled;
    QHash<qint64, CancelSignal*> m_signals;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The step-1 failure when the duration cannot be read.
QString durationFailureText(const QString& videoPath, bool probeAvailable, const std::optional<QString>& probeError);

}  // namespace pel
