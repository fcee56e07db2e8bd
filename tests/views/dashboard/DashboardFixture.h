// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A library on a real database with the statistics installed over it, for
// the dashboard's screen tests and pictures.

#include "core/settings/PreferencesAccess.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "views/dashboard/LibraryStats.h"
#include "views/dashboard/ui/StatsDashboardView.h"

namespace pel::dashboard::fixture {

// Joins a test database, in-memory preferences and the statistics service into one library for
// dashboard tests. The constructor installs the database in the providers, addSampleLibrary fills
// it with fixed rows, and links hands out pointers to the parts a view needs. Those pointers lead
// into the fixture, so it has to outlive whatever uses them.
struct DashboardFixture {
    DashboardFixture()
    {
        // The fixture owns the database, so this pointer gets a deleter that does nothing; a
        // normal one would destroy it a second time.
        providers.database.install(std::shared_ptr<db::AppDatabase>(&*database, [](db::AppDatabase*) {}));
    }
    // Runs before the members are destroyed, so the providers are disposed while the database
    // still exists.
    ~DashboardFixture() { providers.dispose(); }

    void addSampleLibrary()
    {
        const QStringList resolutions{"1080p", "720p", "2160p", "1080p", "480p"};
        const QStringList codecs{"hevc", "h264", "av1", "h264", "mpeg4"};
        const QStringList verdicts{"good", "good", "overCompressed", "largerThanNeeded", "unknown"};
        // Each field follows from the index, so the library is the same on every run. The episodes
        // spread over four shows of ten.
        for (int i = 0; i < 40; ++i) {
            db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Show %1/S01E%2.mkv").arg(i % 4).arg(i));
            e.resolution = resolutions[i % 5];
            e.videoCodec = codecs[i % 5];
            e.qualityVerdict = verdicts[i % 5];
            // Indexes 0, 7, 14, 21, 28 and 35 give six mismatches among the 40 episodes.
            e.integrityStatus = i % 7 == 0 ? QStringLiteral("HashMismatch") : QStringLiteral("OK");
            e.fileSize = qint64(300 + i * 40) << 20;
            e.hasSubtitle = i % 3 == 0;
            e.fileCreatedAt = QDateTime(QDate(2025, 1 + i % 12, 3), QTime(12, 0));
            // Waits for the write, so the row is stored before the loop goes on.
            syncWait(database->upsertLibraryEpisode(e));
        }
        for (int i = 0; i < 12; ++i) {
            db::LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/films/Film %1.mkv").arg(i));
            m.resolution = resolutions[(i + 2) % 5];
            m.videoCodec = codecs[i % 5];
            // The remainder is taken first, so the years run 2000, 2004 up to 2020 and then
            // repeat.
            m.year = QString::number(2000 + i % 6 * 4);
            // In MB, widened first because 4000 << 20 does not fit in a 32-bit int.
            m.fileSize = qint64(4000 + i * 300) << 20;
            m.isHdr = i % 4 == 0;
            m.fileCreatedAt = QDateTime(QDate(2025, 2 + i % 10, 9), QTime(12, 0));
            syncWait(database->upsertLibraryMovie(m));
        }
        // Eight days in a row with growing counts, at one GB per episode file.
        for (int d = 0; d < 8; ++d) {
            db::StatsSnapshotRow r;
            r.date = QDateTime(QDate(2026, 5, 1 + d), QTime(9, 0));
            r.tvFileCount = 20 + d * 3;
            r.movieFileCount = 6 + d;
            r.tvTotalSizeBytes = qint64(20 + d * 3) << 30;
            syncWait(database->upsertStatsSnapshot(r));
        }
    }

    DashboardLinks links()
    {
        DashboardLinks l;
        l.providers = &providers;
        l.database = &*database;
        l.preferences = &prefs;
        return l;
    }

    // The order of these members matters: cache uses dir, summaries uses cache, and providers and
    // stats build on those. The database comes first, so it is destroyed last.
    dbtest::StartupDatabase database;
    pel::test::TempDir dir;
    MemoryPreferences prefs;
    std::shared_ptr<db::StatsCacheService> cache = std::make_shared<db::StatsCacheService>(dir.path());
    db::CachedStatsLoader summaries{cache};
    db::DatabaseProviders providers{summaries};
    db::LibraryStats stats{providers, cache};
};

}  // namespace pel::dashboard::fixture
