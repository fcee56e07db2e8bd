// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/SubtitleStep.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/probe/FileRules.h"
#include "naming/sortbay/run/RenameRunParts.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>

namespace pel {

namespace subtitle_step {

// Makes missing subtitle files for one video by starting a generation job per language and waiting
// for each in turn. The step's run reads its settings through the small readers here, drops the
// languages that already have a sidecar, and hands the rest one at a time to generateOne, which
// starts a job, watches it and records the finished file. The job's callbacks and the waiting
// coroutine meet in a shared JobWait, where the first terminal news wins. Recording goes through
// the queue rows, the Track Record and the audit log, and a std::exception there is logged without
// failing the step.
bool subtitleSettingOn(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    // Only a stored boolean false turns a setting off. A missing key or a value of another type,
    // such as the text "false", counts as on.
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

// Reads the step's own language list, trimmed and in its stored order. Entries that are blank or
// not text are dropped, so [" en ", "", 5, "de"] gives "en" and "de"; a missing or non-array value
// gives an empty list.
QStringList requestedLanguages(const Json& settings)
{
    QStringList out;
    const auto it = settings.find("languages");
    if (it == settings.end() || !it->is_array())
        return out;
    for (const Json& v : *it)
        if (v.is_string() && !fromJson(v).trimmed().isEmpty())
            out << fromJson(v).trimmed();
    return out;
}

// A blank id becomes no id at all, so the job's start is never handed an empty profile name.
std::optional<QString> modelProfileOf(const Json& settings)
{
    const QString id = jsonText(settings, "modelProfileId").trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QString stemOf(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "/v/Film.2020.mkv" gives "/v/Film.2020". A dot at position 0
    // is part of the name, so "/v/.hidden" stays whole.
    return info.path() + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name);
}

// The disk check runs in the pool, so a slow drive does not hold up the thread that runs the step.
QCoro::Task<bool> fileThere(QString path)
{
    std::function<bool()> check = [path] { return QFileInfo(path).isFile(); };
    const bool exists = co_await runInPool(std::move(check));
    co_return exists;
}

QCoro::Task<QStringList> languagesWithSidecars(QString path, QStringList languages)
{
    // The path and the list are captured by value, so the pool's work holds its own copies. The
    // result keeps the order of the requested languages.
    std::function<QStringList()> check = [path, languages] {
        QStringList out;
        for (const QString& l : languages)
            if (hasSubtitleSidecar(path, l))
                out << l;
        return out;
    };
    const QStringList found = co_await runInPool(std::move(check));
    co_return found;
}

// What the watch of one job has heard so far.
struct JobWait {
    // Set once, by the first terminal update or by the stream's end; from then on `last` no longer
    // changes.
    bool over = false;
    SubtitleJobUpdate last;
};

}  // namespace subtitle_step

using namespace subtitle_step;

bool hasSubtitleSidecar(const QString& videoPath, const QString& language)
{
    const QString stem = stemOf(videoPath);
    if (QFileInfo(stem + QLatin1Char('.') + language + QStringLiteral(".srt")).isFile())
        return true;
    // A bare ".srt" counts for English alone: beside "Film.mkv", "Film.srt" satisfies "en" but not
    // "de", which needs "Film.de.srt".
    return language == QLatin1String("en") && QFileInfo(stem + QStringLiteral(".srt")).isFile();
}

// An existing row is returned untouched, so the type and status given here never overwrite what
// the queue already knows about the file.
QCoro::Task<qint64> queueRowOfPath(db::AppDatabase& database, QString path, QString typeIfNew, QString statusIfNew)
{
    const std::optional<db::MediaItem> row = co_await database.latestMediaItemForPath(path);
    if (row)
        co_return row->id;
    db::MediaItem fresh;
    fresh.originalPath = path;
    fresh.fileName = QFileInfo(path).fileName();
    const qsizetype dot = fresh.fileName.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot: "Film.mkv" gives ".mkv". A name with no dot, or with one only
    // at its start, gets an empty extension.
    fresh.extension = dot > 0 ? fresh.fileName.mid(dot) : QString();
    fresh.type = typeIfNew;
    fresh.status = statusIfNew;
    const qint64 id = co_await database.putMediaItem(fresh);
    co_return id;
}

QCoro::Task<> recordPipelineMediaRelation(std::shared_ptr<db::AppDatabase> database, QString parentPath,
                                          QString childPath, QString relationKind, Json details)
{
    try {
        const QString movie = QStringLiteral("Movie");
        const QString sidecar = QStringLiteral("Sidecar");
        // Both rows must exist before the relation can name their ids, so the lookups, which may
        // insert, come first.
        const qint64 parent = co_await queueRowOfPath(*database, parentPath, movie, sidecar);
        const qint64 child = co_await queueRowOfPath(*database, childPath, movie, sidecar);
        db::MediaRelationsCompanion c;
        c.parentItemId = parent;
        c.childItemId = child;
        c.relationKind = relationKind;
        if (details.is_object() && !details.empty())
            c.variantTagsJson = std::optional<QString>(QString::fromUtf8(dumpJson(details, -1)));
        // OrIgnore lets a relation that conflicts with a stored one pass silently, so recording
        // the same pair again is no error.
        co_await database->insertCompanion(c, db::InsertMode::OrIgnore);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PipelineSteps"), QStringLiteral("the relation of ") + childPath +
                                                     QStringLiteral(" was not stored: ") + QString::fromUtf8(e.what()));
    }
}

// Writes two independent records. The audit part still runs when the Track Record insert threw,
// then simply without an entry id, and an audit failure leaves the returned id as it was.
QCoro::Task<std::optional<qint64>> recordPipelineCreatedFile(PipelineStepServices services, QString createdPath,
                                                             Json extraDetails, QString sourcePath, QString stepKind)
{
    std::optional<qint64> id;
    try {
        db::TrackRecordEntry e;
        e.sourcePath = sourcePath;
        e.targetPath = createdPath;
        e.originalFileName = QFileInfo(sourcePath).fileName();
        e.newFileName = QFileInfo(createdPath).fileName();
        e.sourceDirectory = QFileInfo(sourcePath).path();
        e.changedAt = services.now();
        e.source = QStringLiteral("pipeline");
        e.changeType = QStringLiteral("transcode-create");
        Json details = Json::object();
        details["schemaVersion"] = 1;
        details["stepKind"] = toJsonString(stepKind);
        // The extra details are copied last, so a key of the same name replaces the value set
        // above; a caller's "stepKind" would win over the argument.
        if (extraDetails.is_object())
            for (auto it = extraDetails.begin(); it != extraDetails.end(); ++it)
                details[it.key()] = it.value();
        e.details = QString::fromUtf8(dumpJson(details, -1));
        id = co_await services.database->upsertTrackRecordEntry(e);
    } catch (const std::exception& ex) {
        logLine(stepKind, QStringLiteral("track-record insert failed for ") + createdPath + QStringLiteral(": ") +
                              QString::fromUtf8(ex.what()));
    }
    if (services.audit) {
        try {
            Json details = Json::object();
            details["sourcePath"] = toJsonString(sourcePath);
            details["source"] = "pipeline";
            // Links the audit entry to its Track Record entry, which is possible only when that
            // insert succeeded.
            if (id)
                details["trackRecordEntryId"] = *id;
            if (extraDetails.is_object())
                for (auto it = extraDetails.begin(); it != extraDetails.end(); ++it)
                    details[it.key()] = it.value();
            co_await services.audit->record(stepKind, createdPath, details);
        } catch (const std::exception& ex) {
            logLine(stepKind, QStringLiteral("audit log write failed for ") + createdPath + QStringLiteral(": ") +
                                  QString::fromUtf8(ex.what()));
        }
    }
    co_return id;
}

// Repeats the skip rules of `run` without starting anything: the answer is false where `run` would
// skip for a non-video path, an empty language list or sidecars that are all present. Keep the two
// in step when a rule changes.
bool SubtitleGenerateStepAdapter::needsLane(const StepContext& context) const
{
    const Json& settings = context.step.settings;
    if (subtitleSettingOn(settings, "skipIfNotVideo") && !isIndexableVideoPath(context.path))
        return false;
    const QStringList languages = requestedLanguages(settings);
    if (languages.isEmpty())
        return false;
    // With skipIfExists off each requested language is made again, so existing sidecars need no
    // look.
    if (!subtitleSettingOn(settings, "skipIfExists"))
        return true;
    for (const QString& l : languages)
        if (!hasSubtitleSidecar(context.path, l))
            return true;
    return false;
}

QCoro::Task<PipelineStepResult> SubtitleGenerateStepAdapter::run(StepContext context)
{
    const QString path = context.path;
    const Json settings = context.step.settings;
    if (subtitleSettingOn(settings, "skipIfNotVideo") && !isIndexableVideoPath(path))
        co_return PipelineStepResult::skipped(
            QStringLiteral("Not a video file — subtitle generation skipped per §9.2"));
    if (!co_await fileThere(path))
        co_return PipelineStepResult::failed(QStringLiteral("Source file no longer exists: ") + path);
    const QStringList languages = requestedLanguages(settings);
    if (languages.isEmpty()) {
        // The app's defaults serve only to fill in the message. They are not used as a fallback,
        // so a step with no languages of its own generates nothing.
        QStringList defaults;
        for (const QString& l : m_defaultLanguages ? m_defaultLanguages() : QStringList())
            if (!l.trimmed().isEmpty())
                defaults << l.trimmed();
        QString text = QStringLiteral(
            "No subtitle languages are set on this step — edit it in the Sortbay Pipelines mode and tick at least "
            "one");
        if (!defaults.isEmpty())
            text += QStringLiteral(" (the app default is ") + defaults.join(QStringLiteral(", ")) + QLatin1Char(')');
        co_return PipelineStepResult::skipped(text + QLatin1Char('.'));
    }
    QStringList present;
    if (subtitleSettingOn(settings, "skipIfExists"))
        present = co_await languagesWithSidecars(path, languages);
    // With "en" and "de" requested and "en" present, only "de" is left. When skipIfExists is off,
    // `present` stays empty and the whole list remains.
    QStringList toMake;
    for (const QString& l : languages)
        if (!present.contains(l))
            toMake << l;
    if (toMake.isEmpty())
        co_return PipelineStepResult::skipped(QStringLiteral("All requested languages already have sidecars: ") +
                                              present.join(QStringLiteral(", ")));
    const std::optional<QString> profile = modelProfileOf(settings);
    // Languages run one after another, and the first failed or cancelled one ends the step.
    // Sidecars finished before that stay on disk with their records, so a later run with
    // skipIfExists on can pass over those it finds.
    for (const QString& language : toMake) {
        if (context.token && context.token->isCancelled())
            co_return PipelineStepResult::cancelled();
        const PipelineStepResult one = co_await generateOne(context, language, profile);
        if (one.status == QLatin1String("cancelled") || one.status == QLatin1String("failed"))
            co_return one;
    }
    co_return PipelineStepResult::succeeded();
}

// Follows one job from start to terminal phase. Errors thrown by `start` become a failed result
// naming the language, so they do not escape to the caller.
QCoro::Task<PipelineStepResult> SubtitleGenerateStepAdapter::generateOne(StepContext context, QString language,
                                                                         std::optional<QString> modelProfileId)
{
    const QString path = context.path;
    qint64 jobId = 0;
    QString failure;
    try {
        jobId = co_await m_jobs.start(path, language, modelProfileId);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty())
        co_return PipelineStepResult::failed(QStringLiteral("Could not start subtitle generation for \"") + language +
                                             QStringLiteral("\": ") + failure);

    // Held by shared pointer because both callbacks keep a copy: the state stays valid even if one
    // of them is called after this coroutine has ended.
    auto wait = std::make_shared<JobWait>();
    PipelineSubtitleJobs::Subscription subscription = m_jobs.watch(
        jobId,
        [wait](const SubtitleJobUpdate& u) {
            // Anything but `running` is taken as the end. Checking `over` first keeps a later
            // update from replacing the result.
            if (wait->over || u.phase == SubtitleGenPhase::running)
                return;
            wait->over = true;
            wait->last = u;
        },
        [wait](std::optional<QString> error) {
            // A stream that closes after a terminal update is normal and changes nothing. Closing
            // before one would leave the loop below waiting forever, so it is turned into a
            // failure.
            if (wait->over)
                return;
            wait->over = true;
            wait->last.phase = SubtitleGenPhase::failed;
            wait->last.error = error ? QStringLiteral("watch stream error: ") + *error
                                     : QStringLiteral("watch stream closed without a terminal status");
        });
    bool askedToStop = false;
    while (!wait->over) {
        // Cancellation is asked for once, and the loop then goes on waiting for the job's own
        // ending. A job that completes despite the request is therefore still reported as
        // completed and its file recorded.
        if (!askedToStop && context.token && context.token->isCancelled()) {
            askedToStop = true;
            try {
                co_await m_jobs.cancel(jobId);
            } catch (...) {
            }
            // Goes straight back to the loop's test, since the job may have ended during the
            // cancel call, and so saves one sleep. An error from cancel is dropped because the
            // watch still decides the result.
            continue;
        }
        co_await QCoro::sleepFor(m_poll);
    }
    // Listening is over before the result is read and the database work begins.
    subscription.reset();

    const SubtitleJobUpdate last = wait->last;
    if (last.phase == SubtitleGenPhase::cancelled)
        co_return PipelineStepResult::cancelled();
    if (last.phase == SubtitleGenPhase::failed)
        co_return PipelineStepResult::failed(
            QStringLiteral("Subtitle generation failed for \"") + language + QStringLiteral("\": ") +
            (last.error.isEmpty() ? QStringLiteral("(no error message)") : last.error));
    // A completed job without a sidecar path still succeeds; there is just no file to record.
    if (!last.sidecarPath.isEmpty()) {
        Json details = Json::object();
        details["language"] = toJsonString(language);
        co_await recordPipelineMediaRelation(m_services.database, path, last.sidecarPath, QStringLiteral("subtitle_of"),
                                             details);
        co_await recordPipelineCreatedFile(m_services, last.sidecarPath, details, path,
                                           QStringLiteral("subtitle_generate"));
        m_services.stage(QStringLiteral("recorded"), last.sidecarPath);
    }
    co_return PipelineStepResult::succeeded();
}

}  // namespace pel
