// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/AppFootprint.h"
#include "jobs/cleanup/CleanupEnums.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace pel;

namespace {

// Builds small file trees in a temporary folder and checks how their paths are sorted into kinds,
// how the sizes add up and what clearing removes. put writes files of an exact length, so the
// expected sums can be given as plain numbers. The second test keeps one tree from start to end,
// and its later checks depend on what the earlier clears left behind.
void put(const QDir& root, const QString& relative, qint64 bytes)
{
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

TEST(AppFootprint, PathsFallIntoTheFirstKindThatTakesThem)
{
    struct Case {
        const char* path;
        FootprintKind kind;
    };
    // The near misses fix the rules: a folder name must match as a whole, letter case counts,
    // backslashes separate like slashes, and the database files are recognised at the top level
    // but not inside backups.
    const Case cases[] = {
        {"ai/models/x", FootprintKind::models},
        {"ai/modelsX/a", FootprintKind::other},
        {"ai/models-old/a", FootprintKind::other},
        {"cache\\poster_art\\x.jpg", FootprintKind::artworkCache},
        {"debug", FootprintKind::debugReports},
        {"dev_screenshots/a.png", FootprintKind::debugReports},
        {"pelorin.sqlite-wal", FootprintKind::database},
        {"backups/pelorin.sqlite-wal", FootprintKind::other},
        {"Debug/a", FootprintKind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(footprintKindOf(QString::fromLatin1(c.path)), c.kind) << c.path;
}

TEST(AppFootprint, MeasuresEveryKindAndClearsOnlyTheDisposableOnes)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    AppFootprint footprint(dir.path());

    // A root that does not exist still reports all five categories, with nothing in them.
    FootprintReport empty = syncWait(AppFootprint(root.filePath(QStringLiteral("absent"))).measure());
    ASSERT_EQ(empty.categories.size(), 5);
    EXPECT_EQ(empty.totalBytes, 0);
    EXPECT_EQ(syncWait(footprint.clear(FootprintKind::artworkCache)), 0) << "a missing cache is made empty";
    EXPECT_TRUE(root.exists(QStringLiteral("cache/poster_art")));

    put(root, QStringLiteral("ai/models/small.bin"), 100);
    put(root, QStringLiteral("cache/poster_art/a.jpg"), 30);
    put(root, QStringLiteral("cache/poster_art/b.jpg"), 20);
    put(root, QStringLiteral("cache/poster_art/keep/c.jpg"), 5);
    put(root, QStringLiteral("debug/sync/r.json"), 7);
    put(root, QStringLiteral("dev_screenshots/s.png"), 3);
    put(root, QStringLiteral("pelorin.sqlite"), 400);
    put(root, QStringLiteral("preferences.json"), 9);
    // Following the link would count the 400 bytes of the database a second time.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("pelorin.sqlite")), root.filePath(QStringLiteral("link"))));

    const FootprintReport report = syncWait(footprint.measure());
    ASSERT_EQ(report.categories.size(), 5);
    // Bytes and file count per kind, in the order models, artwork, debug, database, other. The
    // artwork is 30 + 20 + 5 = 55, debug is 7 + 3 = 10, and the five sums give 574.
    const qint64 expected[5][2] = {{100, 1}, {55, 3}, {10, 2}, {400, 1}, {9, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(report.categories[i].bytes, expected[i][0]) << i;
        EXPECT_EQ(report.categories[i].fileCount, expected[i][1]) << i;
    }
    EXPECT_EQ(report.totalBytes, 574) << "links are not counted";
    EXPECT_EQ(report.categories[0].label, QStringLiteral("Speech and translation models"));
    EXPECT_TRUE(report.categories[1].clearable);
    EXPECT_FALSE(report.categories[3].clearable);

    // These kinds must be refused with an exception, and the two files checked after the loop show
    // that nothing was deleted before the refusal.
    for (const FootprintKind kind : {FootprintKind::models, FootprintKind::database, FootprintKind::other}) {
        try {
            syncWait(footprint.clear(kind));
            ADD_FAILURE() << "cleared " << int(kind);
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QStringLiteral(" is not clearable from here")));
        }
    }
    EXPECT_TRUE(root.exists(QStringLiteral("pelorin.sqlite")));
    EXPECT_TRUE(root.exists(QStringLiteral("ai/models/small.bin")));

    // The result is the number of bytes freed: 30 + 20. The 5 bytes in keep are measured as
    // artwork but not cleared, so this is less than the 55 reported above.
    EXPECT_EQ(syncWait(footprint.clear(FootprintKind::artworkCache)), 50) << "folders inside the cache stay";
    EXPECT_TRUE(root.exists(QStringLiteral("cache/poster_art/keep/c.jpg")));
    // Unlike the artwork cache, both debug folders go entirely, nested files included: 7 + 3
    // bytes.
    EXPECT_EQ(syncWait(footprint.clear(FootprintKind::debugReports)), 10);
    EXPECT_FALSE(root.exists(QStringLiteral("debug")));
    EXPECT_FALSE(root.exists(QStringLiteral("dev_screenshots")));
    EXPECT_EQ(syncWait(footprint.measure()).categories[2].bytes, 0);
}

}  // namespace
