// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/IssueFileRename.h"

#include "core/fs/FileOperations.h"
#include "core/text/TitleText.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"
#include "naming/track_record/FileMoves.h"

#include <QFile>

#include <sys/stat.h>

namespace pel::matchcheck {

namespace {

// Works out where a renamed file goes, tells whether that name is taken, and moves the library row
// along with the file. issueRenameTarget handles text only, isOtherEntryAt asks the file system,
// and followRenameInLibrary touches only the database. The row is found by the old path, so the
// old path has to be passed on even when the file has already moved.
QString folderOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // The root folder keeps its slash: "/a.mkv" gives "/", "/x/a.mkv" gives "/x", and a bare
    // "a.mkv" gives an empty folder.
    return cut <= 0 ? (cut == 0 ? QStringLiteral("/") : QString()) : path.left(cut);
}

}  // namespace

std::optional<QString> issueRenameTarget(const QString& currentPath, const QString& suggestedName)
{
    const QString name = sanitizeFileName(suggestedName);
    if (name.isEmpty())
        return std::nullopt;
    const QString folder = folderOf(currentPath);
    const QString target = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    if (!lexicalCanonicalPath(target).startsWith(lexicalCanonicalPath(folder)))
        return std::nullopt;
    return target;
}

bool isOtherEntryAt(const QString& currentPath, const QString& newPath)
{
    // Two spellings of one path count as the file itself, so keeping the same name is not reported
    // as a clash.
    if (lexicalCanonicalPath(currentPath) == lexicalCanonicalPath(newPath))
        return false;
    struct stat info {};
    // lstat looks at the link and not its target, so a dangling link still occupies the name.
    return ::lstat(QFile::encodeName(newPath).constData(), &info) == 0;
}

QCoro::Task<bool> followRenameInLibrary(db::AppDatabase& database, QString currentPath, QString newPath,
                                        QString newName)
{
    const QString canonical = lexicalCanonicalPath(newPath);
    const QList<db::LibraryEpisode> episodes = co_await db::firstEpisodeAtPath(database, currentPath);
    if (!episodes.isEmpty()) {
        db::LibraryEpisode row = episodes.front();
        // Has to come before filePath is overwritten, because it needs the old one.
        row.displayPath = displayPathAfterMove(row.displayPath, row.filePath, newPath);
        row.filePath = canonical;
        row.fileName = newName;
        co_await database.upsertLibraryEpisode(row);
        co_return true;
    }
    const QList<db::LibraryMovie> films = co_await db::firstMovieAtPath(database, currentPath);
    if (films.isEmpty())
        co_return false;
    db::LibraryMovie row = films.front();
    row.displayPath = displayPathAfterMove(row.displayPath, row.filePath, newPath);
    row.filePath = canonical;
    row.fileName = newName;
    co_await database.upsertLibraryMovie(row);
    co_return true;
}

}  // namespace pel::matchcheck
