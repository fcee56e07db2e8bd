// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using namespace pel;
using pel::trtest::content;
using pel::trtest::StoreFixture;

// Records the order of the calls the undo hands to other owners.
class RecordingUndo : public DatabaseUndoServices {
public:
    explicit RecordingUndo(StoreFixture& f)
        : DatabaseUndoServices(*f.database.database, f.preferences, f.locks, *f.folderRenames)
    {}
    QStringList calls;
    int restoredRemovals = 0;
    QCoro::Task<LibraryRemovalUndoOutcome> undoLibraryRemovals(QList<TrackRecordEntry> entries) override
    {
        QStringList names;
        for (const TrackRecordEntry& e : entries)
            names.push_back(e.originalFileName);
        calls.push_back(QStringLiteral("removals:") + names.join(u','));
        co_return LibraryRemovalUndoOutcome{{}, int(entries.size())};
    }
    QCoro::Task<std::optional<QString>> undoTitleOverride(TrackRecordEntry e) override
    {
        calls.push_back(QStringLiteral("name:") + e.originalFileName);
        co_return std::nullopt;
    }
};

TEST(TrackRecordUndo, FollowsAChainAndUndoesNewestFirst)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString a = f.library + QStringLiteral("/A.mkv"), b = f.library + QStringLiteral("/B.mkv");
    const QString c = f.file(QStringLiteral("sub/C.mkv"), "bytes");
    const qint64 first = f.record(a, b, change_type::rename, 10);
    const qint64 second = f.record(b, c, change_type::move, 5);

    // Only the first: the file now at C goes back to A; the second stays active.
    TrackRecordUndoResult r = test::await(store->undo({first}));
    EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(r.undone, 1);
    EXPECT_EQ(content(a), "bytes");
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_TRUE(f.entry(first).revertedAt);
    EXPECT_FALSE(f.entry(second).revertedAt);
    EXPECT_EQ(store->entries().size(), 2);

    // Undone once: a second undo of it does nothing and says nothing.
    r = test::await(store->undo({first}));
    EXPECT_EQ(r.undone, 0);
    EXPECT_TRUE(r.failures.isEmpty());
}

TEST(TrackRecordUndo, BothOfAChainGoBackInTurn)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString a = f.library + QStringLiteral("/A.mkv"), b = f.library + QStringLiteral("/B.mkv");
    const QString c = f.file(QStringLiteral("C.mkv"), "bytes");
    const qint64 first = f.record(a, b, change_type::rename, 10);
    const qint64 second = f.record(b, c, change_type::rename, 5);
    const TrackRecordUndoResult r = test::await(store->undo({first, second}));
    EXPECT_EQ(r.undone, 2) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(a), "bytes");
    EXPECT_FALSE(QFile::exists(b));
}

TEST(TrackRecordUndo, ALongChainIsFollowedAndALoadedListTakesTheChangeInPlace)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString a = f.library + QStringLiteral("/A.mkv"), b = f.library + QStringLiteral("/B.mkv");
    const QString c = f.library + QStringLiteral("/C.mkv"), d = f.library + QStringLiteral("/sub/D.mkv");
    f.file(QStringLiteral("sub/D.mkv"), "bytes");
    const qint64 first = f.record(a, b, change_type::rename, 10);
    const qint64 second = f.record(b, c, change_type::move, 8);
    const qint64 third = f.record(c, d, change_type::pipelineMove, 6);
    const qint64 other =
        f.record(f.library + QStringLiteral("/E.mkv"), f.library + QStringLiteral("/F.mkv"), change_type::rename, 4);
    test::await(store->reload());
    ASSERT_EQ(store->entries().size(), 4);

    const TrackRecordUndoResult r = test::await(store->undo({first}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(a), "bytes");
    EXPECT_FALSE(QFile::exists(d));
    QHash<qint64, bool> undone;
    for (const TrackRecordEntry& e : store->entries())
        undone.insert(e.id, e.revertedAt.has_value());
    EXPECT_EQ(undone, (QHash<qint64, bool>{{first, true}, {second, false}, {third, false}, {other, false}}));
}

TEST(TrackRecordUndo, AChainStopsWhereAnotherFileArrived)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString a = f.library + QStringLiteral("/A.mkv"), b = f.library + QStringLiteral("/B.mkv");
    const QString x = f.library + QStringLiteral("/X.mkv"), c = f.library + QStringLiteral("/C.mkv");
    // A -> B, then B went elsewhere by hand, X -> B, then B -> C moved X.
    f.file(QStringLiteral("C.mkv"), "x bytes");
    const qint64 first = f.record(a, b, change_type::rename, 10);
    f.record(x, b, change_type::rename, 7);
    f.record(b, c, change_type::rename, 5);
    const TrackRecordUndoResult r = test::await(store->undo({first}));
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures[0], QStringLiteral("Not found: ") + b);
    EXPECT_EQ(content(c), "x bytes");
    EXPECT_FALSE(QFile::exists(a));
}

TEST(TrackRecordUndo, AnUndoBeforeTheGuardsFirstLoadWaitsForTheRootsInsteadOfRefusing)
{
    StoreFixture f({}, false);
    ASSERT_FALSE(f.guard.isLoaded());
    auto store = f.makeStore();
    const QString renamed = f.file(QStringLiteral("new.mkv"), "bytes");
    const qint64 id = f.record(f.library + QStringLiteral("/old.mkv"), renamed, change_type::rename, 1);
    const TrackRecordUndoResult r = test::await(store->undo({id}));
    EXPECT_EQ(r.undone, 1);
    EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(u'|').toStdString();
    EXPECT_EQ(content(f.library + QStringLiteral("/old.mkv")), "bytes");
    EXPECT_TRUE(f.guard.isLoaded());
}

TEST(TrackRecordUndo, RefusalsChangeNothingAndNeverStopTheOthers)
{
    StoreFixture f({QStringLiteral("/nonexistent-root")});
    auto store = f.makeStore();
    const QString there = f.file(QStringLiteral("there.mkv"), "old one");
    const QString moved = f.file(QStringLiteral("moved.mkv"), "mine");
    const QString okFile = f.file(QStringLiteral("ok-new.mkv"), "ok");
    struct Case {
        qint64 id;
        QString failure;
    };
    const QString gone = f.library + QStringLiteral("/gone.mkv");
    const QList<Case> cases = {
        {f.record(f.library + QStringLiteral("/a.mkv"), gone, change_type::rename, 9),
         QStringLiteral("Not found: ") + gone},
        {f.record(there, moved, change_type::rename, 8), QStringLiteral("Destination already exists: ") + there},
        {f.record(QStringLiteral("/etc/x.mkv"), moved, change_type::move, 7),
         QStringLiteral("Path outside sandbox: x.mkv")},
        {f.record(moved, moved, change_type::deleted, 6),
         QStringLiteral("moved.mkv: the file was deleted for good, so it cannot be put back")},
        {f.record(moved, moved, change_type::workflowHoldSwept, 5),
         QStringLiteral("moved.mkv: a swept hold cannot be undone")},
        {f.record(moved, f.library + QStringLiteral("/moved.srt"), change_type::transcodeExtractSubtitle, 4),
         QStringLiteral("moved.mkv: the video is still there; delete the subtitle file if you do not want it")},
        {f.record(moved, moved, change_type::serverMatch, 3),
         QStringLiteral("moved.mkv: This entry did not record what the server had before, so it cannot be put back")},
    };
    const qint64 ok = f.record(f.library + QStringLiteral("/ok.mkv"), okFile, change_type::rename, 1);
    QSet<qint64> ids = {ok};
    for (const Case& c : cases)
        ids.insert(c.id);
    const TrackRecordUndoResult r = test::await(store->undo(ids));
    EXPECT_EQ(r.undone, 1);
    QStringList expected;
    for (const Case& c : cases)
        expected.push_back(c.failure);
    std::reverse(expected.begin(), expected.end());  // newest first
    EXPECT_EQ(r.failures, expected);
    EXPECT_EQ(content(there), "old one");
    EXPECT_EQ(content(moved), "mine");
    EXPECT_EQ(content(f.library + QStringLiteral("/ok.mkv")), "ok");
    for (const Case& c : cases)
        EXPECT_FALSE(f.entry(c.id).revertedAt);
}

TEST(TrackRecordUndo, RemovalsFirstThenNewestFirstAndRenamesOnly)
{
    StoreFixture f;
    auto undo = std::make_shared<RecordingUndo>(f);
    auto store = f.makeStore(undo);
    const QString renamed = f.file(QStringLiteral("r2.mkv"), "r");
    const qint64 rename = f.record(f.library + QStringLiteral("/r1.mkv"), renamed, change_type::rename, 1);
    const qint64 name = f.record(QStringLiteral("/tv/Show"), QStringLiteral("/tv/Show"), change_type::titleOverride, 2);
    QSet<qint64> ids = {rename, name};
    for (int i = 0; i < 3; ++i)
        ids.insert(f.record(QStringLiteral("/tv/e%1.mkv").arg(i), QStringLiteral("/tv/e%1.mkv").arg(i),
                            change_type::libraryRemove, 10 + i));
    const qint64 move =
        f.record(f.library + QStringLiteral("/m1.mkv"), f.file(QStringLiteral("m2.mkv"), "m"), change_type::move, 3);

    TrackRecordUndoResult r = test::await(store->undo({move, rename}, true));
    EXPECT_EQ(r.undone, 1);
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/m2.mkv")));
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/r1.mkv")));

    r = test::await(store->undo(ids));
    EXPECT_EQ(r.undone, 4);
    EXPECT_EQ(undo->calls, (QStringList{QStringLiteral("removals:e0.mkv,e1.mkv,e2.mkv"), QStringLiteral("name:Show")}));
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_EQ(f.relabels, 1);
}

TEST(TrackRecordUndo, AcrossVolumesAndTheRowsFollow)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/pel-undo-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    StoreFixture f({shm.path()});
    auto store = f.makeStore();
    const QString now = shm.path() + QStringLiteral("/Film (2020).mkv");
    {
        QFile out(now);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(200000, 'f'));
    }
    const QString back = f.library + QStringLiteral("/films/old name.mkv");
    db::LibraryMovie movie;
    movie.filePath = now;
    movie.fileName = QStringLiteral("Film (2020).mkv");
    movie.extension = QStringLiteral(".mkv");
    movie.subtitlePath = now;
    movie.matchStatus = QStringLiteral("Unknown");
    movie.integrityStatus = QStringLiteral("Unknown");
    movie.qualityVerdict = QStringLiteral("unknown");
    const qint64 row = syncWait(f.database->upsertLibraryMovie(movie));
    const qint64 id = f.record(back, now, change_type::move, 1);
    const TrackRecordUndoResult r = test::await(store->undo({id}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(content(back), QByteArray(200000, 'f'));
    EXPECT_FALSE(QFile::exists(now));
    const auto moved =
        syncWait(f.database->selectSingle<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), {db::Value(row)}));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->filePath, back);
    EXPECT_EQ(moved->fileName, QStringLiteral("old name.mkv"));
    EXPECT_EQ(moved->subtitlePath, back);
    EXPECT_TRUE(f.journal->pending().isEmpty());
}

// Undoing a pipeline's rename and move leaves the library as it was: one row for the file at its old path, no queue
// row offering the name taken back, and no folder the move made for it.
TEST(TrackRecordUndo, APipelineMoveUndoneLeavesNoGhostRowQueueItemOrFolder)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString original = f.library + QStringLiteral("/in/Inception.2010.720p.mkv");
    QDir().mkpath(f.library + QStringLiteral("/in"));
    const QString renamed = f.library + QStringLiteral("/in/Inception.mkv");
    const QString moved = f.file(QStringLiteral("Movies/Inception/Inception.mkv"), "film");
    auto movie = [](const QString& path) {
        db::LibraryMovie m;
        m.filePath = path;
        m.fileName = QFileInfo(path).fileName();
        m.extension = QStringLiteral(".mkv");
        m.title = QStringLiteral("Inception");
        m.matchStatus = QStringLiteral("Unknown");
        m.integrityStatus = QStringLiteral("Unknown");
        m.qualityVerdict = QStringLiteral("unknown");
        return m;
    };
    // The scan's row of the file where it was, and the row a later scan made where the pipeline put it.
    db::LibraryMovie before = movie(original);
    before.isMissing = true;
    const qint64 kept = syncWait(f.database->upsertLibraryMovie(before));
    db::LibraryMovie after = movie(moved);
    syncWait(f.database->upsertLibraryMovie(after));
    db::MediaItem queued;
    queued.originalPath = moved;
    queued.fileName = QStringLiteral("Inception.mkv");
    queued.extension = QStringLiteral(".mkv");
    queued.type = QStringLiteral("Movie");
    queued.status = QStringLiteral("Ready");
    syncWait(f.database->putMediaItem(queued));

    const qint64 rename = f.record(original, renamed, change_type::pipelineRename, 0);
    const qint64 move = f.record(renamed, moved, change_type::pipelineMove, 0);
    QList<QStringList> told;
    store->setPipelineFilesPutBack([&told](QStringList back) { told << back; });
    const TrackRecordUndoResult r = test::await(store->undo({rename, move}));
    EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(r.undone, 2);
    EXPECT_EQ(content(original), "film");
    ASSERT_EQ(told.size(), 1) << "told once per undo";
    EXPECT_TRUE(told[0].contains(original)) << "the run card hears where the file went back to";

    const auto films = syncWait(f.database->selectRecords<db::LibraryMovie>());
    ASSERT_EQ(films.size(), 1) << "one row for one file";
    EXPECT_EQ(films[0].id, kept);
    EXPECT_EQ(films[0].filePath, original);
    EXPECT_FALSE(films[0].isMissing);
    EXPECT_TRUE(syncWait(f.database->selectRecords<db::MediaItem>()).isEmpty()) << "no stale queue row";
    EXPECT_FALSE(QFileInfo::exists(f.library + QStringLiteral("/Movies/Inception"))) << "the folder the move made";
    EXPECT_FALSE(QFileInfo::exists(f.library + QStringLiteral("/Movies")));
    EXPECT_TRUE(QFileInfo::exists(f.library + QStringLiteral("/in")));
}

// A download folder outside the library: the pipeline renamed the file there and moved it into a library root, a
// scan gave it a film row. Undone, the file is back outside every root, so its row and what hangs on it go; without
// roots, or with a root that holds the download folder too, the row follows the file as before.
TEST(TrackRecordUndo, AMoveUndoneOutOfEveryLibraryRootTakesTheFilmOutOfTheLibrary)
{
    struct Case {
        const char* name;
        QStringList roots;  // relative to the test's folder
        bool rowStays;
    };
    const QList<Case> cases{
        {"no roots", {}, true},
        {"a root holding the download folder", {QStringLiteral("")}, true},
        {"only the films' root", {QStringLiteral("Movies")}, false},
        {"the films' root and another", {QStringLiteral("Movies"), QStringLiteral("Shows")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        auto store = f.makeStore();
        for (const QString& relative : c.roots) {
            db::LibraryRoot root;
            root.path = relative.isEmpty() ? f.library : f.library + u'/' + relative;
            root.type = QStringLiteral("Movies");
            syncWait(f.database->upsertLibraryRoot(root));
        }
        QDir().mkpath(f.library + QStringLiteral("/Downloads"));
        const QString original = f.library + QStringLiteral("/Downloads/Inception.2010.720p.mkv");
        const QString renamed = f.library + QStringLiteral("/Downloads/Inception (2010).mkv");
        const QString moved = f.file(QStringLiteral("Movies/Inception (2010)/Inception (2010).mkv"), "film");
        db::LibraryMovie film;
        film.filePath = moved;
        film.fileName = QFileInfo(moved).fileName();
        film.extension = QStringLiteral(".mkv");
        film.title = QStringLiteral("Inception");
        film.matchStatus = QStringLiteral("Unknown");
        film.integrityStatus = QStringLiteral("Unknown");
        film.qualityVerdict = QStringLiteral("unknown");
        syncWait(f.database->upsertLibraryMovie(film));
        const QString indexFile =
            QStringLiteral("INSERT INTO indexed_files (file_path, file_name, extension) VALUES (?, ?, '.mkv')");
        syncWait(f.database->execute(indexFile, db::Values{db::Value(moved), db::Value(film.fileName)}));
        const QString other = f.library + QStringLiteral("/Movies/Heat.mkv");
        syncWait(f.database->execute(indexFile, db::Values{db::Value(other), db::Value(QStringLiteral("Heat.mkv"))}));

        const qint64 rename = f.record(original, renamed, change_type::pipelineRename, 0);
        const qint64 move = f.record(renamed, moved, change_type::pipelineMove, 0);
        const TrackRecordUndoResult r = test::await(store->undo({rename, move}));
        EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(u'\n').toStdString();
        EXPECT_EQ(r.undone, 2);
        EXPECT_EQ(content(original), "film");

        const auto films = syncWait(f.database->selectRecords<db::LibraryMovie>());
        QStringList indexed;
        for (const auto& row : syncWait(f.database->select(QStringLiteral("SELECT file_path FROM indexed_files"))).rows)
            indexed << QFileInfo(row[0].text()).fileName();
        if (c.rowStays) {
            ASSERT_EQ(films.size(), 1);
            EXPECT_EQ(films[0].filePath, original);
            EXPECT_EQ(indexed.size(), 2);
        } else {
            EXPECT_TRUE(films.isEmpty()) << "no film row for a file outside the library";
            EXPECT_EQ(indexed, QStringList{QStringLiteral("Heat.mkv")}) << "what hung on the film's place went with it";
        }
        EXPECT_TRUE(f.entry(rename).revertedAt);
        EXPECT_TRUE(f.entry(move).revertedAt);
        EXPECT_EQ(f.refreshes, 1) << "the library's figures are counted again once";
    }
}

TEST(TrackRecordUndo, TrashUndoReopensTheRejectedReview)
{
    StoreFixture f;
    auto store = f.makeStore();
    db::SubtitleReviewItem review;
    review.videoPath = QStringLiteral("/lib/v.mkv");
    review.videoFileName = QStringLiteral("v.mkv");
    review.subtitleContent = QStringLiteral("1\n");
    review.format = QStringLiteral("srt");
    review.language = QStringLiteral("en");
    review.status = QStringLiteral("Rejected");
    review.reviewedAt = QDateTime::currentDateTime();
    const qint64 reviewId = test::await(saveSubtitleReviewItem(*f.database, review));
    ASSERT_GT(reviewId, 0);
    EXPECT_EQ(review.id, reviewId);
    const QString inTrash = f.file(QStringLiteral(".pel-trash/v.srt"), "sub");
    const QString trashNote = f.file(QStringLiteral(".pel-trash/v.srt.meta.json"), "{}");
    const qint64 id = f.record(f.library + QStringLiteral("/v.srt"), inTrash, change_type::trash, 1,
                               QStringLiteral("{\"schemaVersion\":1,\"reviewItemId\":%1}").arg(reviewId));
    const TrackRecordUndoResult r = test::await(store->undo({id}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(trashNote)) << "the trash's note on the file goes with it";
    const auto reopened = syncWait(
        f.database->selectSingle<db::SubtitleReviewItem>(QStringLiteral("WHERE id = ?"), {db::Value(reviewId)}));
    EXPECT_EQ(reopened->status, QStringLiteral("Pending"));
    EXPECT_FALSE(reopened->reviewedAt);
}

TEST(TrackRecordUndo, AMoveBackCutShortIsFinishedAtTheNextStart)
{
    StoreFixture f;
    const QString back = f.library + QStringLiteral("/orig.mkv");
    const QString now = f.file(QStringLiteral("renamed.mkv"), "v");
    const qint64 id = f.record(back, now, change_type::rename, 1);
    db::LibraryEpisode episode;
    episode.filePath = now;
    episode.fileName = QStringLiteral("renamed.mkv");
    episode.extension = QStringLiteral(".mkv");
    episode.showName = QStringLiteral("Show");
    episode.matchStatus = QStringLiteral("Unknown");
    episode.integrityStatus = QStringLiteral("Unknown");
    episode.qualityVerdict = QStringLiteral("unknown");
    syncWait(f.database->upsertLibraryEpisode(episode));
    // The move happened and was noted; the program died before its records.
    Json payload = Json::object();
    payload["entryId"] = id;
    QString intent;
    moveNotedHoldingLease(now, back, MoveNote{f.journal.get(), TrackRecord::kUndoMoveKind, payload}, &intent);

    auto store = f.makeStore();
    store->registerRecovery(*f.journal);
    EXPECT_EQ(test::await(f.journal->recover()), 1);
    EXPECT_TRUE(f.entry(id).revertedAt);
    EXPECT_TRUE(syncWait(f.database->episodeByPath(back)));
    EXPECT_TRUE(f.journal->pending().isEmpty());
}

TEST(TrackRecordUndo, ASecondUndoWaitsForTheFirst)
{
    StoreFixture f;
    auto store = f.makeStore();
    const qint64 one =
        f.record(f.library + QStringLiteral("/1.mkv"), f.file(QStringLiteral("1b.mkv"), "1"), change_type::rename, 2);
    const qint64 two =
        f.record(f.library + QStringLiteral("/2.mkv"), f.file(QStringLiteral("2b.mkv"), "2"), change_type::rename, 1);
    QList<int> order;
    const QSet<qint64> firstIds = {one}, secondIds = {two, one};
    auto first = [&]() -> QCoro::Task<> {
        co_await store->undo(firstIds);
        order.push_back(1);
    };
    auto second = [&]() -> QCoro::Task<> {
        co_await store->undo(secondIds);
        order.push_back(2);
    };
    auto a = first();
    auto b = second();
    ASSERT_TRUE(trtest::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QList<int>{1, 2}));
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/1.mkv")));
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/2.mkv")));
}

}  // namespace
