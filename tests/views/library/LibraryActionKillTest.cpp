// SPDX-License-Identifier: GPL-3.0-or-later
// Library actions killed at each step in a child process. Deleting a film's
// file: at the next start the file is in exactly one place, the trash's Track
// Record entry knows it, and the trash puts file and row back. Merging shows:
// the rows and the entry that separates them again change together or not at all.
#include "views/library/actions/LibraryFileDeletion.h"
#include "views/library/actions/ShowMerge.h"

#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/TrashService.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace library_delete_kill_test {

using namespace pel;

// Runs a delete or a merge in a second process that kills itself at a named step, then checks what
// is left on disk and in the database. A parent test fills a World in a temporary folder, closes
// it, and starts this same test binary again, filtered to the matching Child test. Folder and step
// travel through environment variables. The child opens the same folder and sets a step hook that
// sends SIGKILL, and the parent then opens the folder once more. The parent's World has to be
// closed before the child starts, since both use one database.
const char* kRootVar = "PEL_LIB_DELETE_KILL_ROOT";
// Read by the film delete's child alone; the series and merge children have step variables of
// their own.
const char* kStepVar = "PEL_LIB_DELETE_KILL_STEP";

// A library folder with its database, key store and preferences. All paths derive from the root
// folder, so a World built over the same root in another process finds the same files and rows.
// The constructor adds no rows; the layOut methods and addEpisodes do that.
struct World {
    explicit World(const QString& rootFolder) : root(rootFolder)
    {
        lib = root + QStringLiteral("/lib");
        QDir().mkpath(lib);
        // The key store is a new member in each World, so the key has to be written again each
        // time, with the same 32 bytes. A random key would differ between the parent and the
        // child, which open one database.
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2b').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"),
                            root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    // Closes the database at the end of the parent's setup block, before the child opens it. In a
    // child killed by SIGKILL this does not run, so the next World meets a database that was never
    // closed.
    ~World() { database->close(); }

    // Registers lib as a Movie root, writes one real file and stores a matched row for it,
    // returning the row's id. The tmdbId 42 is what the parent looks for after the restore, to see
    // that the match came back too.
    qint64 layOut()
    {
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("Movie");
        syncWait(database->upsertLibraryRoot(r));
        const QString path = lib + QStringLiteral("/Film (2020)/Film.2020.mkv");
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("the film's bytes");
        f.close();
        db::LibraryMovie row = dbtest::libraryMovie(path);
        row.title = QStringLiteral("Film");
        row.tmdbId = 42;
        row.matchStatus = QStringLiteral("Matched");
        return syncWait(database->upsertLibraryMovie(row));
    }

    // A show of three episodes, each file with bytes of its own.
    QList<qint64> layOutSeries()
    {
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("TV");
        syncWait(database->upsertLibraryRoot(r));
        QList<qint64> ids;
        for (int i = 1; i <= 3; ++i) {
            const QString path = lib + QStringLiteral("/Show/Season 1/Show.S01E0%1.mkv").arg(i);
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // The bytes differ per file, from "episode 1" to "episode 3", so a file lost while
            // another is doubled shows up when contents are compared.
            f.write(QByteArray("episode ") + QByteArray::number(i));
            f.close();
            db::LibraryEpisode e = dbtest::libraryEpisode(path);
            e.showName = QStringLiteral("Show");
            // The parent checks for this id on each row after the restore.
            e.seriesTvdbId = 7;
            e.season = 1;
            e.episode = i;
            e.matchStatus = QStringLiteral("Matched");
            ids << syncWait(database->upsertLibraryEpisode(e));
        }
        return ids;
    }

    // Maps each file under lib to its contents, keyed by its path below lib. Trashed files show up
    // here as well, under their new path, because the trash lies inside lib; hidden files are
    // included so that none is missed.
    QMap<QString, QByteArray> disk() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(lib, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // These files are left out so that counts and comparisons speak of the media bytes
            // alone.
            if (p.endsWith(QStringLiteral(".meta.json")))
                continue;
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            // The extra 1 drops the slash after lib, giving keys such as "Film
            // (2020)/Film.2020.mkv".
            out.insert(p.mid(lib.size() + 1), f.readAll());
        }
        return out;
    }

    // Hands out plain pointers to this World's members, so the World must outlive any run that
    // uses them. The step hook is left for the caller to set.
    LibraryFileDeletionServices services()
    {
        LibraryFileDeletionServices s;
        s.database = database.get();
        s.preferences = &prefs;
        return s;
    }

    QString root;
    QString lib;
    // Declared before the database so that it is destroyed after it: the connection's
    // configuration points to this store.
    test::InMemorySecureStore keys;
    std::shared_ptr<db::AppDatabase> database;
    MemoryPreferences prefs;
};

// Runs only as the child of the test below: deletes the film and dies at the step.
TEST(LibraryDeleteKill, Child)
{
    // In an ordinary run of the whole binary the variable is unset, and the test skips instead of
    // deleting anything.
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kStepVar));
    World w(QString::fromUtf8(root));
    LibraryFileDeletionServices s = w.services();
    // SIGKILL cannot be caught, so no destructor or exit handler runs and nothing is tidied up
    // after the step.
    s.stepHook = [step](const QString& at, qint64) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    // The parent has laid out exactly one film, which is why the first row can be taken without a
    // check.
    const QList<db::LibraryMovie> films = syncWait(w.database->allLibraryMovies());
    syncWait(deleteLibraryFiles(s, {LibraryFileItem{films.at(0).id, LibraryRemovalTable::movie}}, QString()));
    // Getting here with another step means the hook never matched its name. The child then ends
    // normally with a failure, and the parent's check for a crash fails too, so a renamed step
    // cannot pass unnoticed.
    if (step != QLatin1String("end"))
        FAIL() << "the delete went past " << step.toStdString();
}

TEST(LibraryDeleteKill, KilledAtEachStepTheFileIsInOnePlaceAndTheTrashPutsItBack)
{
    // No hook is called with "end", so that round runs the delete to its finish and puts the
    // unbroken result through the same checks.
    for (const QString& step : {QStringLiteral("trashed"), QStringLiteral("row removed"), QStringLiteral("end")}) {
        SCOPED_TRACE(step.toStdString());
        test::TempDir dir;
        QMap<QString, QByteArray> before;
        {
            // The inner block ends this World, and with it the open database, before the child is
            // started.
            World w(dir.path());
            w.layOut();
            before = w.disk();
        }
        QProcess child;
        // The child gets the parent's whole environment with the two variables added, not a bare
        // one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kStepVar), step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LibraryDeleteKill.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // Qt reports a process ended by a signal as CrashExit, so this tells a kill at the step
        // from a child that ran on and failed a check.
        if (step == QLatin1String("end"))
            ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        else
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        // Opening the folder again plays the next start of the program after the kill.
        World w(dir.path());
        const QMap<QString, QByteArray> after = w.disk();
        ASSERT_EQ(after.size(), 1) << "the bytes are in one place";
        EXPECT_EQ(after.values(), before.values());
        // With a single file on disk, its absence from the old path means it is in the trash, even
        // when the kill came at the first step.
        EXPECT_FALSE(after.contains(QStringLiteral("Film (2020)/Film.2020.mkv")));
        const QList<TrackRecordEntry> entries = syncWait(w.database->selectRecords<TrackRecordEntry>());
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].changeType, change_type::trash);
        EXPECT_EQ(entries[0].targetPath, w.lib + u'/' + after.firstKey());
        // The row goes with the trash's entry, never after it.
        EXPECT_TRUE(syncWait(w.database->allLibraryMovies()).isEmpty());

        const QList<TrashEntry> trashed = TrashService::listEntries({w.lib});
        ASSERT_EQ(trashed.size(), 1);
        // The database is passed along so that the restore brings back the row together with the
        // file.
        const std::optional<QString> back = syncWait(TrashService::restore(trashed[0], w.database.get()));
        EXPECT_EQ(back, std::optional<QString>(w.lib + QStringLiteral("/Film (2020)/Film.2020.mkv")));
        // Equal maps mean the same path and bytes as at the start, with no copy left behind in the
        // trash.
        EXPECT_EQ(w.disk(), before);
        const QList<db::LibraryMovie> films = syncWait(w.database->allLibraryMovies());
        ASSERT_EQ(films.size(), 1) << "one row, never two";
        EXPECT_EQ(films[0].tmdbId, 42) << "with its match";
    }
}

// The series child wants this variable as well as the root, so a root set for another child does
// not start it.
const char* kSeriesVar = "PEL_SERIES_DELETE_KILL_STEP";

// Deletes the show's files as a series and dies at "<step> <n>", n counting the files from 1.
TEST(SeriesDeleteKill, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty() || qgetenv(kSeriesVar).isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kSeriesVar));
    World w(QString::fromUtf8(root));
    LibraryFileDeletionServices s = w.services();
    // The counts sit behind a shared pointer because a lambda's captures are constant inside it,
    // and because copies of the hook then go on counting together.
    auto seen = std::make_shared<QHash<QString, int>>();
    s.stepHook = [step, seen](const QString& at, qint64) {
        // Each step name has its own count, raised before the comparison: the second call with
        // "trashed" gives "trashed 2".
        if (at + u' ' + QString::number(++(*seen)[at]) == step)
            ::kill(::getpid(), SIGKILL);
    };
    QList<LibraryFileItem> items;
    // The files go in the order the rows are read. The parent relies on this order when it takes
    // the file number in a step for the episode number.
    for (const db::LibraryEpisode& e : syncWait(w.database->selectRecords<db::LibraryEpisode>()))
        items << LibraryFileItem{e.id, LibraryRemovalTable::episode};
    syncWait(deleteLibraryFiles(s, items, QString(), QStringLiteral("series")));
    if (step != QLatin1String("end"))
        FAIL() << "the delete went past " << step.toStdString();
}

TEST(SeriesDeleteKill, KilledAtEachFileEveryFileIsInOnePlaceAndTheTrashPutsTheShowBack)
{
    // The kills fall on the first, the second and the last of the three files; "end" again lets
    // the run finish.
    const QStringList steps{QStringLiteral("trashed 1"), QStringLiteral("row removed 1"), QStringLiteral("trashed 2"),
                            QStringLiteral("row removed 3"), QStringLiteral("end")};
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        test::TempDir dir;
        QMap<QString, QByteArray> before;
        {
            World w(dir.path());
            w.layOutSeries();
            before = w.disk();
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kSeriesVar), step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SeriesDeleteKill.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        if (step == QLatin1String("end"))
            ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        else
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        World w(dir.path());
        const QMap<QString, QByteArray> after = w.disk();
        // Every file's bytes once: where they were, or in the trash.
        QList<QByteArray> bytes = after.values(), wanted = before.values();
        // Map values come in path order, and trashing a file changes its path, so both lists are
        // sorted before they are compared. Lists, unlike sets, also show a content that is there
        // twice.
        std::sort(bytes.begin(), bytes.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(bytes, wanted);
        // Each trashed file has its entry, all of one batch; a row stays only
        // for a file whose row had not gone yet.
        const QList<TrackRecordEntry> entries = syncWait(w.database->selectRecords<TrackRecordEntry>());
        const QList<TrashEntry> trashed = TrashService::listEntries({w.lib});
        // Equal counts matter in both directions: a trashed file without an entry could not be
        // traced, and an entry without a trashed file would promise a restore that cannot happen.
        ASSERT_EQ(entries.size(), trashed.size());
        QSet<QString> batches;
        for (const TrackRecordEntry& e : entries) {
            EXPECT_EQ(e.changeType, change_type::trash);
            EXPECT_TRUE(after.contains(e.targetPath.mid(w.lib.size() + 1))) << e.targetPath.toStdString();
            // An entry with no batch id goes in as an empty string, which the check after the loop
            // then refuses.
            batches.insert(e.batchId.value_or(QString()));
        }
        EXPECT_LE(batches.size(), 1);
        EXPECT_FALSE(batches.contains(QString())) << "the entries carry the run's batch";
        const QList<db::LibraryEpisode> rows = syncWait(w.database->selectRecords<db::LibraryEpisode>());
        // For "trashed 2" the part after the space is 2, so the row of episode 2 may still be
        // there although its file is gone. For "row removed 1" no such row is allowed.
        for (const db::LibraryEpisode& r : rows)
            EXPECT_TRUE(after.contains(r.filePath.mid(w.lib.size() + 1)) ||
                        (step.startsWith(QLatin1String("trashed")) && r.episode == step.section(u' ', 1).toInt()))
                << "a row whose file went is only the one killed before its row went: " << r.filePath.toStdString();

        // Putting back every trashed file gives the show back, one row per file, with its match.
        for (const TrashEntry& t : trashed)
            EXPECT_TRUE(syncWait(TrashService::restore(t, w.database.get())));
        // Files that were never trashed stayed in place, so after the restores the whole folder
        // must match the start, whichever step was hit.
        EXPECT_EQ(w.disk(), before);
        const QList<db::LibraryEpisode> back = syncWait(w.database->selectRecords<db::LibraryEpisode>());
        // A kill between trashing a file and removing its row can leave that row behind; the
        // restore must not add a second one beside it.
        ASSERT_EQ(back.size(), 3) << "one row per file, never two";
        for (const db::LibraryEpisode& r : back)
            EXPECT_EQ(r.seriesTvdbId, std::optional<qint64>(7));
    }
}

// As with the series variable, the merge child skips unless both this and the root are set.
const char* kMergeVar = "PEL_SHOW_MERGE_KILL_STEP";

// Adds rows without writing any files, as the merge checks look at rows and entries alone. A show
// given no tvdb id gets the status Unknown, so it stands for one not yet matched.
void addEpisodes(World& w, const QString& show, std::optional<qint64> tvdb, int count)
{
    for (int i = 0; i < count; ++i) {
        db::LibraryEpisode e;
        // For the show Kept and i = 0 this ends in "Kept/Season 1/Kept.E1.mkv"; the show and
        // number in the path keep each row's path distinct.
        e.filePath = w.lib + u'/' + show + QStringLiteral("/Season 1/%1.E%2.mkv").arg(show).arg(i + 1);
        e.fileName = e.filePath.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = show;
        e.seriesTvdbId = tvdb;
        e.season = 1;
        e.episode = i + 1;
        e.matchStatus = tvdb ? QStringLiteral("Matched") : QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        syncWait(w.database->upsertLibraryEpisode(e));
    }
}

// "show|tvdb|status" of every episode, sorted.
QStringList episodeStates(World& w)
{
    // An episode without an id shows "-", as in "Other|-|Unknown". Sorting makes two readings
    // comparable whatever order the rows come in.
    QStringList out;
    for (const db::LibraryEpisode& e : syncWait(w.database->selectRecords<db::LibraryEpisode>()))
        out << e.showName.value_or(QString()) + u'|' +
                   (e.seriesTvdbId ? QString::number(*e.seriesTvdbId) : QStringLiteral("-")) + u'|' + e.matchStatus;
    out.sort();
    return out;
}

TEST(ShowMergeKill, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty() || qgetenv(kMergeVar).isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kMergeVar));
    World w(QString::fromUtf8(root));
    ShowMergeServices s;
    s.database = w.database.get();
    // This hook compares the bare step name, with no count, so the kill comes at the first call
    // with that name.
    s.stepHook = [step](const QString& at) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    syncWait(mergeShows(s, {QStringLiteral("Kept"), QStringLiteral("Other")}, QStringLiteral("Kept")));
    // There is no "end" round here, so reaching this line always means that the kill did not
    // happen.
    FAIL() << "the merge went past " << step.toStdString();
}

TEST(ShowMergeKill, KilledAtEachStepTheRowsAndTheEntryAgree)
{
    for (const QString& step :
         {QStringLiteral("rows renamed"), QStringLiteral("entry written"), QStringLiteral("committed")}) {
        SCOPED_TRACE(step.toStdString());
        test::TempDir dir;
        QStringList before;
        {
            World w(dir.path());
            // Three matched episodes and four unmatched ones: the differing counts let the checks
            // below tell the shows apart. Their episode numbers overlap, and still no row may be
            // dropped or folded into another.
            addEpisodes(w, QStringLiteral("Kept"), 5, 3);
            addEpisodes(w, QStringLiteral("Other"), std::nullopt, 4);
            before = episodeStates(w);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kMergeVar), step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ShowMergeKill.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        World w(dir.path());
        const QList<TrackRecordEntry> entries = syncWait(w.database->selectRecords<TrackRecordEntry>());
        // A kill at either of the first two steps must leave no trace, although rows or entry had
        // already been written by then. From "committed" on, both must be there.
        if (step != QLatin1String("committed")) {
            EXPECT_EQ(episodeStates(w), before) << "nothing of the merge is left";
            EXPECT_TRUE(entries.isEmpty());
            // The checks below expect a finished merge, so they are passed over for this step.
            continue;
        }
        // 3 + 4 = 7 equal lines: the episodes of Other have taken on the name, the id 5 and the
        // Matched status of Kept.
        QStringList merged;
        for (int i = 0; i < 7; ++i)
            merged << QStringLiteral("Kept|5|Matched");
        EXPECT_EQ(episodeStates(w), merged);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].changeType, change_type::showMerge);
        // The entry written with the rows names every merged episode, so its undo can separate them.
        const std::optional<Json> details = parseJson(entries[0].details.value_or(QString()));
        // Stops the test here if the details are missing or do not parse, since the next lines
        // read through the value.
        ASSERT_TRUE(details);
        ASSERT_EQ((*details)["groups"].size(), 1u);
        // Four is the number of episodes Other had; the three that were already in Kept are not
        // counted in the group.
        EXPECT_EQ((*details)["groups"][0]["ids"].size(), 4u);
    }
}

}  // namespace library_delete_kill_test
