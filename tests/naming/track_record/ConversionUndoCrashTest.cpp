// SPDX-License-Identifier: GPL-3.0-or-later
// Renames, conversions and subtitle changes undone and killed with SIGKILL at
// each step: the next
// start finds every file once with its bytes, and each entry agrees with the
// disk (undone exactly when the change is put back, and undoable again
// otherwise).
#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

namespace {

using namespace pel;

// Checks that an undo cut off at any listed step leaves disk, database and entry in agreement
// after the next start. Each test lays out a change in an UndoWorld over a temporary folder, lets
// a child process undo it and kill itself at one step, then opens a second world over the same
// folder and runs the journal's recovery. The change must then be either fully back or untouched,
// and if untouched the undo must work when tried again. These three variables tell the child its
// folder, step and entry; everything else passes between the processes through the files under the
// folder.
const char* kRootVar = "PEL_UNDO_CRASH_ROOT";
const char* kStepVar = "PEL_UNDO_CRASH_STEP";
const char* kEntryVar = "PEL_UNDO_CRASH_ENTRY";

// The program's parts the undo reaches, over a database file and folders
// under `root`; a second world over the same root (the next start, another
// process) sees the same data.
struct UndoWorld {
    explicit UndoWorld(const QString& rootFolder) : root(rootFolder)
    {
        library = root + QStringLiteral("/lib");
        appData = root + QStringLiteral("/app");
        backups = root + QStringLiteral("/backups");
        QDir().mkpath(library);
        QDir().mkpath(appData);
        QDir().mkpath(backups);
        // The key store lives in memory and starts empty in each world, so the same key has to be
        // written again before the database opens; a later world could not read an earlier one's
        // data with another key.
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x3c').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {appData, root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        // Backups lie outside the library, so they need a root of their own for the guard to allow
        // them. The roots must be in place before loadAllowedRoots reads them.
        roots->roots = {library, backups};
        guard.setRootsSource(roots);
        syncWait(guard.loadAllowedRoots());
        // The journal sits under the app folder, not the library, so its files do not show up in
        // disk().
        journal = std::make_unique<MoveJournal>(appData + QStringLiteral("/move-journal"));
        folderRenames = std::make_unique<FolderRenameService>(*database, guard, journal.get());
        // The undo works on the same database, locks and folder service as the rest of the world,
        // which is why those are built first.
        undo = std::make_shared<DatabaseUndoServices>(*database, prefs, locks, *folderRenames);
        UndoReach reach;
        reach.guard = &guard;
        reach.journal = journal.get();
        // The hook is looked up when a step is reached, not when the world is built, so the child
        // can set it after construction. Without a hook the steps pass unnoticed.
        reach.step = [this](const QString& step) {
            if (hook)
                hook(step);
        };
        undo->setReach(std::move(reach));
        TrackRecordServices s;
        s.database = database.get();
        s.preferences = &prefs;
        s.guard = &guard;
        s.locks = &locks;
        s.journal = journal.get();
        s.undoServices = undo;
        // A file moved back names its steps apart from the conversions' own.
        s.step = [this](const QString& step) {
            if (hook)
                hook(QStringLiteral("back ") + step);
        };
        store = std::make_unique<TrackRecord>(std::move(s));
        // Recovery has to know how to finish the store's moves before it runs, so this belongs in
        // the constructor: tests call recover() on a new world straight away.
        store->registerRecovery(*journal);
    }
    ~UndoWorld()
    {
        // The store and the undo use the database, so they go before it is closed. Closing here
        // also matters to the tests, since another process opens the same database next. A child
        // killed at a step does not get this far.
        store.reset();
        undo.reset();
        database->close();
    }

    // Writes a file and creates its folders. Within one world the bytes must differ from file to
    // file, because disk() recognises a file by its content.
    QString file(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = library + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Saves one entry and returns its id; the files and library rows it speaks of are laid out
    // separately. `secondsAgo` sets the order between entries on the same file.
    qint64 entry(const QString& type, const QString& from, const QString& to, int secondsAgo,
                 std::optional<Json> details = std::nullopt)
    {
        TrackRecordEntry e = makeTrackRecordEntry(
            from, to, type, QStringLiteral("Transcode"),
            details ? std::optional<QString>(QString::fromUtf8(dumpJson(*details, -1))) : std::nullopt);
        e.changedAt = QDateTime::currentDateTime().addSecs(-secondsAgo);
        return syncWait(database->upsertTrackRecordEntry(e));
    }

    // An entry that cannot be found counts as not undone.
    bool undone(qint64 id)
    {
        const auto e =
            syncWait(database->selectSingle<TrackRecordEntry>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
        return e && e->revertedAt.has_value();
    }

    // Every file under the library by its bytes, the trash's sidecars left out.
    QMap<QByteArray, QString> disk() const
    {
        QMap<QByteArray, QString> out;
        // Hidden files are included because the trash is a dot folder and because anything an undo
        // leaves behind under a hidden name should be noticed.
        QDirIterator it(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Moving a file to the trash adds a sidecar, which would look like a file that was not
            // there before.
            if (path.endsWith(QStringLiteral(".meta.json")))
                continue;
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            // The map can hold a content once, so a file that exists both at its old and its new
            // place would silently lose one of them; this check reports it instead.
            EXPECT_FALSE(out.contains(bytes)) << "twice: " << path.toStdString();
            out.insert(bytes, QDir(library).relativeFilePath(path));
        }
        return out;
    }

    QString root;
    QString library;
    QString appData;
    QString backups;  // the subtitle tools' backups, apart from the library
    test::InMemorySecureStore keys;
    // Declared ahead of the services below that keep references to it. Members are destroyed in
    // reverse order, so the same holds for the guard and the locks.
    std::unique_ptr<db::AppDatabase> database;
    MemoryPreferences prefs;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    PathAccessGuard guard;
    PathLockRegistry locks;
    std::unique_ptr<MoveJournal> journal;
    std::unique_ptr<FolderRenameService> folderRenames;
    std::shared_ptr<DatabaseUndoServices> undo;
    std::unique_ptr<TrackRecord> store;
    // Called with the name of each step as the undo reaches it; the child uses it to kill itself.
    std::function<void(const QString&)> hook;
};

// One conversion laid out on disk with its entry; `back` is the file that
// the undo puts back and where, `rowPath` where its library row is before.
struct Case {
    const char* name;
    // The step names at which the undo is killed, one run each. A name the undo does not reach
    // makes the child finish normally, which fails the test.
    QStringList steps;
    std::function<qint64(UndoWorld&)> layOut;
    QByteArray back;
    QString backPath;   // relative to the library
    QString rowBefore;  // a film row's path before the undo, none when empty
};

// Says where a replaced original was kept, "archive" or "trash", and its full path, from which the
// undo brings it back.
Json keptDetails(const char* keptIn, const QString& kept)
{
    return Json{{"schemaVersion", 1}, {"keptIn", keptIn}, {"kept", toJsonString(kept)}};
}

db::LibraryMovie movieAt(const QString& path)
{
    db::LibraryMovie m;
    m.filePath = path;
    m.fileName = QFileInfo(path).fileName();
    m.extension = u'.' + QFileInfo(path).suffix();
    m.title = QStringLiteral("Film");
    return m;
}

QList<Case> cases()
{
    // The longer list is for undos that take a converted file away before the original comes back,
    // which adds the "cleared" step. The shorter one is for undos that move a single file.
    const QStringList cleared{"noted", "cleared", "moved", "rows", "marked"};
    const QStringList direct{"noted", "moved", "rows", "marked"};
    return {
        {"replaced in place, original archived", cleared,
         [](UndoWorld& w) {
             const QString film = w.file(QStringLiteral("Film/Film.mkv"), "converted");
             const QString kept = w.file(QStringLiteral("Film/_originals/Film.mkv"), "original");
             db::LibraryMovie m = movieAt(film);
             syncWait(w.database->upsertLibraryMovie(m));
             // The archiving has an entry of its own, older than the replacement. The test undoes
             // the replacement, whose id is returned.
             w.entry(change_type::transcodeArchiveOriginal, film, kept, 20);
             return w.entry(change_type::transcodeReplace, film, film, 10, keptDetails("archive", kept));
         },
         "original", QStringLiteral("Film/Film.mkv"), QStringLiteral("Film/Film.mkv")},
        {"replaced under a new name, original in the trash", cleared,
         [](UndoWorld& w) {
             const QString converted = w.file(QStringLiteral("Show/Ep.mkv"), "converted");
             // A fixed day folder, so that putBack can tell a file laid out in the trash from one
             // the undo has moved there.
             const QString kept = w.file(QStringLiteral(".pel-trash/2026-01-01/Ep.avi"), "original");
             w.file(QStringLiteral(".pel-trash/2026-01-01/Ep.avi.meta.json"), "{}");
             db::LibraryMovie m = movieAt(converted);
             syncWait(w.database->upsertLibraryMovie(m));
             // The change goes from Ep.avi, which is not on disk, to Ep.mkv. Putting it back
             // therefore changes the library row's path along with the file: Show/Ep.mkv becomes
             // Show/Ep.avi.
             return w.entry(change_type::transcodeReplace, w.library + QStringLiteral("/Show/Ep.avi"), converted, 10,
                            keptDetails("trash", kept));
         },
         "original", QStringLiteral("Show/Ep.avi"), QStringLiteral("Show/Ep.mkv")},
        {"archived original alone", direct,
         [](UndoWorld& w) {
             const QString kept = w.file(QStringLiteral("_originals/Old.avi"), "original");
             // The converted file stays where it is; the undo of an archiving concerns the
             // original alone.
             w.file(QStringLiteral("Old.mkv"), "converted");
             return w.entry(change_type::transcodeArchiveOriginal, w.library + QStringLiteral("/Old.avi"), kept, 10);
         },
         "original", QStringLiteral("Old.avi"), QString()},
        {"created copy", direct,
         [](UndoWorld& w) {
             // The source was not changed by the conversion, so the undo takes the copy away
             // instead. An empty backPath stands for that: the copy ends in the trash and its
             // library row goes.
             const QString source = w.file(QStringLiteral("Src.mkv"), "original");
             const QString copy = w.file(QStringLiteral("Src.mp4"), "converted");
             db::LibraryMovie m = movieAt(copy);
             syncWait(w.database->upsertLibraryMovie(m));
             return w.entry(change_type::transcodeCreate, source, copy, 10);
         },
         "converted", QString(), QStringLiteral("Src.mp4")},
        {"shrunk picture", cleared,
         [](UndoWorld& w) {
             const QString picture = w.file(QStringLiteral("p/IMG.jpg"), "small");
             const QString trashed = w.file(QStringLiteral(".pel-trash/2026-01-01/IMG.jpg"), "original");
             // A shrunk picture records its original under trashPath, not under the keptIn and
             // kept pair used for films.
             const Json details = {{"schemaVersion", 1}, {"trashPath", toJsonString(trashed)}};
             return w.entry(change_type::photoShrink, picture, picture, 10, details);
         },
         "original", QStringLiteral("p/IMG.jpg"), QString()},
        {"converted pictures",
         {"noted", "cleared", "moved", "marked"},
         [](UndoWorld& w) {
             // One entry covers two files. The case names "copy b" as the file to look for; when
             // it is not in the trash, the comparison of the whole disk also shows that "copy a"
             // has not moved.
             const QString a = w.file(QStringLiteral("out/a.webp"), "copy a");
             const QString b = w.file(QStringLiteral("out/b.webp"), "copy b");
             const Json details = {{"files", {toJsonString(a), toJsonString(b)}}};
             return w.entry(change_type::photoConvert, w.library + QStringLiteral("/a.jpg"),
                            w.library + QStringLiteral("/out"), 10, details);
         },
         "copy b",
         QString(),
         QString()},
    };
}

// Where the undo's file is in the trash when its place is empty.
bool inTrash(const QString& relative)
{
    return relative.startsWith(QStringLiteral(".pel-trash/"));
}

bool putBack(const Case& c, const QMap<QByteArray, QString>& disk)
{
    // Content that is not on disk gives an empty path, which counts as not put back in both
    // branches.
    const QString at = disk.value(c.back);
    // Without a target the file must be in the trash, but outside the fixed day folder used by the
    // layouts. With one, the path must match exactly, such as "Show/Ep.avi".
    return c.backPath.isEmpty() ? inTrash(at) && !at.startsWith(QStringLiteral(".pel-trash/2026-01-01"))
                                : at == c.backPath;
}

}  // namespace

// Runs only as the child of the test below: undoes and dies at the step.
TEST(ConversionUndoCrash, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    // In an ordinary run of all tests the variable is not set and the test skips itself.
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kStepVar));
    UndoWorld w(QString::fromUtf8(root));
    w.hook = [step](const QString& at) {
        // SIGKILL cannot be caught, so no destructor, rollback or close runs and the next start
        // finds just what had reached the files by this step.
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    const TrackRecordUndoResult r = syncWait(w.store->undo({qgetenv(kEntryVar).toLongLong()}));
    // Reached when the undo ended without passing the step. The child then exits normally, and the
    // parent reports that as a failure together with this output.
    FAIL() << "the undo went past " << step.toStdString() << ": " << r.failures.join(u'\n').toStdString();
}

namespace {

// Runs the undo of `id` in a child process over `root` and kills it at `step`.
void killUndoAt(const QString& root, qint64 id, const QString& step)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the parent's environment with the three variables added; the parent's own
    // environment is not changed.
    env.insert(QString::fromLatin1(kRootVar), root);
    env.insert(QString::fromLatin1(kStepVar), step);
    env.insert(QString::fromLatin1(kEntryVar), QString::number(id));
    child.setProcessEnvironment(env);
    // The child is this same test program, with a filter that leaves one test to run.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ConversionUndoCrash.Child")});
    // A failed ASSERT returns from this helper but not from the test that called it, so callers
    // check HasFatalFailure afterwards.
    ASSERT_TRUE(child.waitForFinished(60000));
    // Qt reports a process ended by a signal as CrashExit. A normal exit means the kill did not
    // happen, and the checks that follow would prove nothing.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
}

}  // namespace

TEST(ConversionUndoCrash, KilledAtEachStepTheNextStartAgreesWithTheDisk)
{
    for (const Case& c : cases()) {
        for (const QString& step : c.steps) {
            SCOPED_TRACE(std::string(c.name) + " at " + step.toStdString());
            // Each pair of case and step gets a fresh folder, so one kill cannot affect the next.
            test::TempDir dir;
            qint64 id = 0;
            QMap<QByteArray, QString> before;
            {
                // The inner block ends this world, and with it closes the database, before the
                // child opens the same files.
                UndoWorld w(dir.path());
                id = c.layOut(w);
                before = w.disk();
            }
            killUndoAt(dir.path(), id, step);
            if (HasFatalFailure())
                return;
            UndoWorld w(dir.path());
            // Recovery may complete the undo or take it back, depending on how far it got. Both
            // are accepted below, provided that disk, entry and library row agree.
            syncWait(w.journal->recover());
            // An empty journal folder means recovery settled what the killed undo had noted and
            // left nothing for a further start.
            EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
            QMap<QByteArray, QString> after = w.disk();
            ASSERT_EQ(after.keys(), before.keys());  // every file once with its bytes
            const bool back = putBack(c, after);
            EXPECT_EQ(w.undone(id), back);
            if (!c.rowBefore.isEmpty()) {
                const QList<db::LibraryMovie> rows = syncWait(w.database->allLibraryMovies());
                const QString expected = c.backPath.isEmpty() ? QString() : w.library + u'/' + c.backPath;
                // The row may be missing in one situation: the undo took away a created copy. In
                // the other cases it has to exist and follow the file.
                EXPECT_EQ(rows.isEmpty(), back && expected.isEmpty());
                if (!rows.isEmpty()) {
                    // For the film replaced under a new name this means Show/Ep.avi once put back,
                    // and otherwise still Show/Ep.mkv.
                    EXPECT_EQ(rows.front().filePath, back ? expected : w.library + u'/' + c.rowBefore);
                }
            }
            if (back)
                continue;
            // Not put back: nothing moved, and the undo works from here.
            EXPECT_EQ(after, before);
            // Run in the recovered world, without a hook, so it goes through to the end. It would
            // fail if recovery had left the entry marked or a file out of place.
            const TrackRecordUndoResult r = syncWait(w.store->undo({id}));
            EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
            EXPECT_TRUE(putBack(c, w.disk()));
            EXPECT_TRUE(w.undone(id));
        }
    }
}

namespace {

// A subtitle change laid out with its entries: the first is the one undone,
// the others the later rewrites it covers; `undone` is the library once the
// change is put back (the hidden files of the undo gone).
struct SubtitleCase {
    const char* name;
    QStringList steps;
    std::function<QList<qint64>(UndoWorld&)> layOut;
    QMap<QByteArray, QString> undone;
};

// Writes a backup outside the library. An undo copies from it and keeps it, so inside the library
// the same bytes would be found twice by disk().
QString backupOf(UndoWorld& w, const QString& name, const QByteArray& bytes)
{
    const QString path = w.backups + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The size and digest are taken from the same bytes the backup was written with, so the undo finds
// it unchanged and goes on.
Json backupDetails(const QString& backup, const QByteArray& bytes)
{
    return Json{{"schemaVersion", 1},
                {"backupPath", toJsonString(backup)},
                {"backupSize", bytes.size()},
                {"backupSha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()}};
}

// These undos write the old text from a backup, hence a "written" step that the conversions do not
// have. "cleared" is missing where no subtitle is in the way, and a rescued subtitle has nothing
// to write.
QList<SubtitleCase> subtitleCases()
{
    return {
        {"offset sync, approved over later",
         {"noted", "written", "cleared", "moved", "marked"},
         [](UndoWorld& w) {
             const QString sub = w.file(QStringLiteral("Show/a.srt"), "shifted twice");
             const QString first = backupOf(w, QStringLiteral("a.srt.1"), "original");
             const QString second = backupOf(w, QStringLiteral("a.srt.2"), "shifted once");
             // The older change is the one undone. Its backup predates both rewrites, so the newer
             // entry must be marked along with it, or not at all.
             const qint64 older =
                 w.entry(change_type::subtitleOffset, first, sub, 20, backupDetails(first, "original"));
             const qint64 newer =
                 w.entry(change_type::subtitleReplace, second, sub, 10, backupDetails(second, "shifted once"));
             return QList<qint64>{older, newer};
         },
         {{"original", QStringLiteral("Show/a.srt")}}},
        {"review approval whose subtitle is gone",
         {"noted", "written", "moved", "marked"},
         [](UndoWorld& w) {
             // The entry names c.srt but the file is not laid out, so the library is empty before
             // the undo and holds "before review" after it.
             const QString backup = backupOf(w, QStringLiteral("c.srt"), "before review");
             return QList<qint64>{w.entry(change_type::subtitleReplace, backup, w.library + QStringLiteral("/c.srt"),
                                          10, backupDetails(backup, "before review"))};
         },
         {{"before review", QStringLiteral("c.srt")}}},
        {"rescued subtitle",
         {"noted", "moved", "marked"},
         [](UndoWorld& w) {
             // The expected library is empty, trash included: a rescued subtitle is deleted for
             // good, not moved to the trash.
             const QString rescued = w.file(QStringLiteral("Film/m.en.srt"), "cues");
             return QList<qint64>{w.entry(change_type::subtitleRescue, w.library + QStringLiteral("/Film/copy.mkv"),
                                          rescued, 10, Json{{"schemaVersion", 1}, {"streamIndex", 2}})};
         },
         {}},
    };
}

}  // namespace

TEST(SubtitleUndoCrash, KilledAtEachStepTheNextStartAgreesWithTheDisk)
{
    for (const SubtitleCase& c : subtitleCases()) {
        for (const QString& step : c.steps) {
            SCOPED_TRACE(std::string(c.name) + " at " + step.toStdString());
            test::TempDir dir;
            QList<qint64> ids;
            QMap<QByteArray, QString> before;
            QStringList backups;
            {
                UndoWorld w(dir.path());
                ids = c.layOut(w);
                before = w.disk();
                // Names are compared after the recovery to show that neither the undo nor the
                // recovery removed a backup or added one.
                backups = QDir(w.backups).entryList(QDir::Files | QDir::Hidden);
            }
            killUndoAt(dir.path(), ids.front(), step);
            if (HasFatalFailure())
                return;

            UndoWorld w(dir.path());
            syncWait(w.journal->recover());
            EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
            // Hidden files count: what the undo set aside or wrote is gone.
            const QMap<QByteArray, QString> after = w.disk();
            // The whole library is compared, because the set of contents itself changes here: text
            // comes from a backup or a file disappears. It has to equal one of two states, done or
            // untouched, with nothing in between.
            const bool back = after == c.undone;
            EXPECT_TRUE(back || after == before) << QStringList(after.values()).join(u',').toStdString();
            // The entries stand or fall together: a later rewrite covered by the undo must not be
            // marked without the first, nor left unmarked beside it.
            for (qint64 id : ids)
                EXPECT_EQ(w.undone(id), back) << id;
            EXPECT_EQ(QDir(w.backups).entryList(QDir::Files | QDir::Hidden), backups);  // backups are kept
            if (back)
                continue;
            const TrackRecordUndoResult r = syncWait(w.store->undo({ids.front()}));
            EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
            EXPECT_EQ(w.disk(), c.undone);
            for (qint64 id : ids)
                EXPECT_TRUE(w.undone(id)) << id;
        }
    }
}

TEST(RenameUndoCrash, KilledAtEachStepTheNextStartAgreesWithTheDisk)
{
    struct Case {
        QString step;
        bool marksFail = false;  // the entry cannot be marked until the second start
    };
    // The "back " prefix comes from the world's second step callback, so these are the steps of a
    // file moved back. The third case dies at the same point as the first, but its first recovery
    // cannot write to the entries.
    const Case cases[] = {
        {QStringLiteral("back moved")}, {QStringLiteral("back marked")}, {QStringLiteral("back moved"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.toStdString() + (c.marksFail ? " with the mark failing" : ""));
        test::TempDir dir;
        qint64 id = 0;
        QMap<QByteArray, QString> before;
        const auto refuseMarks = [](UndoWorld& w, bool refuse) {
            // Saving an entry may insert or update, so both are blocked. The triggers are stored
            // in the database itself and must be dropped before the recovery that is meant to
            // succeed.
            for (const char* event : {"UPDATE", "INSERT"}) {
                const QString name = QStringLiteral("refuse_") + QString::fromLatin1(event);
                syncWait(w.database->execute(
                    refuse ? QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON track_record_entries BEGIN "
                                            "SELECT RAISE(ABORT, 'disk full'); END")
                                 .arg(name, QString::fromLatin1(event))
                           : QStringLiteral("DROP TRIGGER ") + name,
                    {}, db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Update}));
            }
        };
        {
            UndoWorld w(dir.path());
            const QString now = w.file(QStringLiteral("Show/Show - S01E01.mkv"), "video");
            // A case-twin of the old name, and the user's own file named like
            // a sidecar of it, are in the folder the file goes back to.
            w.file(QStringLiteral("Show/SHOW.101.mkv"), "twin");
            w.file(QStringLiteral("Show/show.101.nfo"), "their nfo");
            // The episode's row points at the current name, so the test can check that it is found
            // wherever the file ends up.
            db::LibraryEpisode episode;
            episode.filePath = now;
            episode.fileName = QFileInfo(now).fileName();
            episode.extension = QStringLiteral(".mkv");
            episode.showName = QStringLiteral("Show");
            episode.matchStatus = QStringLiteral("Unknown");
            episode.integrityStatus = QStringLiteral("Unknown");
            episode.qualityVerdict = QStringLiteral("unknown");
            syncWait(w.database->upsertLibraryEpisode(episode));
            // The rename went from show.101.mkv to the present name. The old name is free on disk,
            // with the twin and the nfo beside it.
            id = w.entry(change_type::rename, w.library + QStringLiteral("/Show/show.101.mkv"), now, 10);
            before = w.disk();
        }
        killUndoAt(dir.path(), id, c.step);
        if (HasFatalFailure())
            return;
        UndoWorld w(dir.path());
        if (c.marksFail) {
            refuseMarks(w, true);
            syncWait(w.journal->recover());
            // With the mark refused, recovery must keep its note. Dropping it would leave a file
            // moved back with an entry that still says otherwise, and nothing to correct it.
            EXPECT_FALSE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());  // kept for the next start
            refuseMarks(w, false);
        }
        // The second attempt in the failing case, the first in the others; from here on all three
        // are held to the same result.
        syncWait(w.journal->recover());
        EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
        const QMap<QByteArray, QString> after = w.disk();
        ASSERT_EQ(after.keys(), before.keys());  // every file once with its bytes
        const bool back = after.value("video") == QStringLiteral("Show/show.101.mkv");
        // The expected result is the earlier disk with one path changed. The twin and the nfo are
        // therefore checked too, in the state after recovery and after the repeated undo.
        QMap<QByteArray, QString> undone = before;
        undone["video"] = QStringLiteral("Show/show.101.mkv");
        EXPECT_TRUE(back ? after == undone : after == before);  // the twin's and the user's files stay
        EXPECT_EQ(w.undone(id), back);
        // The library row follows the file wherever it is.
        EXPECT_TRUE(syncWait(w.database->episodeByPath(w.library + u'/' + after.value("video"))));
        if (back)
            continue;
        const TrackRecordUndoResult r = syncWait(w.store->undo({id}));
        EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
        EXPECT_TRUE(w.undone(id));
        EXPECT_EQ(w.disk(), undone);
    }
}
