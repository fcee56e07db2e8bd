// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/CorrectedEpisodeRename.h"

#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/queries/LibraryReads.h"
#include "subtitles/generation/SubtitleGenJobStore.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace pel {

namespace {

// Renames a mismatched episode's file in its own folder and brings the library row and dependent
// records after it. planCorrectedRename works out the numbers and the new name without touching
// anything; renameEpisodeFile then carries the change out. Its steps run in a fixed order: clash
// check, move on disk, library row, then the follow-up link, so a refusal at the first two leaves
// the records as they were. Disk work goes to the pool, away from the calling thread.
QString episodeNumberText(qint64 n)
{
    // Two is the least width, not a limit: 7 gives "07" and 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString seasonEpisodeLabel(std::optional<qint64> season, std::optional<qint64> episode)
{
    return QStringLiteral("S") + episodeNumberText(season.value_or(0)) + QStringLiteral("E") +
           episodeNumberText(episode.value_or(0));
}

CorrectedRenamePlan planCorrectedRename(const db::LibraryEpisode& row, const VerifyResult& result,
                                        const std::function<QString(const CorrectedNameRequest&)>& buildName)
{
    CorrectedRenamePlan plan;
    // Season and episode are chosen separately: the detected number first, then the row's, then 1.
    // With episode 5 detected, no season detected and a row of season 2, the plan is season 2,
    // episode 5.
    plan.season = result.detectedSeason ? *result.detectedSeason : int(row.season.value_or(1));
    plan.episode = result.detectedEpisode ? *result.detectedEpisode : int(row.episode.value_or(1));
    // The plan still carries its season and episode here; just the name stays unset.
    if (!row.showName || row.showName->isEmpty() || !buildName)
        return plan;
    CorrectedNameRequest request;
    request.showName = *row.showName;
    request.season = plan.season;
    request.episode = plan.episode;
    request.episodeTitle = result.episodeTitle;
    // The last dot counts, and mid() keeps it: "Show.S01E03.mkv" gives ".mkv". A name without a
    // dot gives an empty extension.
    const qsizetype dot = row.fileName.lastIndexOf(QLatin1Char('.'));
    request.extension = dot >= 0 ? row.fileName.mid(dot) : QString();
    plan.newName = buildName(request);
    return plan;
}

std::optional<QString> findNameClash(const QString& sourcePath, const QString& newName)
{
    const QString target = QFileInfo(sourcePath).dir().filePath(newName);
    // When the new name leads back to the file itself, finding it on disk is no clash.
    if (lexicalCanonicalPath(QFileInfo(sourcePath).absoluteFilePath()) ==
        lexicalCanonicalPath(QFileInfo(target).absoluteFilePath()))
        return std::nullopt;
    // Anything at all, a dangling link included.
    struct stat info {};
    // lstat looks at the entry itself where stat would follow a link, so a link to a missing file
    // still counts as a taken name.
    if (::lstat(QFile::encodeName(target).constData(), &info) != 0)
        return std::nullopt;
    return QStringLiteral("Another file is already called \"") + newName +
           QStringLiteral("\" in that folder, so nothing was renamed.");
}

QCoro::Task<std::optional<QString>> renameEpisodeFile(CorrectedRenameLinks links, qint64 rowId, int newSeason,
                                                      int newEpisode, QString newName, QString sourcePath,
                                                      std::optional<QString> newEpisodeTitle,
                                                      std::function<void()> onTrackRecordUnsaved)
{
    // The paths are captured by copy because the check runs on a pool thread.
    std::function<std::optional<QString>()> clash = [sourcePath, newName] {
        return findNameClash(sourcePath, newName);
    };
    const std::optional<QString> message = co_await runInPool(std::move(clash));
    if (message)
        co_return message;
    const QString target = QFileInfo(sourcePath).dir().filePath(newName);
    // A file that already has the right name skips the move, but its row and the follow-up below
    // are still brought up to date.
    const bool samePlace = lexicalCanonicalPath(QFileInfo(sourcePath).absoluteFilePath()) ==
                           lexicalCanonicalPath(QFileInfo(target).absoluteFilePath());
    if (!samePlace) {
        std::function<FsResult()> move = [links, sourcePath, target] { return links.renameFile(sourcePath, target); };
        const FsResult moved = co_await runInPool(std::move(move));
        // Throwing here keeps the library row from pointing at a path the file never reached.
        if (!moved.ok())
            throw PelError(moved.message());
    }

    // The row is read again by id, so the update starts from its present contents. If it has gone,
    // the database step is skipped and the follow-up still runs.
    const std::optional<db::LibraryEpisode> row = co_await db::libraryEpisodeById(*links.database, rowId);
    if (row) {
        db::LibraryEpisode updated = *row;
        if (links.displayPathAfterMove)
            updated.displayPath = links.displayPathAfterMove(row->displayPath, row->filePath, target);
        updated.filePath = lexicalCanonicalPath(target);
        updated.fileName = newName;
        updated.season = newSeason;
        updated.episode = newEpisode;
        // Without a new title the row keeps the one it had.
        if (newEpisodeTitle)
            updated.episodeTitle = newEpisodeTitle;
        co_await links.database->upsertLibraryEpisode(updated);
    }
    if (links.followRename) {
        const bool recorded = co_await links.followRename(sourcePath, target);
        // An unsaved Track Record entry doesn't undo the rename. It is reported through the
        // callback, and the result still counts as success.
        if (!recorded && onTrackRecordUnsaved)
            onTrackRecordUnsaved();
    }
    co_return std::nullopt;
}

}  // namespace pel
