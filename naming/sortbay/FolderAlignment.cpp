// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/FolderAlignment.h"

#include "library/metadata/MetadataRecords.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/ShowSeasonFolders.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <optional>

namespace pel {

namespace {

// Groups the queue's rows by folder, settles on one series id per folder, and returns changed
// copies of the rows that should take it. Within a folder, rows that do not fit the show and
// season in the folder's name are dropped first. The id then comes from a manual choice, a settled
// item or a vote, in that order of strength, and each row is tested on its own title before it
// moves. Folders do not influence each other, and the input rows are not altered.
QString alignedItemPath(const db::MediaItem& item)
{
    return item.originalPath.isEmpty() ? item.fileName : item.originalPath;
}

// The show name as the parser of the item's guessed kind reads it.
QString alignedShowName(const db::MediaItem& item)
{
    const QString path = alignedItemPath(item);
    const QString kind = guessMediaKind(item.fileName, path);
    return parsed::showName(parseMediaFileName(item.fileName, path, kind)).trimmed();
}

// Missing text, unreadable JSON, a non-list and an empty list all give an empty name.
QString firstCandidateName(const std::optional<QString>& candidatesJson)
{
    if (!candidatesJson)
        return {};
    const std::optional<Json> list = parseJson(*candidatesJson);
    if (!list || !list->is_array() || list->empty())
        return {};
    return jsonNameOrTitle(list->front());
}

// The moves of one folder's items, appended to `moves`.
void appendFolderMoves(const QString& folder, QList<db::MediaItem> items, QList<db::MediaItem>& moves)
{
    // Rows dropped here neither vote nor count towards the majority below. A folder name without a
    // hint keeps all its rows.
    if (const std::optional<FolderHint> hint = showAndSeasonFromFolderName(folder)) {
        QList<db::MediaItem> kept;
        for (const db::MediaItem& item : std::as_const(items))
            if (matchesShowSeasonFolder(item.fileName, alignedItemPath(item), hint->showName, hint->season))
                kept.append(item);
        items = kept;
        if (items.isEmpty())
            return;
    }
    QStringList names;
    for (const db::MediaItem& item : std::as_const(items)) {
        const QString name = parsed::showName(parseMediaFileName(item.fileName, alignedItemPath(item)));
        if (!name.isEmpty())
            names.append(name);
    }

    std::optional<qint64> confirmed;
    QList<qint64> votedIds;  // in the order first counted
    QHash<qint64, int> votes;
    std::optional<QString> reference;
    for (const db::MediaItem& item : std::as_const(items)) {
        if (!item.tvdbId || item.status == queue_status::error)
            continue;
        // Taken once, from the first row with an id and no error. If that row has no candidate
        // name, the reference stays empty and later rows do not replace it.
        if (!reference)
            reference = firstCandidateName(item.candidatesJson);
        // The first settled row in queue order decides; later ones with another id only add votes.
        if (!confirmed && (item.status == queue_status::ready || item.status == queue_status::localReady))
            confirmed = *item.tvdbId;
        // An ambiguous row may supply the reference name but has no vote.
        if (item.status != queue_status::ambiguous) {
            if (!votes.contains(*item.tvdbId))
                votedIds.append(*item.tvdbId);
            ++votes[*item.tvdbId];
        }
    }
    if (votes.isEmpty() && !confirmed)
        return;
    const QString referenceName = reference.value_or(QString());
    // A folder name that does not fit stops the whole folder, even one with a manual choice.
    if (!folderNameMatchesCandidates(folder, names, referenceName))
        return;

    std::optional<qint64> chosen = confirmed;
    if (!chosen) {
        // Only a strictly higher count replaces the leader, so ids 10 and 20 with two votes each
        // give 10. Walking votedIds makes this repeatable, as the hash has no fixed order.
        for (qint64 id : std::as_const(votedIds))
            if (!chosen || votes.value(id) > votes.value(*chosen))
                chosen = id;
    }
    bool manual = false;
    // The first manual choice with an id overrides both the settled id and the vote.
    for (const db::MediaItem& item : std::as_const(items)) {
        if (item.manualOverride && item.tvdbId) {
            chosen = *item.tvdbId;
            manual = true;
            break;
        }
    }
    if (!chosen)
        return;
    // Half the rows, rounded up: 5 rows need 3 votes and 4 need 2. Rows without an id count in the
    // total. A settled or manual id is exempt.
    const int needed = (int(items.size()) + 1) / 2;
    if (votes.value(*chosen) < needed && !confirmed && !manual)
        return;

    for (db::MediaItem item : std::as_const(items)) {
        // Rows already on the series need no move, and a manual choice is never overwritten.
        if (item.tvdbId == chosen || item.manualOverride)
            continue;
        const QString name = alignedShowName(item);
        // A row without a readable show name stays put. The score of at least 60 is asked only
        // when there is a reference name to compare with.
        if (name.isEmpty() || (!referenceName.isEmpty() && titleMatchScore(name, referenceName) < 60))
            continue;
        item.tvdbId = *chosen;
        // An id left from the earlier match would take precedence over the new series in
        // chosenCandidateId.
        item.tmdbId = std::nullopt;
        moves.append(item);
    }
}

}  // namespace

QList<db::MediaItem> folderSeriesMoves(const QList<db::MediaItem>& rows)
{
    // The hash does not keep insertion order, so this list does.
    QStringList folders;
    QHash<QString, QList<db::MediaItem>> byFolder;
    for (const db::MediaItem& row : rows) {
        // Rows with an empty original path all fall into one group.
        const QString folder = QFileInfo(row.originalPath).path();
        if (!byFolder.contains(folder))
            folders.append(folder);
        byFolder[folder].append(row);
    }
    QList<db::MediaItem> moves;
    for (const QString& folder : std::as_const(folders))
        appendFolderMoves(folder, byFolder.value(folder), moves);
    return moves;
}

}  // namespace pel
