// SPDX-License-Identifier: GPL-3.0-or-later
// The library analysis over a real database: the guard that refuses when the
// library's folders are gone, the candidates it reads (and the ones it
// leaves out), the controller's run with its cache, and measuring short
// real encodes of generated videos.
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "library/probe/QualityAnalysis.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace pel {
namespace {

// Gives a test its own library index in a temporary folder, so that statements run against a real
// database and not a mock. A test adds roots and rows through it, then hands the database to the
// guard or to a controller and checks what comes out. The rows are only claims about files:
// nothing here creates the files, so a test that needs a folder or a video on disk makes it
// itself. That split is what lets a test describe a library whose folders are gone.
struct LibraryRig {
    LibraryRig()
    {
        // The key goes into the store before the connection is built from a config that points at
        // that store. It is 32 equal bytes, which base64 turns into 44 characters of text.
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
        db::DatabaseOpenConfig config;
        // The three locations lie inside the temporary folder, so a run neither reads nor leaves
        // anything in the user's own folders.
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }

    // Blocks until the statement has finished, so a row added on one line is there for the
    // analysis started on the next.
    void run(const QString& sql, db::Values args = {}) { syncWait(database->runStatement(sql, std::move(args))); }

    void addRoot(const QString& path)
    {
        // The type is fixed to movies, also for roots under which a test puts episodes.
        run(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'movies')"), {db::Value(path)});
    }

    // A row with the scan's facts (or none when `codec` is empty).
    void addRow(const QString& table, const QString& path, const QString& codec = QStringLiteral("h264"),
                qint64 size = 2'000'000'000, qint64 kbps = 8000)
    {
        // The file name is cut from the path as text, which works for paths that don't exist. The
        // order of these values has to follow the question marks in both statements below.
        db::Values args{db::Value(path), db::Value(QFileInfo(path).fileName()), db::Value(QStringLiteral(".mkv"))};
        // Without a codec the row gets just its three naming columns. The size and bitrate
        // arguments are ignored then, so the analysis finds no stored facts for it.
        if (codec.isEmpty()) {
            run(QStringLiteral("INSERT INTO %1 (file_path, file_name, extension) VALUES (?, ?, ?)").arg(table), args);
            return;
        }
        args.push_back(db::Value(codec));
        args.push_back(db::Value(size));
        args.push_back(db::Value(kbps));
        // The table name is put into the SQL text because a bound value can't stand for a table.
        // The six bound values follow, and the resolution is the same for each row that has facts.
        run(QStringLiteral("INSERT INTO %1 (file_path, file_name, extension, video_codec, file_size, bitrate_kbps, "
                           "resolution) VALUES (?, ?, ?, ?, ?, ?, '1920x1080')")
                .arg(table),
            args);
    }

    // Members are destroyed in reverse order: the database goes first, then the key store its
    // config points to, then the folder its files lie in. Moving the database above the other two
    // would break that.
    test::TempDir dir;
    test::InMemorySecureStore keys;
    std::unique_ptr<db::AppDatabase> database;
};

// Encodes a generated picture and a 440 Hz tone into one H.264 and AAC file. Returns the path, or
// an empty string when FFmpeg fails, so callers assert on it before they use the clip.
QString makeClip(const QString& path, const QString& source, double seconds, const QStringList& extra = {})
{
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"),        QStringLiteral("-y"),
                        QStringLiteral("-f"),           QStringLiteral("lavfi"),
                        QStringLiteral("-i"),           source,
                        QStringLiteral("-f"),           QStringLiteral("lavfi"),
                        QStringLiteral("-i"),           QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    // These come after both inputs and so apply to the output. The time limit matters because a
    // test source without a duration never ends by itself.
    args << extra << QStringLiteral("-t") << QString::number(seconds) << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-c:a") << QStringLiteral("aac") << path;
    QProcess p;
    p.start(test::ffmpegPath(), args);
    // The wait also returns false when the program could not be started, so a missing FFmpeg ends
    // in the same empty result as a failed or overlong encode.
    if (!p.waitForFinished(180000) || p.exitCode() != 0)
        return {};
    return path;
}

// Walks one index through the guard's cases in order. Each step builds on the rows and roots of
// the steps before it, so the file counts in the expected sentences depend on that order.
TEST(MeasuringGuard, RefusesOnlyWhenTheLibraryFoldersAreGone)
{
    LibraryRig rig;
    // An empty index goes ahead even without any folder.
    EXPECT_FALSE(syncWait(checkBeforeMeasuring(*rig.database)));

    // No roots: judged by the indexed files' folders.
    for (int i = 0; i < 20; ++i)
        rig.addRow(QStringLiteral("library_episodes"), QStringLiteral("/gone/a/b/c/ep%1.mkv").arg(i));
    EXPECT_EQ(syncWait(checkBeforeMeasuring(*rig.database)),
              QStringLiteral("The folders that held your indexed files are missing on disk, but the index still "
                             "lists 20 files. Run Smart Purge or rescan to reconcile before measuring savings."));
    // Only this folder is created. The x and y below it are not, so the guard has to look further
    // up than the file's own folder, and one such row outweighs the twenty whose folders are gone.
    const QString kept = rig.dir.filePath(QStringLiteral("kept"));
    QDir().mkpath(kept);
    rig.addRow(QStringLiteral("library_movies"), kept + QStringLiteral("/x/y/film.mkv"));  // grandparent exists
    EXPECT_FALSE(syncWait(checkBeforeMeasuring(*rig.database)));

    // With roots: judged by the roots alone.
    const QString empty = rig.dir.filePath(QStringLiteral("empty"));
    // The root exists but holds nothing, which the guard treats like a missing one. The kept
    // folder from the step before no longer helps, and the count is now 20 episodes plus 1 film,
    // 21.
    QDir().mkpath(empty);
    rig.addRoot(empty);
    EXPECT_EQ(syncWait(checkBeforeMeasuring(*rig.database)),
              QStringLiteral("Your mapped library folder is missing or empty on disk, but the index still lists 21 "
                             "files. Run Smart Purge or rescan to reconcile before measuring savings."));
    // Two more roots that don't exist bring the total to three, which switches the sentence to its
    // plural form with the number of roots.
    rig.addRoot(QStringLiteral("/gone/one"));
    rig.addRoot(QStringLiteral("/gone/two"));
    EXPECT_TRUE(syncWait(checkBeforeMeasuring(*rig.database))->startsWith(QStringLiteral("All 3 mapped library")));
    // A single file in one root is enough to go ahead, although the other two roots are still
    // missing.
    rig.dir.write(QStringLiteral("empty/film.mkv"), "x");
    EXPECT_FALSE(syncWait(checkBeforeMeasuring(*rig.database)));

    // A fresh index, because the singular wording needs exactly one file. The film's file is never
    // written, so its root stays empty, and the full stop in the expected text rules out "1
    // files".
    LibraryRig one;
    const QString bare = one.dir.filePath(QStringLiteral("bare"));
    QDir().mkpath(bare);
    one.addRoot(bare);
    one.addRow(QStringLiteral("library_movies"), bare + QStringLiteral("/f.mkv"));
    EXPECT_TRUE(syncWait(checkBeforeMeasuring(*one.database))->contains(QStringLiteral("lists 1 file.")));
}

TEST(AnalysisCandidates, OwnFoldersAndKeptOriginalsAreLeftOut)
{
    struct Case {
        QString path;
        bool skipped;
    };
    // The folder names match in upper and lower case, with either kind of slash and at some depth
    // above the file. The fourth path only has a file name that begins like such a folder, so it
    // stays in: a whole path segment has to match.
    for (const Case& c :
         {Case{QStringLiteral("/lib/_Originals/a.mkv"), true}, Case{QStringLiteral("C:\\lib\\.pel-trash\\a.mkv"), true},
          Case{QStringLiteral("/lib/.PEL_TRASH/2024-01-01/a.mkv"), true},
          Case{QStringLiteral("/lib/_originals a.mkv"), false}, Case{QStringLiteral("/lib/Films/a.mkv"), false}})
        EXPECT_EQ(isInOwnFolder(c.path), c.skipped) << c.path.toStdString();
    // The kept path is given with a double slash and a dot segment and still matches the tidy
    // form, so paths are normalized before they are compared. Letter case does count, as the
    // second check shows.
    const AnalysisSkipFilter filter({QStringLiteral("/lib//Films/./kept.mkv")});
    EXPECT_TRUE(filter.skips(QStringLiteral("/lib/Films/kept.mkv")));
    EXPECT_FALSE(filter.skips(QStringLiteral("/lib/Films/Kept.mkv")));
}

// Checks how the stored HDR text and the plain HDR flag combine when a row is turned into a
// quality result without probing the file.
TEST(AnalysisCandidates, FactsOfALibraryRow)
{
    struct Case {
        QString hdr;
        bool flag;
        HdrFormat format;
    };
    // A known text decides alone, even with the flag off, as "dv" shows. An unknown text with the
    // flag on falls back to HDR10, and no text with the flag off means no HDR.
    for (const Case& c :
         {Case{QStringLiteral("HDR10+"), false, HdrFormat::hdr10Plus},
          Case{QStringLiteral("dv"), false, HdrFormat::dolbyVision}, Case{QStringLiteral("hlg"), true, HdrFormat::hlg},
          Case{QStringLiteral("weird"), true, HdrFormat::hdr10}, Case{QString(), false, HdrFormat::none}}) {
        LibraryAnalysisRow row;
        row.path = QStringLiteral("/a.mkv");
        // Leaves the field unset for the empty case, as a row without a stored format would have
        // it, instead of storing an empty text.
        if (!c.hdr.isEmpty())
            row.hdrFormat = c.hdr;
        row.isHdr = c.flag;
        row.verdict = QStringLiteral("larger_than_needed");
        const QualityAnalysisResult r = qualityFromLibraryRow(row);
        EXPECT_EQ(r.hdrFormat, c.format) << c.hdr.toStdString();
        EXPECT_EQ(r.verdict, QualityVerdict::largerThanNeeded);
    }
}

// Takes one controller through a first run, a call that has nothing to do, a forced run with
// another codec, and a run that the guard stops. A second controller in between proves that the
// result was stored.
TEST(AnalysisRun, EstimatesTheLibrarySortedKeepsItAndRestoresIt)
{
    LibraryRig rig;
    const QString lib = rig.dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    rig.addRoot(lib);
    // Something has to lie in the root or the guard would stop the run. The rows' own files are
    // not needed, since the estimates come from the stored facts.
    rig.dir.write(QStringLiteral("lib/present.txt"), "x");
    // Five rows go in and three estimates come out: the film under _originals is left out as a
    // kept original, and the one without facts has no file to read them from.
    rig.addRow(QStringLiteral("library_episodes"), lib + QStringLiteral("/Show/ep1.mkv"), QStringLiteral("h264"),
               1'000'000'000);
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/big.mkv"), QStringLiteral("h264"),
               9'000'000'000);
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/_originals/old.mkv"));
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/gone.mkv"),
               QString());  // no facts, no file
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/av1.mkv"), QStringLiteral("av1"));

    const QString appData = rig.dir.filePath(QStringLiteral("app"));
    TranscodeAnalysisCacheService cache(appData);
    TranscodeSampleCache samples(appData);
    QualityAnalysisService probe;
    db::TranscodeAnalysisState published;
    TranscodeAnalysisLinks links;
    links.database = rig.database.get();
    links.cache = &cache;
    links.samples = &samples;
    links.probe = &probe;
    links.published = &published;
    TranscodeAnalysisController controller(links);
    syncWait(controller.analyzeLibrary());
    const TranscodeAnalysisSnapshot& s = controller.state();
    EXPECT_FALSE(s.isAnalyzing);
    EXPECT_FALSE(s.error) << s.error.value_or(QString()).toStdString();
    ASSERT_TRUE(s.lastScanAt);
    ASSERT_EQ(s.estimates.size(), 3);
    // The ranking is not by size alone. The 9 GB film leads, but the 1 GB episode comes before the
    // AV1 film, whose row claims 2 GB, because there is nothing to gain from that one.
    EXPECT_EQ(s.estimates[0].fileName, QStringLiteral("big.mkv"));
    EXPECT_EQ(s.estimates[0].kind, QStringLiteral("movie"));
    EXPECT_EQ(s.estimates[1].kind, QStringLiteral("tv"));
    EXPECT_EQ(s.estimates[2].recommendation, QStringLiteral("Already AV1 — best compression available"));
    ASSERT_TRUE(s.summary);
    EXPECT_EQ(s.summary->fileCount, 3);
    EXPECT_EQ(published.estimates(), s.estimates);
    // The rows that were left out don't count as scanned either, so the number agrees with the
    // estimates shown.
    EXPECT_EQ(s.filesScanned, 3);

    // No arguments with a result in hand: nothing runs.
    QSignalSpy changes(&controller, &TranscodeAnalysisController::stateChanged);
    syncWait(controller.analyzeLibrary());
    EXPECT_EQ(changes.count(), 0);

    // A target codec of the user's: every estimate aims at it.
    syncWait(controller.analyzeLibrary(QStringLiteral("av1"), true));
    EXPECT_EQ(controller.state().targetCodec, QStringLiteral("av1"));
    EXPECT_EQ(controller.state().estimates[0].recommendedTargetCodec, QStringLiteral("av1"));

    // A new controller shows the stored result without a run.
    TranscodeAnalysisController again(links);
    syncWait(again.restoreFromCache());
    EXPECT_EQ(again.state().estimates, controller.state().estimates);
    EXPECT_EQ(again.state().targetCodec, QStringLiteral("av1"));
    EXPECT_TRUE(again.state().lastScanAt);

    // A root that is gone: the guard's sentence instead of results.
    QDir(lib).removeRecursively();
    // The removed folder was the only root. The run is forced because a plain call with a result
    // in hand would return before it reached the guard.
    syncWait(controller.analyzeLibrary(std::nullopt, true));
    EXPECT_TRUE(controller.state().blockedNotice);
    EXPECT_FALSE(controller.state().isAnalyzing);
}

// A film whose row an undo took away (its file went back to a place the
// library already listed) stops being counted: "of N checked" counts what
// the library holds, and the stored result says the same.
TEST(AnalysisRun, EstimatesOfRowsThatWentAreDropped)
{
    LibraryRig rig;
    const QString lib = rig.dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    rig.addRoot(lib);
    rig.dir.write(QStringLiteral("lib/present.txt"), "x");
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/kept.mkv"));
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/moved.mkv"));
    rig.addRow(QStringLiteral("library_episodes"), lib + QStringLiteral("/Show/ep1.mkv"));
    const QString appData = rig.dir.filePath(QStringLiteral("app"));
    TranscodeAnalysisCacheService cache(appData);
    QualityAnalysisService probe;
    TranscodeAnalysisLinks links;
    // Only some links are set here. There is no sample cache and no published state, and the run
    // has to manage without them.
    links.database = rig.database.get();
    links.cache = &cache;
    links.probe = &probe;
    TranscodeAnalysisController controller(links);
    syncWait(controller.analyzeLibrary());
    ASSERT_EQ(controller.state().estimates.size(), 3);

    // Nothing went: nothing changes.
    QSignalSpy changes(&controller, &TranscodeAnalysisController::stateChanged);
    // The spy is attached after the run, so the zero below speaks of this call alone.
    syncWait(controller.dropEstimatesOfGoneRows());
    EXPECT_EQ(changes.count(), 0);

    // Deletes the row directly in the database, so the controller hears nothing of it and has to
    // find out by comparing its estimates with the index.
    rig.run(QStringLiteral("DELETE FROM library_movies WHERE file_path = ?"),
            {db::Value(lib + QStringLiteral("/Films/moved.mkv"))});
    syncWait(controller.dropEstimatesOfGoneRows());
    const TranscodeAnalysisSnapshot& s = controller.state();
    ASSERT_EQ(s.estimates.size(), 2);
    for (const db::FileSavingsEstimate& e : s.estimates)
        EXPECT_NE(e.fileName, QStringLiteral("moved.mkv"));
    // The summary has to be worked out again from the two that are left. Dropping the estimate
    // from the list alone would still show three files.
    ASSERT_TRUE(s.summary);
    EXPECT_EQ(s.summary->fileCount, 2);
    // Reads through the cache and not from the controller, to show that the shorter list was
    // stored too.
    const std::optional<CachedTranscodeAnalysis> stored = syncWait(cache.read());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->estimates.size(), 2);
}

TEST(AnalysisRun, ProgressShowsTheEstimatesGatheredSoFar)
{
    LibraryRig rig;
    const QString lib = rig.dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    rig.addRoot(lib);
    rig.dir.write(QStringLiteral("lib/present.txt"), "x");
    rig.addRow(QStringLiteral("library_episodes"), lib + QStringLiteral("/Show/ep1.mkv"));
    rig.addRow(QStringLiteral("library_episodes"), lib + QStringLiteral("/Show/ep2.mkv"));
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/Films/big.mkv"), QStringLiteral("h264"),
               9'000'000'000);
    TranscodeAnalysisLinks links;
    links.database = rig.database.get();
    // With no pause between updates each step of progress is published. With a longer one the
    // state after the episodes could be skipped, and the test would depend on how fast the machine
    // is.
    links.publishEvery = std::chrono::milliseconds(0);
    TranscodeAnalysisController controller(links);
    // (analysing, files scanned, estimates shown) of every published state
    QList<std::tuple<bool, int, qsizetype>> seen;
    QObject::connect(&controller, &TranscodeAnalysisController::stateChanged, [&] {
        const TranscodeAnalysisSnapshot& s = controller.state();
        seen.append({s.isAnalyzing, s.filesScanned, s.estimates.size()});
    });
    syncWait(controller.analyzeLibrary());
    // After the page of episodes, before the films: both episodes are shown.
    EXPECT_TRUE(seen.contains(std::tuple<bool, int, qsizetype>{true, 2, 2}));
    // Taking the last entry of an empty list is not allowed, so the test has to stop here if
    // nothing was published.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), (std::tuple<bool, int, qsizetype>{false, 3, 3}));
    // The film was read after the episodes but ends up first, so the finished list is ranked and
    // not kept in the order of reading.
    EXPECT_EQ(controller.state().estimates[0].fileName, QStringLiteral("big.mkv"));
}

// More rows than one page: every estimate arrives once, progress shows what
// was gathered so far, and a run that finds the same estimates again does not
// tell the library views of a change, while one that finds another does.
TEST(AnalysisRun, ManyPagesArriveWholeAndOnlyChangesReachTheViews)
{
    LibraryRig rig;
    const QString lib = rig.dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    rig.addRoot(lib);
    rig.dir.write(QStringLiteral("lib/present.txt"), "x");
    // Goes past the 1000 rows that the progress check looks for and leaves a rest of 203, so the
    // end of the list is not a full thousand.
    constexpr int kRows = 1203;
    // Fills the table inside one transaction, which spares a commit for each of the 1203 rows. The
    // folder is captured by value because the function is moved away to run on the database's
    // worker.
    std::function<int(db::SqliteConnection&)> fill = [lib](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < kRows; ++i)
            c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, video_codec, "
                                     "file_size, bitrate_kbps, resolution) VALUES (?, ?, '.mkv', 'h264', ?, 8000, "
                                     "'1920x1080')"),
                      db::Values{db::Value(lib + QStringLiteral("/Films/f%1.mkv").arg(i)),
                                 db::Value(QStringLiteral("f%1.mkv").arg(i)),
                                 db::Value(qint64(1'000'000'000) + qint64(i) * 1'000'000)});
        // Without the commit the rows would stay in an open transaction. The returned number has
        // no meaning beyond giving the function a result.
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(rig.database->onWorker(std::move(fill)));

    db::TranscodeAnalysisState published;
    TranscodeAnalysisLinks links;
    links.database = rig.database.get();
    links.published = &published;
    links.publishEvery = std::chrono::milliseconds(0);
    TranscodeAnalysisController controller(links);
    // (files scanned, estimates shown) while the first run gathers
    QList<std::pair<int, qsizetype>> progress;
    QObject::connect(&controller, &TranscodeAnalysisController::stateChanged, [&] {
        const TranscodeAnalysisSnapshot& s = controller.state();
        // The time of the last scan is unset until the first run is done, so the forced runs
        // further down add nothing to this list.
        if (s.isAnalyzing && !s.lastScanAt)
            progress.append({s.filesScanned, s.estimates.size()});
    });
    syncWait(controller.analyzeLibrary());
    const QList<db::FileSavingsEstimate> first = controller.state().estimates;
    ASSERT_EQ(first.size(), kRows);
    // A set drops duplicates, so 1203 different paths together with 1203 estimates mean that no
    // row was read twice or lost at a page border.
    QSet<QString> paths;
    for (const db::FileSavingsEstimate& e : first)
        paths.insert(e.filePath);
    EXPECT_EQ(paths.size(), kRows);
    // Neighbours with equal priority pass this check, so it demands a ranking but no particular
    // order among ties.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(),
                               [](const auto& a, const auto& b) { return a.priority > b.priority; }));
    EXPECT_EQ(published.estimates(), first);
    // Each scanned row has its estimate on show in the same state. A progress count that ran ahead
    // of the list would fail here.
    for (const auto& [scanned, shown] : progress)
        EXPECT_EQ(shown, scanned);
    EXPECT_TRUE(progress.contains(std::pair<int, qsizetype>{1000, 1000}));

    // Attached after the first run has published, so the count starts at zero. The forced run goes
    // through the whole library again and must stay silent because its list is equal to the one
    // already published.
    QSignalSpy told(&published, &db::TranscodeAnalysisState::changed);
    syncWait(controller.analyzeLibrary(std::nullopt, true));
    EXPECT_EQ(controller.state().estimates, first);
    EXPECT_EQ(told.count(), 0);

    // Raises f7.mkv from 1,007,000,000 to 90,000,000,000 bytes, far above the largest other row at
    // 2,202,000,000. Its estimate changes and it moves to the front.
    rig.run(QStringLiteral("UPDATE library_movies SET file_size = 90000000000 WHERE file_name = 'f7.mkv'"));
    syncWait(controller.analyzeLibrary(std::nullopt, true));
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(controller.state().estimates.first().fileName, QStringLiteral("f7.mkv"));
    EXPECT_EQ(published.estimates(), controller.state().estimates);
}

// The measuring pass after a run: the file that could be encoded gets its
// measured size, the one that is gone keeps its estimate, and the list stays
// ranked, published and stored.
TEST(AnalysisRun, TheMeasuringPassPutsMeasuredSizesIntoTheRankedList)
{
    transcodetest::ToolsFolder tools;
    LibraryRig rig;
    const QString lib = rig.dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(lib);
    rig.addRoot(lib);
    // Only this file exists on disk. Its row still carries the default facts of 2 GB and
    // 1920x1080, so the first estimate rests on those and not on the tiny clip.
    const QString clip =
        makeClip(lib + QStringLiteral("/clip.mkv"), QStringLiteral("testsrc2=size=192x108:rate=25"), 40);
    ASSERT_FALSE(clip.isEmpty());
    rig.addRow(QStringLiteral("library_movies"), clip);
    rig.addRow(QStringLiteral("library_movies"), lib + QStringLiteral("/gone.mkv"), QStringLiteral("h264"),
               9'000'000'000);
    // Like gone.mkv, this one has no file behind it, so the pass meets two files it can't encode
    // and must leave both estimates as they were.
    rig.addRow(QStringLiteral("library_episodes"), lib + QStringLiteral("/ep.mkv"), QStringLiteral("h264"),
               3'000'000'000);

    const QString appData = rig.dir.filePath(QStringLiteral("app"));
    TranscodeAnalysisCacheService cache(appData);
    TranscodeSampleCache samples(appData);
    QualityAnalysisService probe;
    TranscodeSampleService measurer;
    db::TranscodeAnalysisState published;
    TranscodeAnalysisLinks links;
    links.database = rig.database.get();
    links.cache = &cache;
    links.samples = &samples;
    links.probe = &probe;
    links.measurer = &measurer;
    links.published = &published;
    // The clip is far smaller than a real film, so the lower size limit is taken away to keep it
    // in the pass.
    links.measureMinBytes = 0;
    TranscodeAnalysisController controller(links);
    QList<db::FileSavingsEstimate> estimated;
    QObject::connect(&controller, &TranscodeAnalysisController::stateChanged, [&] {
        const TranscodeAnalysisSnapshot& s = controller.state();
        // Keeps the first finished list, before measured sizes change it. The check for an empty
        // list stops later states from overwriting it.
        if (estimated.isEmpty() && s.lastScanAt && !s.isAnalyzing)
            estimated = s.estimates;
    });
    syncWait(controller.analyzeLibrary());
    // The pass goes on after the awaited run has returned, so the event loop has to keep turning.
    // Checking the total as well keeps the wait from ending before the pass has begun, when
    // nothing is being measured yet.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.state().isMeasuring && controller.state().measureTotal == 3, 300000);
    const QList<db::FileSavingsEstimate> measured = controller.state().estimates;
    ASSERT_EQ(estimated.size(), 3);
    ASSERT_EQ(measured.size(), 3);
    // Counts the files the pass has dealt with, including the two that gave no measurement.
    EXPECT_EQ(controller.state().measuredCount, 3);
    for (const db::FileSavingsEstimate& e : measured) {
        // Looks the estimate up by path, because a measured size can move a file to another place
        // in the ranking.
        const auto before =
            std::find_if(estimated.begin(), estimated.end(), [&e](const auto& b) { return b.filePath == e.filePath; });
        ASSERT_NE(before, estimated.end()) << e.filePath.toStdString();
        if (e.filePath == clip) {
            EXPECT_TRUE(e.measuredSavingsBytes) << "the clip was measured";
            EXPECT_EQ(e.fileName, QStringLiteral("clip.mkv"));
            EXPECT_EQ(e.kind, QStringLiteral("movie"));
        } else {
            // Compares the whole estimate, so any field the pass touched on a missing file would
            // show.
            EXPECT_EQ(e, *before) << e.filePath.toStdString();
        }
    }
    EXPECT_TRUE(std::is_sorted(measured.begin(), measured.end(),
                               [](const auto& a, const auto& b) { return a.priority > b.priority; }));
    EXPECT_EQ(published.estimates(), measured);
    // Storing may finish later than the pass itself. The lambda therefore reads the cache anew at
    // each try until the stored list equals the shown one.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::optional<CachedTranscodeAnalysis> stored = syncWait(cache.read());
            return stored && stored->estimates == measured;
        }(),
        20000);
}

// Sends three more requests while a run is under way and checks that they cost one further run,
// not three.
TEST(AnalysisRun, RequestsDuringARunFoldIntoOneMore)
{
    LibraryRig rig;
    rig.addRow(QStringLiteral("library_movies"), QStringLiteral("/nowhere/a.mkv"));
    TranscodeAnalysisLinks links;
    links.database = rig.database.get();
    TranscodeAnalysisController controller(links);
    int runs = 0;
    bool wasAnalyzing = false;
    QObject::connect(&controller, &TranscodeAnalysisController::stateChanged, [&] {
        // Counts the changes from idle to analysing. Further progress states of the same run don't
        // raise the number.
        if (controller.state().isAnalyzing && !wasAnalyzing)
            ++runs;
        wasAnalyzing = controller.state().isAnalyzing;
    });
    // The task is kept and not awaited yet, so that the calls below arrive while this run is still
    // going.
    QCoro::Task<> first = controller.analyzeLibrary();
    controller.analyzeLibrary();  // same codec, no force: dropped
    controller.analyzeLibrary(QStringLiteral("hevc"), true);
    // Replaces the waiting request for hevc: just the newest one is remembered, so the second run
    // aims at av1.
    controller.analyzeLibrary(QStringLiteral("av1"), true);
    syncWait(std::move(first));
    // The follow-up run isn't part of the awaited task. Testing the codec too keeps the wait from
    // ending in the gap between the two runs.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.state().isAnalyzing && controller.state().targetCodec == "av1", 20000);
    EXPECT_EQ(runs, 2);
}

// Compares the bitrate forecast from short samples with a real encode of the whole clip, for a
// picture that compresses well and for one that doesn't.
TEST(SampleMeasurement, ShortEncodesForecastTheWholeEncode)
{
    transcodetest::ToolsFolder tools;
    test::TempDir dir;
    TranscodeSampleService service;
    const TranscodeProfile profile = builtInTranscodeProfile(-2).value();
    const GpuCapabilities caps = transcodetest::softwareOnly({QStringLiteral("libx264"), QStringLiteral("libx265")});
    // The second source adds noise that changes from frame to frame, which leaves the encoder
    // little to predict and raises the bitrate. Both use the same file name, and makeClip
    // overwrites it.
    for (const QString& source : {QStringLiteral("testsrc2=size=192x108:rate=25"),
                                  QStringLiteral("testsrc2=size=192x108:rate=25,noise=alls=24:allf=t")}) {
        const QString clip = makeClip(dir.filePath(QStringLiteral("clip.mkv")), source, 40);
        ASSERT_FALSE(clip.isEmpty());
        // The callback is the cancel question. It would say yes only at the hundredth call, so it
        // doesn't stop the work, and the count shows that it is asked at least once per clip.
        int asked = 0;
        const std::optional<SampleMeasurement> m = syncWait(service.measure(
            clip, profile, caps, std::nullopt, [&asked] { return ++asked > 99; }, QStringLiteral("none"), 40));
        ASSERT_TRUE(m.has_value()) << source.toStdString();
        EXPECT_EQ(m->encoder, QStringLiteral("libx265"));
        EXPECT_GE(m->clips, 1);
        EXPECT_GE(asked, m->clips);
        // The whole file with the same arguments, video only.
        const QString whole = dir.filePath(QStringLiteral("whole.mkv"));
        // No lower log level is set here, because the closing statistics that FFmpeg writes to its
        // error output are what gets parsed.
        QProcess p;
        p.start(test::ffmpegPath(),
                {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"), clip,
                 QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-crf"),
                 QStringLiteral("28"), QStringLiteral("-preset"), QStringLiteral("medium"), whole});
        ASSERT_TRUE(p.waitForFinished(300000));
        const std::optional<qint64> bytes = encodedVideoBytes(QString::fromUtf8(p.readAllStandardError()));
        ASSERT_TRUE(bytes);
        // Bytes to kilobits per second over the 40 seconds: 1,000,000 bytes would give 200 kbps.
        // For a measured rate of 200, the limits below would allow 170 to 250.
        const double wholeKbps = double(*bytes) * 8 / 1000 / 40;
        // Within the estimate's own range around the measured rate.
        EXPECT_GE(wholeKbps, 0.85 * m->videoKbps) << source.toStdString();
        EXPECT_LE(wholeKbps, 1.25 * m->videoKbps) << source.toStdString();
    }
    // Too short for a clip, or cancelled: nothing.
    const QString tiny =
        makeClip(dir.filePath(QStringLiteral("tiny.mkv")), QStringLiteral("testsrc2=size=160x90"), 1.5);
    EXPECT_FALSE(syncWait(service.measure(tiny, profile, caps, std::nullopt, {}, QStringLiteral("none"), 1.5)));
    // The call states 30 seconds for the same file, so the length given no longer rules it out and
    // the callback that cancels at once does.
    EXPECT_FALSE(syncWait(service.measure(
        tiny, profile, caps, std::nullopt, [] { return true; }, QStringLiteral("none"), 30)));
    // Both unit spellings count 1024 bytes: 1200 times 1024 is 1,228,800. The second text has two
    // video figures, and the last one wins because that is the closing total.
    EXPECT_EQ(encodedVideoBytes(QStringLiteral("video:1200KiB audio:3kB")), 1228800);
    EXPECT_EQ(encodedVideoBytes(QStringLiteral("video:9kB then video:1200kB")), 1228800);
}

TEST(SampleMeasurement, TheStoreKeepsOneSamplePerPathAndDropsBadEntries)
{
    test::TempDir dir;
    TranscodeSample s;
    s.size = 100;
    s.profile = -2;
    s.encoder = QStringLiteral("libx265");
    s.videoKbps = 700;
    s.sourceVideoKbps = 4000;
    s.tier = QStringLiteral("720p");
    s.seconds = 30;
    s.clips = 2;
    s.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    {
        // The block ends the first cache before another one opens the folder, so the values
        // checked below come from disk and not from memory.
        TranscodeSampleCache cache(dir.path());
        syncWait(cache.put(QStringLiteral("/Lib/A.mkv"), s));
        s.videoKbps = 800;
        // The same path in other letter case replaces the first sample, so 800 remains and 700 is
        // gone. The lookup below uses the lower-case form.
        syncWait(cache.put(QStringLiteral("/lib/a.mkv"), s));
    }
    TranscodeSampleCache reread(dir.path());
    const SampleMap map = syncWait(reread.load());
    ASSERT_EQ(map.size(), 1);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("/lib/a.mkv")).videoKbps, 800);

    // A file of another schema loads as empty; one with a bad entry keeps the good ones.
    test::TempDir other;
    // The two entries differ only in path and tier, so it is the tier "4k" that gets the first one
    // dropped, while "sd" is accepted.
    other.write(QStringLiteral("transcode_samples.json"),
                R"({"schema":"pel-transcode-samples","version":1,"entries":[
                    {"path":"/a","size":1,"profile":-2,"encoder":"libx265","videoKbps":1,"sourceVideoKbps":1,"tier":"4k","seconds":1,"clips":1,"at":0},
                    {"path":"/b","size":1,"profile":-2,"encoder":"libx265","videoKbps":1,"sourceVideoKbps":1,"tier":"sd","seconds":1,"clips":1,"at":0}]})");
    TranscodeSampleCache mixed(other.path());
    EXPECT_EQ(syncWait(mixed.load()).keys(), QList<QString>{QStringLiteral("/b")});
}

}  // namespace
}  // namespace pel
