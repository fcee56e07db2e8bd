// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/NewFileSelection.h"

#include "pipelines/triggers/PipelineTriggerStore.h"

#include "core/text/PathRange.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace pel {

namespace {

// Finds the files a new-files trigger should run on. newFilesOf takes the trigger's last firing,
// or its creation, as the starting time and asks isLibraryFolder which source applies: the episode
// and film tables for the library, or a walk of the folder tree on a pool thread for other
// folders. Both sources yield dated paths, which are merged by time, stripped of those the store
// knows as already run, and cut to the limit last.
QString folderPrefix(const QString& folder)
{
    QString p = QDir::cleanPath(folder);
    // The closing slash keeps "/media/tv" from also covering "/media/tv2"; the root "/" already
    // has one.
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

// Stable, so files with equal times keep their order, episodes before films.
void sortByTime(QList<NewFile>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const NewFile& a, const NewFile& b) { return a.at < b.at; });
}

}  // namespace

bool isSkippedFolderEntry(const QString& name)
{
    if (name.startsWith(u'.'))
        return true;
    static const QStringList skipped{QStringLiteral("$recycle.bin"), QStringLiteral("system volume information"),
                                     QStringLiteral("__macosx"), QStringLiteral("@eadir"),
                                     QStringLiteral("_originals")};
    return skipped.contains(name.toLower());
}

QCoro::Task<QList<NewFile>> selectNewIndexRows(db::AppDatabase& database, db::Table table, QDateTime since,
                                               QString folder, int limit)
{
    // Left empty for an empty folder, which asks for rows of the whole table.
    std::optional<std::pair<QString, QString>> range;
    if (!folder.isEmpty()) {
        const QString prefix = folderPrefix(folder);
        range = std::pair<QString, QString>(prefix, prefixRangeUpperBound(prefix));
    }
    const db::QueryResult rows = co_await db::newIndexRows(database, table, since, range, limit);
    QList<NewFile> out;
    out.reserve(qsizetype(rows.rows.size()));
    for (const db::Values& row : rows.rows) {
        const QDateTime at = row[0].isInteger() ? db::dateTimeFromStoredSeconds(row[0].integer()) : QDateTime();
        // The second column is preferred, and the third is used when it is null, not text or
        // empty.
        const QString path = row[1].isText() && !row[1].text().isEmpty() ? row[1].text() : row[2].text();
        out << NewFile{at, path};
    }
    co_return out;
}

QCoro::Task<bool> isLibraryFolder(db::AppDatabase& database, QString folder)
{
    const QString key = pathKey(folder);
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    for (const db::LibraryRoot& r : roots) {
        // An empty root would become "/" in the test below and claim every absolute folder.
        if (r.path.isEmpty())
            continue;
        const QString rootKey = pathKey(r.path);
        if (key == rootKey || key.startsWith(rootKey.endsWith(u'/') ? rootKey : rootKey + u'/'))
            co_return true;
    }
    // A folder that lies in no root still counts when the index holds a path beneath it.
    const QString prefix = folderPrefix(folder);
    const db::Table tables[]{db::tables::libraryEpisodes, db::tables::libraryMovies};
    for (const db::Table table : tables) {
        const bool holds = co_await db::indexHoldsPathIn(database, table, prefix, prefixRangeUpperBound(prefix));
        if (holds)
            co_return true;
    }
    co_return false;
}

QList<NewFile> listNewFolderFiles(const QString& folder, const QDateTime& since)
{
    QList<NewFile> out;
    if (!QFileInfo(folder).isDir())
        return out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        // Counts every regular file, old or new, because the limit bounds the walk and not the
        // result: file 20001 ends it.
        if (++count > kMaxListedFolderFiles)
            throw TooManyFiles();
        const QDateTime changed = info.metadataChangeTime();
        const QDateTime modified = info.lastModified();
        if (!changed.isValid() && !modified.isValid())
            continue;
        // A file copied in with its old modification time still has a fresh change time. Modified
        // in 2019 and changed today, it counts as today's; when one of the times is invalid the
        // other stands for both.
        const QDateTime later =
            std::max(changed.isValid() ? changed : modified, modified.isValid() ? modified : changed);
        if (later > since)
            out << NewFile{later, path};
    }
    return out;
}

QCoro::Task<QStringList> newFilesOf(std::shared_ptr<db::AppDatabase> database, PipelineTriggerStore& store,
                                    PipelineTrigger trigger, PipelineTemplate pipeline, int limit)
{
    const QDateTime since = trigger.lastFiredAt ? *trigger.lastFiredAt : trigger.createdAt;
    const QString folder = trigger.folder;
    QList<NewFile> files;
    // A trigger without a folder covers the whole library and needs no lookup.
    bool inLibrary = folder.isEmpty();
    if (!inLibrary)
        inLibrary = co_await isLibraryFolder(*database, folder);
    if (inLibrary) {
        // The limit applies to each table, so a limit of 50 can gather 100 rows before the sort
        // and the final cut.
        files = co_await selectNewIndexRows(*database, db::tables::libraryEpisodes, since, folder, limit);
        auto more = co_await selectNewIndexRows(*database, db::tables::libraryMovies, since, folder, limit);
        files += std::move(more);
    } else {
        // Folder and time are captured by value because the listing runs on another thread.
        std::function<QList<NewFile>()> listing = [folder, since] { return listNewFolderFiles(folder, since); };
        files = co_await runInPool(std::move(listing));
    }
    if (files.isEmpty())
        co_return QStringList();
    sortByTime(files);
    QStringList paths;
    for (const NewFile& f : files)
        paths << f.path;
    const QStringList unseen = co_await store.unseenPaths(pipeline, paths);
    // Cut after the seen paths are gone: of 60 listed folder files with 20 already run, a limit of
    // 50 returns the other 40, where cutting first could leave just 30.
    co_return unseen.mid(0, limit);
}

}  // namespace pel
