// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::content;
using pel::trtest::StoreFixture;

// Pins what follows a video when it moves: companion artwork, subtitles, the library row and the
// journal notes. Most cases write tiny files under the fixture's library, run the move, then
// compare names and contents on disk. FileMoveResult is the thread between the steps: a move fills
// in its sidecar pairs and open intents, and updateLibraryRowAfterMove and recordedSidecarPairs
// take such a result as input. Steps within a case build on each other, so a later refusal often
// depends on an earlier move having filled or emptied a path.
TEST(CompanionNames, Table)
{
    // A null second value means the file is no companion and stays behind. The extension is kept
    // but lower-cased, so "Poster.JPG" gives ".jpg" while "cover.jpeg" stays ".jpeg". Both stem
    // and extension have to fit: "poster.gif" has a known stem and "notes.nfo" a known extension,
    // yet both are turned down.
    const std::pair<const char*, const char*> cases[] = {{"movie.nfo", "Film (2020).nfo"},
                                                         {"Poster.JPG", "Film (2020).jpg"},
                                                         {"cover.jpeg", "Film (2020).jpeg"},
                                                         {"fanart.png", "Film (2020)-fanart.png"},
                                                         {"backdrop.jpg", "Film (2020)-fanart.jpg"},
                                                         {"clearlogo.png", "Film (2020)-clearlogo.png"},
                                                         {"thumb.jpg", "Film (2020)-thumb.jpg"},
                                                         {"poster.gif", nullptr},
                                                         {"notes.nfo", nullptr},
                                                         {"random.jpg", nullptr}};
    for (const auto& [name, expected] : cases) {
        const std::optional<QString> got = companionNameFor(QString::fromLatin1(name), QStringLiteral("Film (2020)"));
        if (expected) {
            // An empty optional compares unequal to a QString, so a missing name fails here
            // without being dereferenced.
            EXPECT_EQ(got, QString::fromLatin1(expected)) << name;
        } else
            EXPECT_FALSE(got) << name;
    }
}

TEST(MoveBack, FilmTakesItsCompanionsUnlessTheFolderHoldsAnotherVideo)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString film = f.file(QStringLiteral("in/Film/film.mkv"), "film");
    // Each file holds its own name as content. Only film.en.srt shares the video's stem; the
    // others have generic names that belong to the film because it is the one video in the folder.
    for (const char* name : {"poster.jpg", "fanart.png", "clearlogo.png", "movie.nfo", "film.en.srt"})
        f.file(QStringLiteral("in/Film/") + QString::fromLatin1(name), name);
    // Takes the very name that in/Film/fanart.png would get, to set up a collision.
    f.file(QStringLiteral("films/Film (2020)-fanart.png"), "already there");
    const QString to = f.library + QStringLiteral("/films/Film (2020).mkv");
    const FileMoveResult r = test::await(store->moveBack(film, to, true, true));
    EXPECT_EQ(content(to), "film");
    EXPECT_FALSE(r.copied);
    QStringList targets;
    for (const auto& pair : r.sidecars)
        targets.push_back(pair.second.section(u'/', -1));
    // Sorted so that the check does not depend on the order in which the files were moved. "-"
    // sorts before ".", which puts the clear logo first in the expected list.
    targets.sort();
    EXPECT_EQ(targets, (QStringList{QStringLiteral("Film (2020)-clearlogo.png"), QStringLiteral("Film (2020).en.srt"),
                                    QStringLiteral("Film (2020).jpg"), QStringLiteral("Film (2020).nfo")}));
    // On a collision neither file is lost: the one at the target keeps its content, the source
    // stays in its old folder, and the pair is absent from the sidecars above.
    EXPECT_EQ(content(f.library + QStringLiteral("/films/Film (2020)-fanart.png")), "already there");
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/in/Film/fanart.png")));

    // With two videos in the folder, poster.jpg could belong to either, so it must stay when one
    // of them leaves.
    const QString one = f.file(QStringLiteral("in/Two/one.mkv"), "1");
    f.file(QStringLiteral("in/Two/two.mkv"), "2");
    f.file(QStringLiteral("in/Two/poster.jpg"), "p");
    const FileMoveResult shared =
        test::await(store->moveBack(one, f.library + QStringLiteral("/films/One.mkv"), true, true));
    EXPECT_TRUE(shared.sidecars.isEmpty());
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/in/Two/poster.jpg")));
}

TEST(MoveBack, RefusalsAndTheBusyTarget)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString file = f.file(QStringLiteral("a.mkv"), "a");
    // Folds the outcome into one string, either the refusal's message or "(moved)", so each case
    // is a single comparison. An exception of another type is not caught and fails the test.
    auto refusal = [&](const QString& from, const QString& to) {
        try {
            test::await(store->moveBack(from, to));
        } catch (const MoveBackError& e) {
            return e.message();
        }
        return QStringLiteral("(moved)");
    };
    // The doubled slash spells the file's own path differently, so the check for an unchanged
    // place cannot be a plain string comparison.
    EXPECT_EQ(refusal(file, f.library + QStringLiteral("//a.mkv")), QStringLiteral("The file is already there."));
    const QString target = f.library + QStringLiteral("/b.mkv");
    // While this lock is held the target counts as busy. The same call succeeds straight after the
    // release, which shows that the lock alone caused the refusal.
    auto held = f.locks.tryAcquire(target);
    EXPECT_EQ(refusal(file, target), busyTargetMessage(target, QStringLiteral("moved")));
    held->release();
    EXPECT_EQ(refusal(file, target), QStringLiteral("(moved)"));
    // Relies on the line before having moved a.mkv away; the message names the source path, not
    // the target.
    EXPECT_EQ(refusal(file, target), QStringLiteral("The file is no longer on disk: ") + file);
}

TEST(MoveSidecarFiles, NamedAfterTheVideoButNotAfterALongerNamedOne)
{
    StoreFixture f;
    const QString video = f.file(QStringLiteral("d/Show.mkv"), "v");
    f.file(QStringLiteral("d/Show.Extended.mkv"), "other video");
    // The last three must stay. "Show.Extended.srt" starts with "Show." but belongs to the
    // longer-named video, "Show.txt" has an extension that is not carried along, and "Shows.srt"
    // has no dot after the stem.
    for (const char* name :
         {"Show.en.srt", "Show.nfo", "Show.pel-speech.json", "Show.Extended.srt", "Show.txt", "Shows.srt"})
        f.file(QStringLiteral("d/") + QString::fromLatin1(name), name);
    const QString to = f.library + QStringLiteral("/e/New.mkv");
    QDir().mkpath(f.library + QStringLiteral("/e"));
    const auto pairs = moveSidecarFiles(MoveLayer{f.locks, nullptr}, video, to);
    QStringList moved;
    for (const auto& pair : pairs)
        moved.push_back(pair.second.section(u'/', -1));
    moved.sort();
    // Only the stem changes and all that follows it is kept: "Show" + ".en.srt" becomes "New" +
    // ".en.srt".
    EXPECT_EQ(moved, (QStringList{QStringLiteral("New.en.srt"), QStringLiteral("New.nfo"),
                                  QStringLiteral("New.pel-speech.json")}));
    EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/d/Show.Extended.srt")));
    // A source folder that does not exist yields an empty list, not an exception.
    const auto none = moveSidecarFiles(MoveLayer{f.locks, nullptr}, f.library + QStringLiteral("/nowhere/x.mkv"), to);
    EXPECT_TRUE(none.isEmpty());
}

TEST(LibraryRowAfterMove, PathNameAndSubtitleFollow)
{
    StoreFixture f;
    auto addMovie = [&](const QString& path, const std::optional<QString>& subtitle) {
        db::LibraryMovie m;
        m.filePath = path;
        m.displayPath = path;
        m.fileName = path.section(u'/', -1);
        m.extension = QStringLiteral(".mkv");
        m.subtitlePath = subtitle;
        m.matchStatus = QStringLiteral("Unknown");
        m.integrityStatus = QStringLiteral("Unknown");
        m.qualityVerdict = QStringLiteral("unknown");
        return syncWait(f.database->upsertLibraryMovie(m));
    };
    const qint64 withMoved = addMovie(QStringLiteral("/lib/a/film.mkv"), QStringLiteral("/lib/a/film.en.srt"));
    const qint64 withOther = addMovie(QStringLiteral("/lib/a/other.mkv"), QStringLiteral("/lib/a/other.srt"));
    // The recorded subtitle path has a doubled slash while the row holds "/lib/a/film.en.srt", so
    // the two match only once the paths are normalized.
    FileMoveResult moved{QStringLiteral("/lib/a/film.mkv"),
                         QStringLiteral("/lib/b/Film.mkv"),
                         {{QStringLiteral("/lib/a//film.en.srt"), QStringLiteral("/lib/b/Film.en.srt")}},
                         false,
                         {}};
    test::await(updateLibraryRowAfterMove(*f.database, withMoved, LibraryRemovalTable::movie, moved));
    // The sidecar pair is left as it was and still names film.en.srt. The second row's other.srt
    // therefore has no pair, as if its subtitle had stayed behind.
    moved.from = QStringLiteral("/lib/a/other.mkv");
    moved.to = QStringLiteral("/lib/b/Other.mkv");
    test::await(updateLibraryRowAfterMove(*f.database, withOther, LibraryRemovalTable::movie, moved));
    // No row was added under this id. The update has to pass over it quietly, and the row count
    // below shows that it adds nothing.
    test::await(updateLibraryRowAfterMove(*f.database, 999, LibraryRemovalTable::movie, moved));
    const auto rows = syncWait(f.database->allLibraryMovies());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].filePath, QStringLiteral("/lib/b/Film.mkv"));
    EXPECT_EQ(rows[0].displayPath, QStringLiteral("/lib/b/Film.mkv"));
    EXPECT_EQ(rows[0].fileName, QStringLiteral("Film.mkv"));
    EXPECT_EQ(rows[0].subtitlePath, QStringLiteral("/lib/b/Film.en.srt"));
    EXPECT_EQ(rows[1].filePath, QStringLiteral("/lib/b/Other.mkv"));
    // The video moved but its subtitle did not, so the row must go on pointing at the old folder.
    EXPECT_EQ(rows[1].subtitlePath, QStringLiteral("/lib/a/other.srt"));
}

}  // namespace

namespace {

TEST(RecordedSidecars, TheOldFolderIsNamedByItsRealPath)
{
    pel::test::TempDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    pel::FileMoveResult result;
    result.from = link + QStringLiteral("/Film.mkv");
    result.to = dir.filePath(QStringLiteral("new/Film.mkv"));
    // The first pair lies in the linked folder the video came from. The second comes from another
    // folder, which is never created, and has to pass through unchanged.
    result.sidecars = {{link + QStringLiteral("/Film.srt"), dir.filePath(QStringLiteral("new/Film.srt"))},
                       {dir.filePath(QStringLiteral("other/poster.jpg")), dir.filePath(QStringLiteral("new/x.jpg"))}};
    const auto pairs = pel::recordedSidecarPairs(result);
    ASSERT_EQ(pairs.size(), 2);
    // Film.srt is never written, and canonicalFilePath() returns an empty string for a missing
    // path. The folder is therefore resolved by itself and the file name appended.
    EXPECT_EQ(pairs[0].first, QFileInfo(real).canonicalFilePath() + QStringLiteral("/Film.srt"));
    EXPECT_EQ(pairs[0].second, result.sidecars[0].second);
    EXPECT_EQ(pairs[1], result.sidecars[1]);
}

}  // namespace

namespace {

TEST(MoveBack, ANotedMoveLeavesTheNotesOfTheFileAndItsSidecarsOpen)
{
    StoreFixture f;
    auto store = f.makeStore();
    const QString video = f.file(QStringLiteral("in/ep.mkv"), "video");
    f.file(QStringLiteral("in/ep.en.srt"), "subs");
    const QString to = f.library + QStringLiteral("/out/Show S01E01.mkv");
    Json payload = Json::object();
    payload["changedAt"] = 5;
    const FileMoveResult r = test::await(store->moveNoted(video, to, QStringLiteral("arrival"), payload));
    EXPECT_EQ(content(to), "video");
    EXPECT_EQ(content(f.library + QStringLiteral("/out/Show S01E01.en.srt")), "subs");
    // One note for the video and one for its subtitle. Both stay pending after the move, and their
    // ids are handed to the caller, who has to finish them.
    ASSERT_EQ(r.openIntents.size(), 2);
    const QList<MoveIntent> open = f.journal->pending();
    ASSERT_EQ(open.size(), 2);
    for (const MoveIntent& intent : open) {
        EXPECT_TRUE(r.openIntents.contains(intent.id));
        EXPECT_EQ(intent.kind, QStringLiteral("arrival"));
        // The fallback is 0, so reading 5 proves that the caller's payload reached the note, the
        // sidecar's as well.
        EXPECT_EQ(intent.payload.value("changedAt", 0), 5);
        const bool sidecar = intent.from.endsWith(QStringLiteral(".srt"));
        EXPECT_EQ(intent.payload.contains("sidecarOf"), sidecar) << intent.from.toStdString();
        if (sidecar) {
            // The sidecar's note points at the video's new path, not the one it left.
            EXPECT_EQ(fromJsonString(intent.payload["sidecarOf"].get<std::string>()), to);
        }
    }
    for (const QString& id : r.openIntents)
        f.journal->finish(id);
    EXPECT_TRUE(f.journal->pending().isEmpty());

    // A refused move leaves no note behind.
    const QString other = f.file(QStringLiteral("in/other.mkv"), "other");
    // The target is still occupied by the first video, which is what makes this move fail.
    EXPECT_THROW(test::await(store->moveNoted(other, to, QStringLiteral("arrival"), payload)), MoveBackError);
    EXPECT_TRUE(f.journal->pending().isEmpty());
    EXPECT_EQ(content(other), "other");
}

}  // namespace
