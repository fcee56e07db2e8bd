// SPDX-License-Identifier: GPL-3.0-or-later
// A whole series leaving the library over a real database: which folder a
// removal with "keep out of scans" excludes, the audit entries, the refused
// PIN, and the Track Record's undo bringing the rows back.
#include "views/library/actions/SeriesRemoval.h"

#include "library/probe/ScanExclusions.h"
#include "naming/track_record/LibraryUndo.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Removes whole series from a real database and checks what is left behind: rows, exclusions,
// audit entries and undo. SeriesWorld adds to the store fixture helpers that write episodes and
// library roots, and hands out services whose callbacks only record what they are told. A test
// first adds its rows, then calls removeSeriesFromLibrary with those services, and last reads the
// recorded audits and the refresh count next to the database and the preferences. The callbacks
// hold a pointer to the world, so the world has to outlive the services made from it.
struct SeriesWorld : StoreFixture {
    qint64 episode(const QString& path, const QString& show)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = show;
        e.seriesTvdbId = 12;
        e.matchStatus = QStringLiteral("Matched");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryEpisode(e));
    }
    void root(const QString& path)
    {
        db::LibraryRoot r;
        r.path = path;
        r.type = QStringLiteral("TV");
        syncWait(database->upsertLibraryRoot(r));
    }
    SeriesRemovalServices services(bool pinRight = true)
    {
        SeriesRemovalServices s;
        s.database = database.database.get();
        s.preferences = &preferences;
        // Stands in for the PIN prompt: whatever text is passed, the answer is the flag given to
        // services(). The flag is captured by value because the callback runs after services() has
        // returned.
        s.checkPromptedPin = [pinRight](QString) -> QCoro::Task<bool> { co_return pinRight; };
        s.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            // One line per entry, as operation, target and details. The indent of -1 keeps the
            // JSON on a single line, so tests can compare the whole text, including the order of
            // its keys.
            audits << operation + u' ' + target + u' ' + QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        s.refreshStatsCache = [this]() -> QCoro::Task<> {
            ++refreshed;
            co_return;
        };
        return s;
    }
    // "folder:<path>" / "file:<path>" of each exclusion.
    QStringList exclusions()
    {
        QStringList out;
        for (const ScanExclusionEntry& e :
             decodeScanExclusionEntries(kScanExclusionEntriesKey.stored(preferences).value_or(QString())))
            out << (e.kind == ScanExclusionKind::folder ? QStringLiteral("folder:") : QStringLiteral("file:")) +
                       e.value;
        return out;
    }
    int episodeRows() { return int(syncWait(database->selectRecords<db::LibraryEpisode>()).size()); }
    QStringList audits;
    int refreshed = 0;
};

// Checks both steps for each case: what seriesOwnFolder finds, and what the removal then excludes.
// Where one folder holds the whole show and lies below a root, that folder is excluded; in the
// other cases the single files are.
TEST(SeriesRemoval, TheShowsOwnFolderIsExcludedOnlyWhenItIsOneFolderInsideARoot)
{
    struct Case {
        const char* name;
        QStringList relative;  // under the test's library folder
        bool rootIsShowFolder;
        bool folderExpected;
    } cases[] = {
        {"seasons of one show folder",
         {"tv/Lost/Season 01/a.mkv", "tv/Lost/Season 02/b.mkv", "tv/Lost/c.mkv"},
         false,
         true},
        {"two show folders", {"tv/Lost/Season 01/a.mkv", "tv/Other/b.mkv"}, false, false},
        {"the show folder is a library root", {"tv/Lost/Season 01/a.mkv", "tv/Lost/b.mkv"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case gives each one its own rows, audits and refresh count, so the exact
        // numbers below hold.
        SeriesWorld w;
        w.root(w.library);
        if (c.rootIsShowFolder)
            w.root(w.library + QStringLiteral("/tv/Lost"));
        QList<qint64> ids;
        QStringList paths;
        for (const QString& r : c.relative) {
            paths << w.library + u'/' + r;
            ids << w.episode(paths.back(), QStringLiteral("Lost"));
        }
        // Asked before the removal, with the paths the rows were stored under, to pin the folder
        // itself as well as the exclusion made from it.
        const std::optional<QString> folder = syncWait(seriesOwnFolder(*w.database.database, paths));
        EXPECT_EQ(folder.has_value(), c.folderExpected);
        if (folder) {
            EXPECT_EQ(*folder, w.library + QStringLiteral("/tv/Lost"));
        }
        // The last argument is the "keep out of scans" choice. The PIN text can be empty because
        // the services accept whatever is entered.
        const std::optional<SeriesRemoved> done = syncWait(removeSeriesFromLibrary(w.services(), ids, QString(), true));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->removed, int(ids.size()));
        // One Track Record entry per row, which is what lets an undo bring back single episodes.
        EXPECT_EQ(done->entryIds.size(), ids.size());
        EXPECT_EQ(w.episodeRows(), 0);
        QStringList expected;
        if (c.folderExpected)
            expected << QStringLiteral("folder:") + w.library + QStringLiteral("/tv/Lost/");  // stored as a folder
        else
            for (const QString& p : paths)
                expected << QStringLiteral("file:") + p;
        QStringList got = w.exclusions();
        // Both lists are sorted because only their content matters here, not the order of the
        // exclusions.
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
        // An ASSERT, since front() on the next line must not be called on an empty list.
        ASSERT_EQ(w.audits.size(), ids.size());
        EXPECT_EQ(w.audits.front(), QStringLiteral("delete ") + paths.front() +
                                        QStringLiteral(" {\"type\":\"episode\",\"showName\":\"Lost\",\"source\":"
                                                       "\"Vestibra\",\"batch\":\"series\"}"));
        // The statistics are refreshed once for the whole batch, not once per episode.
        EXPECT_EQ(w.refreshed, 1);
    }
}

// Takes one world through a refusal, a removal and an undo, in that order. The refusal has to
// leave both rows untouched, because the removal after it works on the same ids.
TEST(SeriesRemoval, ARefusedPinChangesNothingAndUndoBringsTheSeriesBack)
{
    SeriesWorld w;
    const QString a = w.library + QStringLiteral("/tv/Lost/a.mkv");
    const QString b = w.library + QStringLiteral("/tv/Lost/b.mkv");
    const QList<qint64> ids{w.episode(a, QStringLiteral("Lost")), w.episode(b, QStringLiteral("Lost"))};
    // A refused PIN gives an empty result. "Keep out of scans" is on, so the empty exclusion list
    // below shows that the PIN is checked before exclusions are written.
    EXPECT_FALSE(syncWait(removeSeriesFromLibrary(w.services(false), ids, QStringLiteral("0000"), true)));
    EXPECT_EQ(w.episodeRows(), 2);
    EXPECT_TRUE(w.audits.isEmpty());
    EXPECT_TRUE(w.exclusions().isEmpty());

    // Without "keep out of scans" nothing is excluded; a vanished id gets no audit entry.
    const std::optional<SeriesRemoved> done =
        syncWait(removeSeriesFromLibrary(w.services(), ids + QList<qint64>{999}, QString(), false));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->removed, 2);
    EXPECT_EQ(w.audits.size(), 2);
    EXPECT_TRUE(w.exclusions().isEmpty());
    EXPECT_EQ(w.episodeRows(), 0);
    // The undo takes a set of entry ids, so the list from the removal is copied into one.
    const QSet<qint64> entries(done->entryIds.begin(), done->entryIds.end());
    auto undo = w.makeUndo();
    auto store = w.makeStore(undo);
    const TrackRecordUndoResult undone = syncWait(store->undo(entries));
    EXPECT_EQ(undone.undone, 2);
    const QList<db::LibraryEpisode> back = syncWait(w.database->selectRecords<db::LibraryEpisode>());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].seriesTvdbId, 12) << "the match comes back with the row";
}

// Covers services that offer auditAll. The whole batch then goes out in one call, and an exception
// from that call does not stop the removal or lead to a second attempt through the single audit
// callback.
TEST(SeriesRemoval, TheAuditEntriesGoTogetherWhenTheyCanAndAFailedWriteRemovesAllTheSame)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing audit" : "audit");
        SeriesWorld w;
        const QString a = w.library + QStringLiteral("/tv/Lost/a.mkv");
        const QString b = w.library + QStringLiteral("/tv/Lost/b.mkv");
        const QList<qint64> ids{w.episode(a, QStringLiteral("Lost")), w.episode(b, QStringLiteral("Lost"))};
        // Held by a shared pointer because the callback captures by value: copies of the services
        // still write into the one list the test reads.
        auto together = std::make_shared<QList<QList<RemovalAuditEntry>>>();
        SeriesRemovalServices services = w.services();
        services.auditAll = [together, fails](QList<RemovalAuditEntry> entries) -> QCoro::Task<> {
            // Recorded before the throw, so the failing run can also show that exactly one batch
            // was sent.
            together->append(entries);
            if (fails)
                throw std::runtime_error("disk full");
            co_return;
        };
        const std::optional<SeriesRemoved> done = syncWait(removeSeriesFromLibrary(services, ids, QString(), false));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->removed, 2);
        EXPECT_EQ(w.episodeRows(), 0);
        EXPECT_TRUE(w.audits.isEmpty()) << "not once more, one by one";
        // These size checks are ASSERTs because the lines below index into the lists.
        ASSERT_EQ(together->size(), 1);
        ASSERT_EQ(together->at(0).size(), 2);
        EXPECT_EQ(together->at(0)[0].operation, QStringLiteral("delete"));
        EXPECT_EQ(together->at(0)[0].target, a);
        // The second entry is checked for the batch mark, so it is not only the first one that
        // carries it. A missing key would give the empty default and fail the comparison.
        EXPECT_EQ(together->at(0)[1].details.value("batch", ""), "series");
        EXPECT_EQ(w.refreshed, 1);
    }
}

}  // namespace
