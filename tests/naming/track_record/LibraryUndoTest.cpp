// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ScanExclusions.h"
#include "naming/track_record/LibraryUndo.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Checks that undo reverses library removals and show merges, and refuses when it cannot. A case
// adds rows, then gets its Track Record entry either by running the real removal or by recording
// hand-built JSON details, and passes the entry ids to store->undo. The store has to be built with
// the services from makeUndo() for this. Results are read back from the rows, the scan exclusions,
// the entry's revertedAt mark and the fixture's refresh counter.
qint64 addEpisode(StoreFixture& f, const QString& path, const QString& show, std::optional<qint64> tvdb,
                  const QString& status = QStringLiteral("Matched"))
{
    db::LibraryEpisode e;
    e.filePath = path;
    e.fileName = path.section(u'/', -1);
    e.extension = QStringLiteral(".mkv");
    e.showName = show;
    e.seriesTvdbId = tvdb;
    // Season and episode are the same for each row, so rows differ only by path, show, series id
    // and status.
    e.season = 1;
    e.episode = 2;
    e.matchStatus = status;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return syncWait(f.database->upsertLibraryEpisode(e));
}

QStringList exclusionPaths(StoreFixture& f)
{
    QStringList out;
    for (const ScanExclusionEntry& e : test::await(ScanExclusions::load(f.preferences)))
        out.push_back(e.value);
    return out;
}

TEST(LibraryRemoval, RemovedRowsComeBackAsTheyWereAndOffTheExclusions)
{
    StoreFixture f;
    auto undo = f.makeUndo();
    auto store = f.makeStore(undo);
    const qint64 a = addEpisode(f, QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("Show"), 77);
    const qint64 b = addEpisode(f, QStringLiteral("/tv/Show/b.mkv"), QStringLiteral("Show"), 77);
    // The final true asks for the paths to be ignored as well, which is why both land on the
    // exclusions and the entry reads "Removed and ignored". There is one entry for each removed
    // row.
    const QList<qint64> entries =
        test::await(removeFromLibrary(*f.database, f.preferences, LibraryRemovalTable::episode, {a, b}, true));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(syncWait(f.database->allLibraryEpisodes()).isEmpty());
    EXPECT_EQ(exclusionPaths(f), (QStringList{QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("/tv/Show/b.mkv")}));
    EXPECT_EQ(f.entry(entries[0]).newFileName, QStringLiteral("Removed and ignored"));
    // The user retyped one exclusion in other letter case meanwhile.
    QList<ScanExclusionEntry> listed = test::await(ScanExclusions::load(f.preferences));
    listed[1].value = QStringLiteral("/TV/Show/B.mkv");
    test::await(kScanExclusionEntriesKey.store(f.preferences, encodeScanExclusionEntries(listed)));
    // b was scanned in again, unmatched, before the undo.
    addEpisode(f, QStringLiteral("/tv/Show/b.mkv"), QString(), std::nullopt, QStringLiteral("Unknown"));

    const TrackRecordUndoResult r = test::await(store->undo({entries[0], entries[1]}));
    EXPECT_EQ(r.undone, 2);
    EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(u'\n').toStdString();
    // Both entries were undone in one call, and that costs a single refresh, not one for each
    // entry.
    EXPECT_EQ(f.refreshes, 1);
    const QList<db::LibraryEpisode> rows = syncWait(f.database->allLibraryEpisodes());
    // Two rows, not three: the restored b has to take the place of the row the later scan made.
    // The loop then proves that the unmatched version, with no show or series id, is gone.
    ASSERT_EQ(rows.size(), 2);
    for (const db::LibraryEpisode& row : rows) {
        EXPECT_EQ(row.showName, QStringLiteral("Show"));
        EXPECT_EQ(row.seriesTvdbId, 77);
    }
    // The film file's row a must come back under its old id. The same is not asked of b, whose
    // path had gained a new row in the meantime.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [a](const db::LibraryEpisode& e) { return e.id == a; }));
    // Undo recorded "/tv/Show/b.mkv" while the list now says "/TV/Show/B.mkv"; an empty list shows
    // that the entry was found despite the letter case.
    EXPECT_TRUE(exclusionPaths(f).isEmpty());
    EXPECT_TRUE(f.entry(entries[0]).revertedAt);
}

TEST(LibraryRemoval, UnreadableDetailsAndRowsWithoutAPath)
{
    StoreFixture f;
    auto undo = f.makeUndo();
    auto store = f.makeStore(undo);
    const Json row = {{"file_path", "/tv/x.mkv"}, {"file_name", "x.mkv"}};
    // Complete and well formed apart from its version, so the refusal rests on the 2 alone.
    Json details = {{"schemaVersion", 2}, {"table", "episode"}, {"row", row}, {"ignore", {{"kind", "none"}}}};
    const qint64 v2 = f.record(QStringLiteral("/tv/x.mkv"), QStringLiteral("/tv/x.mkv"), change_type::libraryRemove, 1,
                               QString::fromUtf8(dumpJson(details, -1)));
    // Back to the version that can be read, which leaves the unknown table name as the only reason
    // for the second refusal.
    details["schemaVersion"] = 1;
    details["table"] = "podcast";
    const qint64 badTable = f.record(QStringLiteral("/tv/y.mkv"), QStringLiteral("/tv/y.mkv"),
                                     change_type::libraryRemove, 2, QString::fromUtf8(dumpJson(details, -1)));
    TrackRecordEntry named = f.entry(v2);
    const TrackRecordUndoResult r = test::await(store->undo({v2, badTable}));
    EXPECT_EQ(r.undone, 0);
    // Both failures are reported, so one unreadable entry does not stop the run. The assertion
    // ends the test on a wrong count, before the list is indexed.
    ASSERT_EQ(r.failures.size(), 2);
    EXPECT_EQ(r.failures[0], QStringLiteral("\"x.mkv\" could not be put back as it was. If it is on Scan exclusions "
                                            "in Vestibra settings, take it off, and the next scan adds it again."));
    EXPECT_FALSE(f.entry(v2).revertedAt);
    // Nothing was written, so no refresh may be triggered.
    EXPECT_EQ(f.refreshes, 0);
}

TEST(ShowMergeUndo, SeparatesWhatWasNotChangedSince)
{
    StoreFixture f;
    auto undo = f.makeUndo();
    auto store = f.makeStore(undo);
    const qint64 a = addEpisode(f, QStringLiteral("/tv/A/1.mkv"), QStringLiteral("Joint"), 5);
    const qint64 b = addEpisode(f, QStringLiteral("/tv/B/1.mkv"), QStringLiteral("Joint"), 5);
    // Listed in the merge below, yet its name and series id (9) differ from the "Joint" and 5 that
    // the merge wrote. It plays the episode changed since.
    const qint64 c = addEpisode(f, QStringLiteral("/tv/B/2.mkv"), QStringLiteral("Renamed later"), 9);
    // Sets all three rows, as there is no WHERE. addEpisode leaves these columns alone, and
    // without matching values a and b would also look changed since the merge.
    syncWait(
        f.database->execute(QStringLiteral("UPDATE library_episodes SET match_source = 'user', "
                                           "match_confidence = 100")));
    // The state the merge left behind. A row is put back only while it still holds these values,
    // which protects later edits.
    const Json wrote = {{"show_name", "Joint"},      {"series_tvdb_id", 5},    {"series_tmdb_id", nullptr},
                        {"match_status", "Matched"}, {"match_source", "user"}, {"match_confidence", 100}};
    const Json beforeA = {{"show_name", "A"},          {"series_tvdb_id", 1},    {"series_tmdb_id", nullptr},
                          {"match_status", "Matched"}, {"match_source", "auto"}, {"match_confidence", 90},
                          {"match_notes", nullptr}};
    // The nulls have to be written back as nulls: b's series id goes from 5 to none, not to 0.
    const Json beforeB = {{"show_name", "B"},          {"series_tvdb_id", nullptr}, {"series_tmdb_id", nullptr},
                          {"match_status", "Unknown"}, {"match_source", nullptr},   {"match_confidence", nullptr},
                          {"match_notes", nullptr}};
    Json groups = Json::array();
    groups.push_back({{"before", beforeA}, {"ids", {a}}});
    // "x" is no row id. It must be passed over without spoiling the rest of its group.
    groups.push_back({{"before", beforeB}, {"ids", {b, c, "x"}}});
    const Json details = {{"schemaVersion", 1}, {"into", "Joint"}, {"wrote", wrote}, {"groups", groups}};
    const qint64 merge = f.record(QStringLiteral("/tv/A"), QStringLiteral("/tv/A"), change_type::showMerge, 1,
                                  QString::fromUtf8(dumpJson(details, -1)));
    TrackRecordUndoResult r = test::await(store->undo({merge}));
    EXPECT_EQ(r.undone, 1) << r.failures.join(u'\n').toStdString();
    EXPECT_EQ(f.refreshes, 1);
    // Dereferences the result without a check, so pass only ids of rows that exist.
    const auto byId = [&](qint64 id) {
        return *syncWait(f.database->selectSingle<db::LibraryEpisode>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
    };
    EXPECT_EQ(byId(a).showName, QStringLiteral("A"));
    EXPECT_EQ(byId(a).seriesTvdbId, 1);
    EXPECT_EQ(byId(b).showName, QStringLiteral("B"));
    EXPECT_FALSE(byId(b).seriesTvdbId);
    EXPECT_EQ(byId(b).matchStatus, QStringLiteral("Unknown"));
    EXPECT_EQ(byId(c).showName, QStringLiteral("Renamed later"));

    // Again, as a fresh entry on rows that all changed since: nothing to separate.
    const qint64 again = f.record(QStringLiteral("/tv/A"), QStringLiteral("/tv/A"), change_type::showMerge, 1,
                                  QString::fromUtf8(dumpJson(details, -1)));
    r = test::await(store->undo({again}));
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_TRUE(
        r.failures[0].endsWith(QStringLiteral(": Nothing was separated: every episode of this merge has been "
                                              "renamed or matched again since, so each keeps that change.")));
    // An undo that finds nothing to separate counts as a failure, so the entry is not marked as
    // reverted.
    EXPECT_FALSE(f.entry(again).revertedAt);

    // Same details as the merge that was undone above, with only the version changed.
    Json v2 = details;
    v2["schemaVersion"] = 2;
    const qint64 unreadable = f.record(QStringLiteral("/tv/A"), QStringLiteral("/tv/A"), change_type::showMerge, 1,
                                       QString::fromUtf8(dumpJson(v2, -1)));
    r = test::await(store->undo({unreadable}));
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_TRUE(
        r.failures[0].endsWith(QStringLiteral("PEL cannot read what this merge changed, so it cannot undo it.")));
}

}  // namespace
