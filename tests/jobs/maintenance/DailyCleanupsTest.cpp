// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "jobs/maintenance/DailyCleanups.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace pel;

namespace daily_cleanups_test {

class Sink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        events << event;
        sent << details;
        co_return;
    }
    QStringList events;
    QList<QVariantMap> sent;
};

void age(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST(DailyCleanups, TheArtworkCacheLosesPicturesPastOneHundredFiftyDays)
{
    test::TempDir app;
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    const jobs::JobBody job = artCachePurgeJobBody(app.path(), [now] { return now; });
    LogCapture log;
    // A missing folder is made, and nothing is purged or logged.
    EXPECT_EQ(test::await(job()), std::optional<qint64>(0));
    EXPECT_TRUE(QFileInfo(app.filePath("cache/poster_art")).isDir());
    EXPECT_FALSE(log.contains(QStringLiteral("Artwork cache")));

    const qint64 limit = kArtCacheAgeLimitMs / 1000;
    age(app.write("cache/poster_art/exactly.jpg", "x"), now.addSecs(-limit));
    age(app.write("cache/poster_art/older.jpg", "x"), now.addSecs(-limit - 1));
    age(app.write("cache/poster_art/fresh.jpg", "x"), now.addDays(-3));
    age(app.write("cache/poster_art/old/inner.jpg", "x"), now.addDays(-400));
    EXPECT_EQ(test::await(job()), std::optional<qint64>(1));
    EXPECT_TRUE(QFileInfo::exists(app.filePath("cache/poster_art/exactly.jpg")));
    EXPECT_FALSE(QFileInfo::exists(app.filePath("cache/poster_art/older.jpg")));
    EXPECT_TRUE(QFileInfo::exists(app.filePath("cache/poster_art/fresh.jpg")));
    EXPECT_TRUE(QFileInfo::exists(app.filePath("cache/poster_art/old/inner.jpg")));  // sub-folders stay
    EXPECT_TRUE(log.contains(QStringLiteral("Artwork cache: purged 1 image(s) past the 150-day limit")));
}

TEST(DailyCleanups, PreservedOriginalsSummaryAndNotice)
{
    EXPECT_EQ(preservedOriginalsSummary(1, true),
              "1 original past the retention set in Settings → Storage & Backups moved to the trash. "
              "Undo in Track Record puts one back.");
    EXPECT_EQ(preservedOriginalsSummary(3, false),
              "3 originals past the retention set in Settings → Storage & Backups deleted, because the trash is "
              "turned off.");

    Sink sink;
    int found = 0;
    const jobs::JobBody job = preservedOriginalsPurgeJobBody(
        PreservedOriginalsCleanup([&found]() -> QCoro::Task<int> { co_return found; }, [] { return false; }, &sink));
    EXPECT_EQ(test::await(job()), std::optional<qint64>(0));
    EXPECT_TRUE(sink.sent.isEmpty());
    found = 3;
    EXPECT_EQ(test::await(job()), std::optional<qint64>(3));
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.events[0], "backgroundJobFinished");
    EXPECT_EQ(sink.sent[0].value("title").toString(), "Preserved originals cleaned up");
    EXPECT_TRUE(sink.sent[0].value("summary").toString().startsWith("3 originals"));
}

}  // namespace daily_cleanups_test
