// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pipeline's transcode step over the transcode queue: the step's settings
// turned into one queue job (profile, output mode, what happens to a replaced
// original), then the wait for that job by its row id, following the queue's
// own snapshots. The queue job writes its own Track Record entries; the step
// writes none. The pipelines' adapter of the kind "transcode" forwards to
// `TranscodeStepRunner`. Interface thread.

#include "core/json/Json.h"
#include "media/transcode/TranscodeJob.h"
#include "media/transcode/TranscodeProfile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class TranscodeQueueService;

// "keep", "version", "move" or "trash"; none for any other non-empty text.
// Absent or empty: "version" when the older `outputMode` says
// "spawnVersion", else "keep".
std::optional<QString> transcodeOriginalAfter(const Json& settings);
// What happens to a replaced original; none when "move" names no place.
std::optional<OriginalsPolicy> originalsPolicyFromStep(const Json& settings);
// `resolution`, `codec` (non-empty texts) and `profileId` (an integer) of
// the settings, for the "transcode_of" relation; none when none is there.
std::optional<Json> relationDetailsFromStep(const Json& settings);

struct TranscodeJobUpdate {
    TranscodeRunPhase phase = TranscodeRunPhase::queued;
    QString error;
    QString outputPath;
    bool isTerminal() const
    {
        return phase == TranscodeRunPhase::completed || phase == TranscodeRunPhase::failed ||
               phase == TranscodeRunPhase::cancelled;
    }
};
TranscodeJobUpdate jobUpdateOf(const TranscodeJob& job);

// What the step ends with: "succeeded" (newPath is the job's output),
// "skipped", "failed" (error says why) or "cancelled".
struct TranscodeStepOutcome {
    QString status;
    std::optional<QString> newPath;
    std::optional<QString> error;
    static TranscodeStepOutcome succeeded(QString path) { return {QStringLiteral("succeeded"), path, {}}; }
    static TranscodeStepOutcome skipped(QString why) { return {QStringLiteral("skipped"), {}, why}; }
    static TranscodeStepOutcome failed(QString why) { return {QStringLiteral("failed"), {}, why}; }
    static TranscodeStepOutcome cancelled() { return {QStringLiteral("cancelled"), {}, {}}; }
    friend bool operator==(const TranscodeStepOutcome&, const TranscodeStepOutcome&) = default;
};

// The job a step's settings ask for, or the refusal that ends the step
// before anything is queued. Reads whether the file exists.
struct TranscodeStepPlan {
    qint64 profileId = 0;
    TranscodeOutputMode mode = TranscodeOutputMode::replaceOriginal;
    OriginalsPolicy policy;
    std::optional<QString> versionTag;
    std::optional<QString> audioPresetId;
};
struct TranscodeStepCheck {
    std::optional<TranscodeStepPlan> plan;
    TranscodeStepOutcome refusal;
};
TranscodeStepCheck planTranscodeStep(const QString& path, const Json& settings);

// False when `profileId` is not an integer, or the video check is on and the
// path is not an indexable video: such a step ends without taking a lane slot.
bool transcodeStepNeedsLane(const QString& path, const Json& settings);

struct TranscodeStepLinks {
    TranscodeQueueService* queue = nullptr;
    // A stored profile by its row id; none when the row is gone.
    std::function<QCoro::Task<std::optional<TranscodeProfile>>(qint64 id)> storedProfile;
    // Records "transcode_of" between the step's path and the job's output;
    // failures are the recorder's to swallow. None: nothing recorded.
    std::function<QCoro::Task<>(QString from, QString to, QString kind, std::optional<Json> details)> recordRelation;
    std::chrono::milliseconds cancelPoll = std::chrono::milliseconds(200);
};

class TranscodeStepRunner {
public:
    explicit TranscodeStepRunner(TranscodeStepLinks links) : m_links(std::move(links)) {}

    // `cancelled` is asked before the enqueue and while the job is awaited.
    QCoro::Task<TranscodeStepOutcome> run(QString path, Json settings, std::function<bool()> cancelled);

    // A negative id is a built-in profile, else a stored one; throws PelError
    // with the missing profile's text.
    QCoro::Task<TranscodeProfile> resolveProfile(qint64 profileId);
    // Queues the job and gives its row id; throws PelError.
    QCoro::Task<qint64> enqueue(QString path, TranscodeStepPlan plan);
    // Waits for the job's first terminal update; cancelling the run cancels
    // the job (checked every `cancelPoll`).
    QCoro::Task<TranscodeStepOutcome> watchJob(QString path, Json settings, qint64 jobId,
                                               std::function<bool()> cancelled);

private:
    TranscodeStepLinks m_links;
};

}  // namespace pel
