// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/RelatedFiles.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/queries/NamingQueries.h"
#include "database/queries/SortbayQueries.h"
#include "library/metadata/MetadataRecords.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/engine/RegenerateNames.h"
#include "naming/sortbay/QueueStatus.h"

#include <QFileInfo>
#include <QHash>

namespace pel::sortbay {

namespace related_files_detail {

// Key of the group for rows with no usable show name; the code below compares against it to skip
// the series search and to pick the label.
const QString kOther = QStringLiteral("Other");

// The show name parsed from the file itself, not from the stored match. Any guessed kind other
// than "TV" is parsed as "Movie".
QString ownKindShowName(const db::MediaItem& item)
{
    const QString kind = guessMediaKind(item.fileName, item.originalPath);
    const QString parserKind = kind == QLatin1String("TV") ? kind : QStringLiteral("Movie");
    return parsed::showName(parseMediaFileName(item.fileName, item.originalPath, parserKind)).trimmed();
}

// True when the row is already matched to `showName`, which keeps it out of the groups. It needs a
// ready status, a TMDB or TVDB id, and a first candidate whose title scores at least 90; a row
// failing any of these stays listed.
bool carriesShow(const db::MediaItem& item, const QString& showName)
{
    if (item.status != queue_status::ready && item.status != queue_status::localReady)
        return false;
    if (!item.tmdbId && !item.tvdbId)
        return false;
    const Json list = decodeJsonList(item.candidatesJson);
    const QString first = list.is_array() && !list.empty() ? jsonNameOrTitle(list.front()) : QString();
    return !first.isEmpty() && titleMatchScore(first, showName) >= 90;
}

// The folder's rows, grouped by key in the order each key first appears.
struct FolderGroups {
    // Kept beside the hash because QHash iterates in no dependable order.
    QStringList keys;
    QHash<QString, QList<db::MediaItem>> byKey;
};

// On a reader of the database's pool: every other TV row of the queue is read,
// walked and let go of there; only the folder's rows come back.
QCoro::Task<FolderGroups> readFolderGroups(db::AppDatabase& reader, qint64 id, QString folder, QString showName)
{
    const QList<db::MediaItem> rows = co_await db::queueItemsOfTypeExcept(reader, QStringLiteral("TV"), id);
    FolderGroups out;
    for (const db::MediaItem& row : rows) {
        // The folder must be equal as text, so rows in subfolders are not taken.
        if (QFileInfo(row.originalPath).path() != folder || carriesShow(row, showName))
            continue;
        const QString key = relatedGroupKey(row);
        // Tested before the append below, since `operator[]` creates the missing entry and the key
        // would then never be recorded.
        if (!out.byKey.contains(key))
            out.keys.append(key);
        out.byKey[key].append(row);
    }
    co_return out;
}

}  // namespace related_files_detail

using namespace related_files_detail;

int RelatedShowGroups::fileCount() const
{
    int n = 0;
    for (const RelatedFilesGroup& g : groups)
        n += int(g.candidates.size());
    return n;
}

// Stripping the episode suffix lets files of one show share a key; a name left empty falls into
// the "Other" group.
QString relatedGroupKey(const db::MediaItem& item)
{
    const QString key = stripEpisodeSuffix(ownKindShowName(item));
    return key.isEmpty() ? kOther : key;
}

// Groups the other TV rows in the folder of item `id`, leaving out those already matched to
// `showName`. An id no longer in the queue gives an empty result, and without a `seriesOf`
// function groups stay split by parsed name.
QCoro::Task<RelatedShowGroups> relatedShowGroups(db::AppDatabase& database, qint64 id, QString showName,
                                                 SeriesIdLookup seriesOf)
{
    RelatedShowGroups out;
    const std::optional<db::MediaItem> item = co_await db::renameQueueItemById(database, id);
    if (!item)
        co_return out;
    const QString folder = QFileInfo(item->originalPath).path();
    std::function<QCoro::Task<FolderGroups>(db::AppDatabase&)> reading =
        [id, folder, showName](db::AppDatabase& reader) { return readFolderGroups(reader, id, folder, showName); };
    FolderGroups found = co_await database.runOffMainIsolate(std::move(reading));

    out.currentShow = parsed::showName(parseMediaFileName(item->fileName, item->originalPath)).trimmed();
    const QString currentKey = out.currentShow.isEmpty() ? QString() : stripEpisodeSuffix(out.currentShow);

    QStringList keys = std::move(found.keys);
    QHash<QString, QList<db::MediaItem>> byKey = std::move(found.byKey);

    // Groups whose names are one TheTVDB series are joined under the first key.
    if (seriesOf && keys.size() > 1) {
        // Resolved groups come first, in order of each series' first key, then the unresolved
        // ones. With keys A, B, C where A and C give series 7 and B gives none, `merged` becomes
        // A, B and A holds the rows of both A and C.
        QList<qint64> seriesOrder;
        QHash<qint64, QStringList> keysOfSeries;
        QStringList unresolved;
        for (const QString& key : keys) {
            std::optional<qint64> series;
            // "Other" is never searched, so its rows are not joined to a series. `front()` is
            // valid because a key exists only once a row was appended to it.
            const QString name = key == kOther ? QString() : ownKindShowName(byKey[key].front());
            if (!name.isEmpty()) {
                // A failed search is logged and leaves this key as its own group; the remaining
                // keys are still looked up.
                try {
                    series = co_await seriesOf(name);
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("Sortbay"),
                            QStringLiteral("Detected-show-version TVDB search failed for \"") + name +
                                QStringLiteral("\": ") + errorText(e));
                }
            }
            if (!series) {
                unresolved.append(key);
                continue;
            }
            if (!keysOfSeries.contains(*series))
                seriesOrder.append(*series);
            keysOfSeries[*series].append(key);
        }
        QStringList merged;
        QHash<QString, QList<db::MediaItem>> joined;
        for (qint64 series : seriesOrder) {
            const QStringList& same = keysOfSeries[series];
            merged.append(same.front());
            for (const QString& key : same)
                joined[same.front()] += byKey[key];
        }
        for (const QString& key : unresolved) {
            merged.append(key);
            joined[key] = byKey[key];
        }
        keys = merged;
        byKey = joined;
    }

    QStringList listed;
    // The current show's group leads the list, but only if it has rows: listing an absent key
    // would make an empty group, and `front()` below needs at least one candidate.
    if (!currentKey.isEmpty() && byKey.contains(currentKey))
        listed.append(currentKey);
    for (const QString& key : keys)
        if (!listed.contains(key))
            listed.append(key);
    for (const QString& key : listed) {
        RelatedFilesGroup group;
        group.candidates = byKey[key];
        for (const db::MediaItem& m : group.candidates)
            group.fileNames.append(m.fileName);
        if (key == kOther) {
            group.label = QStringLiteral("Other (unparsed show)");
        } else {
            // The label is the first row's name before suffix stripping, so it can differ from the
            // key.
            const QString name = ownKindShowName(group.candidates.front());
            group.label = name.isEmpty() ? key : name;
        }
        out.groups.append(group);
    }
    co_return out;
}

}  // namespace pel::sortbay
