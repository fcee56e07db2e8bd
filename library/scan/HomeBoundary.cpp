// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/HomeBoundary.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "library/parse/CaptureDate.h"
#include "library/probe/FileRules.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanSupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace pel {

using db::Value;
using db::Values;

// Named, not anonymous: the type crosses into the pool runner's coroutine frame.
namespace home_copies {
// What reading the earlier file gave: the copies, or why it cannot be used.
struct EarlierHomeFile {
    // Stays false when there is no file, which the import treats as nothing to do rather than as a
    // failure.
    bool exists = false;
    std::optional<QString> error;
    QList<db::HomeMoveSnapshot> snapshots;
};

// A file that cannot be opened, parsed or recognised fails as a whole through the error text.
// Single entries that do not fit are dropped without one, so the other copies still come through.
EarlierHomeFile readEarlierHomeFile(const QString& path)
{
    EarlierHomeFile out;
    QFile file(path);
    if (!file.exists())
        return out;
    out.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    const QByteArray text = file.readAll();
    file.close();
    QString error;
    std::optional<Json> parsed = parseJson(text, &error);
    if (!parsed) {
        out.error = error;
        return out;
    }
    Json& doc = *parsed;
    // A version that is not an integer falls back to 2 and is refused along with newer ones; 1
    // passes.
    if (!doc.is_object() || !doc.contains("schema") || doc["schema"] != "pel-home-move-snapshots" ||
        !doc.contains("version") || jsonInteger(doc["version"]).value_or(2) > 1) {
        out.error = QStringLiteral("not a copy file this build can read");
        return out;
    }
    // A recognised file without an entries array gives no copies and no error, so the import goes
    // on to delete it.
    if (!doc.contains("entries") || !doc["entries"].is_array())
        return out;
    // Read once, so all entries without a usable date share the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Json& entry : doc["entries"]) {
        if (!entry.is_object())
            continue;
        std::optional<HomeMoveTable> kind;
        if (entry.contains("table") && entry["table"] == "episode")
            kind = HomeMoveTable::episode;
        else if (entry.contains("table") && entry["table"] == "movie")
            kind = HomeMoveTable::movie;
        if (!kind || !entry.contains("filePath") || !entry["filePath"].is_string() || !entry.contains("row"))
            continue;
        const std::optional<Json> row = db::decodePlainJsonObject(entry["row"]);
        const Json& filePath = entry["filePath"];
        // The entry and the row inside it must name the same path, compared as stored, before
        // either is put in canonical form. A copy that disagrees with itself is left out.
        if (!row || !row->contains("file_path") || (*row)["file_path"] != filePath)
            continue;
        db::HomeMoveSnapshot s;
        s.table = *kind;
        // The same canonical form that snapshotRows gives its copies, so both sources can be
        // compared by path.
        s.filePath = canonicalPathText(QString::fromStdString(filePath.get<std::string>()));
        s.row = *row;
        if (entry.contains("movedAt") && entry["movedAt"].is_string())
            s.movedAt =
                QDateTime::fromString(QString::fromStdString(entry["movedAt"].get<std::string>()), Qt::ISODateWithMs);
        // Catches both a missing date and one whose text did not parse.
        if (!s.movedAt.isValid())
            s.movedAt = now;
        out.snapshots << s;
    }
    return out;
}

}  // namespace home_copies

namespace {
db::Table homeTableFor(HomeMoveTable kind)
{
    return kind == HomeMoveTable::episode ? db::tables::libraryEpisodes : db::tables::libraryMovies;
}

// Whether a row's path lies under the root.
std::function<bool(const QString&)> underRoot(const QString& rootPath)
{
    // The separator at the end keeps sibling folders out: a root of /media/home becomes
    // /media/home/, which /media/home2/a.mkv does not start with.
    const QString prefix = withTrailingSeparator(canonicalPathText(rootPath));
    // The prefix is captured by value because the test runs after this function has returned.
    return [prefix](const QString& path) { return canonicalPathText(path).startsWith(prefix); };
}
}  // namespace

QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> rowsToMoveUnder(db::AppDatabase& database, QString rootPath)
{
    // A named local lives in the coroutine frame until the end, so it outlasts the awaited query.
    const std::function<bool(const QString&)> moves = underRoot(rootPath);
    const auto ids = co_await db::unmatchedVideoRowIds(database, moves);
    co_return ids;
}

// Named: a unity batch joins every file's anonymous namespace into one.
namespace home_moves {

// The home video that stands for a moved episode or film row.
db::LibraryMediaItem homeVideoFor(const QStringList& labels, const Values& row)
{
    // Columns are found by label, so their order in the row does not matter. A missing column, a
    // null or a value of another type gives nothing, and the caller picks the fallback.
    const auto text = [&](const char* column) -> std::optional<QString> {
        const qsizetype i = labels.indexOf(QLatin1String(column));
        if (i < 0 || !row[size_t(i)].isText())
            return std::nullopt;
        return row[size_t(i)].text();
    };
    const auto integer = [&](const char* column) -> std::optional<qint64> {
        const qsizetype i = labels.indexOf(QLatin1String(column));
        if (i < 0 || !row[size_t(i)].isInteger())
            return std::nullopt;
        return row[size_t(i)].integer();
    };
    const QString path = text("file_path").value_or(QString());
    db::LibraryMediaItem item;
    item.filePath = path;
    if (const auto display = text("display_path"))
        item.displayPath = *display;
    item.fileName = text("file_name").value_or(lastPathSegment(path));
    item.extension = text("extension").value_or(QString());
    if (const auto size = integer("file_size"))
        item.fileSize = *size;
    if (const auto resolution = text("resolution"))
        item.resolution = *resolution;
    item.mediaType = QStringLiteral("HomeVideo");
    // Built from the file name; the title of the episode or film row is not carried over.
    item.title = homeVideoTitle(item.fileName);
    // The album is the folder that directly holds the file: /v/Trips/a.mp4 gives Trips.
    const QString album = lastPathSegment(QFileInfo(path).path());
    if (!album.isEmpty())
        item.album = album;
    item.description = QStringLiteral("In a Home media folder.");
    // Only a date in the file name counts here; without one the field is left as it was, and no
    // file time stands in for it.
    if (const auto date = captureDateFromFileName(item.fileName))
        item.dateTaken = date->dateTime;
    // The old row's time is kept, so the moved video does not turn up as newly added. The current
    // time serves only when that column has no integer.
    const auto added = integer("added_at");
    item.addedAt = added ? db::dateTimeFromStoredSeconds(*added) : QDateTime::currentDateTimeUtc();
    item.isMissing = false;
    return item;
}

}  // namespace home_moves

using namespace home_moves;

// Rows without a text path are skipped, so the result can be shorter than the list of ids.
QCoro::Task<QList<db::HomeMoveSnapshot>> snapshotRows(db::AppDatabase& database, HomeMoveTable kind, QList<qint64> ids,
                                                      QDateTime movedAt)
{
    // The default argument is an invalid date, which is replaced once here, so the whole batch
    // carries one time.
    if (!movedAt.isValid())
        movedAt = QDateTime::currentDateTimeUtc();
    // Filled on the worker, read here once the reading is done.
    const auto out = std::make_shared<QList<db::HomeMoveSnapshot>>();
    // Shared with the callback and handed to columnKeys again for each row, so one vector serves
    // the whole read.
    const auto keys = std::make_shared<std::vector<std::string>>();
    std::function<void(const QStringList&, const Values&)> take = [kind, movedAt, out, keys](const QStringList& labels,
                                                                                             const Values& row) {
        const qsizetype pathColumn = labels.indexOf(QStringLiteral("file_path"));
        if (pathColumn < 0 || !row[size_t(pathColumn)].isText())
            return;
        columnKeys(labels, *keys);
        db::HomeMoveSnapshot s;
        s.table = kind;
        s.filePath = canonicalPathText(row[size_t(pathColumn)].text());
        s.row = plainRowJson(*keys, row);
        s.movedAt = movedAt;
        *out << s;
    };
    co_await db::eachRowById(database, homeTableFor(kind), ids, std::move(take));
    co_return *out;
}

// The rows change inside the transaction, and the audit entry follows only once that has ended.
// The callback therefore never hears of a move that failed.
QCoro::Task<std::pair<int, int>> moveRootRowsToHome(
    db::AppDatabase& database, QString rootPath,
    std::function<void(const QString& action, const QString& target, const Json& details)> audit)
{
    // A coroutine lambda reads its captures from the callable, not from its own frame, so the
    // callable has to stay alive until the coroutine has finished.
    std::function<QCoro::Task<std::pair<int, int>>(db::AppDatabase&)> action =
        [rootPath](db::AppDatabase& tx) -> QCoro::Task<std::pair<int, int>> {
        // One time is passed for the whole move, so its copies can be recognised as belonging
        // together.
        const QDateTime movedAt = QDateTime::currentDateTimeUtc();
        const std::function<bool(const QString&)> moves = underRoot(rootPath);
        const std::function<QString(const QString&)> canonical = canonicalPathText;
        const std::function<db::LibraryMediaItem(const QStringList&, const Values&)> homeVideo = homeVideoFor;
        const db::HomeMoveCounts counts = co_await db::moveVideoRowsToHome(tx, movedAt, moves, canonical, homeVideo);
        // Lists only the tables that changed. In the counts, index 0 stands for episodes and index
        // 1 for films, the order the returned pair keeps.
        QList<db::TableUpdate> updates;
        if (counts.moved[0] + counts.moved[1] > 0)
            updates << db::TableUpdate{db::tables::homeMoveSnapshots, db::UpdateKind::Insert};
        if (counts.madeHomeVideos)
            updates << db::TableUpdate{db::tables::libraryMediaItems, db::UpdateKind::Insert};
        if (counts.moved[0] > 0)
            updates << db::TableUpdate{db::tables::libraryEpisodes, db::UpdateKind::Delete};
        if (counts.moved[1] > 0)
            updates << db::TableUpdate{db::tables::libraryMovies, db::UpdateKind::Delete};
        tx.notifyTableUpdates(updates);
        co_return std::pair<int, int>{counts.moved[0], counts.moved[1]};
    };
    // An exception from the transaction leaves this coroutine here, before anything is recorded.
    const std::pair<int, int> moved = co_await database.transaction(std::move(action));
    // A run that moved nothing leaves no audit entry, so repeated sweeps do not fill the log.
    if (moved.first + moved.second > 0) {
        Json details = Json::object();
        details["episodes"] = moved.first;
        details["movies"] = moved.second;
        details["matchesKept"] = true;
        if (audit)
            audit(QStringLiteral("move_root_to_home"), rootPath, details);
        else
            logLine(QStringLiteral("moveRootRowsToHome"),
                    QStringLiteral("audit log not installed; move_root_to_home not recorded"));
    }
    co_return moved;
}

QCoro::Task<int> importEarlierHomeMoveSnapshots(db::AppDatabase& database, QString folder)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(kEarlierHomeMoveFileName));
    // Opening and parsing block, so they run on a pool thread; the path is captured by value for
    // that.
    std::function<home_copies::EarlierHomeFile()> reading = [path]() { return home_copies::readEarlierHomeFile(path); };
    const home_copies::EarlierHomeFile file = co_await runInPool(std::move(reading));
    if (!file.exists)
        co_return 0;
    if (file.error) {
        logLine(QStringLiteral("HomeMoveSnapshots"), QString::fromLatin1(kEarlierHomeMoveFileName) +
                                                         QStringLiteral(" set aside, not imported — ") + *file.error);
        // Kept under another name, so nothing in it is lost.
        const FsResult kept = renameNoReplace(
            path, path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        // When the renaming fails too, the file keeps its name and the next import meets it again.
        if (!kept.ok())
            logLine(QStringLiteral("HomeMoveSnapshots"), QString::fromLatin1(kEarlierHomeMoveFileName) +
                                                             QStringLiteral(" could not be set aside — ") +
                                                             kept.message());
        // The caller gets the same 0 as for no file at all; only the log tells the two apart.
        co_return 0;
    }
    const QList<db::HomeMoveSnapshot> snapshots = file.snapshots;
    co_await database.insertBatch(snapshots);
    // Deletion comes after the awaited insert, so the copies are in the table before their only
    // other source goes. A file that cannot be deleted is read again by the next import.
    if (!removeFile(path).ok())
        logLine(QStringLiteral("HomeMoveSnapshots"),
                QString::fromLatin1(kEarlierHomeMoveFileName) + QStringLiteral(" imported but could not be deleted"));
    // Counts the copies handed to the insert, not a number the database gave back.
    co_return int(snapshots.size());
}

}  // namespace pel
