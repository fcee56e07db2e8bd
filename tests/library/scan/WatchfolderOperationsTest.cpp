// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/WatchfolderOperations.h"

#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanSupport.h"
#include "tests/database/access/DbTestHelpers.h"

#include <gtest/gtest.h>

using namespace pel;
using pel::syncWait;

// Tests the watch folder helpers one by one: which files are accepted, which are ignored because
// the program put them back, what the picker and row labels say, and how triggers and ready files
// are handled. The first three tests work on plain values, while the last uses a database and
// replaces the dispatch callbacks with recorders. Whether a pipeline template is set changes the
// outcome in two places: it lets photos in, and it decides where a ready file goes.
TEST(WatchfolderOperationsTest, WhichFilesAreTaken)
{
    db::WatchfolderConfig withPipeline;
    withPipeline.pipelineTemplateId = 7;
    const db::WatchfolderConfig plain;
    // Photos need a pipeline, while videos are taken either way. Artwork such as poster.jpg is
    // refused even with a pipeline. The kind is worked out separately: the PXL video is a home
    // video until its name holds S01E02, which makes it an episode and leaves the kind empty.
    struct {
        const char* path;
        bool takenWithPipeline;
        bool takenPlain;
        std::optional<HomeMediaKind> kind;
    } cases[] = {
        {"/w/poster.jpg", false, false, std::nullopt},
        {"/w/IMG_2041.jpg", true, false, HomeMediaKind::photo},
        {"/w/PXL_20230101_120000.mp4", true, true, HomeMediaKind::homeVideo},
        {"/w/PXL_20230101_S01E02.mp4", true, true, std::nullopt},
        {"/w/Show.S01E01.mkv", true, true, std::nullopt},
        {"/w/notes.txt", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(acceptsWatchedFile(path, withPipeline), c.takenWithPipeline) << c.path;
        EXPECT_EQ(acceptsWatchedFile(path, plain), c.takenPlain) << c.path;
        EXPECT_EQ(homeMediaKindFor(path), c.kind) << c.path;
    }
    // Artwork is recognised by the whole name or by its ending, and the capital in "Season01.jpg"
    // does not matter.
    for (const char* name : {"poster.jpg", "movie-fanart.png", "Season01.jpg", "season-specials-poster.jpg"})
        EXPECT_TRUE(isArtworkFileName(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(isArtworkFileName(QStringLiteral("holiday.jpg")));
    EXPECT_EQ(homeMediaKindFor(QString()), std::nullopt);
}

TEST(WatchfolderOperationsTest, PutBackFilesAreLeftAlone)
{
    // Has to come before the path is remembered. The memory belongs to no object made here, so
    // another test in the same process must not remember this path first.
    EXPECT_FALSE(isPutBackByProgram(QStringLiteral("/w/a.mkv")));
    // Paths are compared after tidying: "/w/x/../a.mkv" is found again as "/w/a.mkv".
    rememberRestoredPath(QStringLiteral("/w/x/../a.mkv"));
    rememberRestoredPath(QString());
    EXPECT_TRUE(isPutBackByProgram(QStringLiteral("/w/a.mkv")));
    EXPECT_FALSE(isPutBackByProgram(QStringLiteral("/w/b.mkv")));
    // The empty path given above was not stored, so an empty query does not match.
    EXPECT_FALSE(isPutBackByProgram(QString()));
}

TEST(WatchfolderOperationsTest, PickerAndLabels)
{
    const QList<PipelineTemplateChoice> templates{{1, QStringLiteral("Default Movie"), true},
                                                  {2, QStringLiteral("Mine"), false}};
    // The value -4 is no template's id. It adds an entry of its own after the templates, and that
    // entry is the selected one at index 3.
    PipelinePicker p = pipelinePickerFor(templates, -4);
    EXPECT_EQ(p.labels,
              (QStringList{QStringLiteral("None — auto-rename only"), QStringLiteral("Default Movie (built-in)"),
                           QStringLiteral("Mine"), QStringLiteral("Regex-only (now the Apply regex profile action)")}));
    EXPECT_EQ(p.selected, 3);
    EXPECT_EQ(pipelinePickerFor(templates, 99).selected, 0) << "a deleted template shows as none";
    // The result is a position in the labels, not an id. The "None" entry takes 0, so the second
    // template is at 2.
    EXPECT_EQ(pipelinePickerFor(templates, 2).selected, 2);
    // With the last argument false, -3 adds no entry: "None" and the two templates make three.
    EXPECT_EQ(pipelinePickerFor(templates, -3, false).labels.size(), 3);

    db::WatchfolderConfig row;
    EXPECT_TRUE(watchfolderRowLabels(row).isEmpty());
    row.autoRenameOnMatch = true;
    row.namingPresetId = QStringLiteral("plex");
    // Month, day and hour are shown without leading zeros and the minutes with one, so this
    // becomes "3/7 9:05". The year is left out.
    row.lastTriggeredAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    row.processedCount = 4;
    EXPECT_EQ(watchfolderRowLabels(row), (QStringList{QStringLiteral("Auto-rename"), QStringLiteral("Preset: plex"),
                                                      QStringLiteral("Last: 3/7 9:05"), QStringLiteral("4 files")}));
}

TEST(WatchfolderOperationsTest, TriggerCountsFromNothingAndDispatchPrefersThePipeline)
{
    dbtest::StartupDatabase database;
    db::WatchfolderConfig row;
    row.sourcePath = QStringLiteral("/w");
    row.enabled = true;
    row.quietPeriodSeconds = 5;
    const qint64 id = syncWait(database->upsertWatchfolderConfig(row));
    // The row was saved without a count, so the first trigger must bring it to 1.
    syncWait(recordWatchfolderTrigger(*database, id, QDateTime::currentDateTime()));
    auto rows = syncWait(database->allWatchfolderConfigs());
    // Stops here on a wrong size, since rows[0] is read next.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].processedCount, 1);
    EXPECT_TRUE(rows[0].lastTriggeredAt);
    EXPECT_FALSE(syncWait(getMediaItem(*database, 42)));
    syncWait(deleteWatchfolderConfig(*database, id));
    EXPECT_TRUE(syncWait(database->allWatchfolderConfigs()).isEmpty());

    // All three callbacks write to this one list, so it shows their order as well as which of them
    // ran.
    QStringList calls;
    WatchfolderDispatch dispatch;
    dispatch.notifyComplete = [&](const QString& p, const QString& s) {
        calls << QStringLiteral("notify ") + p + QLatin1Char(' ') + s;
    };
    dispatch.runPipeline = [&](const QString& p, const db::WatchfolderConfig&, qint64 t) {
        calls << QStringLiteral("pipeline %1 %2").arg(p).arg(t);
    };
    dispatch.readyFileHandler = [&](const QString& p, const db::WatchfolderConfig&) {
        calls << QStringLiteral("queue ") + p;
    };
    // No template is set yet, so the file goes to the ready file handler.
    dispatch.dispatchReadyFile(QStringLiteral("/w/a.mkv"), row);
    row.pipelineTemplateId = 3;
    dispatch.dispatchReadyFile(QStringLiteral("/w/b.mkv"), row);
    // Each file is announced first, with the row's source folder, and then handed to exactly one
    // route. Once template 3 is set, b.mkv goes to the pipeline with that id and is not queued.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("notify /w/a.mkv /w"), QStringLiteral("queue /w/a.mkv"),
                                  QStringLiteral("notify /w/b.mkv /w"), QStringLiteral("pipeline /w/b.mkv 3")}));
}
