// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/LibraryUndo.h"

#include "core/fs/FileOperations.h"
#include "core/fs/OperationId.h"
#include "core/log/Log.h"
#include "database/queries/TrackRecordQueries.h"
#include "library/probe/ScanExclusions.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/SubtitleUndo.h"
#include "naming/track_record/PhotoUndo.h"
#include "naming/track_record/TranscodeUndo.h"
#include "naming/track_record/TrashCalls.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace pel {

namespace library_undo {

// Takes rows out of the library with enough saved to put them back, and undoes those removals and
// other recorded changes. removeFromLibrary deletes rows and keeps those with a file path as JSON
// in track record entries; undoLibraryRemovals reads that JSON through LibraryRemovalChange::parse
// and restores it through restoreLibraryRow. Both finish their database transaction first and
// touch the scan exclusions after it. undoShowMerge resets merged episodes that still hold what
// the merge wrote. The other undo methods hand their work to helpers, several of them with what
// setReach supplied.
Json jsonOf(const db::Value& value, bool* keep)
{
    *keep = true;
    if (value.isNull())
        return nullptr;
    if (value.isInteger())
        return value.integer();
    if (value.isReal()) {
        // JSON has no form for NaN or infinity, so such a number is saved as null.
        const double d = value.real();
        return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    if (value.isText())
        return toJsonString(value.text());
    *keep = false;
    // Null here does not mean a stored null: with keep false, removeFromLibrary leaves the column
    // out of the saved row, and a later insert does not name it.
    return nullptr;
}

// The way back from jsonOf, for values bound into a statement. The integer test has to come before
// is_number, which is true for integers too and would turn 7 into 7.0.
db::Value valueOf(const Json& json)
{
    if (json.is_null())
        return db::Value(nullptr);
    if (json.is_boolean())
        return db::Value(qint64(json.get<bool>() ? 1 : 0));
    if (json.is_number_integer())
        return db::Value(json.get<qint64>());
    if (json.is_number())
        return db::Value(json.get<double>());
    if (json.is_string())
        return db::Value(fromJsonString(json.get<std::string>()));
    // Arrays and objects are bound as their JSON text. Rows that came through
    // LibraryRemovalChange::parse hold single values only and do not get this far.
    return db::Value(json.dump().c_str());
}

// The columns that carry a row's match, by table.
QStringList matchColumns(LibraryRemovalTable table)
{
    // restoreLibraryRow copies these columns onto a row that was scanned in again without a match.
    // It skips a name the table or the saved row lacks.
    switch (table) {
        case LibraryRemovalTable::episode:
            return {QStringLiteral("show_name"),        QStringLiteral("series_tvdb_id"),
                    QStringLiteral("series_tmdb_id"),   QStringLiteral("season"),
                    QStringLiteral("episode"),          QStringLiteral("episode_title"),
                    QStringLiteral("match_status"),     QStringLiteral("match_source"),
                    QStringLiteral("match_confidence"), QStringLiteral("match_notes")};
        case LibraryRemovalTable::movie:
            return {QStringLiteral("tmdb_id"),      QStringLiteral("tvdb_id"),          QStringLiteral("title"),
                    QStringLiteral("year"),         QStringLiteral("overview"),         QStringLiteral("match_status"),
                    QStringLiteral("match_source"), QStringLiteral("match_confidence"), QStringLiteral("match_notes")};
        // An empty list tells restoreLibraryRow that there is no match to carry over.
        case LibraryRemovalTable::home: return {};
    }
    return {};
}

const QString kLog = QStringLiteral("LibraryRemoval.undo");

// What the put-back transaction did, and which exclusions to take off after it.
struct Done {
    LibraryRemovalUndoOutcome outcome;
    // Files and folders are kept apart because their exclusions are compared with different keys,
    // exclusionFileKey and exclusionFolderKey.
    QStringList files;
    QStringList folders;
};

// Binds a value of a merge entry. Unlike valueOf, it binds whatever is not null, an integer or a
// string as its JSON text, so true becomes the text "true" and not 1.
db::Value bindMergeValue(const Json& v)
{
    if (v.is_null())
        return db::Value(nullptr);
    if (v.is_number_integer())
        return db::Value(v.get<qint64>());
    if (v.is_string())
        return db::Value(fromJsonString(v.get<std::string>()));
    return db::Value(QString::fromStdString(v.dump()));
}

}  // namespace library_undo

// These names are stored in the details of removal entries and compared by
// LibraryRemovalChange::parse. Changing one here alone makes entries written afterwards unreadable
// to the undo.
QString libraryRemovalTableName(LibraryRemovalTable table)
{
    switch (table) {
        case LibraryRemovalTable::episode: return QStringLiteral("episode");
        case LibraryRemovalTable::movie: return QStringLiteral("movie");
        case LibraryRemovalTable::home: return QStringLiteral("home");
    }
    return {};
}

db::Table libraryRemovalSqlTable(LibraryRemovalTable table)
{
    switch (table) {
        case LibraryRemovalTable::episode: return db::tables::libraryEpisodes;
        case LibraryRemovalTable::movie: return db::tables::libraryMovies;
        // Home shares the return below the switch, so the media items table is also the answer for
        // a value outside the enum.
        case LibraryRemovalTable::home: break;
    }
    return db::tables::libraryMediaItems;
}

// Reads the details removeFromLibrary wrote and gives nothing back as soon as a needed part is
// absent or of the wrong type; undoLibraryRemovals then reports that entry as a failure. Callers
// may rely on a returned row being an object of single values with a text file_path.
std::optional<LibraryRemovalChange> LibraryRemovalChange::parse(const std::optional<QString>& details)
{
    if (!details || details->isEmpty())
        return std::nullopt;
    const std::optional<Json> json = parseJson(*details);
    if (!json || !json->is_object())
        return std::nullopt;
    const Json& d = *json;
    // Version 1 passes and 2 is refused, so details in a later format are not half understood and
    // written to the library.
    if (!d.contains("schemaVersion") || !d["schemaVersion"].is_number_integer() || d["schemaVersion"].get<qint64>() > 1)
        return std::nullopt;
    LibraryRemovalChange change;
    const QString table = jsonText(d, "table");
    if (table == QStringLiteral("episode"))
        change.table = LibraryRemovalTable::episode;
    else if (table == QStringLiteral("movie"))
        change.table = LibraryRemovalTable::movie;
    else if (table == QStringLiteral("home"))
        change.table = LibraryRemovalTable::home;
    else
        return std::nullopt;
    if (!d.contains("row") || !d["row"].is_object())
        return std::nullopt;
    // Each value is bound to one column later, so a nested array or object makes the whole entry
    // unreadable.
    for (auto it = d["row"].begin(); it != d["row"].end(); ++it)
        if (!(it->is_null() || it->is_number() || it->is_string() || it->is_boolean()))
            return std::nullopt;
    // restoreLibraryRow reads file_path as a string without checking it again, so the check has to
    // be made here.
    if (!d["row"].contains("file_path") || !d["row"]["file_path"].is_string())
        return std::nullopt;
    change.row = d["row"];
    // The exclusion part is optional. Without it both fields stay unset, and undoLibraryRemovals
    // treats that like a file exclusion on the entry's source path.
    if (d.contains("ignore") && d["ignore"].is_object()) {
        const Json& ignore = d["ignore"];
        if (ignore.contains("kind") && ignore["kind"].is_string())
            change.ignoreKind = jsonText(ignore, "kind");
        if (ignore.contains("path") && ignore["path"].is_string())
            change.ignorePath = jsonText(ignore, "path");
    }
    return change;
}

// Looks for a row at the saved path first. With none there, the saved row is inserted; with one
// there, that row stays and at most receives the saved match columns. The row must hold a text
// file_path, as parse ensures.
QCoro::Task<RestoredRow> restoreLibraryRow(db::AppDatabase& tx, LibraryRemovalTable table, Json row)
{
    using namespace library_undo;
    const db::Table sqlTable = libraryRemovalSqlTable(table);
    const QString path = fromJsonString(row["file_path"].get<std::string>());
    // Keys come from stored text: only the table's own columns reach SQL.
    const QStringList columns = co_await db::tableColumnNames(tx, sqlTable);
    // The search goes by path and not by id, because a scan may have added the file again under
    // another id in the meantime.
    const db::QueryResult existing = co_await db::wholeRowAtPath(tx, sqlTable, path);
    if (!existing.rows.empty()) {
        // A table without match columns has nothing to hand over: the row already at the path
        // stays untouched and counts as restored.
        const QStringList matchCols = matchColumns(table);
        if (matchCols.isEmpty())
            co_return RestoredRow::inserted;
        const auto& labels = existing.labels;
        const auto& values = existing.rows.front();
        // A status that is absent, null, empty or "Unknown" counts as unmatched. Any other text is
        // a match made since the removal, and the saved one must not overwrite it.
        const qsizetype statusAt = labels.indexOf(QStringLiteral("match_status"));
        const bool unmatched = statusAt < 0 || values[statusAt].isNull() ||
                               values[statusAt].text() == QStringLiteral("Unknown") ||
                               values[statusAt].text().isEmpty();
        if (!unmatched)
            co_return RestoredRow::keptOwnMatch;
        QStringList sets;
        db::Values args;
        // sets and args grow together, so the value at a position belongs to the column at the
        // same position.
        for (const QString& column : matchCols) {
            if (!columns.contains(column) || !row.contains(column.toStdString()))
                continue;
            sets.push_back(column);
            args.push_back(valueOf(row[column.toStdString()]));
        }
        const qsizetype idAt = labels.indexOf(QStringLiteral("id"));
        if (sets.isEmpty() || idAt < 0)
            co_return RestoredRow::inserted;
        // The id is that of the row now in the table, not the saved one. Columns outside the match
        // list keep what the new scan wrote.
        const db::Value id = values[idAt];
        co_await db::setQuotedColumnsOfRow(tx, sqlTable, sets, args, id);
        co_return RestoredRow::matchGiven;
    }
    // The saved id is used again only when no row has it. If the saved row had id 42 and 42 is
    // taken now, id is left out of the insert and the database assigns another.
    bool keepId = false;
    if (row.contains("id") && row["id"].is_number_integer()) {
        const bool taken = co_await db::rowIdTaken(tx, sqlTable, row["id"].get<qint64>());
        keepId = !taken;
    }
    QStringList names;
    db::Values args;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString column = QString::fromStdString(it.key());
        // Saved keys that are no column of the table are dropped, so a row saved with a column the
        // table does not have can still be inserted.
        if (!columns.contains(column) || (column == QStringLiteral("id") && !keepId))
            continue;
        names.push_back(column);
        args.push_back(valueOf(*it));
    }
    co_await db::insertQuotedColumns(tx, sqlTable, names, args);
    co_return RestoredRow::inserted;
}

// Lower case makes the comparison ignore case. removeFromScanExclusions puts both the wanted paths
// and the stored values through the same key, so the two sides cannot differ in form.
QString exclusionFileKey(const QString& path)
{
    return lexicalCanonicalPath(path).toLower();
}

// The slash follows the form in which removeFromLibrary stores a folder, its canonical path plus a
// slash.
QString exclusionFolderKey(const QString& path)
{
    return exclusionFileKey(path) + u'/';
}

QCoro::Task<> removeFromScanExclusions(PreferencesAccess& preferences, QStringList paths,
                                       std::function<QString(const QString&)> key)
{
    // A set, because one batch can name the same folder once per removed row. Empty paths are left
    // out so that they match no entry.
    QSet<QString> keys;
    for (const QString& path : paths)
        if (!path.isEmpty())
            keys.insert(key(path));
    // With nothing to look for, the exclusion list is not even loaded.
    if (keys.isEmpty())
        co_return;
    const QList<ScanExclusionEntry> entries = co_await ScanExclusions::load(preferences);
    QList<ScanExclusionEntry> kept;
    for (const ScanExclusionEntry& e : entries)
        if (!keys.contains(key(e.value)))
            kept.push_back(e);
    if (kept.size() == entries.size())
        co_return;
    co_await saveScanExclusions(preferences, kept);
}

QCoro::Task<QList<qint64>> removeFromLibrary(db::AppDatabase& database, PreferencesAccess& preferences,
                                             LibraryRemovalTable table, QList<qint64> ids, bool keepOutOfScans,
                                             std::optional<QString> folderToIgnore)
{
    using namespace library_undo;
    const db::Table sqlTable = libraryRemovalSqlTable(table);
    // One time and one batch id serve the whole call, which marks its entries as belonging
    // together.
    const QDateTime now = QDateTime::currentDateTime();
    const QString batch = newOperationId();
    const bool ignored = keepOutOfScans || folderToIgnore;
    // Shared with the lambda below, which captures by value: the paths it collects inside the
    // transaction are needed out here afterwards for the exclusions.
    auto removedPaths = std::make_shared<QStringList>();
    std::function<QCoro::Task<QList<qint64>>(db::AppDatabase&)> body =
        [=](db::AppDatabase& tx) -> QCoro::Task<QList<qint64>> {
        QList<qint64> written;
        // Chunks bound the number of ids in one statement: 1200 ids run as 500, 500 and 200, all
        // within the same transaction.
        for (qsizetype start = 0; start < ids.size(); start += 500) {
            const QList<qint64> chunk = ids.mid(start, 500);
            // The rows have to be read before the delete, since this result is the only source for
            // the saved copies.
            const db::QueryResult rows = co_await db::wholeRowsWithIds(tx, sqlTable, chunk);
            co_await db::deleteRowsWithIds(tx, sqlTable, chunk);
            for (const auto& values : rows.rows) {
                Json row = Json::object();
                for (qsizetype i = 0; i < rows.labels.size(); ++i) {
                    bool keep = false;
                    Json v = jsonOf(values[i], &keep);
                    if (keep)
                        row[rows.labels[i].toStdString()] = v;
                }
                // parse refuses a row without a text file_path, so an entry for it could not be
                // undone. The row itself is deleted already, and its id gets no entry in the
                // result.
                if (!row.contains("file_path") || !row["file_path"].is_string())
                    continue;
                const QString path = jsonText(row, "file_path");
                removedPaths->push_back(path);
                Json details = Json::object();
                details["schemaVersion"] = 1;
                details["table"] = toJsonString(libraryRemovalTableName(table));
                details["row"] = row;
                Json ignore = Json::object();
                // A folder takes precedence over single files, in the same order as when the
                // exclusions are added below. The two must agree, or the undo would look for an
                // exclusion that was not made.
                if (folderToIgnore) {
                    ignore["kind"] = "folder";
                    ignore["path"] = toJsonString(*folderToIgnore);
                } else if (keepOutOfScans) {
                    ignore["kind"] = "file";
                    ignore["path"] = toJsonString(path);
                } else {
                    ignore["kind"] = "none";
                }
                details["ignore"] = ignore;
                TrackRecordEntry e;
                e.sourcePath = path;
                e.targetPath = path;
                e.sourceDirectory = QFileInfo(path).path();
                // The name stored in the row comes first; without one, the last part of the path
                // stands in. The undo puts this name in its messages.
                e.originalFileName = row.contains("file_name") && row["file_name"].is_string()
                                         ? jsonText(row, "file_name")
                                         : QFileInfo(path).fileName();
                // A removal does not rename anything, so this field carries the description of
                // what happened.
                e.newFileName =
                    ignored ? QStringLiteral("Removed and ignored") : QStringLiteral("Removed from library");
                e.changedAt = now;
                e.source = QStringLiteral("Vestibra");
                e.changeType = change_type::libraryRemove;
                e.details = QString::fromUtf8(dumpJson(details, -1));
                e.batchId = batch;
                written.push_back(co_await tx.upsertTrackRecordEntry(e));
            }
        }
        co_return written;
    };
    // The exclusions come after the transaction, so a removal that throws leaves the exclusion
    // list as it was.
    const QList<qint64> written = co_await database.transaction(std::move(body));
    const qint64 addedAt = QDateTime::currentMSecsSinceEpoch();
    QList<ScanExclusionEntry> add;
    // A folder gives one exclusion however many rows went; otherwise each removed path gets its
    // own. Rows without an entry add none.
    if (folderToIgnore)
        add.push_back({lexicalCanonicalPath(*folderToIgnore) + u'/', ScanExclusionKind::folder,
                       ScanExclusionSource::removeAndIgnore, addedAt});
    else if (keepOutOfScans)
        for (const QString& path : std::as_const(*removedPaths))
            if (!path.isEmpty())
                add.push_back({path, ScanExclusionKind::file, ScanExclusionSource::removeAndIgnore, addedAt});
    if (!add.isEmpty())
        co_await addScanExclusions(preferences, add);
    co_return written;
}

// Keeps references to all four, so they must outlive this object. The reach starts out empty until
// setReach is called.
DatabaseUndoServices::DatabaseUndoServices(db::AppDatabase& database, PreferencesAccess& preferences,
                                           PathLockRegistry& locks, FolderRenameBack& folders)
    : m_database(database), m_preferences(preferences), m_locks(locks), m_folders(folders)
{}

QCoro::Task<std::optional<QString>> DatabaseUndoServices::renameFolderBack(QString folder, QString newName)
{
    const std::optional<QString> answer = co_await m_folders.renameFolderBack(std::move(folder), std::move(newName));
    co_return answer;
}

// Puts back all entries in one transaction, while an entry that is unreadable or fails to restore
// only adds a message and lets the others go on. Exclusions are taken off after the transaction,
// and just for entries that were restored.
QCoro::Task<LibraryRemovalUndoOutcome> DatabaseUndoServices::undoLibraryRemovals(QList<TrackRecordEntry> entries)
{
    using namespace library_undo;
    const QDateTime now = QDateTime::currentDateTime();
    std::function<QCoro::Task<Done>(db::AppDatabase&)> body = [entries, now](db::AppDatabase& tx) -> QCoro::Task<Done> {
        Done done;
        // A copy of each entry, because revertedAt is set on it before it is written back.
        for (TrackRecordEntry e : entries) {
            const QString failure = u'"' + e.originalFileName +
                                    QStringLiteral(
                                        "\" could not be put back as it was. If it is on Scan exclusions "
                                        "in Vestibra settings, take it off, and the next scan adds it "
                                        "again.");
            const std::optional<LibraryRemovalChange> change = LibraryRemovalChange::parse(e.details);
            if (!change) {
                done.outcome.failures.push_back(failure);
                continue;
            }
            RestoredRow restored = RestoredRow::inserted;
            // The exception is caught per entry, so one failed row does not end the loop. Such an
            // entry is not stamped as reverted.
            try {
                restored = co_await restoreLibraryRow(tx, change->table, change->row);
            } catch (const std::exception& error) {
                logLine(kLog, e.sourcePath + QStringLiteral(": ") + QString::fromUtf8(error.what()));
                done.outcome.failures.push_back(failure);
                continue;
            }
            // This adds a message but does not skip the entry: the file is in the library, so the
            // entry is still stamped, counted as restored and freed of its exclusion.
            if (restored == RestoredRow::keptOwnMatch)
                done.outcome.failures.push_back(u'"' + e.originalFileName +
                                                QStringLiteral("\" is back in the library, but it was scanned in "
                                                               "again and matched meanwhile, so it keeps that match."));
            e.revertedAt = now;
            co_await tx.upsertTrackRecordEntry(e);
            ++done.outcome.restored;
            // A kind that is unset or unknown differs from "none" and so falls to the file branch,
            // where the entry's source path stands in for an absent path. A folder without a path
            // is passed over, as there is nothing to look up.
            if (change->ignoreKind == QStringLiteral("folder")) {
                if (change->ignorePath)
                    done.folders.push_back(*change->ignorePath);
            } else if (change->ignoreKind != QStringLiteral("none")) {
                done.files.push_back(change->ignorePath.value_or(e.sourcePath));
            }
        }
        co_return done;
    };
    Done done = co_await m_database.transaction(std::move(body));
    // The rows are already back at this point. A failure here must not turn the result into an
    // error, so it becomes a message telling the user to take the exclusion off by hand.
    try {
        co_await removeFromScanExclusions(m_preferences, done.files, exclusionFileKey);
        co_await removeFromScanExclusions(m_preferences, done.folders, exclusionFolderKey);
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("Scan Exclusions not updated: ") + QString::fromUtf8(error.what()));
        const QString it = done.outcome.restored == 1 ? QStringLiteral("it") : QStringLiteral("them");
        done.outcome.failures.push_back(QStringLiteral("Back in the library, but still on Scan exclusions. Take ") +
                                        it + QStringLiteral(" off in Vestibra settings, or scans leave ") + it +
                                        QStringLiteral(" out."));
    }
    LibraryRemovalUndoOutcome out = done.outcome;
    co_return out;
}

// Gives back nothing on success and otherwise the text to show. Each group in the details holds
// the episode ids and the values they had before the merge; only episodes that still hold the
// values the merge wrote are reset, so later changes survive.
QCoro::Task<std::optional<QString>> DatabaseUndoServices::undoShowMerge(TrackRecordEntry entry)
{
    // A second run is refused, because it could overwrite values set since the first undo.
    if (entry.revertedAt)
        co_return QStringLiteral("This merge was already undone.");
    const std::optional<QString> unreadable =
        QStringLiteral("PEL cannot read what this merge changed, so it cannot undo it.");
    const std::optional<Json> details = entryDetails(entry);
    if (!details || !details->contains("schemaVersion") || !(*details)["schemaVersion"].is_number_integer() ||
        (*details)["schemaVersion"].get<qint64>() > 1 || !details->contains("into") ||
        !(*details)["into"].is_string() || !details->contains("groups") || !(*details)["groups"].is_array())
        co_return unreadable;
    const Json into = (*details)["into"];
    // Details without a "wrote" object are checked by show name alone, against the name the shows
    // were merged into.
    Json wrote = Json::object();
    if (details->contains("wrote") && (*details)["wrote"].is_object())
        wrote = (*details)["wrote"];
    else
        wrote["show_name"] = into;
    static const QStringList mergeColumns = {QStringLiteral("show_name"),      QStringLiteral("series_tvdb_id"),
                                             QStringLiteral("series_tmdb_id"), QStringLiteral("match_status"),
                                             QStringLiteral("match_source"),   QStringLiteral("match_confidence"),
                                             QStringLiteral("match_notes")};
    // Columns the merge did not write are left out of the comparison, though they are still reset
    // to their earlier values.
    QStringList checked;
    for (const QString& column : mergeColumns)
        if (wrote.contains(column.toStdString()))
            checked.push_back(column);
    // The values of each statement, built before the transaction.
    QList<db::Values> statements;
    // A group without a "before" object or an id list is skipped, and the other groups are still
    // undone.
    for (const Json& group : (*details)["groups"]) {
        if (!group.is_object() || !group.contains("before") || !group["before"].is_object() || !group.contains("ids") ||
            !group["ids"].is_array())
            continue;
        QList<qint64> ids;
        for (const Json& id : group["ids"])
            if (id.is_number_integer())
                ids.push_back(id.get<qint64>());
        // The order of values must match the statement: the earlier values of all merge columns,
        // then the checked ones, then the ids. With show_name alone checked and 3 ids that makes 7
        // + 1 + 3 = 11 values.
        for (qsizetype start = 0; start < ids.size(); start += 500) {
            const QList<qint64> chunk = ids.mid(start, 500);
            db::Values args;
            // A column absent from "before" is bound as null, which keeps the positions of the
            // values after it right.
            for (const QString& column : mergeColumns)
                args.push_back(
                    library_undo::bindMergeValue(group["before"].value(column.toStdString(), Json(nullptr))));
            for (const QString& column : checked)
                args.push_back(library_undo::bindMergeValue(wrote[column.toStdString()]));
            for (qint64 id : chunk)
                args.push_back(db::Value(id));
            statements.push_back(args);
        }
    }
    std::function<QCoro::Task<qint64>(db::AppDatabase&)> body = [statements, checked,
                                                                 entry](db::AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 restored = 0;
        for (const db::Values& args : statements) {
            const qint64 changed = co_await db::resetEpisodesStillHolding(tx, mergeColumns, checked, args);
            restored += changed;
        }
        // The entry is stamped in the same transaction as the episodes, and one reset episode is
        // enough. With none it stays open and the caller gets a message.
        if (restored > 0) {
            TrackRecordEntry undone = entry;
            undone.revertedAt = QDateTime::currentDateTime();
            co_await tx.upsertTrackRecordEntry(undone);
        }
        co_return restored;
    };
    const qint64 restored = co_await m_database.transaction(std::move(body));
    if (restored == 0)
        co_return QStringLiteral(
            "Nothing was separated: every episode of this merge has been renamed or matched "
            "again since, so each keeps that change.");
    if (m_reach.audit) {
        Json audit = Json::object();
        audit["into"] = into;
        audit["restored"] = restored;
        // The undo is already done, so an audit entry that cannot be written is logged and does
        // not make the undo look failed.
        try {
            co_await m_reach.audit(QStringLiteral("merge_shows_undo"), entry.sourcePath, audit);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("AuditLog"),
                    QStringLiteral("merge_shows_undo entry not written: ") + QString::fromUtf8(error.what()));
        }
    } else {
        logLine(QStringLiteral("TrackRecord"), QStringLiteral("audit log is not installed; merge_shows_undo of ") +
                                                   entry.sourcePath + QStringLiteral(" not written"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DatabaseUndoServices::undoTitleOverride(TrackRecordEntry entry)
{
    // The pel:: prefix reaches the free function; without it the name would find this method
    // itself. The same goes for the other calls below that share a method's name.
    const std::optional<QString> answer = co_await pel::undoTitleOverride(m_database, entry, m_reach.audit);
    co_return answer;
}

QCoro::Task<std::optional<QString>> DatabaseUndoServices::revertServerMatch(TrackRecordEntry entry)
{
    ServerMatchRevertService service(m_database, m_reach.servers);
    const ServerMatchRevertResult result = co_await service.revert(entry);
    if (result.ok)
        co_return std::nullopt;
    // Nothing means success to the caller, so a failure without a message has to come back as an
    // empty string.
    co_return result.message.value_or(QString());
}

QCoro::Task<bool> DatabaseUndoServices::undoSubtitleChange(qint64 entryId)
{
    // Guard and journal are passed as plain pointers and are null until setReach supplies them.
    const bool done = co_await undoSubtitleRewrite(m_database, m_reach.guard, entryId, m_reach.journal, m_reach.step);
    co_return done;
}

QCoro::Task<bool> DatabaseUndoServices::undoSubtitleRescue(qint64 entryId)
{
    const bool done =
        co_await pel::undoSubtitleRescue(m_database, m_reach.guard, entryId, m_reach.journal, m_reach.step);
    co_return done;
}

QCoro::Task<> DatabaseUndoServices::restoreTrashedLibraryRow(QString details, QString restoredPath)
{
    co_await pel::restoreTrashedLibraryRow(m_database, details, restoredPath);
}

bool DatabaseUndoServices::transcodeHandles(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all) const
{
    return isTranscodeUndoEntry(entry, all);
}

QCoro::Task<TranscodeUndoOutcome> DatabaseUndoServices::undoTranscode(TrackRecordEntry entry,
                                                                      QList<TrackRecordEntry> all)
{
    // The context only borrows this object's members and the reach. It lives in the coroutine's
    // frame, so it stays valid until the awaited undo has finished.
    TranscodeUndoContext context;
    context.database = &m_database;
    context.guard = m_reach.guard;
    context.preferences = &m_preferences;
    context.locks = &m_locks;
    context.journal = m_reach.journal;
    context.step = m_reach.step;
    const TranscodeUndoOutcome out = co_await undoTranscodeEntry(context, entry, all);
    co_return out;
}

QCoro::Task<std::optional<QString>> DatabaseUndoServices::undoPhotoConvert(TrackRecordEntry entry)
{
    // The path locks go along here as in undoTranscode, since both undos are given the registry
    // this object was built with.
    const std::optional<QString> answer = co_await pel::undoPhotoConvert(
        m_database, m_reach.guard, m_preferences, entry, &m_locks, m_reach.journal, m_reach.step);
    co_return answer;
}

}  // namespace pel
