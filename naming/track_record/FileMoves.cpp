// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/FileMoves.h"

#include "core/log/Log.h"
#include "library/probe/FileRules.h"
#include "library/scan/ScanSupport.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

namespace file_moves {

const QStringList kSubtitleExtensions = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                         QStringLiteral("sub"), QStringLiteral("idx"), QStringLiteral("vtt"),
                                         QStringLiteral("mks")};
const QStringList kOtherSidecarExtensions = {QStringLiteral("nfo"), QStringLiteral("jpg"), QStringLiteral("png")};

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString stemOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot) : QString();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// One extra file moved under its own lease; skipped when held, present or
// failing, and then named in the options' report.
bool moveOne(const MoveLayer& layer, const QString& from, const QString& to, const SidecarMoveOptions& options)
{
    const auto leftBehind = [&](const QString& why) {
        if (options.leftBehind)
            options.leftBehind->append({from, why});
    };
    std::optional<PathLease> lease = layer.locks.tryAcquire(to);
    if (!lease) {
        leftBehind(busyTargetMessage(to, QStringLiteral("moved")));
        return false;
    }
    if (pathExists(to)) {
        leftBehind(QStringLiteral("A file is already there: ") + to);
        return false;
    }
    try {
        QString intent;
        moveNotedHoldingLease(from, to,
                              MoveNote{layer.journal, options.noteKind, options.notePayload, options.noteGroup},
                              options.openIntents ? &intent : nullptr);
        if (options.openIntents && !intent.isEmpty())
            options.openIntents->append(intent);
        if (options.afterEach)
            options.afterEach(to);
        return true;
    } catch (const MoveBackError& error) {
        logLine(QStringLiteral("moveSidecarFiles"), from + QStringLiteral(": ") + error.message());
        leftBehind(error.message());
        return false;
    }
}

// The display path after a move: rebuilt in the new folder when it lay in the
// old file's folder, renamed in place when only the name changed.
std::optional<QString> followDisplayPath(const std::optional<QString>& display, const QString& oldPath,
                                         const QString& newPath)
{
    if (!display || display->isEmpty())
        return display;
    if (*display == oldPath || folderOf(*display) == folderOf(oldPath))
        return newPath;
    if (folderOf(oldPath) == folderOf(newPath))
        return folderOf(*display) + u'/' + nameOf(newPath);
    return newPath;
}

}  // namespace file_moves

QList<QPair<QString, QString>> moveSidecarFiles(const MoveLayer& layer, const QString& oldVideo,
                                                const QString& newVideo, bool includeSubtitles)
{
    SidecarMoveOptions options;
    options.includeSubtitles = includeSubtitles;
    return moveSidecarFiles(layer, oldVideo, newVideo, options);
}

QList<QPair<QString, QString>> moveSidecarFiles(const MoveLayer& layer, const QString& oldVideo,
                                                const QString& newVideo, const SidecarMoveOptions& options)
{
    using namespace file_moves;
    const bool includeSubtitles = options.includeSubtitles;
    QList<QPair<QString, QString>> moved;
    const QString oldFolder = folderOf(oldVideo);
    const QString newFolder = folderOf(newVideo);
    const QString oldStem = stemOf(nameOf(oldVideo));
    const QString newStem = stemOf(nameOf(newVideo));
    const QStringList names = options.folderFiles ? *options.folderFiles : filesIn(oldFolder);
    // Videos whose stem starts with this one's: their sidecars are theirs.
    QStringList longerStems;
    for (const QString& name : names) {
        const QString stem = stemOf(name);
        if (stem.size() > oldStem.size() && stem.startsWith(oldStem + u'.') &&
            isIndexableVideoPath(oldFolder + u'/' + name))
            longerStems.push_back(stem);
    }
    for (const QString& name : names) {
        if (!name.startsWith(oldStem + u'.') || name == nameOf(oldVideo))
            continue;
        const QString extension = extensionOf(name).mid(1).toLower();
        const bool subtitle = kSubtitleExtensions.contains(extension);
        const bool speech = name.endsWith(QStringLiteral(".pel-speech.json"));
        if (!(subtitle || speech || kOtherSidecarExtensions.contains(extension)))
            continue;
        if (subtitle && !includeSubtitles)
            continue;
        bool othersSidecar = false;
        for (const QString& stem : longerStems)
            othersSidecar = othersSidecar || name.startsWith(stem + u'.');
        if (othersSidecar)
            continue;
        const QString from = oldFolder + u'/' + name;
        const QString to = newFolder + u'/' + newStem + name.mid(oldStem.size());
        if (samePath(from, to))
            continue;
        if (moveOne(layer, from, to, options))
            moved.push_back({from, to});
    }
    return moved;
}

std::optional<QString> companionNameFor(const QString& fileName, const QString& newStem)
{
    const QString lower = fileName.toLower();
    if (lower == QStringLiteral("movie.nfo"))
        return newStem + QStringLiteral(".nfo");
    const QString extension = file_moves::extensionOf(lower);
    if (extension != QStringLiteral(".jpg") && extension != QStringLiteral(".jpeg") &&
        extension != QStringLiteral(".png"))
        return std::nullopt;
    const QString stem = file_moves::stemOf(lower);
    static const QStringList main = {QStringLiteral("poster"), QStringLiteral("cover"), QStringLiteral("folder"),
                                     QStringLiteral("default"), QStringLiteral("movie")};
    static const QStringList fanart = {QStringLiteral("fanart"), QStringLiteral("backdrop"),
                                       QStringLiteral("background"), QStringLiteral("art")};
    static const QStringList named = {QStringLiteral("banner"), QStringLiteral("clearart"), QStringLiteral("clearlogo"),
                                      QStringLiteral("disc"),   QStringLiteral("discart"),  QStringLiteral("landscape"),
                                      QStringLiteral("logo"),   QStringLiteral("thumb")};
    if (main.contains(stem))
        return newStem + extension;
    if (fanart.contains(stem))
        return newStem + QStringLiteral("-fanart") + extension;
    if (named.contains(stem))
        return newStem + u'-' + stem + extension;
    return std::nullopt;
}

QList<QPair<QString, QString>> moveFolderCompanions(const MoveLayer& layer, const QString& oldVideo,
                                                    const QString& newVideo)
{
    return moveFolderCompanions(layer, oldVideo, newVideo, SidecarMoveOptions{});
}

QList<QPair<QString, QString>> moveFolderCompanions(const MoveLayer& layer, const QString& oldVideo,
                                                    const QString& newVideo, const SidecarMoveOptions& options)
{
    using namespace file_moves;
    QList<QPair<QString, QString>> moved;
    const QString folder = folderOf(oldVideo);
    if (!QFileInfo(folder).isDir())
        return moved;
    const QStringList names = filesIn(folder);
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        if (name != nameOf(oldVideo) && isIndexableVideoPath(path))
            return {};
    }
    const QString newStem = stemOf(nameOf(newVideo));
    for (const QString& name : names) {
        const std::optional<QString> target = companionNameFor(name, newStem);
        if (!target)
            continue;
        const QString from = folder + u'/' + name;
        const QString to = folderOf(newVideo) + u'/' + *target;
        if (moveOne(layer, from, to, options))
            moved.push_back({from, to});
    }
    return moved;
}

FileMoveResult moveMediaFile(const MoveLayer& layer, const QString& from, const QString& to, bool moveSidecars,
                             bool moveCompanions, const QString& noteKind, const Json& notePayload, QString* intentId)
{
    FileMoveResult result =
        moveFileUnderLease(layer.locks, from, to, MoveNote{layer.journal, noteKind, notePayload}, intentId);
    if (moveSidecars) {
        result.sidecars = moveSidecarFiles(layer, from, to);
        if (moveCompanions)
            result.sidecars += moveFolderCompanions(layer, from, to);
    }
    return result;
}

QList<QPair<QString, QString>> recordedSidecarPairs(const FileMoveResult& result)
{
    const QString oldFolder = QFileInfo(result.from).path();
    const QString resolved = QFileInfo(oldFolder).canonicalFilePath();
    QList<QPair<QString, QString>> out;
    for (const auto& [from, to] : result.sidecars) {
        if (!resolved.isEmpty() && QFileInfo(from).path() == oldFolder)
            out.push_back({resolved + u'/' + QFileInfo(from).fileName(), to});
        else
            out.push_back({from, to});
    }
    return out;
}

std::optional<QString> displayPathAfterMove(const std::optional<QString>& display, const QString& oldPath,
                                            const QString& newPath)
{
    return file_moves::followDisplayPath(display, oldPath, newPath);
}

namespace file_moves {

// The statements of followSubtitlePaths on the worker's own connection, with
// the tables they changed.
void followOn(db::SqliteConnection& c, const QString& oldPath, const QString& canonical,
              QList<db::TableUpdate>& touched)
{
    const QString newName = nameOf(canonical);
    const QString newExtension = extensionOf(newName);
    const bool extensionChanged = extensionOf(nameOf(oldPath)).compare(newExtension, Qt::CaseInsensitive) != 0;
    const QStringList fileTables = {QStringLiteral("library_episodes"), QStringLiteral("library_movies"),
                                    QStringLiteral("library_media_items")};
    for (const QString& name : fileTables) {
        const db::QueryResult rows =
            c.query(QStringLiteral("SELECT id, display_path FROM ") + name + QStringLiteral(" WHERE file_path = ?"),
                    sqlArgs(db::Value(oldPath)));
        // A row already at the new path is the file's own (a scan found it there, or it was never moved away):
        // the row of the old path would be a second one for the same file, so it goes instead of following.
        const bool held = !rows.rows.empty() && !c.query(QStringLiteral("SELECT id FROM ") + name +
                                                             QStringLiteral(" WHERE file_path = ? LIMIT 1"),
                                                         sqlArgs(db::Value(canonical)))
                                                     .rows.empty();
        if (held && oldPath != canonical) {
            if (c.execute(QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE file_path = ?"),
                          sqlArgs(db::Value(oldPath)))
                    .changes > 0)
                touched.push_back(db::TableUpdate{name, db::UpdateKind::Delete});
            // The file is there again.
            if (c.execute(QStringLiteral("UPDATE ") + name +
                              QStringLiteral(" SET is_missing = 0 WHERE file_path = ? AND is_missing <> 0"),
                          sqlArgs(db::Value(canonical)))
                    .changes > 0)
                touched.push_back(db::TableUpdate{name, db::UpdateKind::Update});
            continue;
        }
        for (const auto& row : rows.rows) {
            const std::optional<QString> display =
                row[1].isNull() ? std::nullopt : std::optional<QString>(row[1].text());
            const std::optional<QString> followed = followDisplayPath(display, oldPath, canonical);
            QString sql = QStringLiteral("UPDATE ") + name +
                          QStringLiteral(" SET file_path = ?, display_path = ?, file_name = ?");
            db::Values args =
                sqlArgs(db::Value(canonical), followed ? db::Value(*followed) : db::Value(nullptr), db::Value(newName));
            if (extensionChanged) {
                sql += QStringLiteral(", extension = ?");
                args.push_back(db::Value(newExtension));
            }
            sql += QStringLiteral(" WHERE id = ?");
            args.push_back(db::Value(row[0].integer()));
            if (c.execute(sql, args).changes > 0)
                touched.push_back(db::TableUpdate{name, db::UpdateKind::Update});
        }
    }
    for (const QString& name : {QStringLiteral("library_episodes"), QStringLiteral("library_movies")}) {
        const db::ExecResult r = c.execute(
            QStringLiteral("UPDATE ") + name + QStringLiteral(" SET subtitle_path = ? WHERE subtitle_path = ?"),
            sqlArgs(db::Value(canonical), db::Value(oldPath)));
        if (r.changes > 0)
            touched.push_back(db::TableUpdate{name, db::UpdateKind::Update});
    }
}

// The follow and the mark of followPathsAndMarkUndone, on the worker.
QList<db::TableUpdate> followAndMark(db::SqliteConnection& c, const QString& oldPath, const QString& canonical,
                                     qint64 entryId, qint64 stamp)
{
    QList<db::TableUpdate> touched;
    c.transact([&] {
        try {
            c.atomically(QStringLiteral("follow"), [&] { file_moves::followOn(c, oldPath, canonical, touched); });
        } catch (const std::exception& error) {
            // The file is back whatever its rows did: the entry must say so.
            touched.clear();
            logLine(QStringLiteral("followSubtitlePaths"), QStringLiteral("Library row did not follow ") + oldPath +
                                                               QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        c.execute(QStringLiteral("UPDATE track_record_entries SET reverted_at = ? WHERE id = ?"),
                  sqlArgs(db::Value(stamp), db::Value(entryId)));
        touched.push_back(db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Update});
    });
    return touched;
}

}  // namespace file_moves

QCoro::Task<> followPathsAndMarkUndone(db::AppDatabase& database, QString oldPath, QString newPath, qint64 entryId,
                                       QDateTime revertedAt)
{
    const QString canonical = lexicalCanonicalPath(newPath);
    const qint64 stamp = db::dateTimeToStoredSeconds(revertedAt);
    std::function<QList<db::TableUpdate>(db::SqliteConnection&)> job = [oldPath, canonical, entryId,
                                                                        stamp](db::SqliteConnection& c) {
        return file_moves::followAndMark(c, oldPath, canonical, entryId, stamp);
    };
    const QList<db::TableUpdate> touched = co_await database.onWorker(std::move(job));
    database.notifyTableUpdates(touched);
}

QCoro::Task<> followSubtitlePaths(db::AppDatabase& database, QString oldPath, QString newPath)
{
    try {
        co_await followPathsAfterMove(database, oldPath, newPath);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("followSubtitlePaths"), QStringLiteral("Library row did not follow ") + oldPath +
                                                           QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> followPathsAfterMove(db::AppDatabase& database, QString oldPath, QString newPath)
{
    const QString canonical = lexicalCanonicalPath(newPath);
    // One job on the worker: a transaction of awaited statements would hold
    // every other caller back for a hand-off per statement.
    std::function<QList<db::TableUpdate>(db::SqliteConnection&)> job = [oldPath, canonical](db::SqliteConnection& c) {
        QList<db::TableUpdate> touched;
        // A failed commit too is undone here, so that the connection is never
        // left inside a transaction nobody ends.
        c.atomically(QStringLiteral("follow_paths"), [&] { file_moves::followOn(c, oldPath, canonical, touched); });
        return touched;
    };
    const QList<db::TableUpdate> touched = co_await database.onWorker(std::move(job));
    database.notifyTableUpdates(touched);
}

QCoro::Task<bool> applyLibraryRowAfterMove(db::AppDatabase& database, qint64 itemId, LibraryRowKind kind,
                                           FileMoveResult result)
{
    const QString table = kind == LibraryRowKind::home    ? QStringLiteral("library_media_items")
                          : kind == LibraryRowKind::movie ? QStringLiteral("library_movies")
                                                          : QStringLiteral("library_episodes");
    const bool hasSubtitle = kind != LibraryRowKind::home;
    const db::QueryResult rows = co_await database.select(
        QStringLiteral("SELECT display_path") + (hasSubtitle ? QStringLiteral(", subtitle_path") : QString()) +
            QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
        sqlArgs(db::Value(itemId)));
    if (rows.rows.empty())
        co_return false;
    const auto& row = rows.rows.front();
    const QString canonical = lexicalCanonicalPath(result.to);
    const std::optional<QString> display = row[0].isNull() ? std::nullopt : std::optional<QString>(row[0].text());
    const std::optional<QString> followed = file_moves::followDisplayPath(display, result.from, canonical);
    QString sql =
        QStringLiteral("UPDATE ") + table + QStringLiteral(" SET file_path = ?, display_path = ?, file_name = ?");
    db::Values args = sqlArgs(db::Value(canonical), followed ? db::Value(*followed) : db::Value(nullptr),
                              db::Value(file_moves::nameOf(canonical)));
    if (hasSubtitle && !row[1].isNull() && !row[1].text().isEmpty()) {
        for (const auto& [oldSidecar, newSidecar] : result.sidecars) {
            if (samePath(row[1].text(), oldSidecar)) {
                sql += QStringLiteral(", subtitle_path = ?");
                args.push_back(db::Value(newSidecar));
                break;
            }
        }
    }
    sql += QStringLiteral(" WHERE id = ?");
    args.push_back(db::Value(itemId));
    const std::optional<db::TableUpdate> update(db::TableUpdate{table, db::UpdateKind::Update});
    co_await database.execute(sql, args, update);
    co_return true;
}

QCoro::Task<> updateLibraryRowAfterMove(db::AppDatabase& database, qint64 itemId, LibraryRowKind kind,
                                        FileMoveResult result)
{
    try {
        co_await applyLibraryRowAfterMove(database, itemId, kind, result);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("updateLibraryRowAfterMove"),
                QString::number(itemId) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<qint64> saveSubtitleReviewItem(db::AppDatabase& database, db::SubtitleReviewItem& row)
{
    // The segment confidences belong to the subtitle generator: a review
    // save never writes them, so a stale copy in the row cannot clear them.
    db::SubtitleReviewItemsCompanion companion = row.toCompanion();
    companion.segmentConfidenceJson = {};
    if (row.id > 0) {
        co_await database.updateCompanionById(companion, row.id);
        co_return row.id;
    }
    companion.id = {};
    row.id = co_await database.insertCompanion(companion, db::InsertMode::Plain);
    co_return row.id;
}

QString formatThousands(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return negative ? u'-' + digits : digits;
}

QString formatFileCount(qint64 count)
{
    return formatThousands(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

}  // namespace pel
