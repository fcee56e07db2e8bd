// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "tests/naming/NamingTestPrint.h"
#include "tests/naming/run/RunWorld.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace pel;
using namespace pel::runtest;

namespace {

QString entryText(const TrackRecordEntry& e, const QString& library)
{
    // The extra 1 drops the slash after the folder: with library "/t/lib", "/t/lib/a.mkv" becomes
    // "a.mkv". A path that does not start with the library stays whole, so a file that ended up
    // elsewhere shows in the comparison.
    const auto rel = [&library](const QString& p) { return p.startsWith(library) ? p.mid(library.size() + 1) : p; };
    QString details = e.details.value_or(QString());
    // The details are JSON text that can hold full paths too, so the folder is cut out of them
    // wherever it occurs.
    details.replace(library + u'/', QString());
    // The details and the space before them are added only when there are some, so a plain rename
    // ends with its change type.
    return rel(e.sourcePath) + QStringLiteral(" -> ") + rel(e.targetPath) + u' ' + e.changeType +
           (details.isEmpty() ? QString() : u' ' + details);
}

}  // namespace

// The full successful run: files, progress, track record, audit, saved decisions, library row,
// notification and journal are all compared after one call.
TEST(RenameRun, RenamesReadyItemsInOrderWithTheirSidecarsAndRecords)
{
    World w;
    w.file(QStringLiteral("a.mkv"), "video a");
    w.file(QStringLiteral("a.en.srt"));
    w.file(QStringLiteral("a.nfo"));
    w.file(QStringLiteral("a.jpg"));
    w.file(QStringLiteral("a.txt"));
    w.file(QStringLiteral("b.mkv"), "video b");
    const qint64 a = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("Alpha (2001).mkv"));
    const qint64 b = w.addItem(QStringLiteral("b.mkv"), QStringLiteral("Beta (2002).mkv"));
    // This row points at the same file as the one before but is still in review. The run has to
    // leave it out by its status, without taking the shared file for a clash.
    const qint64 waiting =
        w.addItem(QStringLiteral("b.mkv"), QStringLiteral("Other.mkv"), QStringLiteral("Movie"), queue_status::review);
    // The decision is stored under the file's path, so it is lost to the film unless the run moves
    // it to the new path.
    DismissalMap decisions;
    decisions.insert(w.library + QStringLiteral("/a.mkv"), DismissalOutcome::accepted);
    syncWait(w.reviews->save(decisions));
    db::LibraryMovie movie;
    movie.filePath = w.library + QStringLiteral("/a.mkv");
    movie.fileName = QStringLiteral("a.mkv");
    movie.extension = QStringLiteral(".mkv");
    movie.title = QStringLiteral("Alpha");
    syncWait(w.database->upsertLibraryMovie(movie));

    // Collects the progress states in order as "done/total name status". A missing name is written
    // as "-", and an idle state has an empty status, which is why its line ends in a space.
    QStringList progress;
    QObject::connect(&w.service->state(), &RenameRunState::changed, [&] {
        const RenameProgress& p = w.service->state().renameProgress();
        const QString line =
            QStringLiteral("%1/%2 %3 %4").arg(p.done).arg(p.total).arg(p.currentName.value_or("-"), p.statusText);
        // The signal can fire without the progress having changed. Dropping repeats makes the test
        // depend on the order of the states and not on how many signals were sent.
        if (progress.isEmpty() || progress.last() != line)
            progress.append(line);
    });

    // The ids are passed as b, a although a was added first, so the results below show that the
    // order of the argument counts. The item in review adds nothing to the 2.
    EXPECT_EQ(w.run({b, a, waiting}), 2);

    // All files that share the video's stem follow it except a.txt, whose extension is not one
    // that the run takes along.
    EXPECT_EQ(w.disk(), (QStringList{"Alpha (2001).en.srt", "Alpha (2001).jpg", "Alpha (2001).mkv", "Alpha (2001).nfo",
                                     "Beta (2002).mkv", "a.txt"}));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/Alpha (2001).mkv")), QByteArray("video a"));
    EXPECT_FALSE(w.item(a));
    EXPECT_FALSE(w.item(b));
    EXPECT_EQ(w.item(waiting)->status, queue_status::review);
    // The total is 2 from the first counted line on, so the item in review is dropped before
    // counting starts. The last line shows the progress set back to idle.
    EXPECT_EQ(progress,
              (QStringList{"0/0 - ", "0/2 - Starting...", "1/2 b.mkv Renaming...", "2/2 a.mkv Renaming...", "0/0 - "}));

    const QList<TrackRecordEntry> entries = w.entries();
    QStringList texts;
    for (const TrackRecordEntry& e : entries)
        texts.append(entryText(e, w.library));
    // Each video comes before the files that follow it. A subtitle names its video under
    // "subtitleOf", the other companions under "sidecarOf".
    EXPECT_EQ(texts, (QStringList{"b.mkv -> Beta (2002).mkv rename", "a.mkv -> Alpha (2001).mkv rename",
                                  R"(a.en.srt -> Alpha (2001).en.srt rename {"subtitleOf":"Alpha (2001).mkv"})",
                                  R"(a.jpg -> Alpha (2001).jpg rename {"sidecarOf":"Alpha (2001).mkv"})",
                                  R"(a.nfo -> Alpha (2001).nfo rename {"sidecarOf":"Alpha (2001).mkv"})"}));
    // One run is one batch: the entries of both films carry the same batch id.
    for (const TrackRecordEntry& e : entries) {
        EXPECT_EQ(e.batchId, entries.first().batchId);
        EXPECT_EQ(e.source, QStringLiteral("Sortbay"));
        EXPECT_EQ(e.sourceDirectory, w.library);
    }
    // One entry for b.mkv and four for a.mkv with its three companions.
    EXPECT_EQ(w.trackRecord->entries().size(), 5);

    // The video and its subtitle are audited; other sidecars are not.
    ASSERT_EQ(w.audit.entries.size(), 3);
    // In each audit tuple, element 1 is the new path and element 2 the JSON details. The order is
    // b's video, a's subtitle, then a's video, so a subtitle is audited before the film it belongs
    // to.
    EXPECT_EQ(std::get<1>(w.audit.entries[0]), w.library + QStringLiteral("/Beta (2002).mkv"));
    EXPECT_EQ(std::get<2>(w.audit.entries[1])["changeType"], "subtitle-sidecar");
    EXPECT_EQ(std::get<2>(w.audit.entries[2])["from"], (w.library + QStringLiteral("/a.mkv")).toStdString());
    EXPECT_EQ(std::get<2>(w.audit.entries[2])["changeType"], "rename");

    // The decision has to be moved, not copied: the new path holds it and the old path has no
    // value any more.
    const DismissalMap carried = syncWait(w.reviews->load());
    EXPECT_EQ(carried.value(w.library + QStringLiteral("/Alpha (2001).mkv")), DismissalOutcome::accepted);
    EXPECT_FALSE(carried.value(w.library + QStringLiteral("/a.mkv")));
    const QList<db::LibraryMovie> movies = syncWait(w.database->selectRecords<db::LibraryMovie>());
    EXPECT_EQ(movies[0].filePath, w.library + QStringLiteral("/Alpha (2001).mkv"));

    // The notification may come after the run has returned, so the test waits for it. Pending work
    // is then drained so that a surplus event would be caught by the size check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.notifications.events.isEmpty(); }, 10000));
    test::drainPendingWork();
    ASSERT_EQ(w.notifications.events.size(), 1);
    EXPECT_EQ(w.notifications.events[0].first, QStringLiteral("renameBatchComplete"));
    EXPECT_EQ(w.notifications.events[0].second, (QVariantMap{{"renamed", 2}, {"failed", 0}, {"total", 2}}));
    // The notes kept while files are renamed are gone once everything is recorded. A file left
    // here would be work for the next recovery.
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
}

// Seven items that must not be renamed, for six different reasons, go through one run. One blocked
// item must not stop the others from being judged.
TEST(RenameRun, ItemsThatCannotBeRenamedKeepTheirFileAndSayWhy)
{
    World w;
    w.file(QStringLiteral("c1.mkv"), "c1");
    w.file(QStringLiteral("c2.mkv"), "c2");
    w.file(QStringLiteral("taken.mkv"), "t");
    w.file(QStringLiteral("Taken (1999).mkv"), "already there");
    w.file(QStringLiteral("same.mkv"));
    w.file(QStringLiteral("noname.mkv"));
    w.file(QStringLiteral("escape.mkv"));
    // Both items claim Twin.mkv. The first must not win by coming first: both become conflicts and
    // both files stay.
    const qint64 c1 = w.addItem(QStringLiteral("c1.mkv"), QStringLiteral("Twin.mkv"));
    const qint64 c2 = w.addItem(QStringLiteral("c2.mkv"), QStringLiteral("Twin.mkv"));
    // Only the queue row exists; no gone.mkv is written to the library.
    const qint64 gone = w.addItem(QStringLiteral("gone.mkv"), QStringLiteral("Gone.mkv"));
    const qint64 taken = w.addItem(QStringLiteral("taken.mkv"), QStringLiteral("Taken (1999).mkv"));
    const qint64 same = w.addItem(QStringLiteral("same.mkv"), QStringLiteral("same.mkv"));
    const qint64 noName = w.addItem(QStringLiteral("noname.mkv"), std::nullopt);
    // The parent step would put the file outside its source folder. The run must refuse the name,
    // not shorten it to something that fits.
    const qint64 escape = w.addItem(QStringLiteral("escape.mkv"), QStringLiteral("../escape.mkv"));
    // Taken before the run, so the comparison afterwards finds a moved file as well as a stray new
    // one.
    const QStringList before = w.disk();

    EXPECT_EQ(w.run({c1, c2, gone, taken, same, noName, escape}), 0);
    EXPECT_EQ(w.disk(), before);
    EXPECT_EQ(readAll(w.library + QStringLiteral("/Taken (1999).mkv")), QByteArray("already there"));

    struct Expect {
        qint64 id;
        const QString& status;
        QString log;
    };
    // A clash over a name, in the batch or on disk, is a conflict; an item that cannot be
    // processed at all is an error. A name that is already right is noAction and has no log text.
    const Expect expected[] = {
        {c1, queue_status::conflict,
         "Another file in this batch would get the same name, so neither was renamed. Change one of the names and "
         "rename again."},
        {c2, queue_status::conflict,
         "Another file in this batch would get the same name, so neither was renamed. Change one of the names and "
         "rename again."},
        {gone, queue_status::error,
         "File not found on disk — it may have been moved, renamed, or deleted outside PEL.\nLast known location: " +
             w.library + "/gone.mkv\nRemove the item from the list, or re-import it from its new location."},
        {taken, queue_status::conflict,
         "A file with this name is already in the folder, so this one was not renamed. Nothing was overwritten."},
        {same, queue_status::noAction, QString()},
        {noName, queue_status::error,
         "This item has no proposed name, so it was not renamed. Match it again or type a name, then rename again."},
        {escape, queue_status::error, "Target path escapes source directory — possible path traversal"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        const std::optional<db::MediaItem> row = w.item(e.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, e.status);
        EXPECT_EQ(row->errorLog.value_or(QString()), e.log);
    }
    // A missing file also loses its proposed name, unlike the other failed items, whose logs are
    // all that is compared here.
    EXPECT_FALSE(w.item(gone)->newName);
    EXPECT_TRUE(w.entries().isEmpty());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.notifications.events.isEmpty(); }, 10000));
    test::drainPendingWork();
    ASSERT_EQ(w.notifications.events.size(), 1);  // nothing renamed: no batch notice
    EXPECT_EQ(w.notifications.events[0].first, QStringLiteral("renameError"));
    // Of the 7 items only the 3 errors count as failed (gone, noName, escape); the 3 conflicts and
    // the unchanged one do not. firstError is the first line of the log of the first error in run
    // order, without the last known location.
    EXPECT_EQ(w.notifications.events[0].second,
              (QVariantMap{{"failed", 3},
                           {"total", 7},
                           {"firstError",
                            "File not found on disk — it may have been moved, renamed, or deleted outside PEL."}}));
}

TEST(RenameRun, AFileThatAppearsAtTheTargetIsNeverOverwritten)
{
    World w;
    w.file(QStringLiteral("race.mkv"), "mine");
    w.file(QStringLiteral("race.en.srt"), "sub");
    w.file(QStringLiteral("other.mkv"), "other");
    w.file(QStringLiteral("other.en.srt"), "other sub");
    // A sidecar whose new name is taken stays, and the run names it.
    w.file(QStringLiteral("other.nfo"), "other nfo");
    // This name is taken before the run starts, whereas the subtitle's target below turns up
    // during it. Both ways have to end in a reported failure.
    w.file(QStringLiteral("Other.nfo"), "someone's nfo");
    const qint64 race = w.addItem(QStringLiteral("race.mkv"), QStringLiteral("Race.mkv"));
    const qint64 other = w.addItem(QStringLiteral("other.mkv"), QStringLiteral("Other.mkv"));
    const QString target = w.library + QStringLiteral("/Race.mkv");
    // The path given to the hook is the video's new path. That is why the subtitle's target is
    // created when the step "noted" arrives for Other.mkv.
    w.hook = [&](const QString& step, const QString& path) {
        if (step == QLatin1String("checked") && path == target)
            writeAll(target, "arrived meanwhile");
        // The subtitle's target appears between its plan and its rename.
        if (step == QLatin1String("noted") && path == w.library + QStringLiteral("/Other.mkv"))
            writeAll(w.library + QStringLiteral("/Other.en.srt"), "arrived too");
    };
    // Only other.mkv counts: a video is renamed even when none of its companions can follow.
    EXPECT_EQ(w.run({race, other}), 1);
    EXPECT_EQ(readAll(target), QByteArray("arrived meanwhile"));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/race.mkv")), QByteArray("mine"));
    EXPECT_EQ(w.item(race)->status, queue_status::conflict);
    // A clash met at the last moment gives the same status and text as one found while planning.
    EXPECT_EQ(w.item(race)->errorLog, QStringLiteral("A file with this name is already in the folder, so this one "
                                                     "was not renamed. Nothing was overwritten."));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/Other.en.srt")), QByteArray("arrived too"));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/other.en.srt")), QByteArray("other sub"));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/other.nfo")), QByteArray("other nfo"));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/Other.nfo")), QByteArray("someone's nfo"));
    // The subtitle's failure comes before the other companion's. The two are worded differently:
    // the first reason holds only the file name, the second the full path.
    const QList<SidecarRenameOutcome> failures = w.service->state().subtitleRenameFailures();
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0].reason, QStringLiteral("a file called Other.en.srt already exists"));
    EXPECT_EQ(failures[1].source, w.library + QStringLiteral("/other.nfo"));
    EXPECT_EQ(failures[1].reason,
              QStringLiteral("A file is already there: ") + w.library + QStringLiteral("/Other.nfo"));
}

// Checks that the folder layout is applied to the video and its companions, and that switching
// subtitles off keeps back the subtitle alone.
TEST(RenameRun, LayoutFoldersAndTheSubtitleSwitch)
{
    World w;
    syncWait(TextPreference("organize_tv").store(w.prefs, QStringLiteral("showSeason")));
    syncWait(BoolPreference("rename_subtitles_with_video").store(w.prefs, false));
    w.file(QStringLiteral("show.s01e02.mkv"));
    w.file(QStringLiteral("show.s01e02.en.srt"));
    w.file(QStringLiteral("show.s01e02.nfo"));
    // Season and episode are left unset, so they have to be read from "s01e02" in the file name.
    db::MediaItem row;
    row.originalPath = w.library + QStringLiteral("/show.s01e02.mkv");
    row.fileName = QStringLiteral("show.s01e02.mkv");
    row.extension = QStringLiteral(".mkv");
    row.type = QStringLiteral("TV");
    row.status = queue_status::ready;
    // A name that must not appear in the result: the run builds the name again from the show, the
    // numbers and the episode title.
    row.newName = QStringLiteral("stale.mkv");
    row.candidatesJson = QStringLiteral(R"([{"id":5,"name":"The Show"}])");
    row.episodeTitle = QStringLiteral("Second");
    const qint64 id = syncWait(w.database->putMediaItem(row));

    EXPECT_EQ(w.run({id}), 1);
    // The show comes from the candidates, S01E02 from the file name and "Second" from the row; the
    // season also gives the folder "Season 01". The .nfo moves along, while the .srt stays under
    // its old name.
    EXPECT_EQ(w.disk(),
              (QStringList{"TV Shows/The Show/Season 01/The Show - S01E02 - Second.mkv",
                           "TV Shows/The Show/Season 01/The Show - S01E02 - Second.nfo", "show.s01e02.en.srt"}));
    const QList<TrackRecordEntry> entries = w.entries();
    ASSERT_EQ(entries.size(), 2);
    // The change type is "move" because the folder changes. A new name in the same folder is
    // recorded as "rename".
    EXPECT_EQ(entries[0].changeType, QStringLiteral("move"));
    EXPECT_EQ(entries[1].changeType, QStringLiteral("move"));
}

// The name of an episode is built afresh at the time of the run. Each case shows which source
// wins: the file name, the pinned numbers, or the stored name.
TEST(RenameRun, EpisodeNamesAreRefreshedWithoutLosingWhatWasPinned)
{
    struct Case {
        const char* name;
        const char* file;
        // An empty value leaves the number to be read from the file name.
        std::optional<qint64> season, episode, episodeEnd;
        bool pinned;
        bool custom;
        const char* multiMode;
        const char* expected;
    };
    // With 2 and 5 pinned, x.s01e03.mkv becomes S02E05. For S01E03-E04 the mode "none" leaves the
    // title out. A custom name is kept, and so is the stored one when the file name yields no
    // episode.
    const Case cases[] = {
        {"parsed", "x.s01e03.mkv", std::nullopt, std::nullopt, std::nullopt, false, false, "first",
         "Show - S01E03 - Title.mkv"},
        {"pinned season and episode stay", "x.s01e03.mkv", 2, 5, std::nullopt, true, false, "first",
         "Show - S02E05 - Title.mkv"},
        {"multi-episode without title", "x.S01E03-E04.mkv", std::nullopt, std::nullopt, std::nullopt, false, false,
         "none", "Show - S01E03E04.mkv"},
        {"custom name kept", "x.s01e03.mkv", std::nullopt, std::nullopt, std::nullopt, false, true, "first",
         "Stored.mkv"},
        {"no longer parses", "plain name.mkv", std::nullopt, std::nullopt, std::nullopt, false, false, "first",
         "Stored.mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new World per case, so that neither files nor the title mode carry over to the next.
        World w;
        syncWait(TextPreference("multi_ep_title_mode").store(w.prefs, QString::fromLatin1(c.multiMode)));
        w.file(QString::fromLatin1(c.file));
        db::MediaItem row;
        row.originalPath = w.library + u'/' + QString::fromLatin1(c.file);
        row.fileName = QString::fromLatin1(c.file);
        row.extension = QStringLiteral(".mkv");
        row.type = QStringLiteral("TV");
        row.status = queue_status::ready;
        // A marker: it can only turn up on disk when the run did not build a name of its own.
        row.newName = QStringLiteral("Stored.mkv");
        row.candidatesJson = QStringLiteral(R"([{"name":"Show"}])");
        row.episodeTitle = QStringLiteral("Title");
        row.season = c.season;
        row.episode = c.episode;
        row.episodeEnd = c.episodeEnd;
        row.manualOverride = c.pinned;
        row.customNameApplied = c.custom;
        const qint64 id = syncWait(w.database->putMediaItem(row));
        EXPECT_EQ(w.run({id}), 1);
        EXPECT_EQ(w.disk(), QStringList{QString::fromUtf8(c.expected)});
    }
}

// An episode already in the library keeps its row through the rename, which then shows the title of the match the
// item was renamed by, whether or not the new name holds it.
TEST(RenameRun, AnEpisodesLibraryRowTakesTheTitleOfItsMatch)
{
    World w;
    w.file(QStringLiteral("x.s01e03.mkv"), "episode");
    db::LibraryEpisode episode;
    episode.filePath = w.library + QStringLiteral("/x.s01e03.mkv");
    episode.fileName = QStringLiteral("x.s01e03.mkv");
    episode.extension = QStringLiteral(".mkv");
    episode.showName = QStringLiteral("Show");
    episode.season = 1;
    episode.episode = 3;
    syncWait(w.database->upsertLibraryEpisode(episode));
    db::MediaItem row;
    row.originalPath = episode.filePath;
    row.fileName = episode.fileName;
    row.extension = QStringLiteral(".mkv");
    row.type = QStringLiteral("TV");
    row.status = queue_status::ready;
    row.newName = QStringLiteral("Show - S01E03.mkv");
    // The custom name keeps the title out of the file name, so the library row can only get it
    // from the match.
    row.customNameApplied = true;
    // The spaces around the title are deliberate: the library row is expected to hold it trimmed.
    row.episodeTitle = QStringLiteral(" Low Tide ");
    row.season = 1;
    row.episode = 3;
    const qint64 id = syncWait(w.database->putMediaItem(row));
    EXPECT_EQ(w.run({id}), 1);
    EXPECT_EQ(w.disk(), QStringList{QStringLiteral("Show - S01E03.mkv")});
    // Looked up by the new path, so this fails too if the row did not follow the file.
    const std::optional<db::LibraryEpisode> after =
        syncWait(w.database->episodeByPath(w.library + QStringLiteral("/Show - S01E03.mkv")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->episodeTitle, QStringLiteral("Low Tide"));
}

// Shutdown waits for counted work only: a run started from a screen must be
// counted for its whole length, not just its start.
TEST(RenameRun, TheWholeRunIsCountedWorkWhoeverStartsIt)
{
    World w;
    w.file(QStringLiteral("a.mkv"));
    const qint64 id = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("A.mkv"));
    // Shared and atomic, because the hook can run on a pool thread while the counter is changed
    // elsewhere.
    auto counted = std::make_shared<std::atomic<int>>(0);
    auto renamedWhileCounted = std::make_shared<std::atomic<bool>>(false);
    // The count goes down only after the awaited work has ended. The captured pointer is read
    // again at that point, so this function object has to outlive the coroutine; the work itself
    // is a parameter by value and is kept in the coroutine's frame.
    w.runTracked = [counted](std::function<QCoro::Task<>()> work) -> QCoro::Task<> {
        ++*counted;
        co_await work();
        --*counted;
    };
    // Looks at the count at the moment a file has just been renamed. If only the start of the run
    // were counted, it would be back at 0 by then.
    w.hook = [counted, renamedWhileCounted](const QString& step, const QString&) {
        if (step == QLatin1String("renamed"))
            *renamedWhileCounted = *counted > 0;
    };
    // World has already made a service before runTracked is set, so it is made again to take the
    // function up.
    w.makeService();
    EXPECT_EQ(w.run({id}), 1);
    EXPECT_TRUE(*renamedWhileCounted);
    EXPECT_EQ(*counted, 0);
}

// A run that cannot read the chosen names must refuse as a whole, since going on would give files
// wrong names without any error.
TEST(RenameRun, NothingStartsWhenChosenNamesCannotBeRead)
{
    World w;
    w.file(QStringLiteral("a.mkv"));
    const qint64 id = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("A.mkv"));
    w.chosenReadable = false;
    EXPECT_EQ(w.run({id}), 0);
    EXPECT_EQ(w.service->state().renameRunMessage(),
              QStringLiteral("PEL could not read the names you chose for shows and films, so nothing was renamed: it "
                             "would have used the service's names instead. Try again; if it keeps happening, restart "
                             "PEL."));
    // The refusal must also end the running state, and the item stays ready, so the same run can
    // simply be asked for again.
    EXPECT_FALSE(w.service->state().renameRunning());
    EXPECT_EQ(w.disk(), QStringList{"a.mkv"});
    EXPECT_EQ(w.item(id)->status, queue_status::ready);
}

// The audit write fails after the file has its new name and its row has left the queue. There is
// no item left to carry the error, so the notification has to tell it.
TEST(RenameRun, UnguardedStepFailureMarksTheItemButTheRenameStands)
{
    World w;
    w.file(QStringLiteral("a.mkv"));
    const qint64 id = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("A.mkv"));
    w.audit.fail = true;
    EXPECT_EQ(w.run({id}), 1);
    EXPECT_EQ(w.disk(), QStringList{"A.mkv"});
    EXPECT_FALSE(w.item(id));  // the row had already left the queue
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.notifications.events.size() >= 2; }, 10000));
    test::drainPendingWork();
    ASSERT_EQ(w.notifications.events.size(), 2);
    // One item is counted twice here, as 1 renamed and 1 failed, because the rename stands
    // although a later write did not succeed.
    EXPECT_EQ(w.notifications.events[0].second.value("renamed"), 1);
    EXPECT_EQ(w.notifications.events[0].second.value("failed"), 1);
    // Told as a write that failed after the rename, with its reason.
    const QString first = w.notifications.events[1].second.value("firstError").toString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("The file was renamed to "))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("audit table is locked"))) << first.toStdString();
}

TEST(RenameRun, ARenameWhoseRecordsFailIsReportedAndRecordedAtTheNextStart)
{
    World w;
    w.file(QStringLiteral("a.mkv"), "video");
    w.file(QStringLiteral("a.en.srt"), "cues");
    w.file(QStringLiteral("a.nfo"), "nfo");
    const qint64 id = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("A.mkv"));
    // A failed WAL write or a full disk, as the database reports it.
    const auto refuse = [&w](bool on) {
        // The trigger makes SQLite itself abort each insert into this table with the given text,
        // so the run meets a real statement error. Reads and writes of other tables still work,
        // which lets the item be marked.
        syncWait(
            w.database->execute(on ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON track_record_entries BEGIN "
                                                    "SELECT RAISE(ABORT, 'database or disk is full'); END")
                                   : QStringLiteral("DROP TRIGGER refuse"),
                                {}, db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert}));
    };
    // Switched on only after the item is queued, and off again before the recovery, which has to
    // insert into the same table.
    refuse(true);
    EXPECT_EQ(w.run({id}), 0);  // renamed on disk, but not reported as renamed
    EXPECT_EQ(w.disk(), (QStringList{"A.en.srt", "A.mkv", "A.nfo"}));
    EXPECT_EQ(w.service->state().trackRecordWriteFailures(), QStringList{"A.mkv"});
    ASSERT_TRUE(w.item(id));
    EXPECT_EQ(w.item(id)->status, queue_status::error);
    EXPECT_TRUE(w.item(id)->errorLog.value_or(QString()).startsWith(
        QStringLiteral("The file was renamed, but its Track Record entry could not be saved")));
    // None of the three files is recorded, and nothing is audited either: no record may claim a
    // rename that the track record does not hold.
    EXPECT_TRUE(w.entries().isEmpty());
    EXPECT_TRUE(w.audit.entries.isEmpty());
    EXPECT_EQ(QDir(w.journal->folder()).entryList(QDir::Files).size(), 3);  // the item's notes stay
    // Gives a surplus notification time to arrive. Only the error is expected, as a run that
    // counts 0 renamed sends no batch notice.
    test::await(QCoro::sleepFor(std::chrono::milliseconds(20)));
    ASSERT_EQ(w.notifications.events.size(), 1);
    EXPECT_EQ(w.notifications.events[0].first, QStringLiteral("renameError"));

    // The next start writes what the run could not.
    refuse(false);
    // Recovery works from the notes left in the journal: it writes the three entries, takes the
    // item off the queue and removes the notes.
    syncWait(w.journal->recover());
    EXPECT_TRUE(QDir(w.journal->folder()).entryList(QDir::Files).isEmpty());
    const QList<TrackRecordEntry> entries = w.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].sourcePath, w.library + QStringLiteral("/a.mkv"));
    EXPECT_EQ(entries[0].targetPath, w.library + QStringLiteral("/A.mkv"));
    EXPECT_FALSE(w.item(id));
}

TEST(RenameRun, CompliancecacheForgetsRenamedFiles)
{
    World w;
    w.file(QStringLiteral("a.mkv"));
    const qint64 id = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("A.mkv"));
    ComplianceReport report;
    report.totalFiles = 10;
    report.compliantFiles = 8;
    report.deviatingFiles = 2;
    // The "/./" makes this path differ as text from the one the run renames. It is found only if
    // paths are cleaned before they are compared.
    report.deviations = {{w.library + QStringLiteral("/./a.mkv"), "a.mkv", "A.mkv", false, "movie", 1},
                         {w.library + QStringLiteral("/b.mkv"), "b.mkv", "B.mkv", false, "movie", 2}};
    syncWait(ComplianceCacheService::write(w.appData, report));
    EXPECT_EQ(w.run({id}), 1);
    ASSERT_TRUE(w.compliance.value());
    // The renamed file moves from deviating to compliant: 8 becomes 9 and the two deviations
    // become one.
    EXPECT_EQ(w.compliance.value()->compliantFiles, 9);
    EXPECT_EQ(w.compliance.value()->deviations.size(), 1);
    // The report on disk and the one in memory have to change together, or a restart would bring
    // the old numbers back.
    EXPECT_EQ(syncWait(ComplianceCacheService::read(w.appData)), w.compliance.value());
}

TEST(RenameRun, ArrivalsRenameOnlyWhenReadyAndASecondRunWaits)
{
    World w;
    w.file(QStringLiteral("ready.mkv"));
    w.file(QStringLiteral("review.mkv"));
    const qint64 ready = w.addItem(QStringLiteral("ready.mkv"), QStringLiteral("Ready.mkv"));
    const qint64 review = w.addItem(QStringLiteral("review.mkv"), QStringLiteral("Review.mkv"), QStringLiteral("Movie"),
                                    queue_status::review);
    LogLines log;
    // Holds only an item in review. The set has to be emptied all the same, or the same arrivals
    // would be tried again at each flush.
    QSet<qint64> pending{review};
    syncWait(w.service->flushPendingArrivals(&pending));
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[Watchfolder] No arrival resolved to a confirmed match")));

    // Arrivals: only the ready one is renamed.
    EXPECT_EQ(syncWait(w.service->autoRenameArrivals({ready, review})), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Watchfolder] Auto-renaming 1 item(s)")));
    EXPECT_EQ(w.item(review)->status, queue_status::review);

    // Two runs asked at once: the second starts when the first has ended.
    w.file(QStringLiteral("later.mkv"));
    w.file(QStringLiteral("last.mkv"));
    const qint64 later = w.addItem(QStringLiteral("later.mkv"), QStringLiteral("Later.mkv"));
    const qint64 last = w.addItem(QStringLiteral("last.mkv"), QStringLiteral("Last.mkv"));
    QStringList order;
    w.hook = [&](const QString& step, const QString& path) {
        if (step == QLatin1String("renamed"))
            order.append(QFileInfo(path).fileName());
    };
    // -1 means that the run has not ended; 0 would not do, as it is a possible result.
    int first = -1, second = -1;
    // Neither call is awaited, so the second is made while the first may still be under way. It
    // has to wait its turn and still return its own count, not be refused.
    QCoro::connect(w.service->renameReady({later}), w.service.get(), [&](int n) { first = n; });
    QCoro::connect(w.service->renameReady({last}), w.service.get(), [&](int n) { second = n; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return first >= 0 && second >= 0; }, 5000));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The hook notes each file as it is renamed, so this order shows that the runs did not
    // overlap.
    EXPECT_EQ(order, (QStringList{"Later.mkv", "Last.mkv"}));
}

TEST(RenameRun, ServerRescanAndCounters)
{
    World w;
    LogLines log;
    // With no server set up there is nothing to refresh, and nothing is logged about it.
    syncWait(w.service->refreshMediaServerLibraries());
    EXPECT_FALSE(log.contains(QStringLiteral("[AppController]")));
    db::ServerConnectionRow tautulli;
    tautulli.serverType = QStringLiteral("tautulli");
    tautulli.name = QStringLiteral("Stats");
    tautulli.url = QStringLiteral("http://127.0.0.2:8181");
    // This type is turned away because it cannot rescan a library; the log says skipped, not
    // failed.
    EXPECT_FALSE(syncWait(w.service->refreshSingleServer(tautulli)));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[AppController] refreshSingleServer skipped Stats: tautulli has no library-rescan API")));
    db::ServerConnectionRow plex = tautulli;
    plex.serverType = QStringLiteral("plex");
    plex.name = QStringLiteral("Home");
    // Same address but a type that can rescan, so the request is tried. Its failure comes back as
    // false with a log line, not as an exception.
    EXPECT_FALSE(syncWait(w.service->refreshSingleServer(plex)));
    EXPECT_TRUE(log.contains(QStringLiteral("[AppController] refreshSingleServer Home (plex): failed")));

    RenameTelemetry telemetry;
    // Neither switch is on yet, so the call must write nothing at all, not even a counter of 0.
    syncWait(telemetry.countRename(w.prefs, QStringLiteral("tv")));
    EXPECT_TRUE(w.prefs.values.isEmpty());
    telemetry.initialised = telemetry.telemetryOptIn = true;
    syncWait(telemetry.countRename(w.prefs, QStringLiteral("tv")));
    // A type without a counter of its own is counted as unknown. The lifetime counter rises for
    // both, so 1 and 1 make 2.
    syncWait(telemetry.countRename(w.prefs, QStringLiteral("odd")));
    EXPECT_EQ(IntPreference("usage_stats_renames_tv").stored(w.prefs), 1);
    EXPECT_EQ(IntPreference("usage_stats_renames_unknown").stored(w.prefs), 1);
    EXPECT_EQ(IntPreference("usage_stats_renames_lifetime").stored(w.prefs), 2);
}

// The service goes while a rename is under way on a pool thread: the rename
// finishes without reaching back into it, and the next start records it.
TEST(RenameRun, AServiceDestroyedMidRenameIsNotTouchedAgain)
{
    World w;
    w.file(QStringLiteral("a.mkv"), "video");
    const qint64 id = w.addItem(QStringLiteral("a.mkv"), QStringLiteral("A.mkv"));
    // The hook runs on the pool thread and blocks until the main thread has destroyed the service,
    // so the service is gone before the file is renamed. On the main thread itself this kind of
    // connection would deadlock.
    w.hook = [&w](const QString& step, const QString&) {
        if (step == QLatin1String("checked"))
            QMetaObject::invokeMethod(
                qApp, [&w] { w.service.reset(); }, Qt::BlockingQueuedConnection);
    };
    // The task is held apart from the service, which will not exist when it ends. syncWait keeps
    // the event loop going, and the queued reset needs that to run.
    QCoro::Task<int> running = w.service->renameReady({id});
    EXPECT_EQ(syncWait(std::move(running)), 1);
    EXPECT_FALSE(w.service);
    EXPECT_EQ(w.disk(), QStringList{"A.mkv"});

    // Cleared first, since the old hook would destroy the new service at its next "checked" step.
    w.hook = nullptr;
    w.makeService();
    // The file was renamed with nobody left to record it. The journal's note is enough to write
    // the entry and take the item off the queue.
    syncWait(w.journal->recover());
    const QList<TrackRecordEntry> entries = w.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].targetPath, w.library + QStringLiteral("/A.mkv"));
    EXPECT_FALSE(w.item(id));
}
