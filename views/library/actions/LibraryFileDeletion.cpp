// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/LibraryFileDeletion.h"

#include "core/fs/OperationId.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "jobs/cleanup/TrashService.h"

#include <algorithm>

namespace pel {

namespace library_file_deletion {

// Home media has a table of its own: a home item's id is no episode's.
db::Table tableOf(LibraryRemovalTable kind)
{
    // There is no default, so a compiler that checks switches over enums can point here when a
    // kind is added. Episodes leave the switch for the last return.
    switch (kind) {
        case LibraryRemovalTable::movie: return db::tables::libraryMovies;
        case LibraryRemovalTable::home: return db::tables::libraryMediaItems;
        case LibraryRemovalTable::episode: break;
    }
    return db::tables::libraryEpisodes;
}

// The name the trash's restore reads the kept row's table by.
const char* savedTableOf(LibraryRemovalTable kind)
{
    // These words are stored in the trash's JSON, so changing one would part it from entries
    // already kept.
    switch (kind) {
        case LibraryRemovalTable::movie: return "movie";
        case LibraryRemovalTable::home: return "home";
        case LibraryRemovalTable::episode: break;
    }
    return "episode";
}

// Keeps the type of the value, so an integer does not come back as text. What is neither integer,
// real nor text becomes JSON null, as an SQL NULL must.
Json jsonOf(const db::Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return v.real();
    if (v.isText())
        return toJsonString(v.text());
    return nullptr;
}

// The row as the trash keeps it, so that a restore puts it back.
struct RowSnapshot {
    // Holds two keys: "table" with the word from savedTableOf, and "row" with one key per column.
    Json saved;
    // Empty when the row has no text in file_path.
    QString path;
    QString name;       // the film's title or the episode's show name
    QString mediaType;  // a home item's kind
};

// Reads the whole row by id and gives none when it is gone. The fields needed later for sorting,
// messages and audit are picked out in the same pass over the columns.
QCoro::Task<std::optional<RowSnapshot>> readRow(db::AppDatabase& database, LibraryFileItem item)
{
    const db::Table table = tableOf(item.kind);
    const db::QueryResult rows = co_await db::wholeRowById(database, table, item.id);
    if (rows.rows.empty())
        co_return std::nullopt;
    RowSnapshot out;
    Json row = Json::object();
    const bool movie = item.kind == LibraryRemovalTable::movie;
    // Labels and values run in parallel, so one index serves both.
    for (qsizetype i = 0; i < rows.labels.size(); ++i) {
        const db::Value& v = rows.rows.front()[size_t(i)];
        // JSON has no binary type, so blob columns are left out instead of being written as null.
        if (v.isBlob())
            continue;
        row[rows.labels[i].toStdString()] = jsonOf(v);
        if (rows.labels[i] == QLatin1String("file_path") && v.isText())
            out.path = v.text();
        // Films keep their name in another column than the other kinds. A column the table does
        // not have simply leaves its field empty.
        if (rows.labels[i] == (movie ? QLatin1String("title") : QLatin1String("show_name")) && v.isText())
            out.name = v.text();
        if (rows.labels[i] == QLatin1String("media_type") && v.isText())
            out.mediaType = v.text();
    }
    out.saved = Json::object();
    out.saved["table"] = savedTableOf(item.kind);
    out.saved["row"] = row;
    co_return out;
}

// Builds the audit entry from the snapshot, since the row itself has been deleted by then. Home
// items get their media type and no batch; films and episodes get a name and the batch.
Json auditDetails(LibraryRemovalTable kind, const RowSnapshot& row, const QString& batch,
                  const std::optional<QString>& outcome)
{
    Json d = Json::object();
    // An outcome equal to the file's own path is not taken as a place in the trash: "/m/a.mkv" for
    // "/m/a.mkv" is written as null, while "/trash/a.mkv" is kept.
    const std::optional<QString> trashPath = outcome && *outcome != row.path ? outcome : std::nullopt;
    if (kind == LibraryRemovalTable::home) {
        d["type"] = "media";
        d["mediaType"] = toJsonString(row.mediaType);
        d["source"] = "Home videos";
        // Both branches are spelled out as Json because the conditional operator needs a common
        // type.
        d["trashPath"] = trashPath ? Json(toJsonString(*trashPath)) : Json(nullptr);
        return d;
    }
    const bool movie = kind == LibraryRemovalTable::movie;
    d["type"] = movie ? "movie" : "episode";
    // An empty name is written as null, so the audit does not show a blank title.
    d[movie ? "title" : "showName"] = row.name.isEmpty() ? Json(nullptr) : Json(toJsonString(row.name));
    d["batch"] = toJsonString(batch);
    d["source"] = "Vestibra";
    d["trashPath"] = trashPath ? Json(toJsonString(*trashPath)) : Json(nullptr);
    return d;
}

// A file to delete with its row as read before any file goes.
struct Target {
    LibraryFileItem item;
    RowSnapshot row;
};

}  // namespace library_file_deletion

using namespace library_file_deletion;

// Works in two passes: all rows are read into snapshots, then each file goes to the trash, its row
// is deleted and the audit is written. A failing item adds a line to failures and the run moves on
// to the next. The batch argument goes only into the audit details; the trash gets the id made
// here.
QCoro::Task<std::optional<LibraryFileDeletion>> deleteLibraryFiles(LibraryFileDeletionServices services,
                                                                   QList<LibraryFileItem> items, QString entry,
                                                                   QString batch)
{
    // Asked once for the whole list, before any row is read. The empty return means the PIN was
    // refused, which keeps it apart from a run that deleted nothing.
    if (services.checkPromptedPin) {
        const bool accepted = co_await services.checkPromptedPin(entry);
        if (!accepted)
            co_return std::nullopt;
    }
    LibraryFileDeletion result;
    // Answered with a result and not with nullopt, so the caller can show the reason.
    if (!services.database || !services.preferences) {
        result.failures << QStringLiteral("The library is not open.");
        co_return result;
    }
    db::AppDatabase& database = *services.database;
    // One batch, so the Track Record shows the run as one change.
    const QString batchId = newOperationId();
    // Every row first: the files then go in path order, and the rows already
    // gone are reported once, as one count.
    using library_file_deletion::Target;
    QList<Target> targets;
    int vanished = 0;
    QStringList unread;
    for (const LibraryFileItem& item : std::as_const(items)) {
        std::optional<RowSnapshot> row;
        try {
            row = co_await readRow(database, item);
        } catch (const std::exception& e) {
            // A row that cannot be read is not counted as vanished, and its file is not touched
            // because it never becomes a target.
            unread << QString::fromUtf8(e.what());
            continue;
        }
        if (!row) {
            ++vanished;
            continue;
        }
        targets.append(Target{item, std::move(*row)});
    }
    // Stable, so rows with the same path keep the order in which they were passed in.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target& a, const Target& b) { return a.row.path < b.row.path; });
    // Added ahead of the deletions, so the failures list opens with the count, then the read
    // errors, then the trouble with single files.
    if (vanished > 0)
        result.failures << QString::number(vanished) + QStringLiteral(" no longer in the library");
    result.failures << unread;
    for (const Target& target : std::as_const(targets)) {
        const LibraryFileItem& item = target.item;
        const RowSnapshot* row = &target.row;
        // Messages show the file name alone: "/shows/Foo/e1.mkv" appears as "e1.mkv".
        const QString name = row->path.section(u'/', -1);
        std::optional<QString> outcome;
        try {
            TrashMoveOptions options;
            // The snapshot travels with the file, because the row it was taken from is deleted
            // further down.
            options.details["libraryRow"] = row->saved;
            options.itemId = item.id;
            options.batchId = batchId;
            options.source = QStringLiteral("Vestibra");
            options.removeRow = TrashRowRemoval{tableOf(item.kind), item.id};
            outcome = co_await TrashService::trashFile(database, *services.preferences, row->path, options);
        } catch (const TrashMoveFailure& failure) {
            // After each of these failures the loop goes on before the row is deleted, so the code
            // below neither counts nor audits the item.
            result.failures << name + QStringLiteral(": Could not delete the file: ") + failure.text();
            continue;
        } catch (const TrashRecordFailure& failure) {
            // This failure brings its own wording, so only the file name is put in front.
            result.failures << name + QStringLiteral(": ") + failure.text();
            continue;
        } catch (const std::exception& e) {
            // Unlike the two failures above, an unexpected one is also logged, with the full path
            // that the message leaves out.
            logLine(QStringLiteral("LibraryFileDeletion"), QStringLiteral("deleteFileToTrash: ") + row->path +
                                                               QStringLiteral(": ") + QString::fromUtf8(e.what()));
            result.failures << name + QStringLiteral(": Could not delete the file: ") +
                                   QString::fromUtf8(e.what()).trimmed();
            continue;
        }
        // Called between the two steps, so an observer can see that the file is handled before its
        // row.
        if (services.stepHook)
            services.stepHook(QStringLiteral("trashed"), item.id);
        // The file is gone (or was already): its row goes too, so the tab
        // does not list a file that is not there.
        try {
            const db::Table table = tableOf(item.kind);
            // The same table and id were passed to the trash in removeRow, so the row may already
            // be gone by now.
            co_await db::deleteRowById(database, table, item.id);
        } catch (const std::exception& e) {
            result.failures << name + QStringLiteral(" was deleted, but its library entry could not be removed: ") +
                                   QString::fromUtf8(e.what());
            continue;
        }
        if (services.stepHook)
            services.stepHook(QStringLiteral("row removed"), item.id);
        // Counts an item only when both steps came through. A row that could not be deleted has
        // left the loop above with its own message.
        ++result.deleted;
        const Json details = auditDetails(item.kind, *row, batch, outcome);
        // Comes last, so the audit names only deletions that were completed. Without an audit
        // function the log keeps the path instead.
        if (services.audit)
            co_await services.audit(QStringLiteral("delete"), row->path, details);
        else
            logLine(QStringLiteral("LibraryFileDeletion"), QStringLiteral("audit log is not installed; deleting ") +
                                                               row->path + QStringLiteral(" not audited"));
    }
    co_return result;
}

}  // namespace pel
