// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/SeriesRemoval.h"

#include "core/log/Log.h"
#include "core/types/LibraryEnums.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ScanQueries.h"
#include "naming/track_record/LibraryUndo.h"
#include "views/library/actions/Reclassify.h"

#include <QDir>
#include <QThreadPool>

#include <functional>
#include <utility>

namespace pel {

namespace {

// Gives folders one spelling so they can be compared as text. An empty path stays empty, which
// seriesOwnFolder relies on.
QString seriesFolderPath(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

}  // namespace

// Answers the one show folder that all the paths share: files in "/tv/Dark/Season 1" and
// "/tv/Dark/Season 2" give "/tv/Dark", but one more file under "/tv/Other" gives none.
QCoro::Task<std::optional<QString>> seriesOwnFolder(db::AppDatabase& database, QStringList paths)
{
    if (paths.isEmpty())
        co_return std::nullopt;
    std::optional<QString> folder;
    for (const QString& p : std::as_const(paths)) {
        const QString f = seriesFolderPath(showFolderForPath(p));
        if (folder && *folder != f)
            co_return std::nullopt;
        folder = f;
    }
    if (folder->isEmpty())
        co_return std::nullopt;
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    for (const db::LibraryRoot& r : roots) {
        const QString root = seriesFolderPath(r.path.trimmed());
        // A folder that is a library root, or has one inside it, is refused, as ignoring it would
        // keep out far more than the series. With root "/tv", files lying directly in "/tv" end
        // here. A root above the folder is no obstacle.
        if (root == *folder || pathIsInsideFolder(root, *folder))
            co_return std::nullopt;
    }
    co_return folder;
}

QCoro::Task<std::optional<SeriesRemoved>> removeSeriesFromLibrary(SeriesRemovalServices services,
                                                                  QList<qint64> episodeIds, QString entry, bool ignore)
{
    // Answered before the PIN is checked, as there is nothing to remove. An empty optional is thus
    // kept for a refused PIN.
    if (episodeIds.isEmpty())
        co_return SeriesRemoved{};
    if (services.checkPromptedPin) {
        const bool right = co_await services.checkPromptedPin(entry);
        if (!right)
            co_return std::nullopt;
    }
    // The rows as they are now; one that vanished gets no audit entry.
    QList<db::LibraryEpisode> rows = co_await db::episodesByIdsInChunks(*services.database, episodeIds);
    std::optional<QString> folder;
    if (ignore) {
        QStringList paths;
        for (const db::LibraryEpisode& r : std::as_const(rows))
            paths << r.filePath;
        folder = co_await seriesOwnFolder(*services.database, paths);
    }
    // With a folder of its own the folder is kept out; without, each file.
    const bool eachFile = ignore && !folder;
    SeriesRemoved done;
    // The audit rows and the folder must be read before this call, which takes the episodes out.
    // At most one of `eachFile` and `folder` is in effect, and neither when `ignore` is false.
    done.entryIds = co_await removeFromLibrary(*services.database, *services.preferences, LibraryRemovalTable::episode,
                                               episodeIds, eachFile, folder);
    // Counts the rows found, not the ids asked for: 10 ids of which 2 had vanished give 8. It has
    // to be read before `rows` is moved into the lambda below.
    done.removed = int(rows.size());
    // Built, and the rows let go, on a pool thread: for a large series both
    // take longer than one turn of the interface thread should.
    std::function<QList<RemovalAuditEntry>()> building = [rows = std::move(rows)]() mutable {
        QList<RemovalAuditEntry> built;
        built.reserve(rows.size());
        for (const db::LibraryEpisode& r : std::as_const(rows)) {
            Json details = Json::object();
            details["type"] = "episode";
            // An episode without a show name is audited with an explicit null, so the key is
            // present in each entry.
            details["showName"] = r.showName ? Json(r.showName->toStdString()) : Json(nullptr);
            details["source"] = "Vestibra";
            details["batch"] = "series";
            built.push_back(RemovalAuditEntry{QStringLiteral("delete"), r.filePath, details});
        }
        // Without this the captured rows would live until the closure itself is destroyed, which
        // need not happen on the pool thread.
        rows = {};
        return built;
    };
    QList<RemovalAuditEntry> entries = co_await runInPool(std::move(building));
    // The whole batch goes in one call when that is possible. A failure is only logged, because
    // the rows are already gone and the caller still needs the result.
    if (services.auditAll) {
        try {
            co_await services.auditAll(entries);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("AuditLog"), QStringLiteral("delete entries not written: ") + errorText(error));
        }
        // Freed on a pool thread too.
        workPool()->start([written = std::exchange(entries, {})] {});
    }
    for (const RemovalAuditEntry& e : std::as_const(entries)) {
        if (!services.audit) {
            logLine(QStringLiteral("Remove series"), QStringLiteral("audit log is not installed; delete of ") +
                                                         e.target + QStringLiteral(" not written"));
            continue;
        }
        // Caught per entry, so one that cannot be written does not stop those after it.
        try {
            co_await services.audit(e.operation, e.target, e.details);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("AuditLog"), QStringLiteral("delete entry not written: ") + errorText(error));
        }
    }
    if (services.refreshStatsCache) {
        // A failed refresh is logged and the removal is still reported as done.
        try {
            co_await services.refreshStatsCache();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("Remove series"), QStringLiteral("statistics not refreshed: ") + errorText(error));
        }
    }
    co_return done;
}

}  // namespace pel
