// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Accept fix" on a mismatched episode: the file is renamed in its own folder
// to the name of the episode its dialogue matched, the library row follows,
// and its sidecars, subtitle links and Track Record entry follow through the
// library's own rename step (handed in, so that it stays one).

#include "core/fs/FileOperations.h"
#include "database/access/AppDatabase.h"
#include "subtitles/manager/EpisodeVerifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct CorrectedNameRequest {
    QString showName;
    int season = 1;
    int episode = 1;
    std::optional<QString> episodeTitle;
    QString extension;  // with its dot: ".mkv"
};

struct CorrectedRenameLinks {
    db::AppDatabase* database = nullptr;
    // The name builder with the stored naming format and platform.
    std::function<QString(const CorrectedNameRequest&)> buildName;
    std::function<std::optional<QString>(const std::optional<QString>& display, const QString& oldPath,
                                         const QString& newPath)>
        displayPathAfterMove;
    // Sidecars, subtitle links, Track Record and audit after the rename; true
    // when the Track Record entry was written.
    std::function<QCoro::Task<bool>(QString fromPath, QString toPath)> followRename;
    std::function<FsResult(const QString&, const QString&)> renameFile = renameNoReplace;
};

struct CorrectedRenamePlan {
    int season = 1;
    int episode = 1;
    std::optional<QString> newName;  // none: the row has no show name, nothing is renamed
};

// S01E03; a number the row lacks shows as 00.
QString seasonEpisodeLabel(std::optional<qint64> season, std::optional<qint64> episode);
CorrectedRenamePlan planCorrectedRename(const db::LibraryEpisode& row, const VerifyResult& result,
                                        const std::function<QString(const CorrectedNameRequest&)>& buildName);
// Blocking. The message when something other than the file itself already
// has the new name in its folder.
std::optional<QString> findNameClash(const QString& sourcePath, const QString& newName);
// The message when nothing was renamed; throws when the disk or the database
// refuses after the rename began.
QCoro::Task<std::optional<QString>> renameEpisodeFile(CorrectedRenameLinks links, qint64 rowId, int newSeason,
                                                      int newEpisode, QString newName, QString sourcePath,
                                                      std::optional<QString> newEpisodeTitle,
                                                      std::function<void()> onTrackRecordUnsaved);

}  // namespace pel
