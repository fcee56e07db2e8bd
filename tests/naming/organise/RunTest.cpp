// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "tests/naming/NamingTestPrint.h"
#include "tests/naming/organise/OrganiseWorld.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

using namespace pel;
using namespace pel::orgtest;
using runtest::readAll;

namespace {

// Runs organise plans against files and a database in a temporary folder and checks that the disk,
// the movie rows, the track record, the audit list and the journal folder tell the same story
// afterwards. Files and rows go in first, then planOrganise builds the plan, because its items
// carry the row ids that the run needs; collectFoldersToTidy alone is tested on a plan made by
// hand. The two crash tests are a pair: the parent starts this same program again as a child, the
// child kills itself at a named step, and the parent then recovers from the journal left in the
// shared folder.
db::LibraryMovie organisedRow(OrganiseWorld& w, qint64 id)
{
    // The result is dereferenced at once, so the id must belong to a row that exists.
    return *syncWait(w.database->selectSingle<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
}

// Ties a planned item to its database row, so that the run can rewrite the paths in that row.
// Without a year the target folder is the bare title, as in Movies/Up, and with one it is
// Movies/Heat (1995).
NamedOrganiseItem filmItemRun(const QString& path, qint64 id, const QString& title,
                              std::optional<QString> year = std::nullopt)
{
    NamedOrganiseItem i = film(path, title, std::move(year));
    i.id = id;
    return i;
}

}  // namespace

TEST(OrganiseRun, MovesWithSidecarsRecordsAndTidies)
{
    test::TempDir dir;
    OrganiseWorld w(dir.path());
    const QString heat = w.file(QStringLiteral("in/Heat.1995/heat.mkv"), "heat");
    const QString srt = w.file(QStringLiteral("in/Heat.1995/heat.en.srt"), "subtitle");
    const QString up = w.file(QStringLiteral("in/stuff/up.mkv"), "up");
    w.file(QStringLiteral("in/stuff/.keep"), "hidden leftover");
    const QString alien = w.file(QStringLiteral("in/alien.mkv"), "alien");
    const qint64 heatId = w.addMovie(heat, srt);
    const qint64 upId = w.addMovie(up);
    const qint64 alienId = w.addMovie(alien);
    const QString dest = w.library + QStringLiteral("/Movies");
    QDir().mkpath(dest);
    const OrganisePlan plan = planOrganise(
        {filmItemRun(heat, heatId, QStringLiteral("Heat"), QStringLiteral("1995")),
         filmItemRun(up, upId, QStringLiteral("Up")), filmItemRun(alien, alienId, QStringLiteral("Alien"))},
        OrganiseLayout::flat, w.library, dest, {w.library});
    // Alien still counts as a move because its target is free at this point. The file written next
    // makes the run itself, not the planner, meet the clash.
    ASSERT_EQ(plan.movedCount(), 3);
    // Taken by another file after the plan was made: refused, never replaced.
    w.file(QStringLiteral("Movies/Alien/alien.mkv"), "someone else");

    QList<std::tuple<int, int, QString>> progress;
    const OrganiseRunResult r =
        test::await(executeOrganiseMoves(w.services(), plan, [&progress](int j, int n, const QString& name) {
            progress.append({j, n, name});
        }));
    EXPECT_EQ(r.moved, 2);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures[0],
              QStringLiteral("alien.mkv: A file is already there: ") + dest + QStringLiteral("/Alien/alien.mkv"));
    EXPECT_EQ(r.removedFolders, 1);  // in/Heat.1995; in/stuff keeps its hidden file, so in stays too
    // Three planned films give four calls: the last one reports 3 of 3 with an empty name.
    EXPECT_EQ(progress.size(), 4);
    EXPECT_EQ(progress.last(), std::make_tuple(3, 3, QString()));

    // Paths are relative to the library and the comparison depends on their order, so Movies comes
    // before in. Hidden files are listed too, which is how .keep shows up.
    EXPECT_EQ(w.disk(),
              (QStringList{QStringLiteral("Movies/Alien/alien.mkv"), QStringLiteral("Movies/Heat (1995)/heat.en.srt"),
                           QStringLiteral("Movies/Heat (1995)/heat.mkv"), QStringLiteral("Movies/Up/up.mkv"),
                           QStringLiteral("in/alien.mkv"), QStringLiteral("in/stuff/.keep")}));
    EXPECT_EQ(readAll(dest + QStringLiteral("/Alien/alien.mkv")), "someone else");
    EXPECT_FALSE(QFileInfo::exists(w.library + QStringLiteral("/in/Heat.1995")));

    const db::LibraryMovie row = organisedRow(w, heatId);
    EXPECT_EQ(row.filePath, dest + QStringLiteral("/Heat (1995)/heat.mkv"));
    EXPECT_EQ(row.fileName, QStringLiteral("heat.mkv"));
    EXPECT_EQ(row.subtitlePath, dest + QStringLiteral("/Heat (1995)/heat.en.srt"));
    // A refused film keeps its old path in its row, since its file never left.
    EXPECT_EQ(organisedRow(w, alienId).filePath, alien);

    const QList<TrackRecordEntry> entries = w.entries();
    // One entry for each file that moved: the film Heat, its subtitle, then Up. The refused Alien
    // leaves none.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].sourcePath, heat);
    EXPECT_EQ(entries[0].targetPath, row.filePath);
    EXPECT_EQ(entries[0].source, QStringLiteral("Organise"));
    EXPECT_EQ(entries[0].changeType, QStringLiteral("move"));
    EXPECT_EQ(entries[0].details, QStringLiteral(R"({"schemaVersion":1,"layout":"flat"})"));
    EXPECT_EQ(entries[1].sourcePath, srt);
    // A sidecar's entry names its film by the new path, not the old one, which ties the two
    // entries together.
    EXPECT_EQ(entries[1].details, QStringLiteral(R"({"schemaVersion":1,"layout":"flat","sidecarOf":")") + row.filePath +
                                      QStringLiteral("\"}"));
    EXPECT_EQ(entries[1].changedAt, entries[0].changedAt);
    // Entry 2 belongs to Up, so sharing the batch id with entry 0 shows that one id covers the
    // whole run and not just one film.
    EXPECT_EQ(entries[2].batchId, entries[0].batchId);
    EXPECT_FALSE(entries[0].batchId.value_or(QString()).isEmpty());

    // The audit list counts films where the track record counts files: two films moved, so two
    // entries, and the subtitle appears only as "sidecars":1 in the details of Heat.
    ASSERT_EQ(w.audit.entries.size(), 2);
    const auto& [op, target, details] = w.audit.entries[0];
    EXPECT_EQ(op, QStringLiteral("move"));
    EXPECT_EQ(target, row.filePath);
    EXPECT_EQ(QString::fromUtf8(dumpJson(details, -1)),
              QStringLiteral(R"({"from":")") + heat +
                  QStringLiteral(R"(","source":"organise","layout":"flat","sidecars":1,"crossVolume":false})"));
    // An empty journal folder means that a later start has nothing to recover from this run.
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());

    // Undo in the Track Record puts the film and its subtitle back.
    test::await(w.trackRecord->reload());
    // The film and its subtitle have separate entries, so both ids are passed to bring both files
    // back. Up's entry is left out.
    const TrackRecordUndoResult undone = test::await(w.trackRecord->undo({entries[0].id, entries[1].id}));
    EXPECT_TRUE(undone.failures.isEmpty()) << undone.failures.join(u'\n').toStdString();
    EXPECT_EQ(readAll(heat), "heat");
    EXPECT_EQ(readAll(srt), "subtitle");
}

TEST(OrganiseRun, AFilmLeavingItsFolderTakesItsArtwork)
{
    test::TempDir dir;
    OrganiseWorld w(dir.path());
    const QString heat = w.file(QStringLiteral("Films/Heat (1995)/heat.mkv"), "heat");
    w.file(QStringLiteral("Films/Heat (1995)/poster.jpg"), "poster");
    w.file(QStringLiteral("Films/Heat (1995)/movie.nfo"), "nfo");
    const qint64 id = w.addMovie(heat);
    const QString dest = w.library + QStringLiteral("/Movies");
    QDir().mkpath(dest);
    // Without folders the film lands directly in Movies, away from the folder that gave poster.jpg
    // and movie.nfo their meaning. They must therefore come along under names that begin with the
    // film's own, which the loop below checks.
    const OrganisePlan plan = planOrganise({filmItemRun(heat, id, QStringLiteral("Heat"), QStringLiteral("1995"))},
                                           OrganiseLayout::noFolders, w.library, dest, {w.library});
    const OrganiseRunResult r = test::await(executeOrganiseMoves(w.services(), plan, {}));
    EXPECT_EQ(r.moved, 1);
    EXPECT_EQ(r.removedFolders, 2);  // the film's folder and Films above it
    const QStringList files = w.disk();
    EXPECT_EQ(files.size(), 3);
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith(QStringLiteral("Movies/heat"))) << f.toStdString();
    // The artwork and the nfo are recorded like the film, one entry each, so three files give
    // three entries.
    EXPECT_EQ(w.entries().size(), 3);
}

TEST(OrganiseRun, AMoveThatCannotBeRecordedIsPutBack)
{
    test::TempDir dir;
    OrganiseWorld w(dir.path());
    const QString heat = w.file(QStringLiteral("in/heat.mkv"), "heat");
    const QString srt = w.file(QStringLiteral("in/heat.en.srt"), "subtitle");
    const qint64 id = w.addMovie(heat, srt);
    const OrganisePlan plan = planOrganise({filmItemRun(heat, id, QStringLiteral("Heat"))}, OrganiseLayout::flat,
                                           w.library, w.library, {w.library});
    // The trigger makes SQLite abort each insert into the track record table, so the run fails at
    // recording and not at moving. It is created after the plan and the movie row, which it leaves
    // untouched.
    syncWait(w.database->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON track_record_entries BEGIN "
                                                "SELECT RAISE(ABORT, 'the table is locked'); END"),
                                 {}, db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert}));
    const OrganiseRunResult r = test::await(executeOrganiseMoves(w.services(), plan, {}));
    EXPECT_EQ(r.moved, 0);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_TRUE(
        r.failures[0].startsWith(QStringLiteral("heat.mkv: its move could not be recorded, so it was put back")))
        << r.failures[0].toStdString();
    // Both files are back in place, so undoing a move covers the sidecar as well as the film, and
    // no empty target folder matters to this list of files.
    EXPECT_EQ(w.disk(), (QStringList{QStringLiteral("in/heat.en.srt"), QStringLiteral("in/heat.mkv")}));
    EXPECT_EQ(organisedRow(w, id).filePath, heat);  // the row update went with the refused transaction
    EXPECT_EQ(organisedRow(w, id).subtitlePath, srt);
    EXPECT_TRUE(w.entries().isEmpty());
    // A move that was put back must not appear in the audit list, and the journal must not keep it
    // either, or the next start would try to recover a move that no longer stands.
    EXPECT_TRUE(w.audit.entries.isEmpty());
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
}

TEST(OrganiseRun, RunBodyKeepsItsProcessingEntryAndWaitsForARename)
{
    test::TempDir dir;
    OrganiseWorld w(dir.path());
    const QString a = w.file(QStringLiteral("in/a.mkv"), "a");
    const QString b = w.file(QStringLiteral("in/b.mkv"), "b");
    w.file(QStringLiteral("B/b.mkv"), "in the way");
    // The callback answers false for every path, so the plan still counts b.mkv as a move although
    // B/b.mkv is already there. That way the clash turns up during the run, giving one success and
    // one failure.
    const OrganisePlan plan = planOrganise(
        {filmItemRun(a, w.addMovie(a), QStringLiteral("A")), filmItemRun(b, w.addMovie(b), QStringLiteral("B"))},
        OrganiseLayout::flat, w.library, w.library, {w.library}, {[](const QString&) { return false; }, {}, {}});
    // While a rename is running the plan is refused as a whole: no file moves and no processing
    // entry appears.
    w.renameState.setRenameRunning(true);
    OrganiseRunOutcome o = test::await(runOrganisePlan(w.services(), plan));
    EXPECT_TRUE(o.refused);
    EXPECT_TRUE(w.processing.entries().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));

    w.renameState.setRenameRunning(false);
    test::await(BoolPreference("auto_rescan_servers_after_rename").store(w.prefs, true));
    o = test::await(runOrganisePlan(w.services(), plan));
    EXPECT_FALSE(o.refused);
    EXPECT_EQ(o.result.moved, 1);
    ASSERT_EQ(w.processing.entries().size(), 1);
    const BackgroundJobEntry task = w.processing.entries().first();
    EXPECT_TRUE(task.id.startsWith(QStringLiteral("organize-")));
    EXPECT_EQ(task.title, QStringLiteral("Organize 2 files"));
    EXPECT_EQ(task.step, QStringLiteral("Moved 1 file"));
    // One failure is enough to mark the task as failed, even though its step text still reports
    // the file that did move.
    EXPECT_EQ(task.state, ProcessingState::failed);
    EXPECT_EQ(task.error, QStringLiteral("1 could not be moved"));
    // With the preference on, a run that moved only part of its files still asks for a rescan, and
    // asks once.
    EXPECT_EQ(w.rescans, 1);
}

// Works on paths alone, so none of these folders need to exist.
TEST(OrganiseRun, FoldersToTidyStopAtProtectedOnes)
{
    OrganisePlan plan;
    plan.destination = QStringLiteral("/lib/Movies");
    plan.root = QStringLiteral("/lib");
    OrganiseMove stays;
    stays.item.path = QStringLiteral("/lib/a/b/keep.mkv");
    // An entry with a reason such as a collision does not move, so its file stays and protects
    // /lib/a/b and the folders above it.
    stays.reason = OrganiseReason::collision;
    plan.entries = {stays};
    struct Case {
        QStringList touched;
        QStringList expected;
    };
    // Each touched folder is followed upwards until something stops the walk. From /lib/x/y it
    // stops at the root /lib; from /lib/a/b/c/d it stops at /lib/a/b, which holds keep.mkv; from
    // /lib/Movies/old it stops at the destination. From /lib/1/2/3/4/5 it gives up after four
    // folders, so /lib/1 is not listed.
    const Case cases[] = {
        {{}, {}},
        {{QStringLiteral("/lib/x/y")}, {QStringLiteral("/lib/x/y"), QStringLiteral("/lib/x")}},
        {{QStringLiteral("/lib/a/b/c/d")}, {QStringLiteral("/lib/a/b/c/d"), QStringLiteral("/lib/a/b/c")}},
        {{QStringLiteral("/lib/1/2/3/4/5")},
         {QStringLiteral("/lib/1/2/3/4/5"), QStringLiteral("/lib/1/2/3/4"), QStringLiteral("/lib/1/2/3"),
          QStringLiteral("/lib/1/2")}},
        {{QStringLiteral("/lib/Movies/old")}, {QStringLiteral("/lib/Movies/old")}},
    };
    for (const Case& c : cases) {
        const QSet<QString> touched(c.touched.begin(), c.touched.end());
        // The order is part of the check: the deepest folder comes first, because a parent can
        // only be empty once its child is gone.
        EXPECT_EQ(collectFoldersToTidy(touched, plan), c.expected) << c.touched.join(u',').toStdString();
    }
}

namespace {

// The parent sets both variables and the child reads them; they are the only things passed between
// the two processes besides the folder itself.
const char* kOrganiseRootVar = "PEL_ORGANISE_CRASH_ROOT";
const char* kOrganiseStepVar = "PEL_ORGANISE_CRASH_STEP";

// The source path must match the file the parent test writes. The library is also the destination,
// so the film is bound for Heat (1995)/heat.mkv.
OrganisePlan crashPlan(OrganiseWorld& w, qint64 id)
{
    const QString heat = w.library + QStringLiteral("/in/heat.mkv");
    return planOrganise({filmItemRun(heat, id, QStringLiteral("Heat"), QStringLiteral("1995"))}, OrganiseLayout::flat,
                        w.library, w.library, {w.library});
}

// Maps each file's content to its relative path, so a file can be followed wherever it goes.
// Contents must differ from file to file, since a second file with the same bytes would replace
// the first in the map.
QMap<QByteArray, QString> contentsOnDisk(const OrganiseWorld& w)
{
    QMap<QByteArray, QString> out;
    for (const QString& f : w.disk())
        out.insert(readAll(w.library + u'/' + f), f);
    return out;
}

}  // namespace

// Runs only as the child of the test below: organises and dies at the step.
TEST(OrganiseRunCrash, Child)
{
    const QByteArray root = qgetenv(kOrganiseRootVar);
    // In an ordinary run of the tests the variable is not set, and this test skips itself.
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kOrganiseStepVar));
    OrganiseWorld w(QString::fromUtf8(root));
    w.hook = [step](const QString& at, const QString&) {
        // SIGKILL cannot be caught, so no destructor or cleanup runs, and what is left on disk is
        // what a sudden death would leave.
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    // The parent added exactly one movie, so the first row is the one to organise.
    const QList<db::LibraryMovie> rows = syncWait(w.database->selectRecords<db::LibraryMovie>());
    test::await(executeOrganiseMoves(w.services(), crashPlan(w, rows.first().id), {}));
    // Reached only when no hook call matched the step. The child then ends normally, which the
    // parent reports as a failure.
    FAIL() << "the run went past " << step.toStdString();
}

// Calls must come in pairs, true and then false: the trigger has a fixed name, so it cannot be
// created twice or dropped when it is absent.
void refuseRecords(OrganiseWorld& w, bool refuse)
{
    syncWait(
        w.database->execute(refuse ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON track_record_entries BEGIN "
                                                    "SELECT RAISE(ABORT, 'disk full'); END")
                                   : QStringLiteral("DROP TRIGGER refuse"),
                            {}, db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert}));
}

TEST(OrganiseRunCrash, KilledAtEachStepTheNextStartAgreesWithTheDisk)
{
    struct Case {
        const char* step;
        bool recordsFail;  // the first start after the kill cannot write records either
    };
    // Failing records are paired only with steps that come before recording, since those cases
    // expect the track record to be still empty after the first recovery.
    const Case cases[] = {{"moved", false},   {"sidecar", false}, {"sidecars", false}, {"recorded", false},
                          {"audited", false}, {"moved", true},    {"sidecar", true}};
    for (const Case& c : cases) {
        const QString step = QString::fromLatin1(c.step);
        SCOPED_TRACE(step.toStdString() + (c.recordsFail ? " with records failing" : ""));
        test::TempDir dir;
        QMap<QByteArray, QString> before;
        {
            // The inner block destroys this world before the child opens the same folder.
            OrganiseWorld w(dir.path());
            const QString heat = w.file(QStringLiteral("in/heat.mkv"), "the film");
            const QString srt = w.file(QStringLiteral("in/heat.en.srt"), "subtitle");
            w.file(QStringLiteral("in/heat.nfo"), "nfo");
            w.file(QStringLiteral("in/heat.jpg"), "our poster");
            // A case-twin beside it, and the user's own files already in the
            // destination: one named like a sidecar with no counterpart at the
            // source, one in the way of a sidecar.
            w.file(QStringLiteral("in/HEAT.mkv"), "twin");
            w.file(QStringLiteral("in/HEAT.en.srt"), "twin subtitle");
            w.file(QStringLiteral("Heat (1995)/heat.png"), "their picture");
            w.file(QStringLiteral("Heat (1995)/heat.jpg"), "their poster");
            w.addMovie(heat, srt);
            // Taken once all the files exist; it serves both as the base of the expected result
            // and as the state that undo must restore.
            before = contentsOnDisk(w);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kOrganiseRootVar), dir.path());
        env.insert(QString::fromLatin1(kOrganiseStepVar), step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OrganiseRunCrash.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // Qt reports a process ended by a signal as CrashExit. A normal exit, whether passed,
        // skipped or failed, means the kill never happened and the case would prove nothing.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        // A fresh world on the same folder plays the part of the next start.
        OrganiseWorld w(dir.path());
        if (c.recordsFail) {
            refuseRecords(w, true);
            syncWait(w.journal->recover());
            EXPECT_FALSE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());  // kept for the next start
            EXPECT_TRUE(w.entries().isEmpty());
            refuseRecords(w, false);
        }
        // Also run for the steps after recording, where it must finish without writing the same
        // entries a second time.
        syncWait(w.journal->recover());
        const QMap<QByteArray, QString> after = contentsOnDisk(w);
        // Compares contents only, so a lost or overwritten file shows here, before the places are
        // compared.
        ASSERT_EQ(after.keys(), before.keys());  // every file once
        EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
        // The item is whole: its sidecars went with it, or stayed where
        // another file was in the way; nothing else moved.
        QMap<QByteArray, QString> expected = before;
        // Starting from the old state, just three files change place. "our poster" stays at
        // in/heat.jpg because Heat (1995)/heat.jpg is taken, and the twin files stay as well.
        expected["the film"] = QStringLiteral("Heat (1995)/heat.mkv");
        expected["subtitle"] = QStringLiteral("Heat (1995)/heat.en.srt");
        expected["nfo"] = QStringLiteral("Heat (1995)/heat.nfo");
        EXPECT_EQ(after, expected);

        // Every entry once, each describing a move the disk shows; every
        // file away from its old place has its entry.
        const QList<TrackRecordEntry> entries = w.entries();
        QSet<QString> sources;
        for (const TrackRecordEntry& e : entries) {
            EXPECT_FALSE(sources.contains(e.sourcePath));
            sources.insert(e.sourcePath);
            EXPECT_TRUE(QFileInfo::exists(e.targetPath)) << e.targetPath.toStdString();
            EXPECT_FALSE(QFileInfo::exists(e.sourcePath)) << e.sourcePath.toStdString();
        }
        // The film, the subtitle and the nfo; the poster that stayed behind has no entry.
        EXPECT_EQ(entries.size(), 3);
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.value() != before.value(it.key())) {
                EXPECT_TRUE(sources.contains(w.library + u'/' + before.value(it.key()))) << it.value().toStdString();
            }

        const QList<db::LibraryMovie> movies = syncWait(w.database->selectRecords<db::LibraryMovie>());
        ASSERT_EQ(movies.size(), 1);
        EXPECT_EQ(movies[0].filePath, w.library + u'/' + after.value("the film"));
        EXPECT_EQ(movies[0].subtitlePath, w.library + u'/' + after.value("subtitle"));

        // Undo takes back exactly what the run moved.
        test::await(w.trackRecord->reload());
        QSet<qint64> ids;
        for (const TrackRecordEntry& e : entries)
            ids.insert(e.id);
        const TrackRecordUndoResult undone = test::await(w.trackRecord->undo(ids));
        EXPECT_TRUE(undone.failures.isEmpty()) << undone.failures.join(u'\n').toStdString();
        // The whole map is compared, so undo must also leave alone the user's own pictures in Heat
        // (1995).
        EXPECT_EQ(contentsOnDisk(w), before);
    }
}

TEST(OrganiseRun, ASidecarThatStaysBehindIsNamed)
{
    test::TempDir dir;
    OrganiseWorld w(dir.path());
    const QString heat = w.file(QStringLiteral("in/heat.mkv"), "heat");
    w.file(QStringLiteral("in/heat.nfo"), "ours");
    w.file(QStringLiteral("Heat/heat.nfo"), "theirs");
    const qint64 id = w.addMovie(heat);
    // The taken sidecar name does not stop the film, whose own target Heat/heat.mkv is free.
    const OrganisePlan plan = planOrganise({filmItemRun(heat, id, QStringLiteral("Heat"))}, OrganiseLayout::flat,
                                           w.library, w.library, {w.library});
    const OrganiseRunResult r = test::await(executeOrganiseMoves(w.services(), plan, {}));
    EXPECT_EQ(r.moved, 1);
    // The film counts as moved and is still listed among the failures, so moved and failures can
    // add up to more than the number of films.
    EXPECT_EQ(r.failures, QStringList{QStringLiteral("heat.mkv: moved, but heat.nfo stayed behind: A file is already "
                                                     "there: ") +
                                      w.library + QStringLiteral("/Heat/heat.nfo")});
    EXPECT_EQ(readAll(w.library + QStringLiteral("/in/heat.nfo")), "ours");
    EXPECT_EQ(readAll(w.library + QStringLiteral("/Heat/heat.nfo")), "theirs");
    // Only the film is recorded, as heat.nfo never moved.
    EXPECT_EQ(w.entries().size(), 1);
}
