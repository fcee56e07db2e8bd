// SPDX-License-Identifier: GPL-3.0-or-later
// Smart purge over a real library folder: moved files followed by content or
// name, likely renames proposed, the grace window, an unplugged drive left
// alone, and the automatic period.
#include "core/settings/PreferenceKey.h"
#include "jobs/cleanup/SmartPurge.h"
#include "jobs/cleanup/ui/SmartPurgeFlow.h"

#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "library/storage/Fingerprint.h"
#include "library/storage/StorageHealth.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>

using namespace pel;

namespace {

// Every due time in these tests is counted from this fixed moment, so the results do not depend on
// the day the tests run.
const QDateTime kNow(QDate(2026, 4, 1), QTime(9, 0));

// A test adds files and rows, runs the service, then reads the rows back. The service works on a
// real database and real files, with two roots of which only one exists on disk, and takes its
// time from the now member.
struct PurgeWorld {
    PurgeWorld()
    {
        lib = files.filePath(QStringLiteral("lib"));
        unplugged = files.filePath(QStringLiteral("unplugged"));
        // Only lib is created. The other root stays absent, which is how the tests play a drive
        // that is not plugged in.
        QDir().mkpath(lib);
        // The roots are given twice, to the source object here and to the library_roots table
        // below, and the two must agree.
        sources.roots = {lib, unplugged};
        for (const QString& root : {lib, unplugged})
            test::await(database->execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'movies')"),
                                          {db::Value(root)}));
        SmartPurgeLinks l;
        // The handle owns nothing; the database member keeps the ownership.
        l.database = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), database.database.get());
        l.preferences = &prefs;
        l.health = &health;
        l.sources = &sources;
        // The clock is read at each call, so assigning to now moves time for the next run. The
        // lambda and the pointers above refer to this object, which therefore has to stay where it
        // was built.
        l.now = [this] { return now; };
        service = std::make_unique<SmartPurgeService>(l);
    }
    // Creates the file with its folders and returns its path. The length of bytes matters, because
    // some tests give a row the same size. The QFile closes on return, so the content is on disk
    // for the caller.
    QString file(const QString& relative, const QByteArray& bytes)
    {
        const QString path = lib + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Inserts a row without touching the disk, so a path with no file behind it stands for a film
    // that has gone. A hash or due time left out is stored as null.
    qint64 row(const QString& path, qint64 size, std::optional<QString> hash = {}, bool missing = false,
               std::optional<QDateTime> due = {}, const QString& table = QStringLiteral("library_movies"))
    {
        test::await(database->execute(
            QStringLiteral("INSERT INTO ") + table +
                QStringLiteral(" (file_path, file_name, extension, file_size, file_hash, is_missing, removal_due_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {db::Value(path), db::Value(QFileInfo(path).fileName()), db::Value(QFileInfo(path).suffix()),
             db::Value(size), hash ? db::Value(*hash) : db::Value(), db::Value(qint64(missing ? 1 : 0)),
             due ? db::Value(db::dateTimeToStoredSeconds(*due)) : db::Value()}));
        // The highest id is that of the row just added, since ids rise and a test adds one row at
        // a time.
        return test::await(database->select(QStringLiteral("SELECT max(id) FROM ") + table)).rows.at(0)[0].integer();
    }
    // file_path, is_missing, removal_due_at; none when the row is gone.
    std::optional<db::Values> read(qint64 id, const QString& table = QStringLiteral("library_movies"))
    {
        const db::QueryResult r =
            test::await(database->select(QStringLiteral("SELECT file_path, is_missing, removal_due_at FROM ") + table +
                                             QStringLiteral(" WHERE id = ?"),
                                         {db::Value(id)}));
        // An empty optional means the row was deleted, so EXPECT_FALSE(w.read(id)) checks for
        // removal and not for the missing flag.
        if (r.rows.empty())
            return std::nullopt;
        return r.rows.front();
    }

    test::TempDir files;
    dbtest::StartupDatabase database;
    test::LibraryRootsOnly sources;
    StorageHealth health;
    MemoryPreferences prefs;
    QDateTime now = kNow;
    // Declared after the members it points to, so it is destroyed before them.
    std::unique_ptr<SmartPurgeService> service;
    QString lib;
    QString unplugged;
};

// The distance is the number of single-character edits divided by the longer length, from 0 for
// equal names to 1 for nothing in common. From kitten to sitting takes 3 edits over 7 characters,
// about 0.43; from an empty name to abc takes 3 over 3.
TEST(SmartPurge, NameDistances)
{
    EXPECT_DOUBLE_EQ(fileNameDistance("abc", "abc"), 0.0);
    EXPECT_DOUBLE_EQ(fileNameDistance("", "abc"), 1.0);
    EXPECT_DOUBLE_EQ(fileNameDistance("kitten", "sitting"), 3.0 / 7.0);
}

TEST(SmartPurge, TheFileIndexHoldsWantedVideosAndNeverFollowsLinks)
{
    test::TempDir dir;
    // The sizes are chosen for the lookup by size: Film A has 5 bytes and Film B has 3, while the
    // text file and the linked film also have 5 and must still stay out.
    const QString a = dir.write(QStringLiteral("lib/Deep/Er/Film A.mkv"), "12345");
    const QString b = dir.write(QStringLiteral("lib/Film B.MP4"), "123");
    dir.write(QStringLiteral("lib/notes.txt"), "12345");
    dir.write(QStringLiteral("lib/Other.mkv"), "1");
    const QString outside = dir.write(QStringLiteral("outside/Film C.mkv"), "12345");
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral("lib/Film C.mkv"))));
    // A link to a folder is tested as well as a link to a file, since a walk could reach Film C by
    // either way.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("lib/Linked"))));
    // The second root does not exist and must simply add nothing.
    const QStringList roots{dir.filePath(QStringLiteral("lib")), dir.filePath(QStringLiteral("gone"))};
    // Wanted names are in lower case and match whatever the case on disk, so Film B.MP4 is found
    // as film b.mp4. The text file and Film C are listed on purpose: only the extension rule and
    // the link rule can keep them out.
    const QSet<QString> names{QStringLiteral("film a.mkv"), QStringLiteral("film b.mp4"), QStringLiteral("film c.mkv"),
                              QStringLiteral("notes.txt")};

    const LibraryFileIndex byName = buildLibraryFileIndex(roots, {}, names);
    EXPECT_EQ(byName.byName.size(), 2) << "links, text files and unwanted names are left out";
    // The index holds canonical paths, so the expected path is made canonical too; the temporary
    // folder may itself lie behind a link.
    EXPECT_EQ(byName.byName.value(QStringLiteral("film a.mkv")), QFileInfo(a).canonicalFilePath());
    EXPECT_EQ(byName.byName.value(QStringLiteral("film b.mp4")), QFileInfo(b).canonicalFilePath());
    EXPECT_TRUE(byName.bySize.isEmpty());

    // An empty name set asks for no names at all, whereas leaving the argument out, as in the last
    // check, asks for every video: Film A, Film B and Other.mkv.
    const LibraryFileIndex bySize = buildLibraryFileIndex(roots, {5, 3}, QSet<QString>());
    EXPECT_TRUE(bySize.byName.isEmpty());
    EXPECT_EQ(bySize.bySize.value(5), QStringList{QFileInfo(a).canonicalFilePath()});
    EXPECT_EQ(bySize.bySize.value(3), QStringList{QFileInfo(b).canonicalFilePath()});
    EXPECT_EQ(buildLibraryFileIndex(roots, {}).byName.size(), 3) << "no name list: every video";
}

TEST(SmartPurge, MovedFilesAreFollowedByContentOrByName)
{
    PurgeWorld w;
    // Moved with its name kept and no stored hash: found by name.
    const QString byName = w.file(QStringLiteral("Elsewhere/Film A (2001).mkv"), "aaaa");
    // The size equals the four bytes written above, and the file name is the same; only the folder
    // differs.
    const qint64 a = w.row(w.lib + QStringLiteral("/Films/Film A (2001).mkv"), 4);
    // Renamed and moved, with its fingerprint stored: found by content.
    const QString byContent = w.file(QStringLiteral("Other/renamed.mkv"), "bbbbb");
    // The fingerprint is taken from the file at its new place, which equals what the old place
    // would have given, as a move keeps the content. The names differ, so only the content can
    // link the two.
    const qint64 b = w.row(w.lib + QStringLiteral("/Films/Film B.mkv"), 5, fingerprintFileNow(byContent));
    // Nothing like it anywhere: flagged missing.
    const qint64 c = w.row(w.lib + QStringLiteral("/Films/Gone.mkv"), 99);

    const SmartPurgeResult r = test::await(w.service->smartPurge());
    ASSERT_EQ(r.repointed.size(), 2);
    EXPECT_EQ(r.flaggedMissing.size(), 1);
    EXPECT_EQ(w.read(a)->at(0).text(), byName);
    EXPECT_EQ(w.read(a)->at(1).integer(), 0);
    EXPECT_EQ(w.read(b)->at(0).text(), byContent);
    EXPECT_EQ(w.read(c)->at(1).integer(), 1);
    EXPECT_TRUE(w.read(c)->at(2).isNull()) << "flagging schedules nothing";
    // Each followed move leaves one journal entry. The row flagged missing leaves none, hence two
    // entries for three rows.
    const db::QueryResult entries = test::await(w.database->select(
        QStringLiteral("SELECT source, change_type, target_path FROM track_record_entries ORDER BY id")));
    ASSERT_EQ(entries.rows.size(), 2);
    EXPECT_EQ(entries.rows[0][0].text(), "smart_purge");
    EXPECT_EQ(entries.rows[0][1].text(), "move_detected");
    EXPECT_TRUE(IntPreference("vtb_last_purge_ms").stored(w.prefs).has_value());
    EXPECT_FALSE(w.service->busy());
}

TEST(SmartPurge, MovedFilesTakeTheSubtitlesBesideTheirNewPlace)
{
    PurgeWorld w;
    // Two films moved into one folder; only the first has a subtitle there.
    const QString withSub = w.file(QStringLiteral("Moved/Film A (2001).mkv"), "aaaa");
    const QString sub = w.file(QStringLiteral("Moved/Film A (2001).en.srt"), "1");
    const QString bare = w.file(QStringLiteral("Moved/Film B (2002).mkv"), "bbbb");
    w.file(QStringLiteral("Moved/Film B extra.srt"), "1");  // another stem: not Film B's
    const qint64 a = w.row(w.lib + QStringLiteral("/Films/Film A (2001).mkv"), 4);
    const qint64 b = w.row(w.lib + QStringLiteral("/Films/Film B (2002).mkv"), 4);
    // Film B starts with a subtitle path in its old folder, where no file exists, so the run has
    // something stale to clear.
    test::await(w.database->execute(
        QStringLiteral("UPDATE library_movies SET has_subtitle = 1, subtitle_path = ? WHERE id = ?"),
        {db::Value(w.lib + QStringLiteral("/Films/Film B (2002).srt")), db::Value(b)}));

    const SmartPurgeResult r = test::await(w.service->smartPurge());
    ASSERT_EQ(r.repointed.size(), 2);
    // PurgeWorld::read does not select the subtitle columns, so they are fetched here.
    const auto subtitleOf = [&w](qint64 id) {
        return test::await(w.database->select(
                               QStringLiteral("SELECT file_path, has_subtitle, subtitle_path FROM library_movies "
                                              "WHERE id = ?"),
                               {db::Value(id)}))
            .rows.at(0);
    };
    const db::Values first = subtitleOf(a);
    EXPECT_EQ(first[0].text(), withSub);
    // The row was inserted without a subtitle. The language part in .en.srt does not stop it from
    // matching the film's stem.
    EXPECT_EQ(first[1].integer(), 1);
    EXPECT_EQ(first[2].text(), sub);
    const db::Values second = subtitleOf(b);
    EXPECT_EQ(second[0].text(), bare);
    EXPECT_EQ(second[1].integer(), 0) << "its old subtitle is gone and none is beside it now";
    EXPECT_TRUE(second[2].isNull());
}

TEST(SmartPurge, TheGraceWindowTheDriveAndTheFileComingBack)
{
    PurgeWorld w;
    // Each in a folder of its own, so that no file beside it looks like a rename.
    const qint64 dueNow = w.row(w.lib + QStringLiteral("/A/a.mkv"), 1, {}, true, kNow);
    const qint64 dueLater = w.row(w.lib + QStringLiteral("/B/b.mkv"), 2, {}, true, kNow.addSecs(60));
    const QString back = w.file(QStringLiteral("C/c.mkv"), "c");
    const qint64 cameBack = w.row(back, 1, {}, true, kNow.addSecs(-3600));
    const qint64 away = w.row(w.unplugged + QStringLiteral("/d.mkv"), 3, {}, true, kNow.addSecs(-3600));
    const SmartPurgeResult r = test::await(w.service->smartPurge());
    EXPECT_FALSE(w.read(dueNow)) << "a removal time equal to now has passed";
    ASSERT_TRUE(w.read(dueLater));
    EXPECT_FALSE(w.read(dueLater)->at(2).isNull()) << "still scheduled";
    // A row flagged by an earlier run is reported again for as long as it waits, so this list is
    // not limited to newly missing files.
    ASSERT_EQ(r.flaggedMissing.size(), 1);
    EXPECT_EQ(r.flaggedMissing[0].id, dueLater);
    EXPECT_EQ(w.read(cameBack)->at(1).integer(), 0);
    EXPECT_TRUE(w.read(cameBack)->at(2).isNull());
    ASSERT_TRUE(w.read(away)) << "an unplugged drive's rows are never removed";
    EXPECT_EQ(r.skipped.total(), 1);

    // Approval: only the missing findings, 15 days from now.
    SmartPurgeFinding renamed = r.flaggedMissing[0];
    renamed.verdict = SmartPurgeVerdict::renamed;
    EXPECT_EQ(test::await(w.service->scheduleMissingEntryRemoval({renamed})), 0);
    EXPECT_EQ(test::await(w.service->scheduleMissingEntryRemoval(r.flaggedMissing)), 1);
    // The clock still stands at kNow, so the new time is 1,296,000 seconds later and replaces the
    // one-minute schedule the row had.
    EXPECT_EQ(w.read(dueLater)->at(2).integer(), db::dateTimeToStoredSeconds(kNow.addSecs(15 * 24 * 3600)));
    // One second before the limit the row stays; at the limit itself, set further down, it goes.
    w.now = kNow.addSecs(15 * 24 * 3600 - 1);
    test::await(w.service->smartPurge());
    EXPECT_TRUE(w.read(dueLater));
    w.now = kNow.addSecs(15 * 24 * 3600);
    test::await(w.service->smartPurge());
    EXPECT_FALSE(w.read(dueLater));
}

TEST(SmartPurge, RenamesBesideTheOldPlaceAreProposedAndSettledByTheUser)
{
    PurgeWorld w;
    // The only file of that extension left in the folder: proposed whatever its name.
    const QString lone = w.file(QStringLiteral("One/whatever.mkv"), "x");
    // No file has 77 bytes or this name, so the lookups by content and by name find nothing and
    // the old folder is searched for a likely rename.
    const qint64 a = w.row(w.lib + QStringLiteral("/One/Old Name.mkv"), 77);
    // Several: the nearest name, when it is near enough.
    w.file(QStringLiteral("Two/Beach.mkv"), "y");
    const QString near = w.file(QStringLiteral("Two/Holiday 2020 final.mkv"), "z");
    // Holiday 2020 final is six added characters away, while Beach shares almost nothing, so the
    // nearer name is proposed.
    const qint64 b = w.row(w.lib + QStringLiteral("/Two/Holiday 2020.mkv"), 88);
    // Nothing near, or only another extension: missing.
    w.file(QStringLiteral("Three/Beach.mkv"), "w");
    w.file(QStringLiteral("Three/Mountains.mkv"), "v");
    // Two files of the right extension are left here, so the rule for a lone file does not apply,
    // and neither name is near Clip.
    const qint64 c = w.row(w.lib + QStringLiteral("/Three/Clip.mkv"), 66);
    w.file(QStringLiteral("Four/Talk.mp4"), "u");
    // Talk.mp4 has the same stem and is alone in its folder, but a different extension rules it
    // out.
    const qint64 d = w.row(w.lib + QStringLiteral("/Four/Talk.mkv"), 55);

    const SmartPurgeResult r = test::await(w.service->smartPurge());
    // Findings come in the order the rows were inserted, which the index checks below rely on.
    ASSERT_EQ(r.pendingReconcile.size(), 2);
    EXPECT_EQ(r.pendingReconcile[0].id, a);
    EXPECT_EQ(*r.pendingReconcile[0].newPath, lone);
    EXPECT_EQ(*r.pendingReconcile[1].newPath, near);
    ASSERT_EQ(r.flaggedMissing.size(), 2);
    EXPECT_EQ(r.flaggedMissing[0].id, c);
    EXPECT_EQ(r.flaggedMissing[1].id, d);
    EXPECT_EQ(w.read(a)->at(1).integer(), 1) << "waits for the user, flagged";

    // Accepting moves the row to the proposed path and clears its missing flag. Declining, as for
    // the second finding, deletes the row.
    EXPECT_TRUE(test::await(w.service->reconcilePossibleRename(r.pendingReconcile[0], true)));
    EXPECT_EQ(w.read(a)->at(0).text(), lone);
    EXPECT_EQ(w.read(a)->at(1).integer(), 0);
    EXPECT_TRUE(test::await(w.service->reconcilePossibleRename(r.pendingReconcile[1], false)));
    EXPECT_FALSE(w.read(b));
    // Accepting a row deleted meanwhile does nothing.
    EXPECT_FALSE(test::await(w.service->reconcilePossibleRename(r.pendingReconcile[1], true)));
}

TEST(SmartPurge, APathTakenByALiveRowDropsTheMissingOne)
{
    PurgeWorld w;
    // One file and two rows that both match it by name. The first row takes the path, so the
    // second cannot be pointed there too.
    const QString moved = w.file(QStringLiteral("New/Same.mkv"), "s");
    const qint64 first = w.row(w.lib + QStringLiteral("/A/Same.mkv"), 1);
    const qint64 second = w.row(w.lib + QStringLiteral("/B/Same.mkv"), 1);
    const SmartPurgeResult r = test::await(w.service->smartPurge());
    ASSERT_EQ(r.repointed.size(), 1);
    EXPECT_EQ(r.repointed[0].id, first);
    EXPECT_EQ(w.read(first)->at(0).text(), moved);
    // The second row is deleted at once yet still appears among the missing findings, so code that
    // handles those findings must cope with an id that no longer has a row.
    EXPECT_FALSE(w.read(second));
    ASSERT_EQ(r.flaggedMissing.size(), 1);
    EXPECT_EQ(r.flaggedMissing[0].id, second);
}

TEST(SmartPurge, AutomaticRunsKeepTheirPeriod)
{
    PurgeWorld w;
    // With no earlier run stored, the first call is due straight away, and its time is kept in
    // milliseconds.
    EXPECT_TRUE(test::await(w.service->maybeAutoSmartPurge()));
    EXPECT_EQ(IntPreference("vtb_last_auto_smart_purge_ms").stored(w.prefs), kNow.toMSecsSinceEpoch());
    w.now = kNow.addSecs(3600);
    EXPECT_FALSE(test::await(w.service->maybeAutoSmartPurge()));
    // Passing true runs the purge although only an hour has gone by, and the period then starts
    // again from this run.
    EXPECT_TRUE(test::await(w.service->maybeAutoSmartPurge(true)));
    // Counted from the forced run, 86399 seconds is one short of a day and is refused. The refusal
    // leaves the stored time alone, so one second later the run is due.
    w.now = kNow.addSecs(3600 + 86399);
    EXPECT_FALSE(test::await(w.service->maybeAutoSmartPurge()));
    w.now = kNow.addSecs(3600 + 86400);
    const jobs::JobBody body = moveDetectionJobBody(w.service.get());
    // The job body reports 1 for a purge that ran.
    EXPECT_EQ(test::await(body()), std::optional<qint64>(1));
}

// The Smart Purge command around the run: what each answer and outcome shows.
struct FlowProbe {
    // Replaces the three points where the flow would face the user, so a test can give the answer
    // in advance and read afterwards what would have been shown.
    explicit FlowProbe(PurgeWorld& w, bool yes) : answer(yes)
    {
        view.show();
        links.service = w.service.get();
        links.processing = &processing;
        // A coroutine lambda reaches its captures through the closure, not through its own frame.
        // The closure is stored in links, so the probe must outlive any flow that is still
        // running.
        links.confirm = [this](QWidget*) -> QCoro::Task<bool> {
            ++confirms;
            co_return answer;
        };
        // The hook receives the bar as a plain pointer and must dispose of it, so the title is
        // copied before the bar is deleted.
        links.showNotice = [this](NoticeBar* bar) {
            notices << bar->title();
            delete bar;
        };
        // Keeps the result and returns at once, so the flow ends without a dialog waiting for
        // input.
        links.showResults = [this](QWidget*, SmartPurgeResult result, std::optional<QString>) -> QCoro::Task<> {
            results << result;
            co_return;
        };
    }
    QWidget view;
    ProcessingCenter processing;
    SmartPurgeFlowLinks links;
    bool answer;
    int confirms = 0;
    QStringList notices;
    QList<SmartPurgeResult> results;
};

TEST(SmartPurgeFlow, TheAnswerAndTheOutcomeDecideWhatIsShown)
{
    {
        // Each case has a world and a probe of its own, so notices and rows do not carry over.
        PurgeWorld w;
        const qint64 gone = w.row(w.lib + QStringLiteral("/Films/Gone.mkv"), 99);
        FlowProbe cancelled(w, false);
        test::await(runSmartPurgeInteractive(&cancelled.view, cancelled.links));
        EXPECT_EQ(cancelled.confirms, 1);
        EXPECT_TRUE(cancelled.notices.isEmpty());
        EXPECT_TRUE(cancelled.results.isEmpty());
        EXPECT_EQ(w.read(gone)->at(1).integer(), 0) << "a cancelled run flags nothing";
    }
    {
        // No rows at all: nothing found and nothing skipped, which is the case where the notice
        // may call the library clean.
        PurgeWorld clean;
        FlowProbe probe(clean, true);
        test::await(runSmartPurgeInteractive(&probe.view, probe.links));
        EXPECT_EQ(probe.notices, QStringList{"Smart Purge complete — library is clean"});
    }
    {
        PurgeWorld w;
        // The run finds nothing here either, but one row could not be checked, so the notice says
        // only that the purge is complete.
        w.row(w.unplugged + QStringLiteral("/Film.mkv"), 5);  // its drive is gone: skipped
        FlowProbe probe(w, true);
        test::await(runSmartPurgeInteractive(&probe.view, probe.links));
        EXPECT_EQ(probe.notices, QStringList{"Smart Purge complete"});
    }
    {
        PurgeWorld w;
        w.row(w.lib + QStringLiteral("/Films/Gone.mkv"), 99);
        FlowProbe probe(w, true);
        test::await(runSmartPurgeInteractive(&probe.view, probe.links));
        // With something to report, the result goes to showResults instead of ending in a plain
        // notice.
        ASSERT_EQ(probe.results.size(), 1);
        EXPECT_EQ(probe.results[0].flaggedMissing.size(), 1);
    }
}

TEST(SmartPurgeFlow, SchedulingCountsOnlyTheMissingAndReportsInTheTaskList)
{
    EXPECT_EQ(removalScheduleTitle(1), "Scheduling 1 missing entry for removal in 15 days");
    EXPECT_EQ(removalScheduleTitle(2), "Scheduling 2 missing entries for removal in 15 days");
    EXPECT_EQ(removeMissingLabel(3), "Remove 3 missing entries in 15 days");
    PurgeWorld w;
    const qint64 kept = w.row(w.lib + QStringLiteral("/Films/A.mkv"), 1, {}, true);
    const qint64 deletedMeanwhile = 4242;
    FlowProbe probe(w, true);
    // The verdict is left at its default, which counts as missing; the title expected below, with
    // two entries, depends on that.
    SmartPurgeFinding missing;
    missing.kind = QStringLiteral("movie");
    missing.id = kept;
    SmartPurgeFinding gone = missing;
    gone.id = deletedMeanwhile;
    SmartPurgeFinding moved = missing;
    moved.verdict = SmartPurgeVerdict::moved;
    // Three findings go in. The moved one is dropped by its verdict, leaving two to schedule, and
    // one of those has no row, so the result is 1.
    const std::optional<qint64> scheduled =
        test::await(scheduleRemovalFromResults(&probe.view, probe.links, {missing, gone, moved}));
    EXPECT_EQ(scheduled, std::optional<qint64>(1)) << "the row deleted meanwhile is not counted";
    const std::optional<BackgroundJobEntry> task = probe.processing.findById("missing_removal_schedule");
    ASSERT_TRUE(task);
    // The title is fixed by the number of findings attempted, while the step and the notice give
    // the number of rows changed: 2 against 1.
    EXPECT_EQ(task->title, "Scheduling 2 missing entries for removal in 15 days");
    EXPECT_EQ(task->state, ProcessingState::done);
    // Only the start of the text is compared, as what follows is not fixed by the test.
    EXPECT_TRUE(task->step.startsWith("1 scheduled in ")) << task->step.toStdString();
    EXPECT_EQ(probe.notices, QStringList{"1 entry scheduled for removal in 15 days"});
    EXPECT_FALSE(w.read(kept)->at(2).isNull());
}

TEST(SmartPurgeFlow, RemoveKeepsAnUnreachableRowAndItsFindingAcceptAlwaysSettles)
{
    PurgeWorld w;
    const qint64 away = w.row(w.unplugged + QStringLiteral("/Old.mkv"), 5, {}, true);
    const qint64 here = w.row(w.lib + QStringLiteral("/Old.mkv"), 5, {}, true);
    // No purge runs in this test, so the state of the roots is brought up to date by hand before
    // the dialog is asked to remove anything.
    test::await(w.health.refreshIfStale(w.sources));
    FlowProbe probe(w, true);
    SmartPurgeResult result;
    SmartPurgeFinding unplugged;
    unplugged.kind = QStringLiteral("movie");
    unplugged.id = away;
    unplugged.oldPath = w.unplugged + QStringLiteral("/Old.mkv");
    unplugged.verdict = SmartPurgeVerdict::renamed;
    unplugged.newPath = w.unplugged + QStringLiteral("/New.mkv");
    // The copies keep the kind, verdict and new path and change only the id and old path, so the
    // outcomes differ by the row and by the root it lies on.
    SmartPurgeFinding reachable = unplugged;
    reachable.id = here;
    reachable.oldPath = w.lib + QStringLiteral("/Old.mkv");
    SmartPurgeFinding vanished = reachable;
    vanished.id = 9999;  // its row was deleted meanwhile
    result.pendingReconcile = {unplugged, reachable, vanished};
    SmartPurgeResultsDialog dialog(result, std::nullopt, probe.links, &probe.view);
    ASSERT_EQ(dialog.pending().size(), 3);

    // The root is absent, so the row is kept. The finding stays in the list too, and the notice
    // tells the user why nothing has gone.
    test::await(dialog.removePossibleRename(unplugged));
    EXPECT_EQ(dialog.pending().size(), 3);
    EXPECT_EQ(probe.notices, QStringList{"Entry kept"});
    EXPECT_TRUE(w.read(away).has_value());

    // The same call on a root that is present deletes the row and takes its finding off the list.
    test::await(dialog.removePossibleRename(reachable));
    EXPECT_EQ(dialog.pending().size(), 2);
    EXPECT_FALSE(w.read(here).has_value());

    // There is no row to update, but the finding is settled all the same; otherwise it would stay
    // in the list with nothing left to act on.
    test::await(dialog.acceptPossibleRename(vanished));
    EXPECT_EQ(dialog.pending(), QList<SmartPurgeFinding>{unplugged});
}

// The result lists show their rows whole in the window's font: a long name
// neither scrolls sideways over the row nor squeezes the list to one line.
TEST(SmartPurgeResults, TheListsShowTheirRowsWholeInASmallWindow)
{
    // Paths are plain text here; no file or row is needed, because the dialog only has to lay the
    // findings out.
    const auto finding = [](const QString& oldName, std::optional<QString> newName) {
        SmartPurgeFinding f;
        f.kind = QStringLiteral("movie");
        f.oldFileName = oldName;
        f.oldPath = QStringLiteral("/media/Films/") + oldName;
        f.newFileName = newName;
        if (newName)
            f.newPath = QStringLiteral("/media/Moved/") + *newName;
        return f;
    };
    SmartPurgeResult result;
    const QString longName = QStringLiteral("A Very Long Film Title That Goes On And On (2001) 1080p BluRay.mkv");
    result.repointed << finding(longName, QStringLiteral("Moved ") + longName);
    for (int i = 0; i < 3; ++i)
        result.flaggedMissing << finding(QStringLiteral("Missing %1 ").arg(i) + longName, std::nullopt);
    for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
        auto* host = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(host, size));
        // On the stack and declared after the window, so it is destroyed before the widgets it was
        // given.
        SmartPurgeResultsDialog dialog(result, std::nullopt, SmartPurgeFlowLinks{}, host, window.get());
        dialog.show();
        // Sizes are final only once the layout has been worked through, so measuring before this
        // would give early values.
        test::settleForShot(&dialog);
        const QList<QListWidget*> lists = dialog.findChildren<QListWidget*>();
        // One list for the single move and one for the three missing entries. The empty group of
        // possible renames gets none.
        ASSERT_EQ(lists.size(), 2);
        for (QListWidget* list : lists) {
            const int rowHeight = list->fontMetrics().height();
            // The font height is the least a row can take, so this is a lower bound: with a height
            // of 16 pixels, three rows need a viewport of at least 48.
            EXPECT_GE(list->viewport()->height(), rowHeight * list->count()) << list->objectName().toStdString();
            EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << list->objectName().toStdString();
        }
    }
}

}  // namespace
