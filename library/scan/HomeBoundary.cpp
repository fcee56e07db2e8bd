// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/HomeBoundary.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "database/access/SqlBuild.h"
#include "library/parse/CaptureDate.h"
#include "library/probe/FileRules.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/ScanQueries.h"
#include "library/scan/ScanSupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace pel {

using db::Value;
using db::Values;

// Named, not anonymous: the type crosses into the pool runner's coroutine frame.
namespace home_copies {
// What reading the earlier file gave: the copies, or why it cannot be used.
struct EarlierHomeFile {
    bool exists = false;
    std::optional<QString> error;
    QList<db::HomeMoveSnapshot> snapshots;
};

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
    if (!doc.is_object() || !doc.contains("schema") || doc["schema"] != "pel-home-move-snapshots" ||
        !doc.contains("version") || jsonInteger(doc["version"]).value_or(2) > 1) {
        out.error = QStringLiteral("not a copy file this build can read");
        return out;
    }
    if (!doc.contains("entries") || !doc["entries"].is_array())
        return out;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Json& entry : doc["entries"]) {
        if (!entry.is_object())
            continue;
        std::optional<db::HomeMoveSnapshot::Table> kind;
        if (entry.contains("table") && entry["table"] == "episode")
            kind = db::HomeMoveSnapshot::Table::episode;
        else if (entry.contains("table") && entry["table"] == "movie")
            kind = db::HomeMoveSnapshot::Table::movie;
        if (!kind || !entry.contains("filePath") || !entry["filePath"].is_string() || !entry.contains("row"))
            continue;
        const std::optional<Json> row = db::decodePlainJsonObject(entry["row"]);
        const Json& filePath = entry["filePath"];
        if (!row || !row->contains("file_path") || (*row)["file_path"] != filePath)
            continue;
        db::HomeMoveSnapshot s;
        s.table = *kind;
        s.filePath = canonicalPathText(QString::fromStdString(filePath.get<std::string>()));
        s.row = *row;
        if (entry.contains("movedAt") && entry["movedAt"].is_string())
            s.movedAt =
                QDateTime::fromString(QString::fromStdString(entry["movedAt"].get<std::string>()), Qt::ISODateWithMs);
        if (!s.movedAt.isValid())
            s.movedAt = now;
        out.snapshots << s;
    }
    return out;
}

}  // namespace home_copies

namespace {
QString homeTableFor(db::HomeMoveSnapshot::Table kind)
{
    return kind == db::HomeMoveSnapshot::Table::episode ? QStringLiteral("library_episodes")
                                                        : QStringLiteral("library_movies");
}

Json plainJson(const Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return std::isfinite(v.real()) ? Json(v.real()) : Json(nullptr);
    if (v.isText())
        return toJsonString(v.text());
    return nullptr;
}

}  // namespace

Json plainRowJson(const std::vector<std::string>& keys, const Values& values)
{
    // Appended straight to the ordered object: its own insert looks every key
    // up first, which costs a search per column on rows of sixty columns.
    Json row = Json::object();
    auto& fields = row.get_ref<Json::object_t&>();
    const size_t n = std::min(keys.size(), values.size());
    fields.reserve(n);
    for (size_t i = 0; i < n; ++i)
        fields.emplace_back(keys[i], plainJson(values[i]));
    return row;
}

namespace {

void appendRowJsonString(std::string& out, const char* text, size_t size)
{
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    out.append(text + run, size - run);
    out += '"';
}

}  // namespace

std::string plainRowJsonText(const std::vector<std::string>& keys, const Values& values)
{
    std::string out;
    out.reserve(1024);
    out += '{';
    const size_t n = std::min(keys.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            out += ',';
        appendRowJsonString(out, keys[i].data(), keys[i].size());
        out += ':';
        const Value& v = values[i];
        if (v.isInteger()) {
            out += std::to_string(v.integer());
        } else if (v.isReal()) {
            // Reals are few; their shortest exact form is left to the library.
            out += std::isfinite(v.real()) ? Json(v.real()).dump() : std::string("null");
        } else if (v.isText()) {
            const QByteArray utf8 = v.text().toUtf8();
            appendRowJsonString(out, utf8.constData(), size_t(utf8.size()));
        } else {
            out += "null";
        }
    }
    out += '}';
    return out;
}

void columnKeys(const QStringList& labels, std::vector<std::string>& keys)
{
    if (keys.size() == size_t(labels.size()))
        return;
    keys.clear();
    keys.reserve(size_t(labels.size()));
    for (const QString& label : labels)
        keys.push_back(label.toStdString());
}

std::pair<QList<qint64>, QList<qint64>> movableRowIds(db::SqliteConnection& c, const QString& rootPath)
{
    const QString prefix = withTrailingSeparator(canonicalPathText(rootPath));
    QList<qint64> ids[2];
    for (int i = 0; i < 2; ++i)
        c.queryEach(QStringLiteral("SELECT id, file_path FROM ") +
                        libraryTableName(i == 0 ? LibraryTable::episodes : LibraryTable::movies) +
                        QStringLiteral(" WHERE match_source IS NULL OR match_source != 'user'"),
                    {}, [&](const QStringList&, const Values& row) {
                        if (row[1].isText() && canonicalPathText(row[1].text()).startsWith(prefix))
                            ids[i] << row[0].integer();
                    });
    return {ids[0], ids[1]};
}

QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> rowsToMoveUnder(db::AppDatabase& database, QString rootPath)
{
    std::function<std::pair<QList<qint64>, QList<qint64>>(db::SqliteConnection&)> work =
        [rootPath](db::SqliteConnection& c) { return movableRowIds(c, rootPath); };
    const auto ids = co_await database.onWorker(std::move(work));
    co_return ids;
}

// Named: a unity batch joins every file's anonymous namespace into one.
namespace home_moves {

// Reads the rows with these ids, 500 per statement, handing each with its
// labels to `take` in the order SQLite gives them.
// Ids go in chunks of 500 so no statement passes the bound-parameter limit.
void eachIdChunk(const QList<qint64>& ids, const std::function<void(const QString& list, const Values&)>& run)
{
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QList<qint64> chunk = ids.mid(i, 500);
        Values args;
        args.reserve(size_t(chunk.size()));
        for (qint64 id : chunk)
            args.push_back(Value(id));
        run(QStringLiteral(" WHERE id IN (") + db::placeholders(chunk.size()) + QLatin1Char(')'), args);
    }
}

void eachRowById(db::SqliteConnection& c, const QString& table, const QList<qint64>& ids,
                 const std::function<void(const QStringList&, const Values&)>& take)
{
    eachIdChunk(ids, [&](const QString& where, const Values& args) {
        c.queryEach(QStringLiteral("SELECT * FROM ") + table + where, args, take);
    });
}

void deleteByIds(db::SqliteConnection& c, const QString& table, const QList<qint64>& ids)
{
    eachIdChunk(ids, [&](const QString& where, const Values& args) {
        c.execute(QStringLiteral("DELETE FROM ") + table + where, args);
    });
}

template <class Comp>
void insertOn(db::SqliteConnection& c, const Comp& companion, db::InsertMode mode)
{
    db::WriteBatch::throwIfInvalid(companion, true);
    const db::ColumnMap map = companion.columnValues();
    c.execute(db::cachedInsertSql(map, mode), map.presentValues());
}

// The home video that stands for a moved episode or film row.
db::LibraryMediaItem homeVideoFor(const QStringList& labels, const Values& row)
{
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
    item.title = homeVideoTitle(item.fileName);
    const QString album = lastPathSegment(QFileInfo(path).path());
    if (!album.isEmpty())
        item.album = album;
    item.description = QStringLiteral("In a Home media folder.");
    if (const auto date = captureDateFromFileName(item.fileName))
        item.dateTaken = date->dateTime;
    const auto added = integer("added_at");
    item.addedAt = added ? db::dateTimeFromStoredSeconds(*added) : QDateTime::currentDateTimeUtc();
    item.isMissing = false;
    return item;
}

struct HomeMoveCounts {
    int moved[2] = {0, 0};
    bool madeHomeVideos = false;
};

// The whole move in one job on the database worker: the copies, the home
// videos and the deletes, without a round trip per row. Each row is copied
// and given its home video as it is read; the tables are apart, so the rows
// and ids come out as when every copy was stored first.
HomeMoveCounts moveRowsToHomeOn(db::SqliteConnection& c, const QString& rootPath, const QDateTime& movedAt)
{
    HomeMoveCounts out;
    const auto [episodeIds, filmIds] = movableRowIds(c, rootPath);
    if (episodeIds.isEmpty() && filmIds.isEmpty())
        return out;
    const QString tables[2] = {QStringLiteral("library_episodes"), QStringLiteral("library_movies")};
    const QString sources[2] = {QStringLiteral("episode"), QStringLiteral("movie")};
    const QList<qint64>* ids[2] = {&episodeIds, &filmIds};
    const QString findHome = QStringLiteral("SELECT 1 FROM library_media_items WHERE file_path = ? LIMIT 1");
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> keys;
        QList<qint64> gone;
        gone.reserve(ids[i]->size());
        eachRowById(c, tables[i], *ids[i], [&](const QStringList& labels, const Values& values) {
            const qsizetype pathColumn = labels.indexOf(QStringLiteral("file_path"));
            if (pathColumn < 0 || !values[size_t(pathColumn)].isText())
                return;
            columnKeys(labels, keys);
            insertOn(
                c,
                db::HomeMoveSnapshotsCompanion::insert(canonicalPathText(values[size_t(pathColumn)].text()), sources[i],
                                                       QString::fromStdString(plainRowJsonText(keys, values)), movedAt),
                db::InsertMode::OrIgnore);
            const db::LibraryMediaItem item = homeVideoFor(labels, values);
            if (c.query(findHome, {Value(item.filePath)}).rows.empty()) {
                insertOn(c, item.toCompanion(), db::InsertMode::OrReplace);
                out.madeHomeVideos = true;
            }
            gone << values[size_t(labels.indexOf(QStringLiteral("id")))].integer();
            ++out.moved[i];
        });
        deleteByIds(c, tables[i], gone);
    }
    return out;
}

}  // namespace home_moves

using namespace home_moves;

QCoro::Task<QList<db::HomeMoveSnapshot>> snapshotRows(db::AppDatabase& database, db::HomeMoveSnapshot::Table kind,
                                                      QList<qint64> ids, QDateTime movedAt)
{
    if (!movedAt.isValid())
        movedAt = QDateTime::currentDateTimeUtc();
    std::function<QList<db::HomeMoveSnapshot>(db::SqliteConnection&)> work = [kind, ids,
                                                                              movedAt](db::SqliteConnection& c) {
        QList<db::HomeMoveSnapshot> out;
        std::vector<std::string> keys;
        eachRowById(c, homeTableFor(kind), ids, [&](const QStringList& labels, const Values& row) {
            const qsizetype pathColumn = labels.indexOf(QStringLiteral("file_path"));
            if (pathColumn < 0 || !row[size_t(pathColumn)].isText())
                return;
            columnKeys(labels, keys);
            db::HomeMoveSnapshot s;
            s.table = kind;
            s.filePath = canonicalPathText(row[size_t(pathColumn)].text());
            s.row = plainRowJson(keys, row);
            s.movedAt = movedAt;
            out << s;
        });
        return out;
    };
    const QList<db::HomeMoveSnapshot> out = co_await database.onWorker(std::move(work));
    co_return out;
}

QCoro::Task<std::pair<int, int>> moveRootRowsToHome(
    db::AppDatabase& database, QString rootPath,
    std::function<void(const QString& action, const QString& target, const Json& details)> audit)
{
    std::function<QCoro::Task<std::pair<int, int>>(db::AppDatabase&)> action =
        [rootPath](db::AppDatabase& tx) -> QCoro::Task<std::pair<int, int>> {
        const QDateTime movedAt = QDateTime::currentDateTimeUtc();
        std::function<HomeMoveCounts(db::SqliteConnection&)> work = [rootPath, movedAt](db::SqliteConnection& c) {
            return moveRowsToHomeOn(c, rootPath, movedAt);
        };
        const HomeMoveCounts counts = co_await tx.onWorker(std::move(work));
        QList<db::TableUpdate> updates;
        if (counts.moved[0] + counts.moved[1] > 0)
            updates << db::TableUpdate{QStringLiteral("home_move_snapshots"), db::UpdateKind::Insert};
        if (counts.madeHomeVideos)
            updates << db::TableUpdate{QStringLiteral("library_media_items"), db::UpdateKind::Insert};
        if (counts.moved[0] > 0)
            updates << db::TableUpdate{QStringLiteral("library_episodes"), db::UpdateKind::Delete};
        if (counts.moved[1] > 0)
            updates << db::TableUpdate{QStringLiteral("library_movies"), db::UpdateKind::Delete};
        tx.notifyTableUpdates(updates);
        co_return std::pair<int, int>{counts.moved[0], counts.moved[1]};
    };
    const std::pair<int, int> moved = co_await database.transaction(std::move(action));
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
        if (!kept.ok())
            logLine(QStringLiteral("HomeMoveSnapshots"), QString::fromLatin1(kEarlierHomeMoveFileName) +
                                                             QStringLiteral(" could not be set aside — ") +
                                                             kept.message());
        co_return 0;
    }
    const QList<db::HomeMoveSnapshot> snapshots = file.snapshots;
    co_await database.insertBatch(snapshots);
    if (!removeFile(path).ok())
        logLine(QStringLiteral("HomeMoveSnapshots"),
                QString::fromLatin1(kEarlierHomeMoveFileName) + QStringLiteral(" imported but could not be deleted"));
    co_return int(snapshots.size());
}

}  // namespace pel
