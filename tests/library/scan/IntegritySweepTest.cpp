// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/IntegritySweep.h"

#include "core/log/Log.h"
#include "library/scan/ScanLibraryRows.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using pel::syncWait;

TEST(IntegritySweepTest, ExcludedFolderNames)
{
    const QString extra = QStringLiteral("  Staging,,Rips ");
    struct {
        const char* path;
        bool excluded;
    } cases[] = {{"/m/Incomplete/a.mkv", true}, {"/m/x/tmp/a.mkv", true},    {"/m/staging/a.mkv", true},
                 {"C:\\m\\RIPS\\a.mkv", true},  {"/m/TV/Show/a.mkv", false}, {"/m/temporary/a.mkv", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isIntegrityExcludedPath(QString::fromLatin1(c.path), extra), c.excluded) << c.path;
    EXPECT_FALSE(isIntegrityExcludedPath(QStringLiteral("/m/staging/a.mkv"), QString()));
}

TEST(IntegritySweepTest, SkippedRowsDoNotStarveTheBacklog)
{
    dbtest::StartupDatabase database;
    // Not under any "tmp" folder (the test session's home is one): "tmp" is
    // itself one of the skipped folder names.
    const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::homePath();
    QTemporaryDir dir(base + QStringLiteral("/.pel-sweep-test-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    QString error;
    const QString good = test::makeMedia(dir.filePath(QStringLiteral("ok/good.mkv")), {}, &error);
    ASSERT_FALSE(good.isEmpty()) << error.toStdString();
    auto add = [&](const QString& path) {
        db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(path);
        e.integrityHash = QStringLiteral("old");
        return syncWait(database->upsertLibraryEpisode(e));
    };
    // More skipped rows than one batch holds, all ahead of the rows to check.
    for (int i = 0; i < 210; ++i)
        add(dir.filePath(QStringLiteral("Incomplete/%1.mkv").arg(i)));
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("/mnt/usb/%1.mkv").arg(i));
    const qint64 goodId = add(good);
    const qint64 goneId = add(dir.filePath(QStringLiteral("ok/gone.mkv")));

    IntegritySweep::Options options;
    options.database = &*database;
    options.integrity = std::make_shared<IntegrityService>([] { return std::optional<QString>(test::ffprobePath()); });
    options.unreachableRootFor = [](const QString& path) -> std::optional<UnreachableRoot> {
        if (path.startsWith(QLatin1String("/mnt/usb/")))
            return UnreachableRoot{QStringLiteral("Drive not connected"), QStringLiteral("")};
        return std::nullopt;
    };
    IntegritySweep sweep(options);
    LogCapture log;
    const int probed = syncWait(sweep.readabilityCheckJob());
    EXPECT_EQ(probed, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("sweepIntegrityBacklog: 3 files were not checked")));
    EXPECT_TRUE(log.contains(QStringLiteral("Readability check: probed 2 file(s), 2 unreadable")));

    const auto rows =
        syncWait(database->select(QStringLiteral("SELECT id, integrity_status, integrity_hash, integrity_detail FROM "
                                                 "library_episodes WHERE id IN (?, ?) ORDER BY id"),
                                  sqlArgs(goodId, goneId)));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][1].text(), QStringLiteral("HashMismatch")) << "the stored fingerprint was another file's";
    EXPECT_EQ(rows.rows[1][1].text(), QStringLiteral("FileNotFound"));
    EXPECT_TRUE(rows.rows[1][2].isNull());
    EXPECT_EQ(rows.rows[1][3].text(), QStringLiteral("File no longer exists at this path"));
    EXPECT_EQ(syncWait(database->select(QStringLiteral(
                           "SELECT COUNT(*) FROM library_episodes WHERE integrity_checked_at IS NOT NULL")))
                  .rows[0][0]
                  .integer(),
              2);

    // Checked and unchanged since: nothing is read again.
    syncWait(
        database->execute(QStringLiteral("UPDATE library_episodes SET file_modified_at = integrity_checked_at - 5")));
    EXPECT_EQ(syncWait(sweep.sweepIntegrityBacklog()).probed, 0);
}

namespace {
QCoro::Task<> waitForGate(QFuture<void> gate)
{
    co_await gate;
}
}  // namespace

// The job may lose its object while it waits; it goes on with its own copy
// of what it was given (AddressSanitizer watches).
TEST(IntegritySweepTest, AJobOutlivesItsSweepObject)
{
    dbtest::StartupDatabase database;
    db::LibraryEpisode row = test::videoRow<db::LibraryEpisode>(QStringLiteral("/srv/pel-sweep-test/gone.mkv"));
    const qint64 gone = syncWait(database->upsertLibraryEpisode(row));
    QPromise<void> gate;
    gate.start();
    IntegritySweep::Options options;
    options.database = &*database;
    options.integrity = std::make_shared<IntegrityService>([] { return std::optional<QString>(); });
    const QFuture<void> opened = gate.future();
    options.refreshStorageHealth = [opened] { return waitForGate(opened); };
    auto sweep = std::make_unique<IntegritySweep>(options);
    auto job = sweep->readabilityCheckJob();
    sweep.reset();
    gate.finish();
    EXPECT_EQ(syncWait(std::move(job)), 1);
    EXPECT_EQ(syncWait(database->select(QStringLiteral("SELECT integrity_status FROM library_episodes WHERE id = ?"),
                                        sqlArgs(gone)))
                  .rows[0][0]
                  .text(),
              QStringLiteral("FileNotFound"));
}
