// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaTestDb.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pel::db;
using pel::Json;
using pel::db::testing::SchemaTestDb;

namespace {

// Rows inserted with only their required columns take the declared defaults.
TEST(SchemaDefaults, RequiredColumnsAloneGiveTheDeclaredRow)
{
    // One fixed instant for each required date-time column. No expected value depends on it, so it
    // only has to be valid: an invalid QDateTime counts as null, and validation would refuse the
    // insert.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // One table's check: what to insert, how to read the row back and what the database must have
    // filled in. The loop sees only the tables listed below, so a new table, or a new default
    // worth checking, needs its own entry here.
    struct Case {
        // Has to name the table that insert writes to, because the row is looked up there by the
        // id the insert returned. It also labels failures.
        const char* table;
        // Holds the required columns and nothing else. An absent slot is left out of the INSERT,
        // which is what lets the declared default apply; a slot set to null would be written as
        // null, or refused where the column needs a value.
        ColumnMap insert;
        // The record types differ from case to case, so each reader hides its own type behind the
        // common JSON form. This also covers the conversion on reading: a boolean default has to
        // arrive as true or false, not as the 1 or 0 that is stored.
        std::function<Json(const ResultRow&)> read;
        // Keys are the camel-case names of the JSON form, such as isBuiltIn, and not the column
        // names. Fields left out here are not checked.
        Json expected;  // the keys to compare in the record's JSON form
    };
    // A plain value such as "Pending" states a default, while nullptr states that the column has
    // none and stays null. The colour default is above 2147483647 and needs 64 bits, hence its LL
    // suffix. Parent ids such as templateId = 1 name rows that the test does not insert itself, so
    // these cases rely on no foreign key being enforced for them.
    const Case cases[] = {
        {"media_items",
         MediaItemsCompanion{.originalPath = "/in/a.mkv", .fileName = "a.mkv", .extension = ".mkv"}.columnValues(),
         [](const ResultRow& r) { return MediaItem::readRow(r).toJson(); },
         {{"type", "Movie"},
          {"status", "Pending"},
          {"manualOverride", false},
          {"customNameApplied", false},
          {"newName", nullptr}}},
        {"pipeline_templates",
         PipelineTemplatesCompanion{.name = "Tidy"}.columnValues(),
         [](const ResultRow& r) { return PipelineTemplateRow::readRow(r).toJson(); },
         {{"description", ""},
          {"stepsJson", "[]"},
          {"isBuiltIn", false},
          {"createdAt", nullptr},
          {"updatedAt", nullptr}}},
        {"pipeline_triggers",
         PipelineTriggersCompanion{.templateId = 1, .kind = "schedule", .createdAt = t}.columnValues(),
         [](const ResultRow& r) { return PipelineTriggerRow::readRow(r).toJson(); },
         {{"enabled", true}, {"configJson", "{}"}, {"lastFiredAt", nullptr}}},
        {"file_tags",
         FileTagsCompanion{.name = "kids"}.columnValues(),
         [](const ResultRow& r) { return FileTag::readRow(r).toJson(); },
         {{"category", "custom"}, {"color", 4284513675LL}}},
        {"indexed_files",
         IndexedFilesCompanion{.filePath = "/d/a.pdf", .fileName = "a.pdf", .extension = ".pdf"}.columnValues(),
         [](const ResultRow& r) { return IndexedFile::readRow(r).toJson(); },
         {{"category", "other"}, {"tagsJson", "[]"}}},
        {"rename_profiles",
         RenameProfilesCompanion{.name = "Mine"}.columnValues(),
         [](const ResultRow& r) { return RenameProfile::readRow(r).toJson(); },
         {{"description", ""},
          {"extensionFilters", "[\"*\"]"},
          {"rulesJson", "[]"},
          {"autoApply", false},
          {"isBuiltIn", false}}},
        {"storage_tiers",
         StorageTiersCompanion{.name = "Fast", .mountPath = "/mnt/ssd", .tierType = "ssd"}.columnValues(),
         [](const ResultRow& r) { return StorageTier::readRow(r).toJson(); },
         {{"sortOrder", 0}, {"isDefault", false}}},
        {"file_tier_assignments",
         FileTierAssignmentsCompanion{.filePath = "/a"}.columnValues(),
         [](const ResultRow& r) { return FileTierAssignment::readRow(r).toJson(); },
         {{"movePending", false}}},
        {"server_connections",
         ServerConnectionsCompanion{.serverType = "plex", .name = "Den", .url = "http://127.0.0.1:32400"}
             .columnValues(),
         [](const ResultRow& r) { return ServerConnectionRow::readRow(r).toJson(); },
         {{"useServerMetadata", true}, {"isLocal", false}, {"allowSelfSignedCert", false}, {"tokenKey", nullptr}}},
        {"proxy_season_caches",
         ProxySeasonCachesCompanion{.tvdbId = 1, .season = 2, .dataJson = "{}", .cachedAt = t, .expiresAt = t}
             .columnValues(),
         [](const ResultRow& r) { return ProxySeasonCache::readRow(r).toJson(); },
         {{"language", "eng"}}},
        {"identify_attempts",
         IdentifyAttemptsCompanion{.kind = "movie", .itemKey = "/m/a.mkv", .attemptedAt = t}.columnValues(),
         [](const ResultRow& r) { return IdentifyAttempt::readRow(r).toJson(); },
         {{"attemptCount", 1}, {"nextDueAt", nullptr}}},
        {"media_item_segments",
         MediaItemSegmentsCompanion{
             .filePath = "/a", .kind = "ad", .startMs = 0, .endMs = 10, .confidence = 0.5, .detectedAt = t}
             .columnValues(),
         [](const ResultRow& r) { return MediaItemSegment::readRow(r).toJson(); },
         {{"reviewStatus", "pending"}}},
        {"transcode_profiles",
         TranscodeProfilesCompanion{.name = "Small"}.columnValues(),
         [](const ResultRow& r) { return TranscodeProfileRow::readRow(r).toJson(); },
         {{"isBuiltIn", false},
          {"engineId", "ffmpeg_bundled"},
          {"aspectRatioMode", "keep"},
          {"useGpuAcceleration", true},
          {"audioHandling", "copy"},
          {"subtitleHandling", "copy"},
          {"toneMap", false},
          {"preserveHdrMetadata", true},
          {"outputContainer", "mkv"},
          {"outputMode", "replaceOriginal"},
          {"createdAt", nullptr}}},
        {"transcode_queue_items",
         TranscodeQueueItemsCompanion{.inputPath = "/a.mkv",
                                      .outputPath = "/a_transcoding.mkv",
                                      .profileId = -1,
                                      .profileName = "HEVC",
                                      .queuedAt = t}
             .columnValues(),
         [](const ResultRow& r) { return TranscodeQueueItem::readRow(r).toJson(); },
         {{"status", "queued"},
          {"outputMode", "replaceOriginal"},
          {"progress", 0.0},
          {"kind", "transcode"},
          {"hdrLost", false}}},
        {"subtitle_gen_jobs",
         SubtitleGenJobsCompanion{
             .mediaItemId = 1, .modelProfileId = "base", .audioPath = "/a.wav", .createdAt = t, .updatedAt = t}
             .columnValues(),
         [](const ResultRow& r) { return SubtitleGenJob::readRow(r).toJson(); },
         {{"status", "pending"},
          {"settingsJson", "{}"},
          {"totalDurationMs", 0},
          {"totalSuperChunks", 0},
          {"lastError", nullptr}}},
        {"audio_balance_reports",
         AudioBalanceReportsCompanion{.audioPath = "/a.wav", .reportJson = "{}", .measuredAt = t}.columnValues(),
         [](const ResultRow& r) { return AudioBalanceReport::readRow(r).toJson(); },
         {{"severity", "none"}, {"suppressed", false}}},
        {"offline_reports",
         OfflineReportsCompanion{.reportType = "bug", .title = "Crash", .createdAt = t}.columnValues(),
         [](const ResultRow& r) { return OfflineReport::readRow(r).toJson(); },
         {{"body", ""}, {"appVersion", ""}, {"osInfo", ""}, {"status", "pending"}, {"syncAttempts", 0}}},
        {"library_media_items",
         LibraryMediaItemsCompanion{
             .filePath = "/h/a.jpg", .fileName = "a.jpg", .extension = ".jpg", .mediaType = "Image"}
             .columnValues(),
         [](const ResultRow& r) { return LibraryMediaItem::readRow(r).toJson(); },
         {{"isMissing", false}}},
    };
    SchemaTestDb db;
    // The tables must exist before the first insert. All cases share this database, but each
    // writes one row to a table of its own, so their order does not matter and none sees another's
    // data.
    db.createAll();
    for (const Case& c : cases) {
        // Passing true validates as an insert, where an absent required column is a failure. A
        // column that has become required therefore shows up here under its table's name, before
        // the database gets to refuse the row. ASSERT leaves the test at once, so later tables are
        // not checked until this one is put right.
        ASSERT_TRUE(c.insert.table->validateWrite(c.insert, true).isEmpty()) << c.table;
        // The returned id is used instead of assuming 1, so the lookup stays right even if the
        // table already holds rows.
        const qint64 id = db.insert(c.insert);
        // Read from the database again, because the companion holds nothing for absent columns;
        // their defaults exist only in the stored row. The JSON is const, so operator[] below
        // cannot add a missing key: each expected key has to exist in the record's JSON form.
        const Json row = c.read(db.rowById(c.table, id));
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(row[key], value) << c.table << "." << key;
    }
}

}  // namespace
