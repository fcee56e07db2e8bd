// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/SortbayEnrichment.h"

#include "pipelines/model/StepRules.h"
#include "pipelines/steps/AutoAccept.h"

#include "core/types/Failures.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"
#include "library/parse/CaptureDate.h"
#include "library/parse/MediaName.h"
#include "library/parse/TitleSimilarity.h"
#include "library/scan/WatchfolderOperations.h"
#include "library/storage/Fingerprint.h"
#include "naming/engine/DatabaseRegenerateNames.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"
#include "naming/engine/NonVideoNaming.h"
#include "naming/engine/PictureReaders.h"

#include <QFileInfo>

#include <algorithm>

namespace pel {

namespace sortbay_enrichment {

// Gives a pipeline file its proposed name and the confidence behind it. Photos and home videos are
// named from their own dates and skip the lookup. Other files reuse a matching queue row if there
// is one; otherwise a row is stored, enriched by its id and read back. A fresh match is sent
// through once more, so that it normally leaves by the reuse path, named under the step's preset.
// Each route adds a note to the row's match log, and slow file reads go to the pool.
QString extensionOf(const QString& fileName)
{
    // Only the last dot counts, and it stays with the result: "a.tar.gz" gives ".gz". A dot in
    // first place belongs to a hidden file's name, so ".nfo" has no extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot) : QString();
}

QString baseNameOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Only ever adds at the end. enrich() depends on this when it cuts a shared beginning off the
// second pass's log.
void appendNote(db::MediaItem& row, const QString& note)
{
    row.matchDebugLog = row.matchDebugLog.value_or(QString()) + QStringLiteral("\n[pipeline] ") + note;
}

// Keeps whole numbers looking like scores: 1 becomes "1.0", while 0.75 stays as it is.
QString confidenceText(double c)
{
    const QString text = QString::number(c, 'g', 6);
    return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
}

// The size is set only for an existing regular file, so a folder or a missing path carries none.
struct FileFacts {
    bool exists = false;
    std::optional<qint64> size;
};

QCoro::Task<FileFacts> factsOf(QString path)
{
    std::function<FileFacts()> read = [path] {
        const QFileInfo info(path);
        FileFacts f;
        f.exists = info.isFile();
        if (f.exists)
            f.size = info.size();
        return f;
    };
    const FileFacts facts = co_await runInPool(std::move(read));
    co_return facts;
}

}  // namespace sortbay_enrichment

using namespace sortbay_enrichment;

// Compares the show name parsed from the file with the first candidate's title. A score of 85
// becomes 0.85. If either side is empty there is nothing to compare, and no confidence is given
// instead of a low one.
std::optional<double> titleConfidenceOf(const db::MediaItem& row)
{
    const QString first = firstJsonListEntry(row.candidatesJson.value_or(QString())).trimmed();
    const QString show =
        parseMediaFileName(row.fileName, row.originalPath).value(ParsedKey::showName).toString().trimmed();
    if (first.isEmpty() || show.isEmpty())
        return std::nullopt;
    return std::clamp(titleMatchScore(show, first) / 100.0, 0.0, 1.0);
}

// Only the format and platform come from the preset; layouts, capitalization and the rest stay as
// the user's naming settings have them. An unknown preset falls back to "plex_standard", and if
// that is not found either, to the built-in Plex pair.
NamingSettings SortbayPipelineEnrichment::settingsFor(const QString& presetId) const
{
    NamingSettings s = m_services.namingSettings ? m_services.namingSettings() : NamingSettings();
    std::optional<PresetNaming> preset = m_services.preset ? m_services.preset(presetId) : std::nullopt;
    if (!preset && m_services.preset)
        preset = m_services.preset(QStringLiteral("plex_standard"));
    const PresetNaming chosen = preset.value_or(PresetNaming{QStringLiteral("Plex"), QStringLiteral("Plex")});
    s.format = chosen.format;
    s.platform = chosen.platform;
    return s;
}

QCoro::Task<PipelineEnrichedRow> SortbayPipelineEnrichment::enrichForPipeline(QString path, QString presetId,
                                                                              std::optional<QString> kind)
{
    const PipelineEnrichedRow row = co_await enrich(path, presetId, kind, false);
    co_return row;
}

QCoro::Task<PipelineEnrichedRow> SortbayPipelineEnrichment::enrich(QString path, QString presetId,
                                                                   std::optional<QString> kind, bool isRetry)
{
    const NamingSettings settings = settingsFor(presetId);
    // Checked before the database is asked for a match, so a home file cannot pick up an old film
    // or series match. It has no candidates to weigh, hence the fixed 1.0.
    if (const std::optional<HomeMediaKind> home = homeMediaKindFor(path)) {
        const db::MediaItem named = co_await nameFromFile(path, *home);
        co_return PipelineEnrichedRow{named, 1.0};
    }
    db::AppDatabase& database = *m_services.database;
    const std::optional<db::MediaItem> cached = co_await database.latestMediaItemForPath(path);

    // A row is reused only with a known type, an id, and a type equal to the forced kind if there
    // is one. Forcing "TV" on a row stored as "Movie" therefore leads to a fresh lookup. This
    // branch does not put the row back in the database: the new name travels in the returned copy.
    if (cached && cached->type != QLatin1String("Unknown") && (!kind || *kind == cached->type) &&
        (cached->tmdbId || cached->tvdbId)) {
        db::MediaItem row = *cached;
        // The row keeps no confidence, so the reuse works it out from the name.
        const std::optional<double> confidence = titleConfidenceOf(row);
        const QString first = firstJsonListEntry(row.candidatesJson.value_or(QString()));
        // The title falls back from the first candidate to the stored file name, then to the
        // path's base name, so the name is not built from an empty title.
        QString title = first;
        if (title.isEmpty())
            title = row.fileName;
        if (title.isEmpty())
            title = baseNameOf(path);
        MediaNameFacts facts;
        facts.title = title;
        facts.season = row.season;
        facts.episode = row.episode;
        facts.episodeEnd = row.episodeEnd;
        facts.part = row.part;
        facts.episodeTitle = row.episodeTitle;
        facts.extension = row.extension.isEmpty() ? extensionOf(QFileInfo(path).fileName()) : row.extension;
        row.newName = buildMediaFileNameFromSettings(settings, facts);

        std::optional<ChosenNames> chosen;
        // Two cases differ here: with no such service the choices are empty and naming goes on,
        // but a service that answers with nothing stops the step, as the name could ignore what
        // the user chose.
        if (m_services.chosenNames)
            chosen = co_await m_services.chosenNames();
        else
            chosen = ChosenNames();
        if (!chosen)
            throw NameChoicesUnavailable();
        // Named as the Sortbay names it, from the match's own facts (a film's year and edition among them) under
        // the step's preset; the facts above stand only where the row keeps none.
        QueueNamingItem item = DatabaseRegenerateNamesServices::fromRecord(row);
        const NameFormatOptions options{settings.format, settings.platform, settings.layoutsKey,
                                        settings.wordCapitalization, settings.multiEpTitleMode};
        regenerateName(item, *chosen, options, true);
        DatabaseRegenerateNamesServices::applyItem(row, item);
        // The note shows the score worked out from the row's status, while the result below
        // carries the bare title confidence, which may be absent.
        appendNote(row, QStringLiteral("reused row ") + QString::number(row.id) +
                            QStringLiteral(" (cached match, confidence ") +
                            confidenceText(AutoAcceptPolicy::confidenceOf(row, confidence)) + QLatin1Char(')'));
        co_return PipelineEnrichedRow{row, confidence};
    }

    db::MediaItem row;
    // Starting from the cached row keeps its id, so the work goes on in the same queue row; the
    // fields that depend on this run are overwritten below.
    if (cached) {
        row = *cached;
    } else {
        row.type = QStringLiteral("Movie");
        row.status = QStringLiteral("Pending");
        row.manualOverride = false;
        row.customNameApplied = false;
    }
    row.originalPath = path;
    row.fileName = QFileInfo(path).fileName();
    row.extension = extensionOf(row.fileName);
    // A forced kind wins over the guess, and manualOverride records that it was forced.
    row.type = kind ? *kind : guessMediaKind(row.fileName, path);
    row.status = QStringLiteral("Pending");
    row.manualOverride = kind.has_value();
    const FileFacts facts = co_await factsOf(path);
    if (facts.exists) {
        if (facts.size)
            row.fileSize = *facts.size;
        // The fingerprint is optional: if it fails or comes back empty, the row keeps the hash it
        // had and the lookup goes on.
        try {
            const QString hash = co_await fileFingerprint(path);
            if (!hash.isEmpty())
                row.fileHash = hash;
        } catch (...) {
        }
    }
    // Stored even when it had an id, so a forced kind reaches the lookup.
    co_await database.putMediaItem(row);
    // The lookup gets only the id, so the row has to be stored before this point.
    if (m_services.enrichQueueItem)
        co_await m_services.enrichQueueItem(row.id);
    // The results are in the stored row, not in this local copy. If the row has gone meanwhile,
    // the local copy is used.
    const QList<db::MediaItem> back = co_await db::queueRowsWithId(database, row.id);
    if (!back.isEmpty())
        row = back.front();
    // Taken before this pass adds its note, which is not stored, so it marks where the second
    // pass's own text will begin.
    const qsizetype storedLog = row.matchDebugLog.value_or(QString()).size();
    appendNote(row, QStringLiteral("fresh enrich into row ") + QString::number(row.id) + QStringLiteral(" (cached=") +
                        (cached ? QString::number(cached->id) : QStringLiteral("null")) + QStringLiteral(", status ") +
                        row.status + QStringLiteral(", confidence ") +
                        confidenceText(AutoAcceptPolicy::confidenceOf(row)) + QLatin1Char(')'));
    // isRetry limits this to two passes. A row without an id has nothing to reuse and returns at
    // once, leaving its confidence to be judged from its status.
    if (isRetry || !(row.tmdbId || row.tvdbId))
        co_return PipelineEnrichedRow{row, std::nullopt};
    PipelineEnrichedRow again = co_await enrich(path, presetId, kind, true);
    // Both passes' notes stay with the row the second one gives back.
    again.row.matchDebugLog =
        row.matchDebugLog.value_or(QString()) + again.row.matchDebugLog.value_or(QString()).mid(storedLog);
    co_return again;
}

// Names a photo or home video from its date and stores the result as the only queue row for its
// path.
QCoro::Task<db::MediaItem> SortbayPipelineEnrichment::nameFromFile(QString path, HomeMediaKind kind)
{
    db::AppDatabase& database = *m_services.database;
    const std::optional<db::MediaItem> cached = co_await database.latestMediaItemForPath(path);
    db::MediaItem row;
    if (cached) {
        row = *cached;
    } else {
        row.type = QStringLiteral("Movie");
        row.status = QStringLiteral("Pending");
    }
    row.originalPath = path;
    row.fileName = QFileInfo(path).fileName();
    row.extension = extensionOf(row.fileName);
    const bool photo = kind == HomeMediaKind::photo;
    row.type = photo ? QStringLiteral("Photo") : QStringLiteral("HomeVideo");
    row.manualOverride = false;
    // A reused row may still hold a match from when the file was taken for a film or episode; the
    // ids and candidates are cleared so that it does not count as matched.
    row.tmdbId.reset();
    row.tvdbId.reset();
    row.candidatesJson.reset();
    std::function<std::optional<qint64>()> sizing = [path]() -> std::optional<qint64> {
        const QFileInfo info(path);
        if (info.isFile())
            return info.size();
        return std::nullopt;
    };
    const std::optional<qint64> size = co_await runInPool(std::move(sizing));
    const std::optional<QString> name = co_await homeMediaName(path, kind);
    if (size)
        row.fileSize = *size;
    // No usable date, or a name the file already has, means there is nothing to rename. The old
    // proposal is cleared with it, so it cannot be applied later.
    if (!name || name->isEmpty() || *name == row.fileName) {
        row.newName.reset();
        row.status = QStringLiteral("No Action");
    } else {
        row.newName = *name;
        row.status = QStringLiteral("Ready");
    }
    row.errorLog.reset();
    appendNote(row, row.type + QStringLiteral(": named from the file, never looked up"));
    co_await database.putMediaItem(row);
    // Has to follow the store: row.id is the one row spared, and a new row must be in place before
    // the others go.
    co_await db::removeOtherQueueRows(database, path, row.id);
    co_return row;
}

// Returns nothing when no name can be made, which nameFromFile() turns into "No Action".
QCoro::Task<std::optional<QString>> SortbayPipelineEnrichment::homeMediaName(QString path, HomeMediaKind kind)
{
    FileNamingOptions options;
    // These values stand when there is no options service or when it throws.
    options.appendDimensions = false;
    options.captureDateFormat = m_services.captureDateFormat;
    if (m_services.pictureNamingOptions) {
        try {
            options = co_await m_services.pictureNamingOptions();
        } catch (...) {
            // Unreadable options name the file by its date alone.
        }
    }
    if (kind == HomeMediaKind::photo) {
        // The Sortbay's own picture naming: date taken, format, appended text and rules.
        const std::optional<QString> picture = co_await namePictureFile(path, options);
        co_return picture;
    }
    // Only the date format and appended text are passed on for videos; the other picture options
    // have no effect on them.
    const CaptureDateFormat format = options.captureDateFormat;
    const QString appendText = options.appendText;
    std::function<std::optional<QString>()> naming = [path, kind, format, appendText]() -> std::optional<QString> {
        const QString fileName = QFileInfo(path).fileName();
        std::optional<CaptureDate> date;
        // A date in the file name wins over the one read from the file. It may lack a time, so
        // hasTime is carried along; a date read from the file is taken as having one.
        if (const std::optional<FileNameDate> named = captureDateFromFileName(fileName))
            date = CaptureDate{named->dateTime, named->hasTime};
        else if (const std::optional<QDateTime> taken = homeMediaTakenDate(path, kind))
            date = CaptureDate{*taken, true};
        if (!date)
            return std::nullopt;
        // Starts from default options, so of the user's picture settings only the appended text
        // reaches the rules applied here.
        FileNamingOptions appended;
        appended.appendText = appendText;
        return applyFileNamingRules(formatCaptureDate(*date, extensionOf(fileName), format), appended);
    };
    const std::optional<QString> video = co_await runInPool(std::move(naming));
    co_return video;
}

}  // namespace pel
