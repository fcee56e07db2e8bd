// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/steps/AbsentCollaborators.h"

// A subtitle generation step killed while its job runs, once the job has
// written its subtitle file, and once the file is recorded: after the next
// start the video is untouched, the run is reported as interrupted, and a
// recorded subtitle file has exactly one entry.

#include "pipelines/run/PipelineExecutor.h"
#include "pipelines/steps/StepKinds.h"
#include "pipelines/steps/SubtitleStep.h"

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "database/schema/Records.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

using namespace pel;

namespace {

// The test and its child process both open the library through this function with the same root,
// so the child works on the very database the test checks afterwards. The store is handed over by
// address and the connection is lazy, so the store has to stay alive as long as the database is
// used.
std::shared_ptr<db::AppDatabase> openSubtitleLibrary(const QString& root, SecureStore& store)
{
    db::DatabaseOpenConfig config;
    config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
    config.store = &store;
    config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
    return std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
}

// A generation job that writes its subtitle file a moment after it starts,
// telling the stage hook when it has started and when the file is there.
class WritingSubtitleJobs final : public PipelineSubtitleJobs {
public:
    explicit WritingSubtitleJobs(const PipelineStepServices& services) : m_services(services) {}
    QCoro::Task<qint64> start(QString videoPath, QString language, std::optional<QString>) override
    {
        // watch() is given a job id and no path, so start() leaves the path and language in
        // members for it. There is room for one job at a time: a second start() would overwrite
        // the first, and both would carry the id 1.
        m_video = videoPath;
        m_language = language;
        // With the stage "started" the process ends inside this call, before watch() can write
        // anything, which is why the test then expects no subtitle file.
        m_services.stage(QStringLiteral("started"), videoPath);
        co_return 1;
    }
    Subscription watch(qint64, std::function<void(const SubtitleJobUpdate&)> onUpdate, StreamEnd) override
    {
        // The zero timer puts the write off to a later turn of the event loop, so watch() has
        // returned its subscription before the completed update arrives. The lambda holds this
        // object by pointer, so the object must outlive the timer.
        QTimer::singleShot(0, [this, onUpdate] {
            // Only the last dot is cut at, so "Show.S01E03.mkv" with "de" becomes
            // "Show.S01E03.de.srt" and the dot inside the name stays.
            const QString srt = m_video.left(m_video.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('.') + m_language +
                                QStringLiteral(".srt");
            QFile f(srt);
            if (f.open(QIODevice::WriteOnly))
                f.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
            // The file is closed before the stage is announced because _exit() does not flush
            // QFile's buffer; announced earlier, the "generated" kill could leave an empty file.
            f.close();
            m_services.stage(QStringLiteral("generated"), srt);
            onUpdate({SubtitleGenPhase::completed, {}, srt});
        });
        return {};
    }
    QCoro::Task<> cancel(qint64) override { co_return; }

private:
    // Held by reference, so the services must outlive this object, and the hook that runs is the
    // one set on the caller's own services.
    const PipelineStepServices& m_services;
    QString m_video;
    QString m_language;
};

PipelineTemplate subtitleStep()
{
    PipelineStep step;
    step.kind = QStringLiteral("subtitle_generate");
    step.settings = Json::parse(R"({"languages":["de"]})");
    PipelineTemplate t;
    t.id = -7;
    t.name = QStringLiteral("Kill");
    t.setSteps({step});
    return t;
}

}  // namespace

// Run by the test below in a process of its own, which dies at the stage named.
TEST(SubtitleKillChild, DISABLED_Run)
{
    // Without this variable the test skips itself, so running the disabled tests by hand does no
    // work and needs no library.
    const QString root = qEnvironmentVariable("PEL_KILL_ROOT");
    if (root.isEmpty())
        GTEST_SKIP();
    test::InMemorySecureStore store;
    const Json keys = *parseJson(qEnvironmentVariable("PEL_KILL_KEYS"));
    // Memory is not shared between the processes, so the entries of the parent's store are copied
    // into this one before the database is opened with it.
    for (auto it = keys.begin(); it != keys.end(); ++it)
        syncWait(store.write(QString::fromStdString(it.key()), fromJson(it.value())));
    const std::shared_ptr<db::AppDatabase> database = openSubtitleLibrary(root, store);
    PathLockRegistry locks;
    // The test opens a journal on this same folder after the kill, so whatever the run leaves here
    // is what recovery gets to read.
    MoveJournal journal(root + QStringLiteral("/journal"));
    PipelineStepServices services;
    services.database = database;
    services.locks = &locks;
    services.journal = &journal;
    const QString stage = qEnvironmentVariable("PEL_KILL_STAGE");
    // _exit() ends the process on the spot: no destructors, no exit handlers and no closing of the
    // database, much as a kill would. The code 9 tells this ending apart from a run that got
    // through.
    services.stageHook = [stage](const QString& at, const QString&) {
        if (at == stage)
            ::_exit(9);
    };
    WritingSubtitleJobs jobs(services);
    pipetest::UnaskedEnrichment enrichment;
    PipelineExecutor executor(database, pipelineStepAdapters(services, enrichment, jobs));
    // If the named stage is never reached, the run returns and the process leaves with 0, so the
    // parent's check for 9 fails instead of passing unnoticed.
    syncWait(executor.run(subtitleStep(), root + QStringLiteral("/in/Show.S01E03.mkv")));
    ::_exit(0);
}

TEST(SubtitleKill, EveryStageLeavesTheVideoAndTheRecordsAgreeing)
{
    // The first two stages are announced by WritingSubtitleJobs; "recorded" is not, so it has to
    // come from the step itself.
    for (const char* stage : {"started", "generated", "recorded"}) {
        SCOPED_TRACE(stage);
        test::TempDir dir;
        const QString root = dir.path();
        const QString video = dir.write(QStringLiteral("in/Show.S01E03.mkv"), "video");
        const QString srt = dir.filePath(QStringLiteral("in/Show.S01E03.de.srt"));
        test::InMemorySecureStore store;
        {
            const std::shared_ptr<db::AppDatabase> database = openSubtitleLibrary(root, store);
            // A lazy connection needs a first query to open. This one runs before the store's
            // entries are read for the child, and the database is closed again before the child
            // opens it.
            syncWait(database->execute(QStringLiteral("SELECT 1")));
            database->close();
        }
        Json keys = Json::object();
        for (auto it = store.entries().begin(); it != store.entries().end(); ++it)
            keys[toJsonString(it.key())] = toJsonString(it.value());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PEL_KILL_ROOT"), root);
        env.insert(QStringLiteral("PEL_KILL_KEYS"), QString::fromUtf8(dumpJson(keys, -1)));
        env.insert(QStringLiteral("PEL_KILL_STAGE"), QString::fromLatin1(stage));
        child.setProcessEnvironment(env);
        // The test program starts itself again. The filter picks the child alone, and the second
        // flag is needed because GoogleTest passes over names beginning with DISABLED_.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SubtitleKillChild.DISABLED_Run"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 9) << child.readAllStandardError().toStdString();

        const std::shared_ptr<db::AppDatabase> database = openSubtitleLibrary(root, store);
        MoveJournal journal(root + QStringLiteral("/journal"));
        // The recovery is registered before recover() runs, so that it is in place when the
        // journal left by the child is worked through.
        registerPipelineRecovery(journal, database);
        syncWait(journal.recover());
        // No step adapters are given, since this executor runs no pipeline and is used just to
        // close the run the child left open.
        PipelineExecutor executor(database, {});
        EXPECT_EQ(syncWait(executor.closeInterruptedRuns()).size(), 1);
        EXPECT_TRUE(QFile::exists(video)) << "the video never moves";
        // False for "started", true for "generated" and "recorded": recovery neither creates the
        // missing file nor removes the finished one.
        EXPECT_EQ(QFile::exists(srt), QLatin1String(stage) != QLatin1String("started"));
        db::Values args;
        args.push_back(db::Value(QStringLiteral("transcode-create")));
        const QList<db::TrackRecordEntry> entries = syncWait(
            database->selectRecords<db::TrackRecordEntry>(QStringLiteral("WHERE change_type = ?"), std::move(args)));
        if (QLatin1String(stage) == QLatin1String("recorded")) {
            // This stops the test on a wrong count, so entries[0] is not read from an empty list.
            // One entry also means that recovery did not record the file a second time.
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0].sourcePath, video);
            EXPECT_EQ(entries[0].targetPath, srt);
            EXPECT_EQ(entries[0].source, QStringLiteral("pipeline"));
        } else {
            EXPECT_TRUE(entries.isEmpty());
        }
        database->close();
    }
}
