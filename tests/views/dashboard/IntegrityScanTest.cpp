// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/IntegrityScan.h"

#include "core/types/BackgroundJobEntry.h"
#include "library/scan/IntegritySweep.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

// Runs one integrity scan over a small library of real temporary files and checks what it counts,
// writes back and deletes. A table first pins needsIntegrityCheck, the rule that picks the rows to
// check. The scan then gets its database, integrity service, job centre and callbacks through one
// IntegrityScanLinks, and the expected numbers follow from the five rows stored before it starts.
// The callbacks write into locals by reference, so those must outlive the scan.
TEST(DashboardIntegrityScan, OnlyNewChangedOrDoubtfulRowsAreCheckedAndGoneFilesArePurged)
{
    const QDateTime checked(QDate(2026, 1, 2), QTime(10, 0));
    // A missing check time, a missing modification time, a HashMismatch status or a change after
    // the last check each asks for a check. Equal times with OK do not, so the change must be
    // strictly later.
    struct Case {
        std::optional<QDateTime> checkedAt, modifiedAt;
        const char* status;
        bool needs;
    } cases[] = {
        {std::nullopt, checked, "OK", true},
        {checked, std::nullopt, "OK", true},
        {checked, checked.addSecs(-60), "HashMismatch", true},
        {checked, checked.addSecs(60), "OK", true},
        {checked, checked.addSecs(-60), "OK", false},
        {checked, checked, "OK", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsIntegrityCheck(c.checkedAt, c.modifiedAt, c.status), c.needs) << c.status;

    dbtest::StartupDatabase database;
    // A folder named like "tmp" anywhere in the path excludes everything below it, so the files go
    // where no such name is: the build folder, else shared memory.
    std::optional<QTemporaryDir> made;
    // Takes the first base that is not excluded and can be written. The optional is reset after a
    // failed attempt, so a value held below means a usable folder.
    for (const QString& base : {QDir::currentPath(), QStringLiteral("/dev/shm")}) {
        if (isIntegrityExcludedPath(base, {}))
            continue;
        made.emplace(base + QStringLiteral("/integrity-scan-XXXXXX"));
        if (made->isValid())
            break;
        made.reset();
    }
    if (!made)
        GTEST_SKIP() << "no writable folder outside an excluded name";
    QTemporaryDir& dir = *made;
    const auto write = [&dir](const QString& relative, const QByteArray& bytes) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString present = write("tv/Show/S01E01.mkv", QByteArray(100, 'a'));
    const QString settled = write("tv/Show/S01E02.mkv", QByteArray(100, 'b'));
    const QString changed = write("films/Film.mkv", QByteArray(100, 'c'));
    const QString temporary = write("tv/tmp/S01E03.mkv", QByteArray(100, 'd'));
    db::LibraryEpisode fresh = dbtest::libraryEpisode(present);
    db::LibraryEpisode fine = dbtest::libraryEpisode(settled);
    // Checked OK a minute after its last change, so the scan leaves this row as it is.
    fine.integrityStatus = QStringLiteral("OK");
    fine.integrityCheckedAt = checked;
    fine.fileModifiedAt = checked.addSecs(-60);
    // No file is written at this path, which makes it the row that is flagged and then purged.
    db::LibraryEpisode gone = dbtest::libraryEpisode(dir.path() + "/tv/Show/S01E04.mkv");
    db::LibraryEpisode excluded = dbtest::libraryEpisode(temporary);
    db::LibraryMovie film = dbtest::libraryMovie(changed);
    // A stored hash that the file's bytes do not give, so the check ends in HashMismatch.
    film.integrityHash = QStringLiteral("ffff");
    for (db::LibraryEpisode* e : {&fresh, &fine, &gone, &excluded})
        syncWait(database->upsertLibraryEpisode(*e));
    syncWait(database->upsertLibraryMovie(film));

    ProcessingCenter processing;
    IntegrityScanLinks links;
    links.database = &*database;
    links.integrity = std::make_shared<IntegrityService>([] { return std::optional<QString>(); });
    links.processing = &processing;
    int refreshed = 0;
    links.refreshStatsCache = [&refreshed]() -> QCoro::Task<> {
        ++refreshed;
        co_return;
    };
    QList<int> notified;
    links.notifyFlagged = [&notified](int flagged, int checkedCount, int purged) {
        notified = {flagged, checkedCount, purged};
    };
    QList<QPair<int, int>> reports;
    SkippedRootsTally tally;
    const int flagged = syncWait(runDashboardIntegrityScan(
        links, [&reports](int done, int total) { reports << qMakePair(done, total); }, &tally));

    EXPECT_EQ(flagged, 2);  // the changed film and the missing episode
    ASSERT_FALSE(reports.isEmpty());
    // Progress runs over all five stored rows, although fewer of them are checked.
    EXPECT_EQ(reports.last(), qMakePair(5, 5));
    // Two flagged, three checked (the new episode, the missing one and the film) and one purged.
    // The settled row and the one under tmp are not among the checked.
    EXPECT_EQ(notified, (QList<int>{2, 3, 1}));
    EXPECT_EQ(refreshed, 1);
    QHash<QString, QString> status;
    for (const db::LibraryEpisode& e : syncWait(database->allLibraryEpisodes()))
        status.insert(e.filePath, e.integrityStatus);
    EXPECT_EQ(status.value(present), "OK");
    EXPECT_EQ(status.value(settled), "OK");
    // Keeps its status because the tmp folder in its path excludes it.
    EXPECT_EQ(status.value(temporary), "Unknown");
    EXPECT_FALSE(status.contains(gone.filePath));  // purged
    const QList<db::LibraryMovie> films = syncWait(database->allLibraryMovies());
    ASSERT_EQ(films.size(), 1);
    EXPECT_EQ(films[0].integrityStatus, "HashMismatch");
    const std::optional<BackgroundJobEntry> entry = processing.findById("integrity");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "Integrity scan");
}
