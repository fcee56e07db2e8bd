// SPDX-License-Identifier: GPL-3.0-or-later
// Moving an episode into another show's folder over a real database and real
// files: the file and its sidecars, the row, the subtitle links, the Track
// Record entries and the audit entry; the refusals change nothing; the Track
// Record puts the file back.
#include "views/library/actions/EpisodeMove.h"

#include "naming/track_record/LibraryUndo.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Runs moveEpisodeToShow and then looks at each place where a move leaves its mark: disk, library
// row, record entries and audit list. A test first writes files, inserts a row pointing at them
// with episode(), and passes that row's id to move(), which waits for the coroutine and returns
// the refusal text, or nullopt on success. Audit lines collect in the world's list, and its
// counter goes up when the callback given last to the move is called. The path and show list
// helpers are tested apart, on plain strings and rows without a world.
struct MoveWorld : StoreFixture {
    qint64 episode(const QString& path, std::optional<int> season, std::optional<QString> subtitle = std::nullopt)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        // The row starts with a wrong show and unknown states, so that whatever a move rewrites
        // can be told from what was there before.
        e.showName = QStringLiteral("Wrong Show");
        e.season = season;
        e.episode = 3;
        e.subtitlePath = subtitle;
        e.matchStatus = QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryEpisode(e));
    }
    db::LibraryEpisode row(qint64 id)
    {
        // The result is dereferenced unchecked, so the id must belong to an existing row.
        return *syncWait(database->selectSingle<db::LibraryEpisode>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
    }
    EpisodeMoveServices services()
    {
        // The services point into this world and the audit lambda captures it, so the world must
        // outlive the move; move() ensures that by waiting for the end.
        EpisodeMoveServices s;
        s.database = database.database.get();
        s.locks = &locks;
        s.journal = journal.get();
        s.guard = &guard;
        s.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            // Keeping the last three path parts leaves out the library's own location, so a line
            // reads like "move Right Show/Season 01/x.mkv" plus compact JSON.
            audits << operation + u' ' + target.section(u'/', -3) + u' ' + QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        return s;
    }
    std::optional<QString> move(qint64 id, const QString& folder, std::optional<qint64> tvdb = std::nullopt)
    {
        return test::await(moveEpisodeToShow(services(), id, folder, QStringLiteral("Right Show"), tvdb, std::nullopt,
                                             [this] { ++unsaved; }));
    }
    QStringList audits;
    int unsaved = 0;
};

TEST(EpisodeMove, TargetPaths)
{
    // The season number passed in decides the folder, padded to two digits; the old "Season 2"
    // folder has no say. Without a season the file goes straight into the show folder.
    EXPECT_EQ(episodeTargetPath("/a/Old/Season 2/e.mkv", 3, "/tv/Show"), QStringLiteral("/tv/Show/Season 03/e.mkv"));
    EXPECT_EQ(episodeTargetPath("/a/Old/e.mkv", std::nullopt, "/tv/Show"), QStringLiteral("/tv/Show/e.mkv"));
    // Paths from "/" count as one volume, and drive letters compare without regard to case. A
    // rooted and a relative path do not match.
    EXPECT_TRUE(sameVolumeRoot("/a/b", "/c/d"));
    EXPECT_TRUE(sameVolumeRoot("c:/a", "C:/b"));
    EXPECT_FALSE(sameVolumeRoot("C:/a", "D:/a"));
    EXPECT_FALSE(sameVolumeRoot("/a", "relative/a"));
}

TEST(EpisodeMove, OtherShowsAreThoseWithEpisodesInAnotherFolder)
{
    EXPECT_EQ(tabShowFolderOf("/tv/Show/Season 2/e.mkv"), QStringLiteral("/tv/Show"));
    // A folder name that merely contains "season 3" is taken for a season folder and skipped,
    // while "Specials" is not and becomes the show folder itself.
    EXPECT_EQ(tabShowFolderOf("/tv/Show/My season 3 extras/e.mkv"), QStringLiteral("/tv/Show"));
    EXPECT_EQ(tabShowFolderOf("/tv/Show/Specials/e.mkv"), QStringLiteral("/tv/Show/Specials"));
    const auto row = [](qint64 id, const char* show, const char* path) {
        db::LibraryEpisode e;
        e.id = id;
        e.showName = QString::fromUtf8(show);
        e.filePath = QString::fromUtf8(path);
        return e;
    };
    // Rows 2 and 3 share a show folder and collapse into one target, represented by the first. Row
    // 5 has a blank name and is left out.
    const QList<db::LibraryEpisode> rows = {
        row(1, "Mine", "/tv/Mine/Season 1/a.mkv"), row(2, "Zed", "/tv/Zed/Season 1/z.mkv"),
        row(3, "Zed", "/tv/Zed/Season 2/z.mkv"),   row(4, "Mine", "/tv/Other copy of Mine/m.mkv"),
        row(5, "  ", "/tv/Blank/b.mkv"),           row(6, "Alpha", "/tv/Mine/Season 2/stray.mkv"),
        row(7, "Beta", "/tv/Beta/b.mkv"),
    };
    QStringList names;
    QList<qint64> ids;
    for (const MoveTargetShow& t : moveTargetShows(rows, rows[0])) {
        names << t.name;
        ids << t.representative.id;
    }
    // Alpha lies in the episode's own show folder; Mine has a copy elsewhere.
    EXPECT_EQ(names, (QStringList{"Beta", "Mine", "Zed"}));
    // The ids follow the names in alphabetical order: Beta is row 7, the other copy of Mine row 4,
    // Zed row 2.
    EXPECT_EQ(ids, (QList<qint64>{7, 4, 2}));
    EXPECT_EQ(movedToShowTitle("Zed", true), QStringLiteral("Moved to \"Zed\" (undo in Track Record)"));
}

TEST(EpisodeMove, TheFileItsSidecarsRowLinksAndEntriesMoveTogether)
{
    MoveWorld w;
    const QString video = w.file(QStringLiteral("Wrong Show/Season 1/Right.Show.S01E03.mkv"), "video");
    const QString srt = w.file(QStringLiteral("Wrong Show/Season 1/Right.Show.S01E03.en.srt"), "subs");
    // The nfo is not linked from the row; it belongs to the video by its shared base name alone.
    w.file(QStringLiteral("Wrong Show/Season 1/Right.Show.S01E03.nfo"), "nfo");
    const QString target = w.library + QStringLiteral("/Right Show");
    const qint64 id = w.episode(video, 1, srt);
    EXPECT_EQ(w.move(id, target, 77), std::nullopt);

    const QString moved = target + QStringLiteral("/Season 01/Right.Show.S01E03.mkv");
    EXPECT_FALSE(QFile::exists(video));
    EXPECT_EQ(trtest::content(moved), QByteArray("video"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Season 01/Right.Show.S01E03.en.srt")));
    const db::LibraryEpisode r = w.row(id);
    EXPECT_EQ(r.filePath, moved);
    EXPECT_EQ(r.showName, QStringLiteral("Right Show"));
    EXPECT_EQ(r.seriesTvdbId, 77);
    EXPECT_EQ(r.matchStatus, QStringLiteral("Matched"));
    EXPECT_EQ(r.matchConfidence, 100);
    EXPECT_EQ(r.subtitlePath, target + QStringLiteral("/Season 01/Right.Show.S01E03.en.srt"));

    const QList<TrackRecordEntry> entries = syncWait(w.database->selectRecords<TrackRecordEntry>());
    // One entry for the video and one for each of the two sidecars, all with the same time.
    ASSERT_EQ(entries.size(), 3);
    for (const TrackRecordEntry& e : entries) {
        EXPECT_EQ(e.changeType, change_type::move);
        EXPECT_EQ(e.source, QStringLiteral("Move to show"));
        EXPECT_EQ(e.changedAt, entries[0].changedAt);
    }
    EXPECT_EQ(entries[0].targetPath, moved);
    EXPECT_FALSE(entries[0].details);
    // A sidecar's entry names its video by the new path, while the video's own entry has no
    // details.
    EXPECT_EQ(entries[1].details.value_or(QString()), QStringLiteral("{\"sidecarOf\":\"") + moved + "\"}");
    ASSERT_EQ(w.audits.size(), 1);
    EXPECT_TRUE(
        w.audits[0].contains(QStringLiteral("\"source\":\"Move to show\",\"sidecars\":2,\"type\":"
                                            "\"episode\",\"toShow\":\"Right Show\"}")))
        << w.audits[0].toStdString();
    EXPECT_TRUE(w.audits[0].startsWith(QStringLiteral("move ")));
    EXPECT_EQ(w.unsaved, 0);

    // The Track Record moves the file back.
    auto undo = w.makeUndo();
    auto store = w.makeStore(undo);
    // Undoing just the video's entry is enough to bring the video back to its old path.
    const TrackRecordUndoResult back = test::await(store->undo({entries[0].id}));
    EXPECT_EQ(back.undone, 1) << back.failures.join(u'\n').toStdString();
    EXPECT_EQ(trtest::content(video), QByteArray("video"));
}

TEST(EpisodeMove, RefusalsLeaveFileRowAndRecordAlone)
{
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"gone", "Item no longer exists"},
        {"missing", "The file is missing on disk — nothing to move."},
        {"same", "The file is already in that show."},
        {"taken", "A file with that name already exists in the target show."},
        {"outside", "That location is outside your library folders."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new world, so a file or row from one refusal cannot affect the next.
        MoveWorld w;
        const QString name(QString::fromLatin1(c.name));
        const QString video = w.file(QStringLiteral("Old/e.mkv"), "video");
        // Without a season the target is New/e.mkv directly. That is the path the "taken" case
        // occupies, and in the "same" case Old/e.mkv is already the target.
        qint64 id = w.episode(video, std::nullopt);
        QString folder = w.library + QStringLiteral("/New");
        if (name == QLatin1String("gone"))
            id = 999;
        if (name == QLatin1String("missing"))
            QFile::remove(video);
        if (name == QLatin1String("same"))
            folder = w.library + QStringLiteral("/Old");
        if (name == QLatin1String("taken"))
            w.file(QStringLiteral("New/e.mkv"), "other");
        if (name == QLatin1String("outside"))
            folder = QStringLiteral("/definitely/not/allowed");
        EXPECT_EQ(w.move(id, folder), std::optional<QString>(QString::fromUtf8(c.expected)));
        EXPECT_TRUE(syncWait(w.database->selectRecords<TrackRecordEntry>()).isEmpty());
        EXPECT_TRUE(w.audits.isEmpty());
        // Id 999 has no row, and row() would dereference an empty result.
        if (id != 999) {
            EXPECT_EQ(w.row(id).filePath, video);
        }
    }
}

}  // namespace
