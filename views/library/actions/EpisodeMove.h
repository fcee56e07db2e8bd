// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving an episode's file into the folder of another show of the library,
// with its sidecars, subtitle links, row and Track Record entries following
// (`followRename`, which other callers use after a rename of their own).

#include "core/json/Json.h"
#include "database/schema/Records.h"
#include "naming/track_record/FileMoves.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace pel {

class PathAccessGuard;
namespace db {
class AppDatabase;
}

struct EpisodeMoveServices {
    db::AppDatabase* database = nullptr;
    PathLockRegistry* locks = nullptr;
    MoveJournal* journal = nullptr;    // none: moves are not journalled
    PathAccessGuard* guard = nullptr;  // none: every path is allowed
    // none: logged as not written
    std::function<QCoro::Task<>(QString operation, QString target, Json details)> audit;
    std::function<QDateTime()> now;  // none: the clock
};

// Whether the Track Record entries of a followed rename were written.
struct FollowRenameResult {
    bool recorded = false;
};

// After the caller moved `from` to `to`: its sidecars follow, subtitle links
// point at their new paths, one Track Record entry for the file and one per
// sidecar (all at one time), and the audit entry. Never fails: a failing step
// is logged and the rest run.
QCoro::Task<FollowRenameResult> followRename(EpisodeMoveServices services, QString changeType, QString fromPath,
                                             QString source, QString toPath, Json extraAuditDetails = Json::object());

// Subtitle links of both library tables from each old path to its new one.
QCoro::Task<> relinkSubtitlePaths(db::AppDatabase& database, QList<QPair<QString, QString>> moved);

// showFolder/"Season NN"/<file name>, or showFolder/<file name> without a season.
QString episodeTargetPath(const QString& source, std::optional<int> season, const QString& showFolder);
bool sameVolumeRoot(const QString& a, const QString& b);

// Nothing when moved, else the sentence saying why the file stayed.
QCoro::Task<std::optional<QString>> moveEpisodeToShow(EpisodeMoveServices services, qint64 episodeId,
                                                      QString showFolder, QString showName,
                                                      std::optional<qint64> showTvdbId,
                                                      std::optional<qint64> showTmdbId,
                                                      std::function<void()> onTrackRecordUnsaved);

// The show folder by the tabs' rule: the file's folder, or the one above it
// when its name holds "season", blanks and a number.
QString tabShowFolderOf(const QString& filePath);

// Where an episode can move: every show name with an episode outside the
// episode's own show folder, once, with the first such episode; by name.
struct MoveTargetShow {
    QString name;
    db::LibraryEpisode representative;
};
QList<MoveTargetShow> moveTargetShows(const QList<db::LibraryEpisode>& rows, const db::LibraryEpisode& episode);

// The notice after a move: its title, and a line when the Track Record could not keep it.
QString movedToShowTitle(const QString& show, bool recorded);

}  // namespace pel
