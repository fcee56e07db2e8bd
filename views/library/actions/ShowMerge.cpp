// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/ShowMerge.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "library/parse/ShowFolder.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "views/library/actions/TitleOverrideService.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace pel {

namespace show_merge {

// What the merge transaction fills in for the caller.
struct MergeState {
    // Copied from the services and possibly empty, so it is tested before each call.
    std::function<void(const QString&)> stepHook;
    QStringList merged;
    QString into;
    QDateTime now;
    int count = 0;
    // Taken from the first episode read and used for the whole merge: the Track Record paths, the
    // dropped names' entries and the audit target. Empty when that row's path is not text.
    QString folder;
    std::optional<qint64> entryId;
    std::function<QCoro::Task<>(db::AppDatabase&, QString, QString, Json)> audit;
    QStringList dropped;
};

}  // namespace show_merge

namespace {

using show_merge::MergeState;

// The order must match the columns of episodesOfShows from index 2 on: index 0 is the row id, 1
// the file path, so series_tvdb_id is read at 3 and series_tmdb_id at 4. A reordering on one side
// alone would file old values under the wrong keys.
const QStringList kBeforeColumns = {QStringLiteral("show_name"),      QStringLiteral("series_tvdb_id"),
                                    QStringLiteral("series_tmdb_id"), QStringLiteral("match_status"),
                                    QStringLiteral("match_source"),   QStringLiteral("match_confidence"),
                                    QStringLiteral("match_notes")};

// Keeps the stored type, so an id stays a number in the JSON. A value that is not an integer, real
// or text becomes null.
Json jsonOf(const db::Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return v.real();
    if (v.isText())
        return v.text().toStdString();
    return nullptr;
}

// Built outside the coroutines: GCC 12 rejects braced JSON literals in a
// coroutine body.
Json wroteOf(const QString& into, const std::optional<std::pair<db::Value, db::Value>>& match)
{
    Json wrote = {{"show_name", into.toStdString()}};
    // Without a kept match the record names show_name alone, so it does not claim match columns
    // that the merge did not set.
    if (match) {
        wrote["series_tvdb_id"] = jsonOf(match->first);
        wrote["series_tmdb_id"] = jsonOf(match->second);
        wrote["match_status"] = "Matched";
        wrote["match_source"] = "user";
        wrote["match_confidence"] = 100;
    }
    return wrote;
}

// One group per distinct before-state, its ids in the order read.
Json mergeDetails(const QString& into, const Json& wrote, const db::QueryResult& rows)
{
    Json groups = Json::array();
    QHash<QString, int> groupAt;
    for (const db::Values& row : rows.rows) {
        Json before = Json::object();
        for (int c = 0; c < kBeforeColumns.size(); ++c)
            before[kBeforeColumns[c].toStdString()] = jsonOf(row[size_t(c) + 2]);
        // The compact dump of the old values is the group key. If episodes 4 and 9 had the same
        // seven values and 7 differed, the result is two groups, with ids [4, 9] and [7].
        const QString key = QString::fromUtf8(dumpJson(before, -1));
        auto at = groupAt.constFind(key);
        if (at == groupAt.constEnd()) {
            // The size is read before the push, so it is the index the new group is about to get:
            // 0 for the first.
            at = groupAt.insert(key, int(groups.size()));
            groups.push_back({{"before", before}, {"ids", Json::array()}});
        }
        groups[size_t(*at)]["ids"].push_back(row[0].integer());
    }
    return {{"schemaVersion", 1}, {"into", into.toStdString()}, {"wrote", wrote}, {"groups", groups}};
}

Json auditDetails(const QStringList& merged, const QString& into, int count, const QStringList& dropped)
{
    Json from = Json::array();
    for (const QString& n : merged)
        from.push_back(n.toStdString());
    Json details{{"from", from}, {"into", into.toStdString()}, {"episodes", count}};
    if (!dropped.isEmpty()) {
        Json names = Json::array();
        for (const QString& n : dropped)
            names.push_back(n.toStdString());
        details["chosenNamesRemoved"] = names;
    }
    return details;
}

QCoro::Task<> mergeTransaction(db::AppDatabase& tx, MergeState* state)
{
    const QStringList merged = state->merged;
    // Read before the rename, because the old names and ids are needed later for the stale sets
    // and for the entry's before-states.
    const db::QueryResult rows = co_await db::episodesOfShows(tx, merged);
    if (rows.isEmpty())
        co_return;
    state->folder = rows.rows.front()[1].isText() ? showFolderOf(rows.rows.front()[1].text()) : QString();
    const QString into = state->into;
    // Also read before the rename: afterwards the merged episodes would be stored under the kept
    // name and count as its own.
    const db::QueryResult match = co_await db::commonMatchOfShow(tx, into);
    std::optional<std::pair<db::Value, db::Value>> kept;
    if (!match.isEmpty())
        kept = std::make_pair(match.rows.front()[0], match.rows.front()[1]);
    const qint64 renamed = co_await db::renameShows(tx, into, kept, merged);
    state->count = int(renamed);
    // No row changed, so no Track Record entry is written and mergeShows skips the audit too.
    if (state->count == 0)
        co_return;
    if (state->stepHook)
        state->stepHook(QStringLiteral("rows renamed"));
    if (kept) {
        // The merged shows' own matches are gone; so are their chosen names
        // when nothing else in the library still carries those ids.
        QSet<qint64> staleTvdb;
        QSet<qint64> staleTmdb;
        // An id is stale when it differs from the kept one. With a kept TVDB id of 100, a row with
        // 100 adds nothing and a row with 250 adds 250. If the kept side is null, each integer id
        // on that side is stale.
        for (const auto& row : rows.rows) {
            if (row[3].isInteger() && !(kept->first.isInteger() && kept->first.integer() == row[3].integer()))
                staleTvdb.insert(row[3].integer());
            if (row[4].isInteger() && !(kept->second.isInteger() && kept->second.integer() == row[4].integer()))
                staleTmdb.insert(row[4].integer());
        }
        // Must follow the rename: the drop keeps a name whose ids are still used in the library,
        // and before the rename the merged rows would still carry them.
        state->dropped = co_await dropStaleTitleOverrides(tx, QStringLiteral("show"), state->folder, staleTmdb,
                                                          staleTvdb, state->audit, state->now);
    }
    const Json details = mergeDetails(state->into, wroteOf(state->into, kept), rows);
    TrackRecordEntry entry;
    entry.sourcePath = state->folder;
    entry.targetPath = state->folder;
    entry.originalFileName = state->merged.join(QStringLiteral(", "));
    entry.newFileName = state->into;
    entry.sourceDirectory = state->folder;
    // The same moment as the entries of the dropped names, so one merge has one time throughout.
    entry.changedAt = state->now;
    entry.source = QStringLiteral("Vestibra");
    entry.changeType = change_type::showMerge;
    entry.details = QString::fromUtf8(dumpJson(details, -1));
    // A merge is one entry of its own: no batch to group it with.
    entry.batchId.reset();
    // Written in the rename's transaction, so the renamed rows and the entry that can separate
    // them are committed together.
    state->entryId = co_await tx.upsertTrackRecordEntry(entry);
    if (state->stepHook)
        state->stepHook(QStringLiteral("entry written"));
}

}  // namespace

QCoro::Task<ShowMergeResult> mergeShows(ShowMergeServices services, QStringList names, QString kept)
{
    // Owned by this coroutine, which stays alive while it awaits the transaction; the work and
    // mergeTransaction hold plain pointers to it.
    auto state = std::make_shared<show_merge::MergeState>();
    state->into = kept.trimmed();
    if (state->into.isEmpty() || !services.database)
        co_return ShowMergeResult{};
    QSet<QString> seen;
    for (const QString& name : std::as_const(names)) {
        const QString n = name.trimmed();
        // Keeps the first of each trimmed name and leaves out the kept one. With "Foo" kept, the
        // names " Foo ", "Bar" and "Bar " leave just "Bar".
        if (!n.isEmpty() && n != state->into && !seen.contains(n)) {
            seen.insert(n);
            state->merged << n;
        }
    }
    if (state->merged.isEmpty())
        co_return ShowMergeResult{};
    state->now = services.now ? services.now() : QDateTime::currentDateTime();
    show_merge::MergeState* held = state.get();
    std::function<QCoro::Task<>(db::AppDatabase&)> work = [held](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await mergeTransaction(tx, held);
    };
    // Set after the work is built but before it runs; the work reads them through the pointer.
    state->stepHook = services.stepHook;
    state->audit = services.auditInTransaction;
    co_await services.database->transaction(std::move(work));
    if (state->count > 0 && services.stepHook)
        services.stepHook(QStringLiteral("committed"));
    if (state->count > 0) {
        // Audited after the commit, so a failing audit call does not take the merge back.
        const Json audited = auditDetails(state->merged, state->into, state->count, state->dropped);
        if (services.audit)
            co_await services.audit(QStringLiteral("merge_shows"), state->folder, audited);
        else
            logLine(QStringLiteral("ShowMerge"), QStringLiteral("audit log is not installed; merge into ") +
                                                     state->into + QStringLiteral(" not audited"));
    }
    co_return ShowMergeResult{state->count, state->entryId, state->dropped};
}

QString showMergeRemovedNamesNote(const QStringList& removed)
{
    // The shared notice starts with a space for appending to another sentence; here it stands on
    // its own line, so the space is trimmed.
    return chosenNameDroppedNotice(removed, QStringLiteral("The merge")).trimmed();
}

QString showMergeNotice(int episodes, const QString& keptShownName)
{
    // Zero means the transaction found nothing to rename. Otherwise 1 gives "1 episode" and 2
    // gives "2 episodes".
    if (episodes <= 0)
        return QStringLiteral("Nothing to merge — those episodes already use that name.");
    return QStringLiteral("Merged ") + QString::number(episodes) + QStringLiteral(" episode") +
           (episodes == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" into \"") + keptShownName +
           QStringLiteral("\".");
}

}  // namespace pel
