// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/DailyCleanups.h"

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QVariantMap>

namespace pel {

int purgeExpiredArt(const QString& folder, const QDateTime& now)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return 0;
    int count = 0;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid() || nowMs - modified.toMSecsSinceEpoch() <= kArtCacheAgeLimitMs)
            continue;
        if (QFile::remove(path))
            ++count;
    }
    return count;
}

jobs::JobBody artCachePurgeJobBody(QString appDataFolder, std::function<QDateTime()> now)
{
    return [appDataFolder, now]() -> QCoro::Task<std::optional<qint64>> {
        // The folder the poster cache keeps, made when missing.
        const QString folder = QDir(appDataFolder).filePath(QStringLiteral("cache/poster_art"));
        const QDateTime at = now ? now() : QDateTime::currentDateTimeUtc();
        std::function<int()> purging = [folder, at] {
            QDir().mkpath(folder);
            return purgeExpiredArt(folder, at);
        };
        const int n = co_await runInPool(std::move(purging));
        if (n > 0)
            logLine(QStringLiteral("Artwork cache"),
                    QStringLiteral("purged %1 image(s) past the 150-day limit").arg(n));
        co_return std::optional<qint64>(n);
    };
}

QString preservedOriginalsSummary(int count, bool trashOn)
{
    return QString::number(count) + QStringLiteral(" original") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" past the retention set in Settings → Storage & Backups ") +
           (trashOn ? QStringLiteral("moved to the trash. Undo in Track Record puts one back.")
                    : QStringLiteral("deleted, because the trash is turned off."));
}

jobs::JobBody preservedOriginalsPurgeJobBody(PreservedOriginalsCleanup cleanup)
{
    return [cleanup]() -> QCoro::Task<std::optional<qint64>> {
        const int n = co_await cleanup.purgeExpired();
        if (n > 0 && cleanup.notifications) {
            QVariantMap details;
            details.insert(QStringLiteral("title"), QStringLiteral("Preserved originals cleaned up"));
            details.insert(QStringLiteral("summary"), preservedOriginalsSummary(n, cleanup.trashEnabled()));
            try {
                co_await cleanup.notifications->notify(QStringLiteral("backgroundJobFinished"), details);
            } catch (...) {
                logLine(QStringLiteral("NotificationService"), errorText(std::current_exception()));
            }
        }
        co_return std::optional<qint64>(n);
    };
}

}  // namespace pel
