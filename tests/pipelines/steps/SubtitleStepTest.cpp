// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/steps/SubtitleStep.h"

#include "core/types/PelError.h"
#include "database/schema/Records.h"

#include <QFileInfo>

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

// Jobs that end as scripted per language; a job without a script writes its
// sidecar. A cancelled job answers with a cancelled update.
class ScriptedJobs final : public PipelineSubtitleJobs {
public:
    // The first field set decides the ending: startFailure makes start() throw, then watch() looks
    // at streamError, hang and end in that order. With none of them set, the job writes its
    // sidecar and completes.
    struct Script {
        std::optional<QString> startFailure;
        std::optional<SubtitleJobUpdate> end;  // none: completes with <stem>.<lang>.srt
        bool hang = false;                     // no end until cancelled
        std::optional<QString> streamError;    // the stream fails instead
    };
    QHash<QString, Script> scripts;
    // Languages in the order their jobs began, without refused ones. The length also supplies the
    // job ids, so clearing the list makes the ids begin at 1 again.
    QStringList started;
    QList<qint64> cancelled;
    // Holds the callbacks of hanging jobs, so that cancel() can still reach them after watch() has
    // returned.
    std::map<qint64, std::function<void(const SubtitleJobUpdate&)>> listeners;
    // Filled by start() because watch() receives just the id; an id used again after a clear
    // overwrites its old entry.
    QHash<qint64, QString> languageOf;
    QHash<qint64, QString> videoOf;
    std::function<void()> onHang;  // told once a hanging job is being watched

    QCoro::Task<qint64> start(QString videoPath, QString language, std::optional<QString>) override
    {
        const Script s = scripts.value(language);
        // Thrown before the language is noted, so a refused job takes no id and does not show up
        // in started.
        if (s.startFailure)
            throw PelError(*s.startFailure);
        started << language;
        // Taken after the append, so the first job is 1, not 0.
        const qint64 id = started.size();
        languageOf[id] = language;
        videoOf[id] = videoPath;
        co_return id;
    }
    Subscription watch(qint64 id, std::function<void(const SubtitleJobUpdate&)> onUpdate, StreamEnd onEnd) override
    {
        // A language without a script yields a default Script, which leads to the branch that
        // writes the sidecar.
        const Script s = scripts.value(languageOf.value(id));
        // The updates are delivered while watch() is still running, before the caller holds its
        // subscription, so the step is also tested against a job that ends at once.
        onUpdate({SubtitleGenPhase::running, {}, {}});
        if (s.streamError) {
            onEnd(*s.streamError);
        } else if (s.hang) {
            // Stored before onHang is called, because onHang may cancel the run and cancel() looks
            // the callback up here.
            listeners[id] = onUpdate;
            if (onHang)
                onHang();
        } else if (s.end) {
            onUpdate(*s.end);
        } else {
            const QString video = videoOf.value(id);
            // "Movie.mkv" in "en" gives "Movie.en.srt", the name the tests look for beside the
            // video.
            const QString sidecar = video.left(video.lastIndexOf(u'.')) + u'.' + languageOf.value(id) + ".srt";
            QFile f(sidecar);
            f.open(QIODevice::WriteOnly);
            f.write("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
            f.close();
            onUpdate({SubtitleGenPhase::completed, {}, sidecar});
        }
        return {};
    }
    QCoro::Task<> cancel(qint64 id) override
    {
        cancelled << id;
        // A job that is not hanging has no callback here, so its cancellation is noted and no
        // update is sent.
        if (auto it = listeners.find(id); it != listeners.end())
            it->second({SubtitleGenPhase::cancelled, {}, {}});
        co_return;
    }
};

struct SubtitleSteps {
    // The order of these members matters: the services are made from db, and the adapter from
    // services and jobs, so each must be declared after what it is built from.
    PipelineDb db;
    ScriptedJobs jobs;
    PipelineStepServices services;
    SubtitleGenerateStepAdapter adapter;

    SubtitleSteps()
        : services(makeServices(db)),
          adapter(
              services, jobs, [] { return QStringList{QStringLiteral("de")}; }, std::chrono::milliseconds(1))
    {}
    // Static because it is called from the initialiser list, before the object is complete. Only
    // the database is set; the other services keep their defaults.
    static PipelineStepServices makeServices(PipelineDb& db)
    {
        PipelineStepServices s;
        s.database = db.database;
        return s;
    }
    StepContext context(const QString& path, Json settings, RunCancelToken* token = nullptr)
    {
        PipelineStep step;
        step.kind = QStringLiteral("subtitle_generate");
        step.settings = std::move(settings);
        return StepContext{path, step, token};
    }
    PipelineStepResult run(const QString& path, Json settings, RunCancelToken* token = nullptr)
    {
        return db.wait(adapter.run(context(path, std::move(settings), token)));
    }
};

// An empty list still produces a "languages" array, so languages({}) tests a step with nothing
// ticked rather than one whose setting is absent.
Json languages(std::initializer_list<const char*> codes)
{
    Json s = Json::object();
    s["languages"] = Json::array();
    for (const char* c : codes)
        s["languages"].push_back(c);
    return s;
}

}  // namespace

TEST(SubtitleStep, WhichLanguagesAreMadeAndWhetherALaneIsNeeded)
{
    SubtitleSteps t;
    const QString movie = t.db.dir.write(QStringLiteral("in/Movie.mkv"), "video");
    t.db.dir.write(QStringLiteral("in/Movie.srt"), "1");
    const QString other = t.db.dir.write(QStringLiteral("in/Other.mkv"), "video");
    t.db.dir.write(QStringLiteral("in/Other.en.srt"), "1");
    const QString notes = t.db.dir.write(QStringLiteral("in/notes.txt"), "x");

    // lane is the answer expected from needsLane() before the run, result is what the run returns,
    // and started lists the languages whose jobs really began.
    struct Case {
        const char* name;
        QString path;
        Json settings;
        bool lane;
        PipelineStepResult result;
        QStringList started;
    };
    Json noCheck = languages({"en"});
    noCheck["skipIfNotVideo"] = false;
    Json regenerate = languages({"en"});
    regenerate["skipIfExists"] = false;
    // In the first case Movie.srt stands in for "en", so "de" is the one job started. The last
    // case shows that needing a lane does not promise a job: the missing file gets true, yet the
    // run fails with nothing started.
    const Case cases[] = {
        {"a bare .srt counts for en only",
         movie,
         languages({"en", "de"}),
         true,
         PipelineStepResult::succeeded(),
         {"de"}},
        {"every language present",
         other,
         languages({"en"}),
         false,
         PipelineStepResult::skipped(QStringLiteral("All requested languages already have sidecars: en")),
         {}},
        {"no languages names the app default",
         movie,
         languages({}),
         false,
         PipelineStepResult::skipped(
             QStringLiteral("No subtitle languages are set on this step — edit it in the Sortbay Pipelines mode and "
                            "tick at least one (the app default is de).")),
         {}},
        {"not a list counts as none",
         movie,
         Json::parse(R"({"languages":"en"})"),
         false,
         PipelineStepResult::skipped(
             QStringLiteral("No subtitle languages are set on this step — edit it in the Sortbay Pipelines mode and "
                            "tick at least one (the app default is de).")),
         {}},
        {"not a video",
         notes,
         languages({"en"}),
         false,
         PipelineStepResult::skipped(QStringLiteral("Not a video file — subtitle generation skipped per §9.2")),
         {}},
        {"video check off", notes, noCheck, true, PipelineStepResult::succeeded(), {"en"}},
        {"regenerate over a sidecar", other, regenerate, true, PipelineStepResult::succeeded(), {"en"}},
        {"file gone",
         t.db.dir.filePath(QStringLiteral("in/Gone.mkv")),
         languages({"en"}),
         true,
         PipelineStepResult::failed(QStringLiteral("Source file no longer exists: ") +
                                    t.db.dir.filePath(QStringLiteral("in/Gone.mkv"))),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.jobs.started.clear();
        // Asked before the run, since the run changes the answer: in the first case "de" is
        // missing now, but Movie.de.srt exists afterwards.
        EXPECT_EQ(t.adapter.needsLane(t.context(c.path, c.settings)), c.lane);
        EXPECT_EQ(t.run(c.path, c.settings), c.result);
        EXPECT_EQ(t.jobs.started, c.started);
        // The cases share one folder, so the sidecars they make are removed again; where none was
        // made the call simply returns false. Other.en.srt stays because it was there from the
        // start and later cases may count on it.
        QFile::remove(t.db.dir.filePath(QStringLiteral("in/Movie.de.srt")));
        QFile::remove(t.db.dir.filePath(QStringLiteral("in/notes.en.srt")));
    }
}

TEST(SubtitleStep, FailuresStopTheLaterLanguages)
{
    SubtitleSteps t;
    const QString movie = t.db.dir.write(QStringLiteral("in/Movie.mkv"), "video");
    struct Case {
        const char* name;
        ScriptedJobs::Script fr;
        QString error;
    };
    // The script values are given by position: startFailure, end, hang, streamError. Each case
    // sets one of them, and error is the whole text the step must return, with the language named
    // in it.
    const Case cases[] = {
        {"start refused",
         {QStringLiteral("model gone"), {}, false, {}},
         QStringLiteral("Could not start subtitle generation for \"fr\": model gone")},
        {"job failed",
         {{},
          SubtitleJobUpdate{SubtitleGenPhase::failed,
                            QStringLiteral("Generation finished but writing the sidecar failed: no speech"),
                            {}},
          false,
          {}},
         QStringLiteral("Subtitle generation failed for \"fr\": Generation finished but writing the sidecar failed: "
                        "no speech")},
        {"failed without a message",
         {{}, SubtitleJobUpdate{SubtitleGenPhase::failed, {}, {}}, false, {}},
         QStringLiteral("Subtitle generation failed for \"fr\": (no error message)")},
        {"stream error",
         {{}, {}, false, QStringLiteral("pipe broke")},
         QStringLiteral("Subtitle generation failed for \"fr\": watch stream error: pipe broke")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.jobs.started.clear();
        // Replaces the script of the previous case. "es" has none and would succeed if it were
        // started, so its absence below shows that the step stopped after "fr".
        t.jobs.scripts[QStringLiteral("fr")] = c.fr;
        EXPECT_EQ(t.run(movie, languages({"fr", "es"})), PipelineStepResult::failed(c.error));
        EXPECT_FALSE(t.jobs.started.contains(QStringLiteral("es")));
    }
    // Checked once at the end because the cases share a database: no failed language may leave a
    // record in any of them.
    EXPECT_EQ(t.db.wait(t.db.database->selectRecords<db::TrackRecordEntry>()).size(), 0);
}

TEST(SubtitleStep, CancellingTheRunCancelsTheJob)
{
    SubtitleSteps t;
    const QString movie = t.db.dir.write(QStringLiteral("in/Movie.mkv"), "video");
    t.jobs.scripts[QStringLiteral("en")].hang = true;
    RunCancelToken token;
    // The run is cancelled at the moment the job is being watched, so the test needs no timing of
    // its own. The token is held by reference and has to live until the run ends.
    t.jobs.onHang = [&token] { token.cancel(); };
    EXPECT_EQ(t.run(movie, languages({"en", "de"}), &token), PipelineStepResult::cancelled());
    // "en" was the first job and so has id 1. The list must hold it exactly once, which rules out
    // a second cancel call.
    EXPECT_EQ(t.jobs.cancelled, (QList<qint64>{1}));
    // "de" was also asked for but must not begin once the run is cancelled.
    EXPECT_EQ(t.jobs.started, QStringList{QStringLiteral("en")});
}

TEST(SubtitleStep, AMadeSidecarIsRecordedAndRelatedToItsVideo)
{
    SubtitleSteps t;
    const QString movie = t.db.dir.write(QStringLiteral("in/Movie.mkv"), "video");
    EXPECT_EQ(t.run(movie, languages({"en"})), PipelineStepResult::succeeded());
    const QString sidecar = t.db.dir.filePath(QStringLiteral("in/Movie.en.srt"));
    EXPECT_TRUE(QFileInfo(sidecar).isFile());

    const QList<db::TrackRecordEntry> entries = t.db.wait(t.db.database->selectRecords<db::TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].changeType, QStringLiteral("transcode-create"));
    EXPECT_EQ(entries[0].source, QStringLiteral("pipeline"));
    EXPECT_EQ(entries[0].sourcePath, movie);
    EXPECT_EQ(entries[0].targetPath, sidecar);
    // Parsed before comparing, so spacing in the stored text does not matter.
    const Json details = Json::parse(entries[0].details.value_or(QString()).toStdString());
    EXPECT_EQ(details, Json::parse(R"({"schemaVersion":1,"stepKind":"subtitle_generate","language":"en"})"));

    // Neither file had a queue row: both get one, status "Sidecar".
    const QList<db::MediaItem> rows =
        t.db.wait(t.db.database->selectRecords<db::MediaItem>(QStringLiteral("ORDER BY id")));
    // The rows come ordered by id, and the relation below expects the first as parent and the
    // second as child, so the order in which the step adds them is part of what is tested.
    ASSERT_EQ(rows.size(), 2);
    for (const db::MediaItem& r : rows) {
        EXPECT_EQ(r.status, QStringLiteral("Sidecar"));
        EXPECT_EQ(r.type, QStringLiteral("Movie"));
    }
    const QList<db::MediaRelation> relations = t.db.wait(t.db.database->selectRecords<db::MediaRelation>());
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations[0].parentItemId, rows[0].id);
    EXPECT_EQ(relations[0].childItemId, rows[1].id);
    EXPECT_EQ(relations[0].relationKind, QStringLiteral("subtitle_of"));
    // Compared as plain text, unlike the details above, so even a space added to the stored JSON
    // would fail here.
    EXPECT_EQ(relations[0].variantTagsJson, std::optional<QString>(QStringLiteral(R"({"language":"en"})")));
}
