// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/steps/AbsentCollaborators.h"

// A pipeline killed at each stage of a file change: after the next start's
// recovery the file is either where it was with no entry, or where the step
// put it with exactly one entry, and the run is reported as interrupted.

#include "pipelines/run/PipelineExecutor.h"
#include "pipelines/steps/StepKinds.h"

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "database/schema/Records.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/rules/RenameProfile.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <atomic>

#include <unistd.h>

using namespace pel;

namespace {

// A library database in `root` whose key lives in `store`.
std::shared_ptr<db::AppDatabase> openLibrary(const QString& root, SecureStore& store)
{
    db::DatabaseOpenConfig config;
    config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
    config.store = &store;
    config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
    return std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
}

// One step of each kind of the comma-separated list, all with these settings.
PipelineTemplate stepsOf(const QString& kinds, const Json& settings)
{
    QList<PipelineStep> steps;
    for (const QString& kind : kinds.split(QLatin1Char(','))) {
        PipelineStep step;
        step.kind = kind;
        step.settings = settings;
        steps << step;
    }
    PipelineTemplate t;
    t.id = -7;
    t.name = QStringLiteral("Kill");
    t.setSteps(steps);
    return t;
}

// Runs the child below on the library in `root` until it dies at `stage`
// ("changed", or "changed@2" for the second file change of the run).
void runChildUntilKilled(const QString& root, test::InMemorySecureStore& store, const QString& stage,
                         const QString& kinds, const Json& settings)
{
    Json keys = Json::object();
    for (auto it = store.entries().begin(); it != store.entries().end(); ++it)
        keys[toJsonString(it.key())] = toJsonString(it.value());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEL_KILL_ROOT"), root);
    env.insert(QStringLiteral("PEL_KILL_KEYS"), QString::fromUtf8(dumpJson(keys, -1)));
    env.insert(QStringLiteral("PEL_KILL_STAGE"), stage);
    env.insert(QStringLiteral("PEL_KILL_KIND"), kinds);
    env.insert(QStringLiteral("PEL_KILL_SETTINGS"), QString::fromUtf8(dumpJson(settings, -1)));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PipelineKillChild.DISABLED_Run"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 9) << child.readAllStandardError().toStdString();
}

db::MediaItem approvedRow(const QString& source, const std::optional<QString>& newName)
{
    db::MediaItem row;
    row.originalPath = source;
    row.fileName = QStringLiteral("Show.S01E03.mkv");
    row.extension = QStringLiteral(".mkv");
    row.type = QStringLiteral("TV");
    row.status = QStringLiteral("Ready");
    row.newName = newName;
    return row;
}

void addTvRoot(db::AppDatabase& database, const QString& path)
{
    db::LibraryRoot r;
    r.path = path;
    r.type = QStringLiteral("TV");
    QDir().mkpath(r.path);
    syncWait(database.upsertLibraryRoot(r));
}

}  // namespace

// Run by the test below in a process of its own, which dies at the stage named.
TEST(PipelineKillChild, DISABLED_Run)
{
    const QString root = qEnvironmentVariable("PEL_KILL_ROOT");
    if (root.isEmpty())
        GTEST_SKIP();
    test::InMemorySecureStore store;
    const Json keys = *parseJson(qEnvironmentVariable("PEL_KILL_KEYS"));
    for (auto it = keys.begin(); it != keys.end(); ++it)
        syncWait(store.write(QString::fromStdString(it.key()), fromJson(it.value())));
    const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
    PathLockRegistry locks;
    MoveJournal journal(root + QStringLiteral("/journal"));
    PipelineStepServices services;
    services.database = database;
    services.locks = &locks;
    services.journal = &journal;
    // "<stage>@<n>": the n-th time the stage is reached; "#<n>": the n-th
    // stage of any name.
    const QString named = qEnvironmentVariable("PEL_KILL_STAGE");
    const bool anyStage = named.startsWith(QLatin1Char('#'));
    const QStringList stage = (anyStage ? named.mid(1) : named).split(QLatin1Char('@'));
    auto seen = std::make_shared<std::atomic<int>>(0);
    const int dieAt = anyStage ? stage[0].toInt() : stage.size() > 1 ? stage[1].toInt() : 1;
    services.stageHook = [anyStage, stage, seen, dieAt](const QString& at, const QString&) {
        if ((anyStage || at == stage[0]) && ++*seen == dieAt)
            ::_exit(9);
    };
    pipetest::UnaskedEnrichment enrichment;
    pipetest::NoModelSubtitleJobs subtitleJobs;
    PipelineExecutor executor(database, pipelineStepAdapters(services, enrichment, subtitleJobs));
    const Json settings = *parseJson(qEnvironmentVariable("PEL_KILL_SETTINGS"));
    syncWait(executor.run(stepsOf(qEnvironmentVariable("PEL_KILL_KIND"), settings),
                          root + QStringLiteral("/in/Show.S01E03.mkv")));
    ::_exit(0);
}

TEST(PipelineKill, EveryStageLeavesFileAndRecordsAgreeing)
{
    struct Case {
        QString kind;
        QString stage;
        QString changeType;
    };
    QList<Case> cases;
    for (const char* stage : {"noted", "changed", "recorded"}) {
        cases << Case{QStringLiteral("regex_rename"), QString::fromLatin1(stage), QStringLiteral("pipeline_rename")};
        cases << Case{QStringLiteral("rename"), QString::fromLatin1(stage), QStringLiteral("pipeline_rename")};
    }
    for (const char* stage : {"changed", "recorded"})
        cases << Case{QStringLiteral("move_to_library"), QString::fromLatin1(stage), QStringLiteral("pipeline_move")};

    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + QLatin1Char('/') + c.stage).toStdString());
        test::TempDir dir;
        const QString root = dir.path();
        const QString source = dir.write(QStringLiteral("in/Show.S01E03.mkv"), "video");
        test::InMemorySecureStore store;
        Json settings = Json::object();
        QString target;
        {
            const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
            if (c.kind == QLatin1String("regex_rename")) {
                RenameProfile p;
                p.name = QStringLiteral("Tidy");
                RenameRule rule;
                rule.pattern = QStringLiteral("\\.S01E03");
                rule.replacement = QStringLiteral(" - S01E03");
                p.setRules({rule});
                DatabaseRenameProfileRepository repo(*database);
                settings["renameProfileId"] = syncWait(repo.upsert(p));
                target = dir.filePath(QStringLiteral("in/Show - S01E03.mkv"));
            } else if (c.kind == QLatin1String("rename")) {
                // A name a person approved: the step renames without a lookup.
                db::MediaItem row = approvedRow(source, QStringLiteral("Show - S01E03.mkv"));
                syncWait(database->putMediaItem(row));
                settings["namingPresetId"] = "plex_standard";
                target = dir.filePath(QStringLiteral("in/Show - S01E03.mkv"));
            } else {
                addTvRoot(*database, dir.filePath(QStringLiteral("tv")));
                db::MediaItem row = approvedRow(source, std::nullopt);
                syncWait(database->putMediaItem(row));
                target = dir.filePath(QStringLiteral("tv/Show/Season 01/Show.S01E03.mkv"));
            }
            database->close();
        }

        runChildUntilKilled(root, store, c.stage, c.kind, settings);

        // The next start: recovery first, then the open run is closed.
        const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
        MoveJournal journal(root + QStringLiteral("/journal"));
        registerPipelineRecovery(journal, database);
        syncWait(journal.recover());
        PipelineExecutor executor(database, {});
        const QList<db::PipelineRun> interrupted = syncWait(executor.closeInterruptedRuns());
        EXPECT_EQ(interrupted.size(), 1);

        const bool atSource = QFile::exists(source);
        const bool atTarget = QFile::exists(target);
        EXPECT_NE(atSource, atTarget);
        db::Values args;
        args.push_back(db::Value(c.changeType));
        const QList<db::TrackRecordEntry> entries = syncWait(
            database->selectRecords<db::TrackRecordEntry>(QStringLiteral("WHERE change_type = ?"), std::move(args)));
        if (atTarget) {
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0].sourcePath, source);
            EXPECT_EQ(entries[0].targetPath, target);
            if (c.kind == QLatin1String("move_to_library")) {
                EXPECT_TRUE(syncWait(database->latestMediaItemForPath(target)).has_value());
            }
        } else {
            EXPECT_TRUE(entries.isEmpty());
        }
        EXPECT_TRUE(journal.pending().isEmpty());
        database->close();
    }
}

// Killed while the second step moves the file the first one renamed: the
// rename stays done with its entry, the move is whole with its entry, and the
// interrupted run's row shows the first step finished: its state reached the
// database before the next step touched the file, unawaited as it was sent.
TEST(PipelineKill, SecondStepKilledKeepsTheFirstStepsOutcome)
{
    for (const char* stage : {"changed@2", "recorded@2"}) {
        SCOPED_TRACE(stage);
        test::TempDir dir;
        const QString root = dir.path();
        const QString source = dir.write(QStringLiteral("in/Show.S01E03.mkv"), "video");
        const QString renamed = dir.filePath(QStringLiteral("in/Show - S01E03.mkv"));
        const QString moved = dir.filePath(QStringLiteral("tv/Show/Season 01/Show - S01E03.mkv"));
        test::InMemorySecureStore store;
        {
            const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
            addTvRoot(*database, dir.filePath(QStringLiteral("tv")));
            db::MediaItem row = approvedRow(source, QStringLiteral("Show - S01E03.mkv"));
            syncWait(database->putMediaItem(row));
            database->close();
        }
        Json settings = Json::object();
        settings["namingPresetId"] = "plex_standard";
        runChildUntilKilled(root, store, QString::fromLatin1(stage), QStringLiteral("rename,move_to_library"),
                            settings);

        const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
        MoveJournal journal(root + QStringLiteral("/journal"));
        registerPipelineRecovery(journal, database);
        syncWait(journal.recover());
        PipelineExecutor executor(database, {});
        const QList<db::PipelineRun> interrupted = syncWait(executor.closeInterruptedRuns());
        ASSERT_EQ(interrupted.size(), 1);
        const Json states = parseJson(interrupted[0].stepStatusesJson).value_or(Json::array());
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(jsonText(states[0], "status"), QStringLiteral("succeeded"));
        EXPECT_EQ(jsonText(states[1], "status"), QStringLiteral("cancelled"));
        EXPECT_EQ(interrupted[0].currentPath, renamed);

        EXPECT_FALSE(QFile::exists(source));
        const bool atMoved = QFile::exists(moved);
        EXPECT_NE(QFile::exists(renamed), atMoved);
        const QList<db::TrackRecordEntry> entries =
            syncWait(database->selectRecords<db::TrackRecordEntry>(QStringLiteral("ORDER BY id")));
        ASSERT_EQ(entries.size(), atMoved ? 2 : 1);
        EXPECT_EQ(entries[0].changeType, QStringLiteral("pipeline_rename"));
        EXPECT_EQ(entries[0].targetPath, renamed);
        if (atMoved) {
            EXPECT_EQ(entries[1].changeType, QStringLiteral("pipeline_move"));
            EXPECT_EQ(entries[1].sourcePath, renamed);
            EXPECT_TRUE(syncWait(database->latestMediaItemForPath(moved)).has_value());
        }
        EXPECT_TRUE(journal.pending().isEmpty());
        database->close();
    }
}

namespace pipeline_sidecar_kill {

// Runs the child on the library in `root`, dying at the `at`-th file
// operation of the run ("#<at>"); its exit code: 9 when it died, 0 when the
// run went through without reaching it.
int runChildToOperation(const QString& root, test::InMemorySecureStore& store, int at, const QString& kinds,
                        const Json& settings)
{
    Json keys = Json::object();
    for (auto it = store.entries().begin(); it != store.entries().end(); ++it)
        keys[toJsonString(it.key())] = toJsonString(it.value());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEL_KILL_ROOT"), root);
    env.insert(QStringLiteral("PEL_KILL_KEYS"), QString::fromUtf8(dumpJson(keys, -1)));
    env.insert(QStringLiteral("PEL_KILL_STAGE"), QStringLiteral("#") + QString::number(at));
    env.insert(QStringLiteral("PEL_KILL_KIND"), kinds);
    env.insert(QStringLiteral("PEL_KILL_SETTINGS"), QString::fromUtf8(dumpJson(settings, -1)));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PipelineKillChild.DISABLED_Run"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(120000))
        return -1;
    return child.exitCode();
}

// Every file under `root/in` and `root/tv` by its bytes, relative.
QMap<QByteArray, QString> filesByContent(const QString& root)
{
    QMap<QByteArray, QString> out;
    for (const char* folder : {"in", "tv"}) {
        QDirIterator it(root + u'/' + QString::fromLatin1(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            out.insert(file.readAll(), path.mid(root.size() + 1));
        }
    }
    return out;
}

}  // namespace pipeline_sidecar_kill

// A rename and a move of a video with a subtitle and an .nfo, killed at
// every file operation of both steps in turn (each note written, each file
// renamed or moved, the records, each note dropped): after two starts every
// file is once on disk, the subtitle and the .nfo are beside the video under
// its name, each file away from where it was has its entries, and undoing
// them all brings every file back.
TEST(PipelineKill, EveryFileOperationOfARenameAndMoveWithSidecars)
{
    using namespace pipeline_sidecar_kill;
    const QStringList places = {QStringLiteral("in/Show.S01E03"), QStringLiteral("in/Show - S01E03"),
                                QStringLiteral("tv/Show/Season 01/Show - S01E03")};
    int at = 1;
    for (;; ++at) {
        SCOPED_TRACE("killed at file operation " + std::to_string(at));
        test::TempDir dir;
        const QString root = dir.path();
        const QString source = dir.write(QStringLiteral("in/Show.S01E03.mkv"), "video");
        dir.write(QStringLiteral("in/Show.S01E03.en.srt"), "subtitle");
        dir.write(QStringLiteral("in/Show.S01E03.nfo"), "nfo");
        const QMap<QByteArray, QString> before = filesByContent(root);
        test::InMemorySecureStore store;
        {
            const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
            addTvRoot(*database, dir.filePath(QStringLiteral("tv")));
            db::MediaItem row = approvedRow(source, QStringLiteral("Show - S01E03.mkv"));
            syncWait(database->putMediaItem(row));
            database->close();
        }
        Json settings = Json::object();
        settings["namingPresetId"] = "plex_standard";
        const int exit = runChildToOperation(root, store, at, QStringLiteral("rename,move_to_library"), settings);
        ASSERT_TRUE(exit == 9 || exit == 0) << exit;
        if (exit == 0)
            break;  // the run ended before that operation: every one was killed at

        // Two starts, each recovering first; the second finds nothing left.
        for (int start = 0; start < 2; ++start) {
            const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
            MoveJournal journal(root + QStringLiteral("/journal"));
            registerPipelineRecovery(journal, database);
            syncWait(journal.recover());
            EXPECT_TRUE(journal.pending().isEmpty());
            database->close();
        }
        const std::shared_ptr<db::AppDatabase> database = openLibrary(root, store);
        const QMap<QByteArray, QString> after = filesByContent(root);
        ASSERT_EQ(after.keys(), before.keys());  // every file once: none lost or doubled
        const QString video = after.value("video");
        const QString stem = video.chopped(4);
        EXPECT_TRUE(places.contains(stem)) << video.toStdString();
        EXPECT_EQ(after.value("subtitle"), stem + QStringLiteral(".en.srt"));
        EXPECT_EQ(after.value("nfo"), stem + QStringLiteral(".nfo"));

        // Each file's active entries lead from where it was to where it is.
        const QList<db::TrackRecordEntry> entries =
            syncWait(database->selectRecords<db::TrackRecordEntry>(QStringLiteral("ORDER BY id")));
        const int steps = int(places.indexOf(stem));
        EXPECT_EQ(entries.size(), 3 * steps);
        QSet<qint64> ids;
        for (auto it = before.begin(); it != before.end(); ++it) {
            QString path = dir.filePath(it.value());
            for (const db::TrackRecordEntry& e : entries)
                if (e.sourcePath == path && !e.revertedAt)
                    path = e.targetPath;
            EXPECT_EQ(path, dir.filePath(after.value(it.key()))) << it.value().toStdString();
        }
        for (const db::TrackRecordEntry& e : entries)
            ids.insert(e.id);

        // Undo of every entry puts every file back.
        MemoryPreferences prefs;
        PathLockRegistry locks;
        PathAccessGuard guard;
        FolderRenameService folders(*database, guard);
        TrackRecordServices trs;
        trs.database = database.get();
        trs.preferences = &prefs;
        trs.locks = &locks;
        trs.appDataFolder = root + QStringLiteral("/app");
        trs.undoServices = std::make_shared<DatabaseUndoServices>(*database, prefs, locks, folders);
        trs.refreshLibrary = []() -> QCoro::Task<> { co_return; };
        trs.relabelQueue = []() -> QCoro::Task<> { co_return; };
        TrackRecord record(std::move(trs));
        const TrackRecordUndoResult undone = syncWait(record.undo(ids));
        EXPECT_TRUE(undone.failures.isEmpty()) << undone.failures.join(u'\n').toStdString();
        EXPECT_EQ(filesByContent(root), before);
        database->close();
    }
    // Both steps' operations: three notes, three changes, the records and
    // three note drops each.
    EXPECT_EQ(at, 21);
}
