// SPDX-License-Identifier: GPL-3.0-or-later
// The queue over a real database and the real FFmpeg: rows and adoption, one
// job end to end, a bad output that never replaces its source, and a process
// killed at each step of a run whose next start agrees with the disk.
#include "core/fs/MoveJournal.h"
#include "core/notify/NotificationSink.h"
#include "core/fs/PathLocks.h"
#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "database/access/TableWatch.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/FfmpegEngine.h"
#include "media/transcode/PreservedOriginals.h"
#include "media/transcode/SpeechBoost.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/TranscodeReplace.h"
#include "media/transcode/SubtitleSidecars.h"
#include "media/transcode/TranscodeQuickAction.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/TrackRecord.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrashCalls.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace pel::queue_service_test {

using namespace pel::transcodetest;

const char* kRootVar = "PEL_TRANSCODE_CRASH_ROOT";
const char* kStepVar = "PEL_TRANSCODE_CRASH_STEP";
const char* kTrashVar = "PEL_TRANSCODE_CRASH_TRASH";

// The program's trash as these tests need it: into the library root's trash
// folder with its sidecar and a "trash" entry under the caller's source;
// deleted for good when the user turned the trash off, as the trash service
// does. `refuse` makes every move fail.
struct TestTrash {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* prefs = nullptr;
    QString root;
    bool refuse = false;
    QStringList sources;

    OriginalsTrash call()
    {
        return [this](OriginalsTrashRequest r) -> QCoro::Task<std::optional<QString>> {
            if (refuse)
                throw PelError(QStringLiteral("the trash folder is read-only"));
            if (!QFileInfo(r.path).isFile())
                co_return std::nullopt;
            if (r.deleteWhenOff && !BoolPreference("trash_enabled").stored(*prefs).value_or(true)) {
                QFile::remove(r.path);
                co_return r.path;
            }
            const std::optional<QString> moved = moveIntoTrashFolder(r.path, {root}, std::nullopt, r.originalPath);
            if (!moved)
                co_return std::nullopt;
            sources << r.source;
            TrackRecordEntry entry =
                makeTrackRecordEntry(r.originalPath.value_or(r.path), *moved, QStringLiteral("trash"), r.source,
                                     QStringLiteral("{}"), r.batchId);
            co_await database->upsertTrackRecordEntry(entry);
            co_return moved;
        };
    }
};

class RecordingNotices final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        seen << event + u'|' + details.value(QStringLiteral("file")).toString() + u'|' +
                    details.value(QStringLiteral("kind")).toString();
        co_return;
    }
    QStringList seen;
};

// A small software profile that keeps the container, so the copy takes the
// original's own name.
TranscodeProfile smallH264()
{
    TranscodeProfile p;
    p.id = -77;
    p.name = QStringLiteral("Small H.264");
    p.targetVideoCodec = QStringLiteral("h264");
    p.presetKey = QStringLiteral("ultrafast");
    p.qualityValue = 35;
    p.useGpuAcceleration = false;
    p.outputContainer = QStringLiteral("mkv");
    return p;
}

// The program's parts a run reaches, over a database file and a library under
// `root`; a second world over the same root is the next start.
// Answers every saved server: none for the Tautulli one (no library to rescan).
class RecordingRescan final : public MediaServerRescan {
public:
    QCoro::Task<std::optional<bool>> refreshLibrary(db::ServerConnectionRow row) override
    {
        asked << row.name;
        if (row.serverType == QLatin1String("tautulli"))
            co_return std::nullopt;
        co_return row.serverType == QLatin1String("plex");
    }
    QStringList asked;
};

struct QueueWorld {
    explicit QueueWorld(
        const QString& rootFolder, ToolResolver ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); },
        ToolResolver ffprobe = [] { return std::optional<QString>(test::ffprobePath()); })
        : root(rootFolder)
    {
        library = root + QStringLiteral("/lib");
        appData = root + QStringLiteral("/app");
        QDir().mkpath(library);
        QDir().mkpath(appData);
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {appData, root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        roots->roots = {library};
        guard.setRootsSource(roots);
        syncWait(guard.loadAllowedRoots());
        journal = std::make_unique<MoveJournal>(appData + QStringLiteral("/move-journal"));
        trash.database = database.get();
        trash.prefs = &prefs;
        trash.root = library;
        installTranscodeReplaceRecovery(*journal, database.get(), trash.call());
        std::shared_ptr<db::AppDatabase> shared(database.get(), [](db::AppDatabase*) {});
        state = std::make_unique<TranscodeQueueState>(shared, guard);
        state->setTrash(trash.call());
        engine = std::make_unique<FfmpegEngine>(nullptr, ffmpeg);
        TranscodeQueueSetup s;
        s.state = state.get();
        s.database = database.get();
        s.engine = engine.get();
        s.journal = journal.get();
        s.locks = &locks;
        s.preferences = &prefs;
        s.servers = &rescans;
        s.trash = trash.call();
        s.notifications = &notices;
        s.rescanDelay = std::chrono::milliseconds(300);
        s.ffprobe = ffprobe;
        s.ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
        s.profileFor = [this](qint64, QString) -> QCoro::Task<std::optional<TranscodeProfile>> {
            co_return std::optional<TranscodeProfile>(profile);
        };
        s.inventoryFor = [this](QString path) -> QCoro::Task<std::optional<TrackInventory>> {
            if (!readInventory)
                co_return std::nullopt;
            const std::optional<StreamReadout> streams = co_await service->readStreams(path);
            if (!streams)
                co_return std::nullopt;
            co_return std::optional<TrackInventory>(streams->tracks);
        };
        s.capabilities = [this]() -> QCoro::Task<GpuCapabilities> { co_return GpuCapabilities(caps); };
        s.hdrFormatOf = [this](QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(hdr);
        };
        s.step = [this](const QString& step) {
            if (hook)
                hook(step);
        };
        service = std::make_unique<TranscodeQueueService>(std::move(s));

        folderRenames = std::make_unique<FolderRenameService>(*database, guard, journal.get());
        undo = std::make_shared<DatabaseUndoServices>(*database, prefs, locks, *folderRenames);
        UndoReach reach;
        reach.guard = &guard;
        reach.journal = journal.get();
        undo->setReach(std::move(reach));
        TrackRecordServices t;
        t.database = database.get();
        t.preferences = &prefs;
        t.guard = &guard;
        t.locks = &locks;
        t.journal = journal.get();
        t.undoServices = undo;
        record = std::make_unique<TrackRecord>(std::move(t));
        record->registerRecovery(*journal);
    }
    ~QueueWorld()
    {
        // Saves started and not awaited finish before the database goes.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !service->isActive() && service->pendingSaves() == 0; }, 60000));
        service.reset();
        record.reset();
        undo.reset();
        database->close();
    }

    QString video(const QString& name, double seconds = 2)
    {
        test::MediaSpec spec;
        spec.seconds = seconds;
        spec.size = QStringLiteral("320x240");
        QString error;
        const QString path = test::makeMedia(library + u'/' + name, spec, &error);
        EXPECT_FALSE(path.isEmpty()) << error.toStdString();
        return path;
    }

    // Every file under the library by its content hash, each exactly once.
    QMap<QByteArray, QString> disk() const
    {
        QMap<QByteArray, QString> out;
        QDirIterator it(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
            EXPECT_FALSE(out.contains(hash)) << "twice: " << path.toStdString();
            out.insert(hash, QDir(library).relativeFilePath(path));
        }
        return out;
    }

    QList<TrackRecordEntry> entries() { return syncWait(database->selectRecords<TrackRecordEntry>()); }
    QList<db::TranscodeQueueItem> rows() { return syncWait(database->selectRecords<db::TranscodeQueueItem>()); }
    QList<db::PreservedOriginal> preserved() { return syncWait(database->selectRecords<db::PreservedOriginal>()); }

    TranscodeJob runToEnd(const QString& input, OriginalsPolicy policy = {})
    {
        EnqueueOptions options;
        options.originalsPolicy = policy;
        const TranscodeJob queued =
            syncWait(service->enqueue(input, TranscodeOutputMode::replaceOriginal, smallH264(), std::nullopt, options));
        const bool ended = QTest::qWaitFor(
            [&] {
                const std::optional<TranscodeJob> j = service->job(queued.jobNumber);
                return j && j->isFinal() && !service->isRunning(queued.jobNumber);
            },
            120000);
        EXPECT_TRUE(ended);
        return service->job(queued.jobNumber).value_or(queued);
    }

    QString root;
    QString library;
    QString appData;
    TestTrash trash;
    RecordingNotices notices;
    test::InMemorySecureStore keys;
    std::unique_ptr<db::AppDatabase> database;
    MemoryPreferences prefs;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    PathAccessGuard guard;
    PathLockRegistry locks;
    std::unique_ptr<MoveJournal> journal;
    std::unique_ptr<TranscodeQueueState> state;
    std::unique_ptr<FfmpegEngine> engine;
    std::unique_ptr<TranscodeQueueService> service;
    std::unique_ptr<FolderRenameService> folderRenames;
    std::shared_ptr<DatabaseUndoServices> undo;
    std::unique_ptr<TrackRecord> record;
    std::function<void(const QString&)> hook;
    RecordingRescan rescans;
    // What the queue finds of the computer and of every file.
    GpuCapabilities caps = softwareOnly({QStringLiteral("libx264"), QStringLiteral("libx265")});
    std::optional<QString> hdr;
    // The profile every job runs with, and whether jobs see their tracks.
    TranscodeProfile profile = smallH264();
    bool readInventory = false;
};

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

db::TranscodeQueueItem storedRow(const QString& input, const QString& status, const QString& mode)
{
    db::TranscodeQueueItem row;
    row.inputPath = input;
    row.outputPath = input + QStringLiteral(".out.mkv");
    row.profileId = TranscodeProfile::kAudioTuneId;
    row.profileName = QStringLiteral("Speech Boost");
    row.status = status;
    row.outputMode = mode;
    row.audioPreset = QStringLiteral("speech_boost");
    row.kind = QStringLiteral("transcode");
    row.queuedAt = QDateTime::currentDateTime();
    return row;
}

TEST(TranscodeQueueRows, JobsAndRowsCarryTheSameFieldsBothWays)
{
    TranscodeJob job;
    job.id = 12;
    job.inputPath = QStringLiteral("/m/a.mkv");
    job.outputPath = QStringLiteral("/m/a [x].mkv");
    job.profileId = -3;
    job.profileName = QStringLiteral("P");
    job.status = TranscodeStatus::running;
    job.outputMode = TranscodeOutputMode::spawnVersion;
    job.versionTag = QStringLiteral("x");
    job.progress = 0.4;
    job.inputSizeBytes = 99;
    job.projectedSizeBytes = 50;
    job.sourceDurationSec = 10.5;
    job.sourceCodec = QStringLiteral("h264");
    job.hdrLost = true;
    job.queuedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const db::TranscodeQueueItem row = queueItemFromJob(job);
    EXPECT_EQ(row.status, QStringLiteral("running"));
    EXPECT_EQ(row.outputMode, QStringLiteral("spawnVersion"));
    EXPECT_FALSE(row.estimatedSizeBytes.has_value());
    const TranscodeJob back = jobFromQueueItem(row);
    EXPECT_EQ(back.id, job.id);
    EXPECT_EQ(back.inputPath, job.inputPath);
    EXPECT_EQ(back.outputMode, job.outputMode);
    EXPECT_EQ(back.versionTag, job.versionTag);
    EXPECT_EQ(back.sourceDurationSec, job.sourceDurationSec);
    EXPECT_EQ(back.sourceCodec, job.sourceCodec);
    EXPECT_TRUE(back.hdrLost);
    EXPECT_EQ(back.fileName, QStringLiteral("a.mkv"));
    // Adopted and restored jobs start over.
    EXPECT_EQ(back.status, TranscodeStatus::queued);
    EXPECT_EQ(back.progress, 0);
}

TEST(TranscodeQueueRows, ProbeFactsAndSizes)
{
    const TranscodeSourceFacts f =
        parseSourceFacts(QStringLiteral("codec_name=h264\nheight=1079\nr_frame_rate=24000/1001\nduration=10.0\n"
                                        "bit_rate=N/A\n"));
    EXPECT_EQ(f.codec, QStringLiteral("h264"));
    EXPECT_EQ(f.resolutionLabel, QStringLiteral("720p"));
    EXPECT_NEAR(f.fps.value_or(0), 23.976, 0.001);
    EXPECT_FALSE(f.bitrateKbps.has_value());
    EXPECT_FALSE(parseSourceFacts(QStringLiteral("r_frame_rate=0/0")).fps.has_value());
    EXPECT_EQ(parseSourceFacts(QStringLiteral("height=2160")).resolutionLabel, QStringLiteral("4k"));
    EXPECT_EQ(formatBytes(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatBytes(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(formatBytes(5 * 1073741824LL), QStringLiteral("5.00 GB"));
}

TEST(TranscodeQueueRows, AdoptionTakesStoredQueuedRowsOnce)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    const QString input = w.library + QStringLiteral("/Episode 1.mkv");
    QList<db::TranscodeQueueItem> rows{storedRow(input, QStringLiteral("queued"), QStringLiteral("preserveOriginal")),
                                       storedRow(input + u'2', QStringLiteral("running"), QStringLiteral("x")),
                                       storedRow(input + u'3', QStringLiteral("completed"), QStringLiteral("x"))};
    for (db::TranscodeQueueItem& row : rows)
        syncWait(w.database->upsertTranscodeQueueItem(row));
    syncWait(w.service->adoptPersisted());
    syncWait(w.service->adoptPersisted());
    const QList<TranscodeJob> jobs = w.service->snapshot();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].id, rows[0].id);
    EXPECT_EQ(jobs[0].profileId, TranscodeProfile::kAudioTuneId);
    EXPECT_EQ(jobs[0].outputMode, TranscodeOutputMode::spawnVersion);
    EXPECT_EQ(jobs[0].inputSizeBytes, 0);
    // It started, and without its input it ends failed with its row saying so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.service->snapshot()[0].isFinal(); }, 20000));
    EXPECT_EQ(w.service->snapshot()[0].errorMessage, QStringLiteral("Input file no longer exists"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<db::TranscodeQueueItem> stored =
                syncWait(w.database->selectSingle<db::TranscodeQueueItem>(QStringLiteral("WHERE id = ?"),
                                                                          {db::Value(rows[0].id)}));
            return stored && stored->status == QLatin1String("failed");
        },
        10000));
}

TEST(TranscodeQueueRows, SavingTheWholeQueueGivesEveryJobOneRow)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    for (int i = 0; i < 3; ++i) {
        TranscodeJob job;
        job.jobNumber = w.state->takeJobNumber();
        job.inputPath = w.library + QStringLiteral("/%1.mkv").arg(i);
        job.outputPath = w.library + QStringLiteral("/%1_transcoding.mkv").arg(i);
        job.profileName = QStringLiteral("P");
        job.queuedAt = QDateTime::currentDateTime();
        w.state->mutableJobs().append(job);
    }
    syncWait(w.service->persistAll());
    // A later save rewrites the stored rows and gives a new job its own.
    w.state->mutableJobs()[1].progress = 0.5;
    TranscodeJob late = w.state->jobs()[0];
    late.id.reset();
    late.jobNumber = w.state->takeJobNumber();
    late.inputPath = w.library + QStringLiteral("/late.mkv");
    w.state->mutableJobs().append(late);
    syncWait(w.service->persistAll());
    const QList<db::TranscodeQueueItem> rows = w.rows();
    ASSERT_EQ(rows.size(), 4);
    QSet<qint64> ids;
    for (const TranscodeJob& job : w.state->jobs()) {
        ASSERT_TRUE(job.id.has_value());
        ids.insert(*job.id);
    }
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(rows[1].progress, 0.5);
    EXPECT_EQ(rows[3].inputPath, w.library + QStringLiteral("/late.mkv"));
}

TEST(TranscodeQueueRows, EnqueueRefusesMissingFilesAndDuplicatesAndGivesTheRowId)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    const QString input = w.video(QStringLiteral("Show.mkv"), 1);
    try {
        syncWait(w.service->enqueue(w.library + QStringLiteral("/none.mkv"), TranscodeOutputMode::replaceOriginal,
                                    smallH264(), std::nullopt));
        ADD_FAILURE() << "a missing file was queued";
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(),
                  QStringLiteral("Input file does not exist: ") + w.library + QStringLiteral("/none.mkv"));
    }
    w.service->setConcurrencyLimit(1);
    const TranscodeJob first =
        syncWait(w.service->enqueue(input, TranscodeOutputMode::replaceOriginal, smallH264(), std::nullopt));
    EXPECT_TRUE(first.id.has_value());
    EXPECT_EQ(first.outputPath, w.library + QStringLiteral("/Show_transcoding.mkv"));
    EXPECT_EQ(first.sourceCodec, QStringLiteral("h264"));
    EXPECT_THROW(syncWait(w.service->enqueue(input, TranscodeOutputMode::replaceOriginal, smallH264(), std::nullopt)),
                 AlreadyQueuedError);
    // Another mode of the same file is welcome but never runs beside it.
    const TranscodeJob version =
        syncWait(w.service->enqueue(input, TranscodeOutputMode::spawnVersion, smallH264(), QStringLiteral("v")));
    EXPECT_EQ(version.outputPath, w.library + QStringLiteral("/Show [v].mkv"));
    w.service->setConcurrencyLimit(4);
    const QList<TranscodeJob> now = w.service->snapshot();
    EXPECT_LE(
        std::count_if(now.begin(), now.end(), [&](const TranscodeJob& j) { return w.service->isRunning(j.jobNumber); }),
        1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.service->isActive(); }, 120000));
}

TEST(TranscodeQueueRun, ReplacesAVerifiedCopyKeepsTheOriginalAndTrackRecordUndoesIt)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    const QString input = w.video(QStringLiteral("Film.mkv"));
    const QByteArray original = hashOf(input);
    const TranscodeJob done = w.runToEnd(input);
    ASSERT_EQ(done.status, TranscodeStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(done.outputPath, input);
    EXPECT_NE(hashOf(input), original);
    const QString kept = w.library + QStringLiteral("/_originals/Film.mkv");
    EXPECT_EQ(hashOf(kept), original);
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/Film_transcoding.mkv")));

    QStringList types;
    qint64 replaceId = 0;
    for (const TrackRecordEntry& e : w.entries()) {
        types << e.changeType;
        if (e.changeType == change_type::transcodeReplace)
            replaceId = e.id;
    }
    EXPECT_EQ(types, (QStringList{change_type::transcodeArchiveOriginal, change_type::transcodeReplace}));
    const QList<db::PreservedOriginal> kepts = w.preserved();
    ASSERT_EQ(kepts.size(), 1);
    EXPECT_EQ(kepts[0].preservedPath, kept);
    EXPECT_EQ(kepts[0].sourceFeature, QStringLiteral("transcoder"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.rows().value(0).status == QLatin1String("completed"); }, 10000));
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());

    // One completion notice, naming the file where the copy now is.
    EXPECT_EQ(w.notices.seen, QStringList{QStringLiteral("transcodeComplete|") + input + QStringLiteral("|transcode")});

    const TrackRecordUndoResult undone = syncWait(w.record->undo({replaceId}));
    EXPECT_EQ(undone.undone, 1) << undone.failures.join(u'\n').toStdString();
    EXPECT_EQ(hashOf(input), original);
}

// The original of a job that asks for the trash goes there once the copy is
// in place, through the trash with its own entry; with the trash off it is
// deleted for good, and when the trash refuses it it is kept in _originals.
TEST(TranscodeQueueRun, AnOriginalToTrashGoesToTheTrashOrWhereTheTrashLeavesIt)
{
    enum class Trash { on, off, refusing };
    struct Case {
        const char* name;
        Trash trash;
        const char* keptIn;
    };
    const Case cases[] = {{"trash on", Trash::on, "trash"},
                          {"trash off", Trash::off, "deleted"},
                          {"trash refusing", Trash::refusing, "archive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        QueueWorld w(dir.path());
        syncWait(BoolPreference("trash_enabled").store(w.prefs, c.trash != Trash::off));
        w.trash.refuse = c.trash == Trash::refusing;
        const QString input = w.video(QStringLiteral("Film.mkv"));
        const QByteArray original = hashOf(input);
        OriginalsPolicy policy;
        policy.retention = OriginalRetention::trash;
        const TranscodeJob done = w.runToEnd(input, policy);
        ASSERT_EQ(done.status, TranscodeStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
        EXPECT_NE(hashOf(input), original);
        const QMap<QByteArray, QString> disk = w.disk();
        QString replaceDetails;
        QStringList types;
        for (const TrackRecordEntry& e : w.entries()) {
            types << e.changeType;
            if (e.changeType == change_type::transcodeReplace)
                replaceDetails = e.details.value_or(QString());
        }
        const Json details = parseJson(replaceDetails.toUtf8()).value_or(Json::object());
        EXPECT_EQ(jsonText(details, "keptIn"), QString::fromLatin1(c.keptIn));
        for (const QString& name : disk)
            EXPECT_FALSE(name.contains(QStringLiteral(".pel_replaced"))) << name.toStdString();
        switch (c.trash) {
            case Trash::on: {
                ASSERT_TRUE(disk.contains(original));
                EXPECT_TRUE(disk.value(original).startsWith(QStringLiteral(".pel-trash/")));
                EXPECT_EQ(types, (QStringList{QStringLiteral("trash"), change_type::transcodeReplace}));
                EXPECT_EQ(w.trash.sources, QStringList{QStringLiteral("Transcode")});
                EXPECT_EQ(w.entries().value(0).sourcePath, input);
                EXPECT_EQ(jsonText(details, "kept"), w.library + u'/' + disk.value(original));
                EXPECT_TRUE(w.preserved().isEmpty());
                // Undo of the conversion takes the original back out of the trash.
                qint64 replaceId = 0;
                for (const TrackRecordEntry& e : w.entries())
                    if (e.changeType == change_type::transcodeReplace)
                        replaceId = e.id;
                const TrackRecordUndoResult undone = syncWait(w.record->undo({replaceId}));
                EXPECT_EQ(undone.undone, 1) << undone.failures.join(u'\n').toStdString();
                EXPECT_EQ(hashOf(input), original);
                break;
            }
            case Trash::off:
                EXPECT_FALSE(disk.contains(original));
                EXPECT_EQ(types, (QStringList{change_type::transcodeDeleteOriginal, change_type::transcodeReplace}));
                EXPECT_TRUE(w.preserved().isEmpty());
                break;
            case Trash::refusing:
                EXPECT_EQ(disk.value(original), QStringLiteral("_originals/Film.mkv"));
                EXPECT_EQ(types, (QStringList{change_type::transcodeArchiveOriginal, change_type::transcodeReplace}));
                EXPECT_EQ(w.preserved().size(), 1);
                break;
        }
    }
}

// A replace is refused when the source's tracks cannot be read, and when the
// copy lacks some of them; the original stays as it was.
TEST(TranscodeQueueRun, AReplaceNeedsAReadableSourceAndEveryTrackInTheCopy)
{
    {
        SCOPED_TRACE("unreadable source");
        test::TempDir dir;
        ToolsFolder tools;
        // An ffprobe that cannot read the source but reads everything else.
        const QString probe = dir.filePath(QStringLiteral("ffprobe"));
        ToolsFolder::writeScript(probe, "for a; do case \"$a\" in */lib/Film.mkv) exit 1;; esac; done\nexec '" +
                                            test::ffprobePath().toUtf8() + "' \"$@\"");
        QueueWorld w(
            dir.path(), [] { return std::optional<QString>(test::ffmpegPath()); },
            [probe] { return std::optional<QString>(probe); });
        const QString input = w.video(QStringLiteral("Film.mkv"));
        const QByteArray original = hashOf(input);
        const TranscodeJob done = w.runToEnd(input);
        EXPECT_EQ(done.status, TranscodeStatus::failed);
        EXPECT_EQ(done.errorMessage.value_or(QString()),
                  QStringLiteral("Kept your original: PEL could not read what was in it, so it cannot tell whether "
                                 "the converted file kept everything. The converted file is still on disk if you "
                                 "want to check it yourself."));
        EXPECT_EQ(hashOf(input), original);
        EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/_originals")));
        EXPECT_TRUE(done.partialOutputPath.value_or(QString()).contains(QStringLiteral("/.pel-trash/")));
        EXPECT_TRUE(w.notices.seen.isEmpty());
    }
    {
        SCOPED_TRACE("an audio track lost");
        test::TempDir dir;
        ToolsFolder tools;
        QDir().mkpath(dir.filePath(QStringLiteral("lib")));
        test::MediaSpec spec;
        spec.audioTracks = 2;
        const QString input = test::makeMedia(dir.filePath(QStringLiteral("lib/Film.mkv")), spec);
        ASSERT_FALSE(input.isEmpty());
        // An FFmpeg that keeps the video and only the first audio track.
        tools.fakeFfmpeg("for last; do :; done\nexec '" + test::ffmpegPath().toUtf8() + "' -v error -y -i '" +
                         input.toUtf8() + "' -map 0:v -map 0:a:0 -c copy \"$last\"");
        const QString fake = tools.ffmpeg();
        QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
        const QByteArray original = hashOf(input);
        const TranscodeJob done = w.runToEnd(input);
        EXPECT_EQ(done.status, TranscodeStatus::failed);
        EXPECT_EQ(done.errorMessage.value_or(QString()),
                  QStringLiteral("Kept your original: the converted file is missing only 1 of 2 audio tracks. "
                                 "Nothing was replaced. The converted file is still on disk if you want to look at "
                                 "it."));
        EXPECT_EQ(hashOf(input), original);
        // Only the trash's entry of the partial output.
        ASSERT_EQ(w.entries().size(), 1);
        EXPECT_EQ(w.entries()[0].changeType, QStringLiteral("trash"));
        EXPECT_EQ(w.entries()[0].targetPath, done.partialOutputPath.value_or(QString()));
    }
}

TEST(TranscodeQueueVerification, MissingTracksAreCountedAgainstWhatTheProfileKeeps)
{
    const auto track = [](int index, const char* kind, const char* codec) {
        MediaTrack t;
        t.index = index;
        t.kind = QString::fromLatin1(kind);
        t.codec = QString::fromLatin1(codec);
        return t;
    };
    TrackInventory source;
    source.tracks = {track(1, "audio", "aac"), track(2, "audio", "ac3"), track(3, "subtitle", "subrip"),
                     track(4, "subtitle", "subrip"), track(5, "subtitle", "hdmv_pgs_subtitle")};
    const auto output = [&](int audio, int subtitles) {
        TrackInventory out;
        for (int i = 0; i < audio; ++i)
            out.tracks << track(i + 1, "audio", "aac");
        for (int i = 0; i < subtitles; ++i)
            out.tracks << track(10 + i, "subtitle", "mov_text");
        return out;
    };
    TranscodeProfile mkv = smallH264();
    TranscodeProfile mp4 = smallH264();
    mp4.outputContainer = QStringLiteral("mp4");
    TranscodeProfile stripped = mkv;
    stripped.audioHandling = AudioHandling::strip;
    stripped.subtitleHandling = SubtitleHandling::strip;
    struct Case {
        const char* name;
        TranscodeProfile profile;
        int audio, subtitles, sidecars;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"everything kept", mkv, 2, 3, 0, std::nullopt},
        {"one audio lost", mkv, 1, 3, 0, QStringLiteral("only 1 of 2 audio tracks")},
        {"audio and subtitles lost", mkv, 1, 1, 0,
         QStringLiteral("only 1 of 2 audio tracks and 1 of 3 subtitle tracks")},
        // The picture track went beside the MP4 copy.
        {"picture subtitle in a sidecar", mp4, 2, 2, 1, std::nullopt},
        {"a text subtitle lost too", mp4, 2, 1, 1, QStringLiteral("only 1 of 2 subtitle tracks")},
        // More sidecars than picture tracks count as many as there are.
        {"sidecars limited", mp4, 2, 1, 5, QStringLiteral("only 1 of 2 subtitle tracks")},
        {"nothing to keep", stripped, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(missingTracksText(source, output(c.audio, c.subtitles), c.profile, c.sidecars), c.text) << c.name;
    TrackInventory oneAudio;
    oneAudio.tracks = {track(1, "audio", "aac")};
    EXPECT_EQ(missingTracksText(oneAudio, output(0, 0), mkv, 0), QStringLiteral("only 0 of 1 audio track"));
}

TEST(TranscodeQueueRun, AnOutputCutShortNeverReplacesTheOriginal)
{
    test::TempDir dir;
    ToolsFolder tools;
    test::MediaSpec spec;
    spec.seconds = 4;
    spec.size = QStringLiteral("320x240");
    QDir().mkpath(dir.filePath(QStringLiteral("lib")));
    const QString input = test::makeMedia(dir.filePath(QStringLiteral("lib/Cut.mkv")), spec);
    const QString whole = test::makeMedia(dir.filePath(QStringLiteral("whole.mkv")), spec);
    ASSERT_FALSE(input.isEmpty() || whole.isEmpty());
    // An FFmpeg killed mid-write that still says it succeeded: half a file.
    tools.fakeFfmpeg("for last; do :; done\nhead -c $(( $(stat -c %s '" + whole.toUtf8() + "') / 2 )) '" +
                     whole.toUtf8() + "' > \"$last\"\nexit 0");
    const QString fake = tools.ffmpeg();
    QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
    const QByteArray original = hashOf(input);
    const TranscodeJob done = w.runToEnd(input);
    EXPECT_EQ(done.status, TranscodeStatus::failed);
    EXPECT_TRUE(done.errorMessage.value_or(QString()).startsWith(QStringLiteral("Kept your original")) ||
                done.errorMessage.value_or(QString()).startsWith(QStringLiteral("Output failed")))
        << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(hashOf(input), original);
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/_originals")));
    // The half copy waits in the trash, with the trash's entry only, not
    // beside the original.
    ASSERT_EQ(w.entries().size(), 1);
    EXPECT_EQ(w.entries()[0].changeType, QStringLiteral("trash"));
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/Cut_transcoding.mkv")));
    EXPECT_TRUE(done.partialOutputPath.value_or(QString()).contains(QStringLiteral("/.pel-trash/")));
    EXPECT_TRUE(done.partialOutputPath.value_or(QString()).endsWith(QStringLiteral("Cut_transcoding.mkv")));
    EXPECT_TRUE(QFileInfo::exists(done.partialOutputPath.value_or(QString())));
}

// A version being written has its final name, so a scan of the folder may
// index it; stopped, or cut short by an exit, it leaves no film behind.
TEST(TranscodeQueueRun, AStoppedVersionLeavesNoLibraryRowForItsOutput)
{
    test::TempDir dir;
    ToolsFolder tools;
    tools.fakeFfmpeg("for last; do :; done\necho partial > \"$last\"\nexec sleep 60");
    const QString fake = tools.ffmpeg();
    const auto filmAt = [](QueueWorld& w, const QString& path) {
        db::LibraryMovie m;
        m.title = QStringLiteral("Film");
        m.fileName = QFileInfo(path).fileName();
        m.filePath = path;
        syncWait(w.database->upsertLibraryMovie(m));
    };
    const auto filmsAt = [](QueueWorld& w, const QString& path) {
        int n = 0;
        for (const db::LibraryMovie& m : syncWait(w.database->selectRecords<db::LibraryMovie>()))
            n += m.filePath == path ? 1 : 0;
        return n;
    };
    QString input;
    QString output;
    {
        QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
        input = w.video(QStringLiteral("Film.mkv"), 1);
        filmAt(w, input);
        const TranscodeJob queued =
            syncWait(w.service->enqueue(input, TranscodeOutputMode::spawnVersion, smallH264(), std::nullopt));
        output = queued.outputPath;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(output); }, 20000));
        filmAt(w, output);  // what the folder's scan found meanwhile
        EXPECT_TRUE(w.service->cancel(queued.jobNumber));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.service->isActive(); }, 20000));
        EXPECT_EQ(w.service->job(queued.jobNumber)->status, TranscodeStatus::cancelled);
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_EQ(filmsAt(w, output), 0);
        EXPECT_EQ(filmsAt(w, input), 1) << "the original's row stays";

        // Cut short by an exit instead, as it left things: the row running,
        // the half version and the film the scan made of it.
        db::TranscodeQueueItem row = storedRow(input, QStringLiteral("running"), QStringLiteral("spawnVersion"));
        row.outputPath = output;
        syncWait(w.database->upsertTranscodeQueueItem(row));
        QFile half(output);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("partial");
        half.close();
        filmAt(w, output);
    }
    QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
    ASSERT_EQ(filmsAt(w, output), 1);
    syncWait(w.state->loadFromDb());
    EXPECT_EQ(w.state->jobs().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(filmsAt(w, output), 0);
    EXPECT_EQ(filmsAt(w, input), 1);
}

TEST(TranscodeQueueRun, CancellingStopsTheRunningJobAndDropsAWaitingOne)
{
    test::TempDir dir;
    ToolsFolder tools;
    // An FFmpeg that has written a little and then runs until stopped.
    tools.fakeFfmpeg("for last; do :; done\necho partial > \"$last\"\nexec sleep 60");
    const QString fake = tools.ffmpeg();
    QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
    const QString first = w.video(QStringLiteral("One.mkv"), 1);
    const QString second = w.video(QStringLiteral("Two.mkv"), 1);
    const QByteArray original = hashOf(first);
    const TranscodeJob running =
        syncWait(w.service->enqueue(first, TranscodeOutputMode::replaceOriginal, smallH264(), std::nullopt));
    const TranscodeJob waiting =
        syncWait(w.service->enqueue(second, TranscodeOutputMode::replaceOriginal, smallH264(), std::nullopt));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.service->job(running.jobNumber)->status == TranscodeStatus::running; }, 20000));
    EXPECT_EQ(w.service->statusLabel(second), QStringLiteral("Queued"));

    // What an earlier, killed run of the waiting job left at its output.
    const QString leftover = w.library + QStringLiteral("/Two_transcoding.mkv");
    ASSERT_EQ(waiting.outputPath, leftover);
    {
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a copy");
    }
    EXPECT_TRUE(w.service->cancel(waiting.jobNumber));
    EXPECT_FALSE(w.service->job(waiting.jobNumber).has_value());
    // It goes to the trash with an entry, not away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(leftover); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.entries().isEmpty(); }, 10000));
    EXPECT_EQ(w.entries().value(0).changeType, QStringLiteral("trash"));
    EXPECT_EQ(w.entries().value(0).source, QStringLiteral("Transcode"));
    EXPECT_TRUE(w.entries().value(0).targetPath.contains(QStringLiteral("/.pel-trash/")));
    EXPECT_TRUE(QFileInfo::exists(w.entries().value(0).targetPath));
    EXPECT_TRUE(w.service->cancel(running.jobNumber));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.service->isActive(); }, 20000));
    const TranscodeJob stopped = *w.service->job(running.jobNumber);
    EXPECT_EQ(stopped.status, TranscodeStatus::cancelled);
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/One_transcoding.mkv")));
    EXPECT_TRUE(stopped.partialOutputPath.value_or(QString()).contains(QStringLiteral("/.pel-trash/")));
    EXPECT_TRUE(QFileInfo::exists(stopped.partialOutputPath.value_or(QString())));
    EXPECT_EQ(hashOf(first), original);
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/_originals")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<db::TranscodeQueueItem> rows = w.rows();
            return rows.size() == 2 && rows[0].status == QLatin1String("cancelled") &&
                   rows[1].status == QLatin1String("cancelled");
        },
        10000));
    // Neither comes back at the next start.
    TranscodeQueueState next(std::shared_ptr<db::AppDatabase>(w.database.get(), [](db::AppDatabase*) {}), w.guard);
    syncWait(next.loadFromDb());
    EXPECT_TRUE(next.jobs().isEmpty());
}

TEST(TranscodeQueueRun, RestoringFromThePreservedListPutsTheOriginalBackAndTrashesTheCopy)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    db::LibraryRoot root;
    root.path = w.library;
    root.type = QStringLiteral("movies");
    syncWait(w.database->upsertLibraryRoot(root));
    const QString input = w.video(QStringLiteral("Film.mkv"));
    const QByteArray original = hashOf(input);
    ASSERT_EQ(w.runToEnd(input).status, TranscodeStatus::completed);
    const QByteArray converted = hashOf(input);
    PreservedOriginals registry(*w.database, &w.prefs, w.trash.call());
    EXPECT_TRUE(syncWait(registry.restore(w.preserved().value(0).id)));
    EXPECT_EQ(hashOf(input), original);
    EXPECT_TRUE(w.preserved().isEmpty());
    // The converted copy went to the trash, not away.
    const QMap<QByteArray, QString> disk = w.disk();
    ASSERT_TRUE(disk.contains(converted));
    EXPECT_TRUE(disk.value(converted).startsWith(QStringLiteral(".pel-trash/")));
    bool moved = false;
    for (const TrackRecordEntry& e : w.entries())
        moved = moved || (e.changeType == QLatin1String("move") && e.targetPath == input);
    EXPECT_TRUE(moved);
}

TEST(PreservedOriginalsRegistry, RestoringACopyThatLiesAtItsOriginalPlaceRefusesAndKeepsIt)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    const QString path = w.library + QStringLiteral("/Film (2001).mkv");
    QDir().mkpath(w.library);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the only copy");
    f.close();
    db::PreservedOriginal row;
    row.sourceFeature = QStringLiteral("transcoder");
    row.originalPath = path;
    row.preservedPath = path;
    row.createdAt = QDateTime::currentDateTimeUtc();
    syncWait(w.database->upsertPreservedOriginal(row));
    PreservedOriginals registry(*w.database, &w.prefs, w.trash.call());
    EXPECT_THROW(syncWait(registry.restore(w.preserved().value(0).id)), PelError);
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the only copy"));
    EXPECT_EQ(w.preserved().size(), 1);
}

TEST(PreservedOriginalsRegistry, PurgeTakesOnlyDueCopiesAndTheScanRegistersUnknownFilesOnce)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    db::LibraryRoot root;
    root.path = w.library;
    root.type = QStringLiteral("tv");
    syncWait(w.database->upsertLibraryRoot(root));
    syncWait(BoolPreference("trash_enabled").store(w.prefs, false));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    struct Case {
        const char* name;
        std::optional<QDateTime> until;
        bool keep;
        bool due;
    };
    const Case cases[] = {{"past.mkv", now.addSecs(-1), false, true},
                          {"kept.mkv", now.addSecs(-3600), true, false},
                          {"exactly.mkv", now, false, false},
                          {"forever.mkv", std::nullopt, false, false}};
    QDir().mkpath(w.library + QStringLiteral("/Show/_originals"));
    for (const Case& c : cases) {
        const QString path = w.library + QStringLiteral("/Show/_originals/") + QString::fromLatin1(c.name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(c.name);
        f.close();
        db::PreservedOriginal row;
        row.sourceFeature = QStringLiteral("transcoder");
        row.originalPath = w.library + QStringLiteral("/Show/") + QString::fromLatin1(c.name);
        row.preservedPath = path;
        row.createdAt = now;
        row.retentionUntil = c.until;
        row.userMarkedKeep = c.keep;
        syncWait(w.database->upsertPreservedOriginal(row));
    }
    PreservedOriginals registry(*w.database, &w.prefs, w.trash.call());
    EXPECT_EQ(syncWait(registry.purgeExpired(now)), 1);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(w.library + QStringLiteral("/Show/_originals/") + QString::fromLatin1(c.name)),
                  !c.due)
            << c.name;
    EXPECT_EQ(w.preserved().size(), 3);

    // Marking keep clears the deadline for good.
    const qint64 exactly = w.preserved().value(1).id;
    syncWait(registry.markKeep(exactly, true));
    syncWait(registry.markKeep(exactly, false));
    const auto row =
        syncWait(w.database->selectSingle<db::PreservedOriginal>(QStringLiteral("WHERE id = ?"), {db::Value(exactly)}));
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->retentionUntil.has_value());

    const QString stray = w.library + QStringLiteral("/Show/_originals/stray.mkv");
    QFile f(stray);
    f.open(QIODevice::WriteOnly);
    f.write("stray");
    f.close();
    EXPECT_EQ(syncWait(registry.scanOriginalsFolders()), 1);
    EXPECT_EQ(syncWait(registry.scanOriginalsFolders()), 0);
    EXPECT_EQ(w.preserved().size(), 4);
}

struct QuickActionRecord {
    std::optional<QuickActionInputs> offered;
    QStringList questions;
    QStringList notices;
};

TranscodeQuickActionLinks quickAction(QueueWorld& w, std::shared_ptr<QuickActionRecord> seen,
                                      std::optional<FileTranscodeChoice> choice, bool convertAnyway,
                                      std::function<bool()> shown = {})
{
    TranscodeQuickActionLinks links;
    links.queue = w.service.get();
    QueueWorld* world = &w;
    links.capabilities = [world]() -> QCoro::Task<GpuCapabilities> { co_return GpuCapabilities(world->caps); };
    links.userProfiles = []() -> QCoro::Task<QList<TranscodeProfile>> { co_return QList<TranscodeProfile>{}; };
    links.hdrFormatOf = [world](QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(world->hdr);
    };
    links.choose = [seen, choice](QuickActionInputs inputs) -> QCoro::Task<std::optional<FileTranscodeChoice>> {
        seen->offered = inputs;
        co_return choice;
    };
    links.confirmHdrLoss = [seen, convertAnyway](QString warning) -> QCoro::Task<bool> {
        seen->questions << warning;
        co_return convertAnyway;
    };
    links.shown = std::move(shown);
    links.notice = [seen](NoticeSeverity severity, QString title, QString text) {
        const char* names[] = {"Info", "Success", "Warning", "Error"};
        seen->notices << QString::fromLatin1(names[static_cast<int>(severity)]) + u'|' + title + u'|' + text;
    };
    return links;
}

// The dialog gets the file's facts for its size projections; a file that
// cannot be read is still offered, without them.
TEST(TranscodeQuickActionRun, HandsTheFileFactsToTheDialogOrNoneWhenTheyCannotBeRead)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    const QString input = w.video(QStringLiteral("Film.mkv"), 1);
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        auto seen = std::make_shared<QuickActionRecord>();
        TranscodeQuickActionLinks links = quickAction(w, seen, std::nullopt, false);
        links.factsOf = [readable](QString path) -> QCoro::Task<std::optional<QualityAnalysisResult>> {
            if (!readable)
                throw PelError(QStringLiteral("ffprobe failed"));
            QualityAnalysisResult facts = QualityAnalysisResult::bare(path);
            facts.videoCodec = QStringLiteral("h264");
            co_return facts;
        };
        links.preferences = &w.prefs;
        syncWait(transcodeFromLibraryRow(links, input));
        ASSERT_TRUE(seen->offered.has_value());
        EXPECT_EQ(seen->offered->fileFacts.has_value(), readable);
        if (readable) {
            EXPECT_EQ(seen->offered->fileFacts->path, input);
        }
        EXPECT_EQ(seen->offered->preferences, &w.prefs);
        EXPECT_TRUE(w.service->snapshot().isEmpty());
    }
}

TEST(TranscodeQuickActionRun, OffersWhatRunsHereAsksAboutHdrAndReportsTheQueue)
{
    test::TempDir dir;
    ToolsFolder tools;
    tools.fakeFfmpeg("for last; do :; done\necho partial > \"$last\"\nexec sleep 60");
    const QString fake = tools.ffmpeg();
    QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
    // An HDR10 file on a computer whose only HEVC encoder makes 8-bit copies.
    w.caps = softwareOnly({QStringLiteral("libx264"), QStringLiteral("libkvazaar")});
    w.hdr = QStringLiteral("hdr10");
    const QString input = w.video(QStringLiteral("Film.mkv"), 1);
    TranscodeProfile hevc = smallH264();
    hevc.name = QStringLiteral("Small HEVC");
    hevc.targetVideoCodec = QStringLiteral("hevc");
    const FileTranscodeChoice choice{hevc, TranscodeOutputMode::replaceOriginal, std::nullopt,
                                     QStringLiteral("Film.mkv")};
    const QString lost = QStringLiteral(
        "Keeping HDR needs a graphics card that can encode HEVC, and PEL has not been able to use one on this "
        "computer. Converted without it, the file is SDR (8-bit, tone-mapped): the HDR is lost.");

    // "Cancel" on the HDR question: nothing queued, nothing said.
    auto seen = std::make_shared<QuickActionRecord>();
    syncWait(transcodeFromLibraryRow(quickAction(w, seen, choice, false), input));
    ASSERT_TRUE(seen->offered.has_value());
    const QuickActionInputs& offered = *seen->offered;
    EXPECT_EQ(offered.path, input);
    EXPECT_GT(offered.hiddenCount, 0);
    EXPECT_EQ(offered.hiddenCount + offered.usable.size(), builtInTranscodeProfiles().size());
    for (const TranscodeProfile& p : offered.usable)
        EXPECT_TRUE(profileRunsHere(p, offered.capabilities)) << p.name.toStdString();
    EXPECT_EQ(seen->questions, QStringList{lost});
    EXPECT_TRUE(seen->notices.isEmpty());
    EXPECT_TRUE(w.service->snapshot().isEmpty());
    // The queue itself refuses a loss nobody accepted, in the question's words.
    try {
        syncWait(w.service->enqueue(input, TranscodeOutputMode::replaceOriginal, hevc, std::nullopt));
        ADD_FAILURE() << "an unaccepted HDR loss was queued";
    } catch (const HdrLossRefused& refused) {
        EXPECT_EQ(refused.toString(), lost);
    }
    EXPECT_TRUE(w.service->snapshot().isEmpty());

    // "Convert anyway" queues it with its HDR marked lost; the same again is refused.
    seen = std::make_shared<QuickActionRecord>();
    syncWait(transcodeFromLibraryRow(quickAction(w, seen, choice, true), input));
    syncWait(transcodeFromLibraryRow(quickAction(w, seen, choice, true), input));
    ASSERT_EQ(w.service->snapshot().size(), 1);
    EXPECT_TRUE(w.service->snapshot()[0].hdrLost);
    ASSERT_EQ(seen->notices.size(), 2);
    EXPECT_EQ(seen->notices[0], QStringLiteral("Success|Queued for transcode|Film.mkv → Small HEVC"));
    EXPECT_TRUE(
        seen->notices[1].startsWith(QStringLiteral("Warning|Not queued|This file is already being converted (")))
        << seen->notices[1].toStdString();

    // A file gone meanwhile is an error notice; a screen gone after the
    // dialog queues nothing and says nothing; closing the dialog ends it.
    seen = std::make_shared<QuickActionRecord>();
    syncWait(transcodeFromLibraryRow(quickAction(w, seen, choice, true), w.library + QStringLiteral("/Gone.mkv")));
    ASSERT_EQ(seen->notices.size(), 1);
    EXPECT_TRUE(seen->notices[0].startsWith(QStringLiteral("Error|Could not queue transcode|Queue failed")))
        << seen->notices[0].toStdString();
    const QString other = w.video(QStringLiteral("Other.mkv"), 1);
    seen = std::make_shared<QuickActionRecord>();
    bool shown = true;
    TranscodeQuickActionLinks closing = quickAction(w, seen, choice, true, [&shown] { return shown; });
    closing.choose = [&shown, choice](QuickActionInputs) -> QCoro::Task<std::optional<FileTranscodeChoice>> {
        shown = false;
        co_return choice;
    };
    syncWait(transcodeFromLibraryRow(closing, other));
    syncWait(transcodeFromLibraryRow(quickAction(w, seen, std::nullopt, true), other));
    EXPECT_TRUE(seen->questions.isEmpty());
    EXPECT_TRUE(seen->notices.isEmpty());
    EXPECT_EQ(w.service->snapshot().size(), 1);

    for (const TranscodeJob& job : w.service->snapshot())
        w.service->cancel(job.jobNumber);
}

TEST(TrackSurgeryRun, RemuxesByThePlanKeepsTheOriginalAndRefusesStalePlans)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    test::MediaSpec spec;
    spec.audioTracks = 2;
    spec.audioLanguages = {QStringLiteral("eng"), QStringLiteral("ger")};
    spec.subtitleCodecs = {QStringLiteral("subrip")};
    const QString input = test::makeMedia(w.library + QStringLiteral("/Film.mkv"), spec);
    ASSERT_FALSE(input.isEmpty());
    const QByteArray original = hashOf(input);
    db::LibraryMovie movie;
    movie.filePath = input;
    movie.fileName = QFileInfo(input).fileName();
    movie.extension = QStringLiteral(".mkv");
    movie.title = QStringLiteral("Film");
    syncWait(w.database->upsertLibraryMovie(movie));
    const std::optional<StreamReadout> source = syncWait(w.service->readStreams(input));
    ASSERT_TRUE(source.has_value());
    const QList<MediaTrack> audio = source->tracks.audioTracks();
    const QList<MediaTrack> subtitles = source->tracks.subtitleTracks();
    ASSERT_EQ(audio.size(), 2);
    ASSERT_EQ(subtitles.size(), 1);

    const auto runPlan = [&w](const QString& path, const TrackPlan& plan) {
        const TranscodeJob queued = syncWait(w.service->enqueueTrackSurgery(
            path, QStringLiteral("Dazev Avezizi · keep German audio, English subs"), plan, OriginalsPolicy()));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<TranscodeJob> j = w.service->job(queued.jobNumber);
                return j && j->isFinal() && !w.service->isRunning(queued.jobNumber);
            },
            60000));
        return *w.service->job(queued.jobNumber);
    };

    // Nothing to drop and no mark to change: done without a run.
    TrackPlan noop;
    noop.keptAudio = audio;
    noop.keptSubtitles = subtitles;
    const TranscodeJob nothing = runPlan(input, noop);
    EXPECT_EQ(nothing.status, TranscodeStatus::completed);
    EXPECT_EQ(nothing.note, QStringLiteral("Nothing to remove"));
    EXPECT_EQ(hashOf(input), original);

    // A plan made before the file lost a track is refused.
    TrackPlan stale;
    stale.keptAudio = {audio[1]};
    MediaTrack gone = audio[0];
    gone.index = 9;
    stale.dropped = {audio[0], subtitles[0], gone};
    const TranscodeJob refused = runPlan(input, stale);
    EXPECT_EQ(refused.status, TranscodeStatus::failed);
    EXPECT_TRUE(refused.errorMessage.value_or(QString()).startsWith(QStringLiteral("The file's tracks have changed")));
    EXPECT_EQ(hashOf(input), original);

    TrackPlan plan;
    plan.keptAudio = {audio[1]};
    plan.keptSubtitles = subtitles;
    plan.dropped = {audio[0]};
    plan.defaultAudioIndex = audio[1].index;
    plan.forcedSubtitleIndices = {subtitles[0].index};
    const TranscodeJob done = runPlan(input, plan);
    ASSERT_EQ(done.status, TranscodeStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(done.outputPath, input);
    EXPECT_EQ(hashOf(w.library + QStringLiteral("/_originals/Film.mkv")), original);
    const std::optional<StreamReadout> after = syncWait(w.service->readStreams(input));
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->tracks.audioTracks().size(), 1);
    EXPECT_EQ(after->tracks.audioTracks()[0].language, QStringLiteral("ger"));
    EXPECT_TRUE(after->tracks.audioTracks()[0].isDefault);
    ASSERT_EQ(after->tracks.subtitleTracks().size(), 1);
    EXPECT_TRUE(after->tracks.subtitleTracks()[0].isForced);
    EXPECT_EQ(after->videoStreamCount, 1);
    // The library row has the new file's tracks at once, not emptied.
    const QList<db::LibraryMovie> rows = syncWait(w.database->selectRecords<db::LibraryMovie>());
    ASSERT_EQ(rows.size(), 1);
    const std::optional<TrackInventory> stored = TrackInventory::decode(rows[0].tracksJson);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, after->tracks);
    EXPECT_EQ(rows[0].audioCodec, after->tracks.audioTracks()[0].codec);
    EXPECT_EQ(rows[0].audioChannels, after->tracks.audioTracks()[0].channels);
    QStringList sources;
    for (const TrackRecordEntry& e : w.entries())
        sources << e.changeType + u'/' + e.source;
    EXPECT_EQ(sources, (QStringList{change_type::transcodeArchiveOriginal + QStringLiteral("/Dazev Avezizi"),
                                    change_type::transcodeReplace + QStringLiteral("/Dazev Avezizi")}));
    const QList<db::AuditLogEntry> audits = syncWait(w.database->selectRecords<db::AuditLogEntry>());
    ASSERT_FALSE(audits.isEmpty());
    EXPECT_EQ(audits.last().operation, QStringLiteral("track_surgery"));
    EXPECT_TRUE(audits.last().details.value_or(QString()).startsWith(QStringLiteral("Remuxed Film.mkv → Film.mkv")));

    EXPECT_THROW(syncWait(w.service->enqueueTrackSurgery(w.library + QStringLiteral("/Gone.mkv"), QStringLiteral("x"),
                                                         plan, OriginalsPolicy())),
                 PelError);
}

TEST(TrackSurgeryRun, ARemuxCutShortKeepsTheOriginalThoughItsTracksReadBack)
{
    test::TempDir dir;
    ToolsFolder tools;
    // The real remux, then only its first 4 KB: the header and every track
    // are still there, the picture and sound are not.
    tools.fakeFfmpeg("'" + test::ffmpegPath().toUtf8() +
                     "' \"$@\" || exit $?\nfor last; do :; done\nhead -c 4096 \"$last\" > \"$last.cut\"\nmv "
                     "\"$last.cut\" \"$last\"");
    const QString fake = tools.ffmpeg();
    QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
    test::MediaSpec spec;
    spec.seconds = 4;
    spec.audioTracks = 2;
    spec.audioLanguages = {QStringLiteral("eng"), QStringLiteral("ger")};
    const QString input = test::makeMedia(w.library + QStringLiteral("/Film.mkv"), spec);
    ASSERT_FALSE(input.isEmpty());
    const QByteArray original = hashOf(input);
    const std::optional<StreamReadout> source = syncWait(w.service->readStreams(input));
    ASSERT_TRUE(source.has_value());
    const QList<MediaTrack> audio = source->tracks.audioTracks();
    ASSERT_EQ(audio.size(), 2);
    TrackPlan plan;
    plan.keptAudio = {audio[1]};
    plan.dropped = {audio[0]};
    plan.defaultAudioIndex = audio[1].index;
    const TranscodeJob queued = syncWait(w.service->enqueueTrackSurgery(
        input, QStringLiteral("Dazev Avezizi · keep German audio, no subs"), plan, OriginalsPolicy()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<TranscodeJob> j = w.service->job(queued.jobNumber);
            return j && j->isFinal() && !w.service->isRunning(queued.jobNumber);
        },
        60000));
    const TranscodeJob done = *w.service->job(queued.jobNumber);
    EXPECT_EQ(done.status, TranscodeStatus::failed);
    EXPECT_TRUE(
        done.errorMessage.value_or(QString()).startsWith(QStringLiteral("Output failed structural integrity check: ")))
        << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(hashOf(input), original);
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/_originals")));
    EXPECT_TRUE(done.partialOutputPath.value_or(QString()).contains(QStringLiteral("/.pel-trash/")));
}

TEST(TranscodeQueueRun, PictureSubtitlesGoBesideAnMp4CopyOrTheOriginalStays)
{
    test::TempDir dir;
    ToolsFolder tools;
    // FFmpeg that cannot write Matroska subtitle files when told so.
    const QByteArray real = test::ffmpegPath().toUtf8();
    const QString flag = dir.filePath(QStringLiteral("no-sidecars"));
    tools.fakeFfmpeg("case \"$*\" in *matroska*) [ -e '" + flag.toUtf8() + "' ] && exit 1;; esac\nexec '" + real +
                     "' \"$@\"");
    const QString fake = tools.ffmpeg();
    QueueWorld w(dir.path(), [fake] { return std::optional<QString>(fake); });
    test::MediaSpec spec;
    spec.subtitleCodecs = {QStringLiteral("dvdsub"), QStringLiteral("subrip"), QStringLiteral("dvdsub")};
    const QString input = test::makeMedia(w.library + QStringLiteral("/Film.mkv"), spec);
    ASSERT_FALSE(input.isEmpty());
    const QByteArray original = hashOf(input);
    const std::optional<StreamReadout> streams = syncWait(w.service->readStreams(input));
    ASSERT_TRUE(streams.has_value());
    const TrackInventory inventory = streams->tracks;
    TranscodeProfile mp4 = smallH264();
    mp4.outputContainer = QStringLiteral("mp4");
    w.profile = mp4;
    w.readInventory = true;
    ASSERT_EQ(pictureSubtitleTracksToExtract(mp4, inventory).size(), 2);
    ASSERT_TRUE(pictureSubtitleTracksToExtract(smallH264(), inventory).isEmpty());

    const auto run = [&w](const QString& path, TranscodeOutputMode mode, const TranscodeProfile& profile) {
        const TranscodeJob queued = syncWait(w.service->enqueue(path, mode, profile, QStringLiteral("mp4")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<TranscodeJob> j = w.service->job(queued.jobNumber);
                return j && j->isFinal() && !w.service->isRunning(queued.jobNumber);
            },
            60000));
        return *w.service->job(queued.jobNumber);
    };
    w.service->setConcurrencyLimit(1);

    // A version: both picture tracks are saved beside it, each recorded.
    const TranscodeJob version = run(input, TranscodeOutputMode::spawnVersion, mp4);
    ASSERT_EQ(version.status, TranscodeStatus::completed) << version.errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo(w.library + QStringLiteral("/Film.en.mks")).size() > 0);
    EXPECT_TRUE(QFileInfo(w.library + QStringLiteral("/Film.en.2.mks")).size() > 0);
    int extracted = 0;
    for (const TrackRecordEntry& e : w.entries())
        extracted += e.changeType == change_type::transcodeExtractSubtitle && e.sourcePath == input;
    EXPECT_EQ(extracted, 2);

    // Replacing while the sidecars cannot be written: nothing changes.
    QFile(flag).open(QIODevice::WriteOnly);
    const TranscodeJob replace = run(input, TranscodeOutputMode::replaceOriginal, mp4);
    EXPECT_EQ(replace.status, TranscodeStatus::failed);
    EXPECT_EQ(replace.errorMessage,
              QStringLiteral("Kept your original: 2 of 2 picture subtitle tracks could not be saved beside the file, "
                             "and MP4 cannot hold them, so converting would lose them. Nothing was changed. Convert "
                             "this file to MKV instead, which keeps them."));
    EXPECT_EQ(hashOf(input), original);
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/Film.en.3.mks")));
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/_originals")));
}

TEST(TranscodeQueueRun, TheFilmsNfoIsRewrittenWhenAskedFor)
{
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        test::TempDir dir;
        QueueWorld w(dir.path());
        syncWait(BoolPreference("auto_write_nfo_after_rename").store(w.prefs, asked));
        const QString input = w.video(QStringLiteral("Film (2010).mkv"), 1);
        db::LibraryMovie movie;
        movie.filePath = input;
        movie.fileName = QFileInfo(input).fileName();
        movie.extension = QStringLiteral(".mkv");
        movie.title = QStringLiteral("Film & Co");
        movie.year = QStringLiteral("2010");
        movie.tmdbId = 603;
        syncWait(w.database->upsertLibraryMovie(movie));
        ASSERT_EQ(w.runToEnd(input).status, TranscodeStatus::completed);
        const QString nfo = w.library + QStringLiteral("/Film (2010).nfo");
        ASSERT_EQ(QFileInfo::exists(nfo), asked);
        if (!asked)
            continue;
        QFile f(nfo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("  <title>Film &amp; Co</title>\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("<uniqueid type=\"tmdb\" default=\"true\">603</uniqueid>")) << text.toStdString();
    }
}

TEST(TranscodeQueueRun, ConvertedFilmsLeadToOneServerRescanAndEpisodesToNone)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    for (const char* type : {"plex", "tautulli", "jellyfin"}) {
        db::ServerConnectionRow server;
        server.name = QStringLiteral("My %1").arg(QLatin1String(type));
        server.serverType = QString::fromLatin1(type);
        server.url = QStringLiteral("http://127.0.0.1:9");
        server.tokenKey = QStringLiteral("token_") + server.serverType;
        syncWait(w.database->upsertServerConnection(server));
    }
    const QString show = w.video(QStringLiteral("Show S01E01.mkv"), 1);
    db::LibraryEpisode episode;
    episode.filePath = show;
    episode.fileName = QFileInfo(show).fileName();
    episode.extension = QStringLiteral(".mkv");
    episode.showName = QStringLiteral("Show");
    syncWait(w.database->upsertLibraryEpisode(episode));
    const QString film = w.video(QStringLiteral("Film.mkv"), 1);

    // Off: nothing is scheduled. On: an episode schedules nothing, a film (with or without a row) does.
    ASSERT_EQ(w.runToEnd(film).status, TranscodeStatus::completed);
    EXPECT_FALSE(w.service->rescanPending());
    syncWait(BoolPreference("auto_rescan_servers_after_rename").store(w.prefs, true));
    ASSERT_EQ(w.runToEnd(show).status, TranscodeStatus::completed);
    EXPECT_FALSE(w.service->rescanPending());
    const QString other = w.video(QStringLiteral("Other.mkv"), 1);
    ASSERT_EQ(w.runToEnd(other).status, TranscodeStatus::completed);
    EXPECT_TRUE(w.service->rescanPending());
    w.service->scheduleServerRescan();  // a second completion soon after: still one pass
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.rescans.asked.size() == 3; }, 10000));
    EXPECT_EQ(w.rescans.asked, (QStringList{"My plex", "My tautulli", "My jellyfin"}));
    EXPECT_FALSE(w.service->rescanPending());

    // Turned off after scheduling: the pass still runs, as the setting is read when the timer starts.
    w.rescans.asked.clear();
    w.service->scheduleServerRescan();
    syncWait(BoolPreference("auto_rescan_servers_after_rename").store(w.prefs, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.rescans.asked.size() == 3; }, 10000));
}

TEST(TranscodeQueueRun, AVersionGetsACopyOfItsOriginalsLibraryRow)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    syncWait(BoolPreference("auto_rescan_servers_after_rename").store(w.prefs, true));
    syncWait(BoolPreference("auto_write_nfo_after_rename").store(w.prefs, true));
    const auto version = [&w](const QString& input, const QString& tag) {
        const TranscodeJob queued =
            syncWait(w.service->enqueue(input, TranscodeOutputMode::spawnVersion, smallH264(), tag));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<TranscodeJob> j = w.service->job(queued.jobNumber);
                return j && j->isFinal() && !w.service->isRunning(queued.jobNumber);
            },
            120000));
        return w.service->job(queued.jobNumber).value_or(queued);
    };

    // An episode: the show's fields are copied, the technical ones left for the scan; no rescan.
    const QString show = w.video(QStringLiteral("Show S01E02.mkv"), 1);
    db::LibraryEpisode episode;
    episode.filePath = show;
    episode.fileName = QFileInfo(show).fileName();
    episode.extension = QStringLiteral(".mkv");
    episode.showName = QStringLiteral("Show");
    episode.season = 1;
    episode.episode = 2;
    episode.episodeTitle = QStringLiteral("Second");
    episode.seriesTmdbId = 77;
    episode.matchStatus = QStringLiteral("Matched");
    episode.videoCodec = QStringLiteral("mpeg4");
    episode.tracksJson = QStringLiteral("[]");
    episode.isHdr = true;
    syncWait(w.database->upsertLibraryEpisode(episode));
    const TranscodeJob done = version(show, QStringLiteral("small"));
    ASSERT_EQ(done.status, TranscodeStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    const std::optional<db::LibraryEpisode> copy = syncWait(w.database->selectSingle<db::LibraryEpisode>(
        QStringLiteral("WHERE file_path = ?"), db::Values{db::Value(lexicalCanonicalPath(done.outputPath))}));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->fileName, QFileInfo(done.outputPath).fileName());
    EXPECT_EQ(copy->extension, QStringLiteral(".mkv"));
    EXPECT_EQ(copy->showName, QStringLiteral("Show"));
    EXPECT_EQ(copy->season, 1);
    EXPECT_EQ(copy->episode, 2);
    EXPECT_EQ(copy->episodeTitle, QStringLiteral("Second"));
    EXPECT_EQ(copy->seriesTmdbId, 77);
    EXPECT_EQ(copy->matchStatus, QStringLiteral("Matched"));
    EXPECT_EQ(copy->fileSize, done.outputSizeBytes);
    EXPECT_EQ(copy->integrityStatus, QStringLiteral("Unknown"));
    EXPECT_EQ(copy->qualityVerdict, QStringLiteral("unknown"));
    EXPECT_FALSE(copy->videoCodec.has_value());
    EXPECT_FALSE(copy->tracksJson.has_value());
    EXPECT_FALSE(copy->isHdr);
    EXPECT_TRUE(copy->addedAt.has_value());
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(done.outputPath).path() + u'/' +
                                  QFileInfo(done.outputPath).completeBaseName() + QStringLiteral(".nfo")));
    EXPECT_FALSE(w.service->rescanPending());
    // The original's row is untouched.
    const std::optional<db::LibraryEpisode> original = syncWait(w.database->selectSingle<db::LibraryEpisode>(
        QStringLiteral("WHERE file_path = ?"), db::Values{db::Value(show)}));
    ASSERT_TRUE(original.has_value());
    EXPECT_EQ(original->videoCodec, QStringLiteral("mpeg4"));

    // A film whose copy the scan already indexed keeps that row; the rescan is scheduled.
    const QString film = w.video(QStringLiteral("Film (2001).mkv"), 1);
    db::LibraryMovie movie;
    movie.filePath = film;
    movie.fileName = QFileInfo(film).fileName();
    movie.extension = QStringLiteral(".mkv");
    movie.title = QStringLiteral("Film");
    movie.year = QStringLiteral("2001");
    movie.tmdbId = 5;
    syncWait(w.database->upsertLibraryMovie(movie));
    db::LibraryMovie indexed;
    indexed.filePath = lexicalCanonicalPath(w.library + QStringLiteral("/Film (2001) [small].mkv"));
    indexed.fileName = QStringLiteral("Film (2001) [small].mkv");
    indexed.extension = QStringLiteral(".mkv");
    indexed.title = QStringLiteral("Scanned");
    syncWait(w.database->upsertLibraryMovie(indexed));
    const TranscodeJob filmDone = version(film, QStringLiteral("small"));
    ASSERT_EQ(filmDone.status, TranscodeStatus::completed);
    ASSERT_EQ(lexicalCanonicalPath(filmDone.outputPath), indexed.filePath);
    const QList<db::LibraryMovie> rows = syncWait(w.database->selectRecords<db::LibraryMovie>(
        QStringLiteral("WHERE file_path = ?"), db::Values{db::Value(indexed.filePath)}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, QStringLiteral("Scanned"));
    EXPECT_TRUE(w.service->rescanPending());
}

struct SpeechBoostPage {
    explicit SpeechBoostPage(QueueWorld& w)
    {
        links.database = w.database.get();
        links.queue = w.service.get();
        links.confirmMany = [this](int count) -> QCoro::Task<bool> {
            asked << count;
            co_return answer;
        };
        links.markBusy = [this](QStringList paths, bool busy) {
            for (const QString& p : paths) {
                if (busy)
                    this->busy.insert(p);
                else
                    this->busy.remove(p);
            }
        };
        links.clearSelection = [this](QStringList paths) { cleared << paths; };
        links.notice = [this](SpeechBoostNotice n) { notices << n; };
    }
    SpeechBoostPageLinks links;
    bool answer = true;
    QList<int> asked;
    QSet<QString> busy;
    QStringList cleared;
    QList<SpeechBoostNotice> notices;
};

TEST(SpeechBoostFixes, QueuesCopiesBesideTheOriginalsAndCountsWhatCouldNotBeQueued)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    w.service->setConcurrencyLimit(1);
    SpeechBoostPage page(w);
    EXPECT_EQ(speechBoostCopyPath(QStringLiteral("/m/Film.mkv")), QStringLiteral("/m/Film.speech_boost.mkv"));
    EXPECT_EQ(speechBoostCopyPath(QStringLiteral("/m/Film")), QStringLiteral("/m/Film.speech_boost"));

    // The database refuses one row; the other two are written and adopted.
    syncWait(w.database->execute(QStringLiteral(
        "CREATE TRIGGER refuse_bad BEFORE INSERT ON transcode_queue_items WHEN NEW.input_path LIKE '%Bad%' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
    const QString a = w.video(QStringLiteral("A.mkv"), 1);
    const QString bad = w.video(QStringLiteral("Bad.mkv"), 1);
    const QString b = w.video(QStringLiteral("B.mkv"), 1);
    page.answer = false;
    syncWait(runSpeechBoost(page.links, {a, bad, b}));
    EXPECT_EQ(page.asked, QList<int>{3});
    EXPECT_TRUE(w.service->snapshot().isEmpty());
    EXPECT_TRUE(page.notices.isEmpty());

    page.answer = true;
    syncWait(runSpeechBoost(page.links, {a, bad, b}));
    ASSERT_EQ(page.notices.size(), 1);
    EXPECT_EQ(page.notices[0].severity, NoticeSeverity::Success);
    EXPECT_EQ(page.notices[0].title, QStringLiteral("Queued 2 for a fix"));
    EXPECT_EQ(page.notices[0].text, QStringLiteral("Watch it run in Shrink & Convert. Your original file is kept. 1 "
                                                   "could not be queued."));
    EXPECT_TRUE(page.busy.isEmpty());
    EXPECT_EQ(page.cleared, (QStringList{a, bad, b}));
    const QList<TranscodeJob> jobs = w.service->snapshot();
    ASSERT_EQ(jobs.size(), 2);
    for (const TranscodeJob& job : jobs) {
        EXPECT_EQ(job.profileId, TranscodeProfile::kAudioTuneId);
        EXPECT_EQ(job.profileName, QStringLiteral("Speech Boost"));
        EXPECT_EQ(job.audioPreset, QStringLiteral("speech_boost"));
        EXPECT_EQ(job.outputMode, TranscodeOutputMode::spawnVersion);
    }
    EXPECT_EQ(jobs[0].outputPath, speechBoostCopyPath(a));
    const QByteArray original = hashOf(a);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TranscodeJob& job : w.service->snapshot())
                if (!job.isFinal())
                    return false;
            return !w.service->isActive();
        },
        120000));
    for (const TranscodeJob& job : w.service->snapshot())
        EXPECT_EQ(job.status, TranscodeStatus::completed) << job.errorMessage.value_or(QString()).toStdString();
    EXPECT_GT(QFileInfo(speechBoostCopyPath(a)).size(), 0);
    EXPECT_EQ(hashOf(a), original);

    // One file with settings of its own: no question, the settings' name and key.
    page.notices.clear();
    page.asked.clear();
    const AudioTuneSettings louder =
        AudioTuneSettings::defaults().copyWith(3.0, std::nullopt, std::nullopt, std::nullopt);
    const QString c = w.video(QStringLiteral("C.mkv"), 1);
    syncWait(runSpeechBoost(page.links, {c}, louder));
    EXPECT_TRUE(page.asked.isEmpty());
    ASSERT_EQ(page.notices.size(), 1);
    EXPECT_EQ(page.notices[0].title, QStringLiteral("Queued with your settings"));
    const std::optional<TranscodeJob> tuned = w.service->snapshot().last();
    ASSERT_TRUE(tuned.has_value());
    EXPECT_TRUE(tuned->audioPreset.value_or(QString()).startsWith(QStringLiteral("speech_boost?d=3&")));
    EXPECT_TRUE(tuned->profileName.startsWith(QStringLiteral("Audio tune — ")));

    // Nothing written: the first failure is the notice.
    page.notices.clear();
    syncWait(runSpeechBoost(page.links, {bad}));
    ASSERT_EQ(page.notices.size(), 1);
    EXPECT_EQ(page.notices[0].severity, NoticeSeverity::Error);
    EXPECT_EQ(page.notices[0].title, QStringLiteral("Could not queue that"));
    EXPECT_TRUE(page.notices[0].text.contains(QStringLiteral("refused by the test")))
        << page.notices[0].text.toStdString();
}

TEST(SpeechBoostFixes, IgnoredFilesLeaveTheListAndUndoBringsThemBack)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    SpeechBoostPage page(w);
    const QStringList paths{QStringLiteral("/m/a.mkv"), QStringLiteral("/m/b.mkv"), QStringLiteral("/m/c.mkv")};
    for (const QString& p : paths + QStringList{QStringLiteral("/m/other.mkv")})
        syncWait(w.database->execute(
            QStringLiteral("INSERT INTO audio_balance_reports (audio_path, report_json, severity, suppressed, "
                           "measured_at) VALUES (?, '{}', 'strong', 0, '2026-01-01T00:00:00')"),
            db::Values{db::Value(p)}));
    const auto suppressed = [&w] {
        const db::QueryResult r = syncWait(w.database->select(
            QStringLiteral("SELECT audio_path FROM audio_balance_reports WHERE suppressed = 1 ORDER BY audio_path")));
        QStringList out;
        for (const auto& row : r.rows)
            out << row[0].text();
        return out;
    };
    db::AudioBalanceReportStore store(*w.database);
    EXPECT_EQ(syncWait(store.setSuppressed({}, true)), 0);

    syncWait(setAudioBalanceIgnored(page.links, paths, true));
    EXPECT_EQ(suppressed(), paths);
    ASSERT_EQ(page.notices.size(), 1);
    EXPECT_EQ(page.notices[0].title, QStringLiteral("Ignored 3 files"));
    EXPECT_EQ(page.notices[0].text, QStringLiteral("They stay out of this list, and out of the count, until you "
                                                   "bring them back from Ignored."));
    EXPECT_EQ(page.notices[0].durationMs, 12000);
    EXPECT_EQ(page.notices[0].actionText, QStringLiteral("Undo"));
    EXPECT_EQ(page.cleared, paths);
    ASSERT_TRUE(page.notices[0].action);
    page.notices[0].action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.notices.size() == 2; }, 10000));
    EXPECT_EQ(page.notices[1].title, QStringLiteral("Back in the list"));
    EXPECT_EQ(page.notices[1].text, QStringLiteral("They will be reported again."));
    EXPECT_TRUE(suppressed().isEmpty());

    syncWait(setAudioBalanceIgnored(page.links, {paths[0]}, true));
    EXPECT_EQ(page.notices.last().title, QStringLiteral("Ignored 1 file"));

    // A failed write changes nothing and says so.
    syncWait(w.database->execute(QStringLiteral(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON audio_balance_reports BEGIN SELECT RAISE(ABORT, 'locked'); "
        "END")));
    page.cleared.clear();
    syncWait(setAudioBalanceIgnored(page.links, {paths[1]}, true));
    EXPECT_EQ(page.notices.last().severity, NoticeSeverity::Error);
    EXPECT_EQ(page.notices.last().title, QStringLiteral("That did not stick"));
    EXPECT_TRUE(page.notices.last().text.startsWith(QStringLiteral("Nothing changed. ")));
    EXPECT_TRUE(page.cleared.isEmpty());
    EXPECT_TRUE(page.busy.isEmpty());
}

TEST(ConversionActions, AsksBeforeDeletingAndLosingHdrThenQueuesWithThePolicy)
{
    test::TempDir dir;
    QueueWorld w(dir.path());
    const QString input = w.video(QStringLiteral("Film.mkv"), 1);
    QStringList asked, notices;
    bool allow = false, convertAnyway = false, tab = false;
    std::optional<QString> warning;
    ConversionLinks links;
    links.queue = w.service.get();
    links.authorizeDeletion = [&](QString reason, QString title, QString hint) -> QCoro::Task<bool> {
        asked << reason << title << hint;
        co_return allow;
    };
    links.hdrLossWarning = [&](QString, TranscodeProfile) -> QCoro::Task<std::optional<QString>> { co_return warning; };
    links.confirmHdrLoss = [&](QString text) -> QCoro::Task<bool> {
        asked << text;
        co_return convertAnyway;
    };
    links.showQueueTab = [&] { tab = true; };
    links.notice = [&](NoticeSeverity, QString title, QString text) { notices << title + u'|' + text; };
    OriginalsPolicy deleting;
    deleting.retention = OriginalRetention::delete_;

    // A refused PIN, or "Cancel" on the HDR question: nothing queued, nothing said.
    syncWait(queueConversion(links, input, smallH264(), TranscodeOutputMode::replaceOriginal, QString(), deleting));
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1], QStringLiteral("Nothing was queued"));
    EXPECT_EQ(asked[2], QStringLiteral("To convert without it, choose \"Keep in _originals/ folder\" instead."));
    warning = QStringLiteral("HDR is lost");
    syncWait(queueConversion(links, input, smallH264(), TranscodeOutputMode::replaceOriginal, QString(), {}));
    EXPECT_EQ(asked.last(), QStringLiteral("HDR is lost"));
    EXPECT_TRUE(w.service->snapshot().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(tab);

    // Allowed and accepted: queued as a version with an empty tag as none, the Queue tab shown. The same
    // file, profile, mode and tag asked for at once: "Not queued" with the queue's reason.
    allow = convertAnyway = true;
    QCoro::Task<> first =
        queueConversion(links, input, smallH264(), TranscodeOutputMode::spawnVersion, QStringLiteral("  "), deleting);
    QCoro::Task<> second =
        queueConversion(links, input, smallH264(), TranscodeOutputMode::spawnVersion, QString(), deleting);
    syncWait(std::move(first));
    syncWait(std::move(second));
    const QList<TranscodeJob> jobs = w.service->snapshot();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_FALSE(jobs[0].versionTag.has_value());
    EXPECT_EQ(jobs[0].originalsPolicy.retention, OriginalRetention::delete_);
    EXPECT_TRUE(tab);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices.contains(QStringLiteral("File added to transcode queue|")));
    const bool refused = notices[0].startsWith(QStringLiteral("Not queued|This file is already being converted (")) ||
                         notices[1].startsWith(QStringLiteral("Not queued|This file is already being converted ("));
    EXPECT_TRUE(refused) << notices.join(u'\n').toStdString();
}

// Runs only as the child of the test below: runs the queued job and dies at the step.
TEST(TranscodeQueueCrash, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kStepVar));
    QueueWorld w(QString::fromUtf8(root));
    w.hook = [step](const QString& at) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    OriginalsPolicy policy;
    if (!qgetenv(kTrashVar).isEmpty())
        policy.retention = OriginalRetention::trash;
    const TranscodeJob done = w.runToEnd(w.library + QStringLiteral("/Film.mkv"), policy);
    FAIL() << "the run went past " << step.toStdString() << ": " << enumName(done.status).toStdString();
}

TEST(TranscodeQueueCrash, KilledAtEachStepTheNextStartLosesNothing)
{
    const QStringList steps{QStringLiteral("started"), QStringLiteral("encoded"), QStringLiteral("verified"),
                            QStringLiteral("noted"),   QStringLiteral("aside"),   QStringLiteral("placed"),
                            QStringLiteral("recorded")};
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        test::TempDir dir;
        test::MediaSpec spec;
        spec.size = QStringLiteral("320x240");
        QDir().mkpath(dir.filePath(QStringLiteral("lib")));
        const QByteArray original = hashOf(test::makeMedia(dir.filePath(QStringLiteral("lib/Film.mkv")), spec));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kStepVar), step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TranscodeQueueCrash.Child")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        // The next start: the journal settles the exchange, then the queue
        // comes back from its rows.
        QueueWorld w(dir.path());
        syncWait(w.journal->recover());
        EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
        syncWait(w.state->loadFromDb());
        const QString film = w.library + QStringLiteral("/Film.mkv");
        const QString kept = w.library + QStringLiteral("/_originals/Film.mkv");
        const QMap<QByteArray, QString> disk = w.disk();
        // The unfinished copy of the killed run is in the trash with an entry
        // that names it, not beside the original.
        for (const QString& name : disk)
            if (name.contains(QStringLiteral("_transcoding")) && !name.endsWith(QStringLiteral(".meta.json"))) {
                EXPECT_TRUE(name.startsWith(QStringLiteral(".pel-trash/"))) << name.toStdString();
                bool named = false;
                for (const TrackRecordEntry& e : w.entries())
                    named =
                        named || (e.changeType == QLatin1String("trash") && e.targetPath == w.library + u'/' + name);
                EXPECT_TRUE(named) << name.toStdString();
            }
        ASSERT_TRUE(disk.contains(original)) << "the original is lost";
        const bool replaced = disk.value(original) == QStringLiteral("_originals/Film.mkv");
        if (!replaced) {
            EXPECT_EQ(disk.value(original), QStringLiteral("Film.mkv"));
        }
        bool replaceEntry = false;
        for (const TrackRecordEntry& e : w.entries())
            replaceEntry = replaceEntry || e.changeType == change_type::transcodeReplace;
        EXPECT_EQ(replaceEntry, replaced);
        EXPECT_EQ(w.preserved().size(), replaced ? 1 : 0);
        EXPECT_EQ(w.rows().value(0).status == QLatin1String("completed"), replaced);
        // A job not finished comes back waiting; a finished one does not.
        EXPECT_EQ(w.state->jobs().size(), replaced ? 0 : 1);
        if (replaced) {
            EXPECT_NE(hashOf(film), original);
            EXPECT_TRUE(QFileInfo::exists(kept));
            continue;
        }
        // Run again from the start, it finishes.
        w.service->resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.service->isActive(); }, 120000));
        ASSERT_EQ(w.state->jobs().size(), 1);
        EXPECT_EQ(w.state->jobs()[0].status, TranscodeStatus::completed)
            << w.state->jobs()[0].errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(hashOf(kept), original);
    }
}

// The same with the trash chosen for the original: after any kill the
// original is either in place or in the trash with the entry that undoes it,
// never left under its reserved name or kept elsewhere.
TEST(TranscodeQueueCrash, KilledWhileTrashingTheOriginalTheNextStartLosesNothing)
{
    const QStringList steps{QStringLiteral("verified"), QStringLiteral("noted"),   QStringLiteral("aside"),
                            QStringLiteral("placed"),   QStringLiteral("trashed"), QStringLiteral("recorded")};
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        test::TempDir dir;
        test::MediaSpec spec;
        spec.size = QStringLiteral("320x240");
        QDir().mkpath(dir.filePath(QStringLiteral("lib")));
        const QByteArray original = hashOf(test::makeMedia(dir.filePath(QStringLiteral("lib/Film.mkv")), spec));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kStepVar), step);
        env.insert(QString::fromLatin1(kTrashVar), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TranscodeQueueCrash.Child")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        QueueWorld w(dir.path());
        syncWait(w.journal->recover());
        EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
        syncWait(w.state->loadFromDb());
        const QMap<QByteArray, QString> disk = w.disk();
        ASSERT_TRUE(disk.contains(original)) << "the original is lost";
        const QString at = disk.value(original);
        const bool replaced = at != QStringLiteral("Film.mkv");
        if (replaced) {
            EXPECT_TRUE(at.startsWith(QStringLiteral(".pel-trash/"))) << at.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/_originals")));
        bool replaceEntry = false;
        bool trashEntry = false;
        for (const TrackRecordEntry& e : w.entries()) {
            replaceEntry = replaceEntry || e.changeType == change_type::transcodeReplace;
            trashEntry =
                trashEntry || (e.changeType == QLatin1String("trash") && e.targetPath == w.library + u'/' + at);
        }
        EXPECT_EQ(replaceEntry, replaced);
        EXPECT_EQ(trashEntry, replaced);
        EXPECT_TRUE(w.preserved().isEmpty());
        EXPECT_EQ(w.state->jobs().size(), replaced ? 0 : 1);
        if (replaced)
            continue;
        w.trash.sources.clear();
        w.service->resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.service->isActive(); }, 120000));
        ASSERT_EQ(w.state->jobs().size(), 1);
        EXPECT_EQ(w.state->jobs()[0].status, TranscodeStatus::completed)
            << w.state->jobs()[0].errorMessage.value_or(QString()).toStdString();
    }
}

// Killed once the encoder has written the copy, with the job's row as the
// database may hold it then: "running" as the run wrote it, "queued" when
// that write had not landed yet, "failed" when the job was failed and its
// copy could not go to the trash. The next start leaves no unfinished copy
// beside the original, and a job that comes back finishes.
TEST(TranscodeQueueCrash, KilledWhileEncodingNoUnfinishedCopyStaysBesideTheOriginal)
{
    const QStringList statuses{QStringLiteral("running"), QStringLiteral("queued"), QStringLiteral("failed")};
    for (const QString& status : statuses) {
        SCOPED_TRACE(status.toStdString());
        test::TempDir dir;
        test::MediaSpec spec;
        spec.size = QStringLiteral("320x240");
        QDir().mkpath(dir.filePath(QStringLiteral("lib")));
        const QByteArray original = hashOf(test::makeMedia(dir.filePath(QStringLiteral("lib/Film.mkv")), spec));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kStepVar), QStringLiteral("encoded"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TranscodeQueueCrash.Child")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        QueueWorld w(dir.path());
        ASSERT_TRUE(QFileInfo::exists(w.library + QStringLiteral("/Film_transcoding.mkv")));
        db::TranscodeQueueItem row = w.rows().value(0);
        row.status = status;
        syncWait(w.database->upsertTranscodeQueueItem(row));
        syncWait(w.journal->recover());
        syncWait(w.state->loadFromDb());
        const QMap<QByteArray, QString> disk = w.disk();
        for (const QString& name : disk)
            if (name.contains(QStringLiteral("_transcoding")) && !name.endsWith(QStringLiteral(".meta.json"))) {
                EXPECT_TRUE(name.startsWith(QStringLiteral(".pel-trash/"))) << name.toStdString();
            }
        EXPECT_EQ(disk.value(original), QStringLiteral("Film.mkv"));
        const bool live = status != QLatin1String("failed");
        ASSERT_EQ(w.state->jobs().size(), live ? 1 : 0);
        if (!live)
            continue;
        w.service->resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.service->isActive(); }, 120000));
        EXPECT_EQ(w.state->jobs()[0].status, TranscodeStatus::completed)
            << w.state->jobs()[0].errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(hashOf(w.library + QStringLiteral("/_originals/Film.mkv")), original);
    }
}

// A disk so full that the exchange cannot be noted, nor the copy trashed: the
// job fails with the original untouched, and the next start (with room
// again) takes the unfinished copy away from beside it.
TEST(TranscodeQueueFaults, AnExchangeThatCannotBeNotedLeavesNoUnfinishedCopyAfterTheNextStart)
{
    test::TempDir dir;
    QString film;
    QByteArray original;
    {
        QueueWorld w(dir.path());
        film = w.video(QStringLiteral("Film.mkv"));
        original = hashOf(film);
        // Notes cannot be written where a file stands in for their folder.
        QDir(w.journal->folder()).removeRecursively();
        QFile blocker(w.journal->folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w.trash.refuse = true;
        const TranscodeJob done = w.runToEnd(film);
        EXPECT_EQ(done.status, TranscodeStatus::failed);
        EXPECT_TRUE(done.errorMessage.value_or(QString()).contains(QStringLiteral("Could not note the move")))
            << done.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(hashOf(film), original);
        ASSERT_TRUE(QFileInfo::exists(w.library + QStringLiteral("/Film_transcoding.mkv")));
        QFile::remove(w.journal->folder());
    }
    QueueWorld w(dir.path());
    syncWait(w.journal->recover());
    syncWait(w.state->loadFromDb());
    EXPECT_TRUE(w.state->jobs().isEmpty());
    const QMap<QByteArray, QString> disk = w.disk();
    EXPECT_EQ(disk.value(original), QStringLiteral("Film.mkv"));
    for (const QString& name : disk)
        if (name.contains(QStringLiteral("_transcoding")) && !name.endsWith(QStringLiteral(".meta.json"))) {
            EXPECT_TRUE(name.startsWith(QStringLiteral(".pel-trash/"))) << name.toStdString();
        }
}

// Start-up restores the queue while the journal's recovery may still be
// finishing an exchange cut short after the copy was placed: the restore must
// see the row the recovery completes, or it would queue the job again and
// convert the converted copy with the original already set aside.
TEST(TranscodeQueueCrash, ARestoreStartedBeforeTheRecoveryWaitsForIt)
{
    test::TempDir dir;
    test::MediaSpec spec;
    spec.size = QStringLiteral("320x240");
    QDir().mkpath(dir.filePath(QStringLiteral("lib")));
    const QByteArray original = hashOf(test::makeMedia(dir.filePath(QStringLiteral("lib/Film.mkv")), spec));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVar), dir.path());
    env.insert(QString::fromLatin1(kStepVar), QStringLiteral("placed"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TranscodeQueueCrash.Child")});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    QueueWorld w(dir.path());
    ASSERT_EQ(w.rows().value(0).status, QStringLiteral("running"));
    QPromise<void> recovered;
    recovered.start();
    w.state->setRecoverySettled(recovered.future());
    QCoro::Task<> restore = w.state->loadFromDb();
    syncWait(w.journal->recover());
    recovered.finish();
    syncWait(std::move(restore));

    EXPECT_TRUE(w.state->jobs().isEmpty());
    EXPECT_EQ(w.rows().value(0).status, QStringLiteral("completed"));
    EXPECT_EQ(hashOf(w.library + QStringLiteral("/_originals/Film.mkv")), original);
}

}  // namespace pel::queue_service_test
