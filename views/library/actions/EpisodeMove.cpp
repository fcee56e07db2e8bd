// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/EpisodeMove.h"

#include "core/fs/MoveFileSafely.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/queries/LibraryReads.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace pel {

namespace episode_move {

// Moves an episode's file into another show's folder and brings everything that refers to the file
// along. The move first runs its checks, each ending with a sentence for the user, then renames
// the file on a pool thread, updates the library row and hands over to the follow-up step. That
// step also serves callers who renamed a file themselves: it moves the sidecars, repoints subtitle
// links, writes the Track Record entries in one transaction and ends with the audit entry. The
// order matters, since the links and the entries are built from the list of sidecars that moved.
const QString kLog = QStringLiteral("followRename");

// Splits on "/" only: a path without one comes back whole, and a path ending in one gives an empty
// name.
QString movedName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Keeps the root apart from no folder at all: "/m/a.mkv" gives "/m", "/a.mkv" gives "/", and
// "a.mkv" gives an empty string.
QString movedFolder(const QString& path)
{
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
    return at <= 0 ? (at == 0 ? QStringLiteral("/") : QString()) : path.left(at);
}

// "d:/Shows/a.mkv" gives "D:", upper-cased so that the case of the drive letter does not matter.
// An absolute path without a drive letter gives "/", a relative one an empty string.
QString volumeRootOf(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:"));
    const QString clean = QDir::cleanPath(path);
    const QRegularExpressionMatch m = drive.match(clean);
    if (m.hasMatch())
        return m.captured(0).toUpper();
    return QDir::isAbsolutePath(clean) ? QStringLiteral("/") : QString();
}

// The entries the transaction writes.
struct Entries {
    QList<TrackRecordEntry> list;
};

// Names and folder are derived from the two paths, so both should use "/" as separator. The folder
// kept is the one the file left, not the one it went to.
TrackRecordEntry followedEntry(const QString& from, const QString& to, const QDateTime& at, const QString& source,
                               const QString& changeType, std::optional<QString> details)
{
    TrackRecordEntry e;
    e.sourcePath = from;
    e.targetPath = to;
    e.originalFileName = movedName(from);
    e.newFileName = movedName(to);
    e.sourceDirectory = movedFolder(from);
    e.changedAt = at;
    e.source = source;
    e.changeType = changeType;
    e.details = std::move(details);
    return e;
}

}  // namespace episode_move

using namespace episode_move;

// Climbs one level at most. "D:\Shows\Foo\Season 02\e.mkv" has the folder name "Season 02", so the
// result is "D:/Shows/Foo". The pattern may match anywhere in the name and needs a digit, so a
// "Specials" folder is returned as it is.
QString tabShowFolderOf(const QString& filePath)
{
    static const QRegularExpression season(QStringLiteral("season\\s*\\d+"), QRegularExpression::CaseInsensitiveOption);
    const QString folder = movedFolder(QString(filePath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QString name = movedName(folder);
    return season.match(name).hasMatch() ? movedFolder(folder) : folder;
}

QList<MoveTargetShow> moveTargetShows(const QList<db::LibraryEpisode>& rows, const db::LibraryEpisode& episode)
{
    const QString own = tabShowFolderOf(episode.filePath);
    QHash<QString, int> seen;
    QList<MoveTargetShow> out;
    for (const db::LibraryEpisode& r : rows) {
        const QString name = r.showName.value_or(QString()).trimmed();
        // Rows in the episode's own folder are skipped before their name is noted, so a show that
        // also has a second folder is still offered through a row from there.
        if (name.isEmpty() || seen.contains(name) || tabShowFolderOf(r.filePath) == own)
            continue;
        seen.insert(name, int(out.size()));
        out << MoveTargetShow{name, r};
    }
    // Names are unique by now, so the order is fixed. The comparison is case-sensitive: "Zed"
    // comes before "abc".
    std::sort(out.begin(), out.end(), [](const MoveTargetShow& a, const MoveTargetShow& b) { return a.name < b.name; });
    return out;
}

QString movedToShowTitle(const QString& show, bool recorded)
{
    return QStringLiteral("Moved to \"") + show + u'"' +
           (recorded ? QStringLiteral(" (undo in Track Record)") : QString());
}

// Season 2 gives "Season 02" and season 0 gives "Season 00"; a season of three digits is written
// in full.
QString episodeTargetPath(const QString& source, std::optional<int> season, const QString& showFolder)
{
    const QString name = movedName(source);
    if (!season)
        return QDir(showFolder).filePath(name);
    // The file name is added after arg has run, so a "%1" inside it is left alone.
    return QDir(showFolder).filePath(QStringLiteral("Season %1/").arg(*season, 2, 10, QLatin1Char('0')) + name);
}

bool sameVolumeRoot(const QString& a, const QString& b)
{
    return volumeRootOf(a) == volumeRootOf(b);
}

QCoro::Task<> relinkSubtitlePaths(db::AppDatabase& database, QList<QPair<QString, QString>> moved)
{
    if (moved.isEmpty())
        co_return;
    co_await db::repointSubtitlePaths(database, std::move(moved));
}

// The parameters are taken by value because the coroutine outlives the caller's expression when it
// waits. Each step has its own try block, so the result tells only about the Track Record and not
// about sidecars, links or audit.
QCoro::Task<FollowRenameResult> followRename(EpisodeMoveServices services, QString changeType, QString fromPath,
                                             QString source, QString toPath, Json extraAuditDetails)
{
    QList<QPair<QString, QString>> sidecars;
    // Sidecars are moved only under a lock registry. Without one the list stays empty, and the
    // main file alone is recorded.
    if (services.locks) {
        try {
            PathLockRegistry* locks = services.locks;
            MoveJournal* journal = services.journal;
            // The job copies the paths but holds plain pointers to the registry and the journal,
            // so both must live until the pool has finished.
            const std::function<QList<QPair<QString, QString>>()> job = [locks, journal, fromPath, toPath] {
                return moveSidecarFiles(MoveLayer{*locks, journal}, fromPath, toPath);
            };
            sidecars = co_await runInPool(job);
        } catch (const std::exception& e) {
            // sidecars is assigned only when the job returns, so after a throw it is empty and the
            // link step is skipped.
            logLine(kLog,
                    QStringLiteral("sidecars of ") + fromPath + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    if (!sidecars.isEmpty()) {
        try {
            co_await relinkSubtitlePaths(*services.database, sidecars);
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("subtitle link of ") + fromPath + QStringLiteral(": ") +
                              QString::fromUtf8(e.what()));
        }
    }
    // Read once, before the entries are built, so the file and its sidecars carry the same time.
    const QDateTime changedAt = services.now ? services.now() : QDateTime::currentDateTime();
    auto entries = std::make_shared<Entries>();
    entries->list << followedEntry(fromPath, toPath, changedAt, source, changeType, std::nullopt);
    // Each sidecar entry names the main file's new path under "sidecarOf", which ties it to the
    // entry above.
    for (const auto& [from, to] : std::as_const(sidecars)) {
        Json d = Json::object();
        d["sidecarOf"] = toJsonString(toPath);
        entries->list << followedEntry(from, to, changedAt, source, changeType, QString::fromUtf8(dumpJson(d, -1)));
    }
    FollowRenameResult result;
    try {
        // The work borrows the list through a plain pointer; entries stays in this coroutine's
        // frame until the transaction has been awaited.
        Entries* held = entries.get();
        std::function<QCoro::Task<>(db::AppDatabase&)> work = [held](db::AppDatabase& tx) -> QCoro::Task<> {
            for (TrackRecordEntry& e : held->list)
                co_await tx.upsertTrackRecordEntry(e);
        };
        co_await services.database->transaction(std::move(work));
        // Reached only when the transaction came back without throwing.
        result.recorded = true;
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("Track Record write failed for ") + fromPath + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    }
    Json details = Json::object();
    details["from"] = toJsonString(fromPath);
    details["source"] = toJsonString(source);
    details["sidecars"] = qint64(sidecars.size());
    // Copied last, so an extra key named "from", "source" or "sidecars" replaces the value set
    // above. Anything but a JSON object is ignored.
    if (extraAuditDetails.is_object())
        for (auto it = extraAuditDetails.begin(); it != extraAuditDetails.end(); ++it)
            details[it.key()] = it.value();
    try {
        if (services.audit)
            co_await services.audit(changeType, toPath, details);
        else
            logLine(kLog, QStringLiteral("audit line for ") + fromPath + QStringLiteral(": not installed"));
    } catch (const std::exception& e) {
        logLine(kLog,
                QStringLiteral("audit line for ") + fromPath + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    co_return result;
}

// Nothing on disk or in the database changes until all the checks have passed. Once the file has
// moved, trouble with the Track Record does not turn the answer into a failure; it is reported
// through the callback.
QCoro::Task<std::optional<QString>> moveEpisodeToShow(EpisodeMoveServices services, qint64 episodeId,
                                                      QString showFolder, QString showName,
                                                      std::optional<qint64> showTvdbId,
                                                      std::optional<qint64> showTmdbId,
                                                      std::function<void()> onTrackRecordUnsaved)
{
    const std::optional<db::LibraryEpisode> found = co_await db::libraryEpisodeById(*services.database, episodeId);
    if (!found)
        co_return QStringLiteral("Item no longer exists");
    db::LibraryEpisode row = *found;
    const QString source = row.filePath;
    // The disk is asked through the pool, so a slow drive does not hold up the calling thread. The
    // path is captured by value for the same reason the job needs its own copy: it runs elsewhere.
    const std::function<bool()> sourceThere = [source] { return QFileInfo::exists(source); };
    const bool present = co_await runInPool(sourceThere);
    if (!present)
        co_return QStringLiteral("The file is missing on disk — nothing to move.");
    const QString target = episodeTargetPath(source, row.season, showFolder);
    if (services.guard) {
        // Both ends are checked, since the move takes a file from one place and writes to another.
        const std::optional<QString> fromDenied = services.guard->denialReason(source);
        const std::optional<QString> toDenied = services.guard->denialReason(target);
        if (fromDenied || toDenied)
            co_return QStringLiteral("That location is outside your library folders.");
    }
    // Comes before the test for a taken name: an episode already in place would otherwise find
    // itself there and be reported as a name clash.
    if (QDir::cleanPath(source) == QDir::cleanPath(target))
        co_return QStringLiteral("The file is already in that show.");
    const std::function<bool()> targetThere = [target] { return QFileInfo::exists(target); };
    const bool taken = co_await runInPool(targetThere);
    if (taken)
        co_return QStringLiteral("A file with that name already exists in the target show.");
    // Compares drive letters, so a move from "D:" to "E:" stops here before any folder is made.
    if (!sameVolumeRoot(source, target))
        co_return QStringLiteral(
            "The target show is on a different drive. Moving across drives isn't supported yet — pick a show on "
            "the same drive.");
    PathLockRegistry* locks = services.locks;
    MoveJournal* journal = services.journal;
    const std::function<std::optional<QString>()> moveFile = [locks, journal, source,
                                                              target]() -> std::optional<QString> {
        // mkpath also succeeds when the folder is already there, so an existing season folder is
        // no failure.
        if (!QDir().mkpath(QFileInfo(target).path()))
            return QStringLiteral("the folder could not be made");
        try {
            // Without a registry the plain rename is used. It returns false when the target
            // exists, so a file that appeared after the earlier test is not overwritten.
            if (locks)
                moveMediaFile(MoveLayer{*locks, journal}, source, target, false);
            else if (!QFile::rename(source, target))
                return QStringLiteral("the file could not be renamed");
        } catch (const MoveBackError& e) {
            return e.message();
        } catch (const std::exception& e) {
            // Errors become text inside the job, so the caller sees one kind of result: a reason,
            // or nothing when the file moved.
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    };
    const std::optional<QString> failure = co_await runInPool(moveFile);
    if (failure)
        co_return QStringLiteral("Could not move the file: ") + *failure;
    row.displayPath = displayPathAfterMove(row.displayPath, source, target);
    row.filePath = QDir::cleanPath(target);
    row.fileName = movedName(target);
    row.showName = showName;
    // An id that was not given leaves the row's old one in place.
    if (showTvdbId)
        row.seriesTvdbId = showTvdbId;
    if (showTmdbId)
        row.seriesTmdbId = showTmdbId;
    // Choosing a show with a known id counts as a match made by the user, at full confidence. With
    // neither id the match fields stay as they were.
    if (showTvdbId || showTmdbId) {
        row.matchStatus = QStringLiteral("Matched");
        row.matchSource = QStringLiteral("user");
        row.matchConfidence = 100;
    }
    row.isMissing = false;
    co_await services.database->upsertLibraryEpisode(row);
    Json extra = Json::object();
    extra["type"] = "episode";
    extra["toShow"] = toJsonString(showName);
    const FollowRenameResult followed =
        co_await followRename(services, change_type::move, source, QStringLiteral("Move to show"), target, extra);
    // The callback is optional and runs after the audit step, when the move itself is complete.
    if (!followed.recorded && onTrackRecordUnsaved)
        onTrackRecordUnsaved();
    co_return std::nullopt;
}

}  // namespace pel
