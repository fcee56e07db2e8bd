// SPDX-License-Identifier: GPL-3.0-or-later
// Merging shows over a real library database, and separating them again
// through the Track Record.
#include "views/library/actions/ShowMerge.h"

#include "naming/track_record/LibraryUndo.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Seeds a real library database with episode rows, runs mergeShows over them, and reads back the
// rows, the Track Record entry and the audit lines. The services given to the merge point at this
// fixture's database and append to its audits list, so the world has to outlive the merge.
// Assertions fetch rows again by id, because a merge changes what is stored and not the structs a
// test holds. Undoing a merge goes through a store made from the same fixture, with the entry id
// that the merge returned.
struct MergeWorld : StoreFixture {
    qint64 episode(const QString& path, const QString& show, std::optional<qint64> tvdb, const QString& status)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = show;
        e.seriesTvdbId = tvdb;
        e.matchStatus = status;
        // Confidence follows the status: 80 for Matched, otherwise 0. The undo test relies on the
        // 80 to see that confidence comes back along with the id.
        e.matchConfidence = status == QLatin1String("Matched") ? 80 : 0;
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryEpisode(e));
    }
    db::LibraryEpisode row(qint64 id)
    {
        // Reads the row afresh, so a test sees what was stored. The result is dereferenced
        // unchecked, so the id has to belong to an existing row.
        return *syncWait(database->selectSingle<db::LibraryEpisode>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
    }
    ShowMergeServices services()
    {
        ShowMergeServices s;
        s.database = database.database.get();
        s.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            // One line per audit, with operation, target and details parted by spaces. The details
            // are compact JSON, which lets tests compare a line by its start or end.
            audits << operation + u' ' + target + u' ' + QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        return s;
    }
    QStringList audits;
};

TEST(ShowMerge, EpisodesTakeTheKeptNameAndItsMatchWhenItHasOne)
{
    struct Case {
        const char* name;
        bool keptMatched;
        // The kept show has id 5 when it is matched, and the merged show has 9. A matched kept
        // show hands over its 5 and its status; an unmatched one has nothing to give, so the
        // episode keeps its 9 and stays Unknown.
        std::optional<qint64> tvdbAfter;
        const char* statusAfter;
    } cases[] = {
        {"into a matched show", true, 5, "Matched"},
        {"into an unmatched show", false, 9, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeWorld w;
        w.episode(QStringLiteral("/tv/Kept/Season 1/k.mkv"), QStringLiteral("Kept"),
                  c.keptMatched ? std::optional<qint64>(5) : std::nullopt,
                  c.keptMatched ? QStringLiteral("Matched") : QStringLiteral("Unknown"));
        const qint64 a = w.episode(QStringLiteral("/tv/Other/Season 2/a.mkv"), QStringLiteral("Other"), 9,
                                   QStringLiteral("Unknown"));
        const qint64 b =
            w.episode(QStringLiteral("/tv/Other/b.mkv"), QStringLiteral(" Other "), 9, QStringLiteral("Unknown"));
        // The list holds the kept show itself and Other twice, once padded with spaces. Requested
        // names are trimmed before the lookup, which leaves Other as the one show to merge, while
        // the padded name stored on row b is not found.
        const ShowMergeResult r = test::await(
            mergeShows(w.services(), {QStringLiteral("Other"), QStringLiteral("Kept"), QStringLiteral(" Other ")},
                       QStringLiteral(" Kept ")));
        EXPECT_EQ(r.episodes, 1) << "the name is matched as stored, \" Other \" is not \"Other\"";
        EXPECT_EQ(w.row(a).showName, QStringLiteral("Kept"));
        EXPECT_EQ(w.row(a).seriesTvdbId, c.tvdbAfter);
        EXPECT_EQ(w.row(a).matchStatus, QString::fromLatin1(c.statusAfter));
        EXPECT_EQ(w.row(b).showName, QStringLiteral(" Other "));
        ASSERT_TRUE(r.entryId);
        const TrackRecordEntry entry = w.entry(*r.entryId);
        EXPECT_EQ(entry.changeType, change_type::showMerge);
        // The entry points at the show's folder, although the file lies one level deeper in Season
        // 2.
        EXPECT_EQ(entry.sourcePath, QStringLiteral("/tv/Other"));
        EXPECT_EQ(entry.originalFileName, QStringLiteral("Other"));
        EXPECT_EQ(entry.newFileName, QStringLiteral("Kept"));
        EXPECT_FALSE(entry.batchId) << "a merge stands alone in the Track Record";
        ASSERT_EQ(w.audits.size(), 1);
        // The audit lists the names after trimming and without the kept show. Checking the start
        // alone leaves room for fields that follow the episode count, such as chosenNamesRemoved.
        EXPECT_TRUE(
            w.audits[0].startsWith(QStringLiteral("merge_shows /tv/Other {\"from\":[\"Other\"],\"into\":"
                                                  "\"Kept\",\"episodes\":1}")))
            << w.audits[0].toStdString();
    }
}

// Merged into a matched show, the merged shows' old matches go, and with them
// their chosen names unless another row still carries the id.
TEST(ShowMerge, TheMergedShowsChosenNamesGoWithTheirOldMatch)
{
    MergeWorld w;
    // Stores a chosen show name straight in the table, keyed by its TheTVDB id alone, so no audit
    // line or Track Record entry exists before the merge.
    const auto chosen = [&w](qint64 tvdb, const char* name) {
        syncWait(w.database->execute(
            QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, tmdb_id, name, origin, service_name, "
                           "updated_at) VALUES ('show', ?, NULL, ?, 'typed', NULL, 0)"),
            {db::Value(tvdb), db::Value(QString::fromUtf8(name))}));
    };
    w.episode(QStringLiteral("/tv/Kept/Season 1/k.mkv"), QStringLiteral("Kept"), 5, QStringLiteral("Matched"));
    w.episode(QStringLiteral("/tv/Other/Season 2/a.mkv"), QStringLiteral("Other"), 9, QStringLiteral("Matched"));
    w.episode(QStringLiteral("/tv/Third/b.mkv"), QStringLiteral("Third"), 7, QStringLiteral("Matched"));
    // Shares id 7 with Third but is not merged, so 7 is still in use after Third takes id 5. No
    // row carries 9 once Other is merged, which makes its name the one to go.
    w.episode(QStringLiteral("/tv/Elsewhere/c.mkv"), QStringLiteral("Elsewhere"), 7, QStringLiteral("Matched"));
    chosen(5, "Kept Name");
    chosen(9, "Other Name");
    chosen(7, "Still Used");
    ShowMergeServices s = w.services();
    QStringList inTransaction;
    // This hook is separate from the audit callback: the dropped name is reported here, the merge
    // itself in audits. Noting the operation is enough to show that a single name was dropped.
    s.auditInTransaction = [&inTransaction](db::AppDatabase&, QString operation, QString, Json) -> QCoro::Task<> {
        inTransaction << operation;
        co_return;
    };
    const ShowMergeResult r = test::await(mergeShows(
        s, {QStringLiteral("Kept"), QStringLiteral("Other"), QStringLiteral("Third")}, QStringLiteral("Kept")));
    // Other and Third bring one episode each; the row already called Kept is not counted, although
    // Kept is in the list.
    EXPECT_EQ(r.episodes, 2);
    EXPECT_EQ(r.chosenNamesRemoved, QStringList{QStringLiteral("Other Name")});
    EXPECT_EQ(inTransaction, QStringList{QStringLiteral("title_override_dropped")});
    const db::QueryResult left =
        syncWait(w.database->select(QStringLiteral("SELECT name FROM title_overrides ORDER BY id")));
    QStringList names;
    for (const auto& row : left.rows)
        names << row[0].text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Kept Name"), QStringLiteral("Still Used")}));
    ASSERT_EQ(w.audits.size(), 1);
    EXPECT_TRUE(w.audits[0].endsWith(QStringLiteral("\"episodes\":2,\"chosenNamesRemoved\":[\"Other Name\"]}")))
        << w.audits[0].toStdString();
    EXPECT_EQ(showMergeRemovedNamesNote(r.chosenNamesRemoved),
              QStringLiteral("The merge removed the chosen name \"Other Name\", which belonged to the old match. "
                             "Choose one again with Name… if you want it."));
    EXPECT_TRUE(showMergeRemovedNamesNote({}).isEmpty());
}

// Three requests leave nothing to do: the single name is the kept one, the kept name is blank once
// trimmed, or no row has the name asked for. None may write anything, so the checks after the loop
// cover all three together.
TEST(ShowMerge, NothingToMergeChangesNothing)
{
    MergeWorld w;
    const qint64 a = w.episode(QStringLiteral("/tv/A/a.mkv"), QStringLiteral("A"), 1, QStringLiteral("Matched"));
    for (const auto& [names, kept] : std::vector<std::pair<QStringList, QString>>{
             {{QStringLiteral("A")}, QStringLiteral("A")},
             {{QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("  ")},
             {{QStringLiteral("Gone")}, QStringLiteral("A")},
         }) {
        const ShowMergeResult r = test::await(mergeShows(w.services(), names, kept));
        EXPECT_EQ(r.episodes, 0);
        EXPECT_FALSE(r.entryId);
    }
    EXPECT_EQ(w.row(a).showName, QStringLiteral("A"));
    EXPECT_TRUE(w.audits.isEmpty());
    EXPECT_TRUE(syncWait(w.database->selectRecords<TrackRecordEntry>()).isEmpty());
    EXPECT_EQ(showMergeNotice(0, QStringLiteral("A")),
              QStringLiteral("Nothing to merge — those episodes already use that name."));
    EXPECT_EQ(showMergeNotice(1, QStringLiteral("A")), QStringLiteral("Merged 1 episode into \"A\"."));
}

TEST(ShowMerge, TheTrackRecordSeparatesTheShowsAgain)
{
    MergeWorld w;
    auto undo = w.makeUndo();
    auto store = w.makeStore(undo);
    const qint64 k = w.episode(QStringLiteral("/tv/Kept/k.mkv"), QStringLiteral("Kept"), 5, QStringLiteral("Matched"));
    const qint64 a = w.episode(QStringLiteral("/tv/A/a.mkv"), QStringLiteral("A"), 7, QStringLiteral("Matched"));
    const qint64 b =
        w.episode(QStringLiteral("/tv/B/b.mkv"), QStringLiteral("B"), std::nullopt, QStringLiteral("Unknown"));
    const ShowMergeResult r =
        test::await(mergeShows(w.services(), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("Kept")));
    ASSERT_EQ(r.episodes, 2);
    // B had no id and now carries Kept's 5. The undo has to bring back the missing id, not just
    // the old name.
    EXPECT_EQ(w.row(b).seriesTvdbId, 5);
    const TrackRecordUndoResult undone = test::await(store->undo({*r.entryId}));
    // One entry covers both episodes, so undoing it counts as 1 and not 2.
    EXPECT_EQ(undone.undone, 1) << undone.failures.join(u'\n').toStdString();
    EXPECT_EQ(w.row(a).showName, QStringLiteral("A"));
    EXPECT_EQ(w.row(a).seriesTvdbId, 7);
    EXPECT_EQ(w.row(a).matchConfidence, 80);
    EXPECT_EQ(w.row(b).showName, QStringLiteral("B"));
    EXPECT_FALSE(w.row(b).seriesTvdbId);
    EXPECT_EQ(w.row(b).matchStatus, QStringLiteral("Unknown"));
    EXPECT_EQ(w.row(k).showName, QStringLiteral("Kept"));
}

}  // namespace
