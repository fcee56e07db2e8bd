// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/LibraryEnvelope.h"

#include "database/access/AppDatabase.h"
#include "database/queries/MaintenanceQueries.h"
#include "database/schema/Schema.h"
#include "database/schema/TableDescriptor.h"
#include "core/work/PoolRun.h"
#include "jobs/backup/LibraryExport.h"
#include "pipelines/model/PipelineStep.h"

namespace pel::backup {

// Named, not anonymous: the envelope coroutine keeps these types in its frame.
namespace envelope_detail {

// Turns the library's tables into one JSON envelope and compares two envelopes by the keys of
// their records. A constant list names the tables and the record keys that go out;
// buildLibraryEnvelope walks it in order, queries one table at a time and has the rows converted
// on the pool, where column descriptors decide the JSON form of a value. backupKeySets reduces an
// envelope, fresh or decoded from an earlier backup, to three key sets, and computeBackupDiff
// counts what was added and removed between two of these.
struct Section {
    // Name of the section's array in the envelope. backupKeySets looks up episodes, movies and
    // series by these names, so a rename here must be made there too.
    const char* key;
    db::Table table;
    // Each key must turn into its column's name through snakeCase. One that matches no column is
    // exported as null in the section's records; "template" is the exception and is built from the
    // whole row.
    const char* keys;  // record keys, space-separated
    // Optional row filter for the query; null is passed on as an empty string. The transcode
    // profiles use it to leave out rows marked as built in.
    const char* where = nullptr;
};

// Shared by episodes and movies. The leading space matters: adjacent literals are joined, and
// without it "serverSource" and "fileIdentity" would fuse into one key.
#define PEL_FILE_DATA_KEYS                                                                                        \
    " fileIdentity linkCount tracksJson frameRate matchConfidence matchSource integrityDetail fileDataCheckedAt " \
    "qualityVerdict qualityScore fileCreatedAt fileModifiedAt isMissing removalDueAt"

// A column reaches the export only if its key is listed here, so a new column needs an entry as
// well as its place in the schema.
const Section kSections[] = {
    {"libraryRoots", db::tables::libraryRoots, "id path type lastScan"},
    {"indexedSeries", db::tables::indexedSeries,
     "tmdbId name folderPath year tvdbId episodeCount seasonCount serverSource posterUrl backdropUrl"},
    {"libraryEpisodes", db::tables::libraryEpisodes,
     "filePath fileName extension displayPath seriesTmdbId seriesTvdbId showName season episode episodeTitle "
     "resolution fileSize fileHash hasSubtitle subtitleLanguage subtitlePath matchStatus suggestedName matchNotes "
     "integrityHash integrityStatus integrityCheckedAt videoCodec audioCodec audioChannels isHdr hdrFormat "
     "bitrateKbps addedAt serverSource" PEL_FILE_DATA_KEYS},
    {"libraryMovies", db::tables::libraryMovies,
     "filePath fileName extension displayPath tmdbId tvdbId title year resolution fileSize fileHash posterUrl "
     "backdropUrl hasSubtitle subtitleLanguage subtitlePath matchStatus suggestedName matchNotes integrityHash "
     "integrityStatus integrityCheckedAt videoCodec audioCodec audioChannels isHdr hdrFormat bitrateKbps addedAt "
     "serverSource overview runtimeMinutes genresJson" PEL_FILE_DATA_KEYS},
    {"serverConnections", db::tables::serverConnections,
     "serverType name url useServerMetadata isLocal mediaPathPrefix allowSelfSignedCert pinnedCertSha256"},
    {"ignoredFiles", db::tables::ignoredFiles, "filePath reason ignoredAt"},
    {"statsSnapshots", db::tables::statsSnapshots,
     "date tvFileCount movieFileCount tvTotalSizeBytes movieTotalSizeBytes"},
    {"watchEvents", db::tables::watchEvents,
     "mediaType showName title season episode genre watchedAt playDurationSeconds totalDurationSeconds completed "
     "serverSource externalId"},
    {"trackRecordEntries", db::tables::trackRecordEntries,
     "id sourcePath targetPath originalFileName newFileName sourceDirectory changedAt source changeType revertedAt "
     "details batchId"},
    {"renameProfiles", db::tables::renameProfiles,
     "name description extensionFilters rulesJson autoApply isBuiltIn createdAt updatedAt"},
    {"watchfolderConfigs", db::tables::watchfolderConfigs,
     "sourcePath destinationRootPath namingPresetId autoRenameOnMatch quietPeriodSeconds enabled lastTriggeredAt "
     "processedCount pipelineTemplateId"},
    {"playlists", db::tables::playlists,
     "name description mediaType itemsJson itemCount createdAt lastModified syncTarget serverPlaylistId "
     "serverLinksJson"},
    {"indexedFiles", db::tables::indexedFiles,
     "filePath fileName extension fileSize fileHash category tagsJson rating notes metadataJson profileId indexedAt "
     "modifiedAt"},
    {"fileTags", db::tables::fileTags, "id name category color"},
    {"auditLogEntries", db::tables::auditLogEntries, "id timestamp operation targetPath details sessionId"},
    {"storageTiers", db::tables::storageTiers, "name mountPath tierType capacityBytes sortOrder isDefault colorHex"},
    {"fileTierAssignments", db::tables::fileTierAssignments,
     "filePath tierId assignedAt movePending pendingTargetPath"},
    {"libraryMediaItems", db::tables::libraryMediaItems,
     "filePath fileName displayPath extension mediaType title album artist description genre fileSize resolution "
     "duration tagsJson dateTaken addedAt isMissing"},
    {"pipelineTemplates", db::tables::pipelineTemplates, "id createdAt updatedAt template"},
    {"transcodeProfiles", db::tables::transcodeProfiles,
     "id name description engineId targetVideoCodec videoCodecKey qualityValue videoBitrateKbps presetKey "
     "targetResolution aspectRatioMode useGpuAcceleration audioHandling audioBitrateKbps subtitleHandling toneMap "
     "preserveHdrMetadata outputContainer extraArgs outputMode versionTag createdAt",
     "is_built_in = 0"},
    {"homeMoveSnapshots", db::tables::homeMoveSnapshots, "filePath source rowJson movedAt"},
    {"titleOverrides", db::tables::titleOverrides, "kind tvdbId tmdbId name origin serviceName updatedAt"},
};

// Puts an underscore before each capital and lowers it: seriesTmdbId becomes series_tmdb_id.
// Capitals in a row are split one by one, so an acronym in a key must be written as in "isHdr",
// not "isHDR", which would give is_h_d_r.
QString snakeCase(const QString& camel)
{
    QString out;
    for (const QChar c : camel) {
        if (c.isUpper())
            out += QLatin1Char('_') + c.toLower();
        else
            out += c;
    }
    return out;
}

Json jsonOfValue(const db::Value& v, const db::ColumnDescriptor* column)
{
    // Null stays null whatever the column's kind, so an unset flag or date is not exported as
    // false or as the epoch.
    if (v.isNull())
        return nullptr;
    // Without a descriptor the value is treated as text, so an integer from an unknown column
    // comes out as a string.
    const db::ColumnKind kind = column ? column->kind : db::ColumnKind::Text;
    if (v.isText() && kind != db::ColumnKind::Text)
        return v.text().toStdString();  // a legacy row; kept as it was stored
    // The stored type may differ from the column's declared kind, so the numeric cases accept both
    // integers and reals. A real found in an integer column keeps its fraction.
    switch (kind) {
        case db::ColumnKind::Boolean: return v.isInteger() ? v.integer() != 0 : v.real() != 0;
        case db::ColumnKind::Real: return v.isReal() ? v.real() : double(v.integer());
        case db::ColumnKind::Integer: return v.isInteger() ? Json(v.integer()) : Json(v.real());
        case db::ColumnKind::DateTime:
            // Dates are stored as seconds; a real is cut to whole seconds first, so 12.9 is read
            // as 12.
            return exportTimeText(db::dateTimeFromStoredSeconds(v.isInteger() ? v.integer() : qint64(v.real())))
                .toStdString();
        case db::ColumnKind::Text: break;
    }
    if (v.isText())
        return v.text().toStdString();
    // An integer in a text column becomes its decimal string, 42 giving "42", while a real stays a
    // JSON number.
    if (v.isInteger())
        return std::to_string(v.integer());
    if (v.isReal())
        return v.real();
    // Only a blob is left at this point. JSON has no binary type, so it is written as Base64 text.
    return QString::fromLatin1(v.blob().toBase64()).toStdString();
}

Json templateDocument(const db::ResultRow& row, const QDateTime& now)
{
    // A missing column or a value that is not text reads as an empty string, so the document has
    // its name and description in either case.
    const auto text = [&](const char* label) {
        const db::Value* v = row.find(QString::fromLatin1(label));
        return v && v->isText() ? v->text() : QString();
    };
    Json steps = Json::array();
    // The stored steps are decoded and written out again, so they appear as a JSON array within
    // the document and not as a string holding JSON.
    for (const PipelineStep& step : decodePipelineSteps(text("steps_json")))
        steps.push_back(step.toJson());
    Json doc = Json::object();
    doc["schema"] = "pel-pipeline-template";
    doc["version"] = 7;
    doc["name"] = text("name").toStdString();
    doc["description"] = text("description").toStdString();
    doc["steps"] = std::move(steps);
    // UTC here, unlike the envelope's own "exportedAt", which is local time.
    doc["exportedAt"] = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
    return doc;
}

Json sectionRecords(const Section& section, const db::QueryResult& result, const QDateTime& now)
{
    // May be null for a name without a descriptor; the columns then have none either, and
    // jsonOfValue falls back to text.
    const db::TableDescriptor* table = db::tableNamed(section.table.name());
    const QStringList keys = QString::fromLatin1(section.keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Column positions, descriptors and key names are resolved once per section, not per row. The
    // three lists run parallel to keys, so index i must mean the same key in all of them.
    QList<int> places;
    QList<const db::ColumnDescriptor*> columns;
    std::vector<std::string> names;
    for (const QString& key : keys) {
        const QString column = snakeCase(key);
        places << result.columnIndex(column);
        columns << (table ? table->column(column) : nullptr);
        names.push_back(key.toStdString());
    }
    Json rows = Json::array();
    for (const db::Values& values : result.rows) {
        Json record = Json::object();
        for (int i = 0; i < keys.size(); ++i) {
            // Tested before the position is used, since this key is filled from several columns of
            // the row, found by label.
            if (keys[i] == QLatin1String("template"))
                record[names[size_t(i)]] = templateDocument(db::ResultRow{result.labels, values}, now);
            else
                record[names[size_t(i)]] =
                    places[i] >= 0 ? jsonOfValue(values[size_t(places[i])], columns[i]) : Json(nullptr);
        }
        rows.push_back(std::move(record));
    }
    return rows;
}

}  // namespace envelope_detail

using namespace envelope_detail;

QString exportTimeText(const QDateTime& at)
{
    // The text carries no zone or offset: 07:30 UTC on a machine two hours ahead is written as
    // 09:30:00.000. The quotes in the pattern keep the T literal.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QCoro::Task<Json> buildLibraryEnvelope(db::AppDatabase& database, QDateTime now)
{
    Json envelope = Json::object();
    envelope["schema"] = "pel-library-export";
    envelope["exportedAt"] = exportTimeText(now).toStdString();
    envelope["version"] = kLibraryExportVersion;
    for (const Section& section : kSections) {
        const db::Table table = section.table;
        const QString where = section.where ? QString(QLatin1String(section.where)) : QString();
        db::QueryResult result = co_await db::tableRowsForExport(database, table, where);
        // Tens of thousands of rows take seconds to turn into records: done
        // on the pool, so the window stays responsive while a backup runs.
        const Section* shown = &section;
        std::function<Json()> convert = [shown, result = std::move(result), now] {
            return sectionRecords(*shown, result, now);
        };
        Json rows = co_await runInPool(std::move(convert));
        envelope[section.key] = std::move(rows);
    }
    co_return envelope;
}

BackupKeySets backupKeySets(const Json& envelope)
{
    const auto collect = [&](const char* section, const char* key) {
        QSet<QString> out;
        const auto it = envelope.find(section);
        // A section that is absent or not an array gives an empty set, so against such an earlier
        // backup the current records all count as added.
        if (it == envelope.end() || !it->is_array())
            return out;
        for (const Json& record : *it) {
            const auto value = record.is_object() ? record.find(key) : record.end();
            // Records without a usable key share the empty string. As these are sets, three series
            // without a tmdbId count as one.
            if (!record.is_object() || value == record.end() || value->is_null())
                out.insert(QString());
            else if (value->is_string())
                out.insert(QString::fromStdString(value->get<std::string>()));
            else
                out.insert(QString::fromStdString(value->dump()));
        }
        return out;
    };
    // Files are known by path, so a renamed episode shows up as one removed and one added. The
    // three sets have the same type, so a wrong order here would still compile.
    return {collect("libraryEpisodes", "filePath"), collect("libraryMovies", "filePath"),
            collect("indexedSeries", "tmdbId")};
}

BackupDiff computeBackupDiff(const BackupKeySets& previous, const BackupKeySets& current)
{
    // Counts the keys of the second set that the first one lacks; swapping the arguments gives the
    // removals. With previous {a, b} and current {b, c, d}, two were added, one was removed and
    // the total is three.
    const auto added = [](const QSet<QString>& from, const QSet<QString>& to) {
        return int(std::count_if(to.begin(), to.end(), [&](const QString& k) { return !from.contains(k); }));
    };
    BackupDiff d;
    d.episodesAdded = added(previous.episodes, current.episodes);
    d.episodesRemoved = added(current.episodes, previous.episodes);
    d.moviesAdded = added(previous.movies, current.movies);
    d.moviesRemoved = added(current.movies, previous.movies);
    d.seriesAdded = added(previous.series, current.series);
    d.seriesRemoved = added(current.series, previous.series);
    // Totals describe the current backup alone and count distinct keys, not records.
    d.totalEpisodes = int(current.episodes.size());
    d.totalMovies = int(current.movies.size());
    d.totalSeries = int(current.series.size());
    return d;
}

Json BackupDiff::toJson() const
{
    // Becomes the manifest's "diff" object. Zero counts are written too, so an unchanged library
    // gives zeros here, while a diff missing from the manifest means no comparison was made.
    Json j = Json::object();
    j["episodesAdded"] = episodesAdded;
    j["episodesRemoved"] = episodesRemoved;
    j["moviesAdded"] = moviesAdded;
    j["moviesRemoved"] = moviesRemoved;
    j["seriesAdded"] = seriesAdded;
    j["seriesRemoved"] = seriesRemoved;
    j["totalEpisodes"] = totalEpisodes;
    j["totalMovies"] = totalMovies;
    j["totalSeries"] = totalSeries;
    return j;
}

}  // namespace pel::backup
