// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/FileMoves.h"

#include "core/log/Log.h"
#include "database/queries/FileMoveQueries.h"
#include "library/probe/FileRules.h"
#include "library/scan/ScanSupport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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
                              options.openIntents ? &intent : nullptr, options.fs);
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

// How the rows of a file moved from `oldPath` to `canonical` follow it.
db::FollowedMove followedMove(const QString& oldPath, const QString& canonical)
{
    db::FollowedMove move;
    move.oldPath = oldPath;
    move.newPath = canonical;
    move.newName = nameOf(canonical);
    const QString newExtension = extensionOf(move.newName);
    if (extensionOf(nameOf(oldPath)).compare(newExtension, Qt::CaseInsensitive) != 0)
        move.newExtension = newExtension;
    move.followDisplay = [oldPath, canonical](const std::optional<QString>& display) {
        return followDisplayPath(display, oldPath, canonical);
    };
    move.landsUnder = [canonical](const QString& rootPath) {
        const QString root = lexicalCanonicalPath(rootPath);
        return canonical == root || canonical.startsWith(root.endsWith(u'/') ? root : root + u'/');
    };
    return move;
}

}  // namespace file_moves

QCoro::Task<bool> followPathsAndMarkUndone(db::AppDatabase& database, QString oldPath, QString newPath, qint64 entryId,
                                           QDateTime revertedAt)
{
    const QString canonical = lexicalCanonicalPath(newPath);
    const qint64 stamp = db::dateTimeToStoredSeconds(revertedAt);
    const QList<db::TableUpdate> touched = co_await db::followMovedFileAndMarkUndone(
        database, file_moves::followedMove(oldPath, canonical), entryId, stamp);
    database.notifyTableUpdates(touched);
    const bool libraryRows = std::any_of(touched.begin(), touched.end(), [](const db::TableUpdate& update) {
        return update.table == db::tables::libraryEpisodes || update.table == db::tables::libraryMovies ||
               update.table == db::tables::libraryMediaItems;
    });
    co_return libraryRows;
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
    const QList<db::TableUpdate> touched =
        co_await db::followMovedFile(database, file_moves::followedMove(oldPath, canonical));
    database.notifyTableUpdates(touched);
}

QCoro::Task<bool> applyLibraryRowAfterMove(db::AppDatabase& database, qint64 itemId, LibraryRemovalTable kind,
                                           FileMoveResult result)
{
    const db::Table table = kind == LibraryRemovalTable::home    ? db::tables::libraryMediaItems
                            : kind == LibraryRemovalTable::movie ? db::tables::libraryMovies
                                                                 : db::tables::libraryEpisodes;
    const bool hasSubtitle = kind != LibraryRemovalTable::home;
    const db::QueryResult rows = co_await db::movedRowPaths(database, table, hasSubtitle, itemId);
    if (rows.rows.empty())
        co_return false;
    const auto& row = rows.rows.front();
    const QString canonical = lexicalCanonicalPath(result.to);
    const std::optional<QString> display = row[0].isNull() ? std::nullopt : std::optional<QString>(row[0].text());
    const std::optional<QString> followed = file_moves::followDisplayPath(display, result.from, canonical);
    std::optional<QString> subtitle;
    if (hasSubtitle && !row[1].isNull() && !row[1].text().isEmpty()) {
        for (const auto& [oldSidecar, newSidecar] : result.sidecars) {
            if (samePath(row[1].text(), oldSidecar)) {
                subtitle = newSidecar;
                break;
            }
        }
    }
    co_await db::setMovedRowPaths(database, table, itemId, canonical, followed, file_moves::nameOf(canonical),
                                  subtitle);
    co_return true;
}

QCoro::Task<> updateLibraryRowAfterMove(db::AppDatabase& database, qint64 itemId, LibraryRemovalTable kind,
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
