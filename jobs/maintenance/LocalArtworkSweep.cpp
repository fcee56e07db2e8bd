// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/LocalArtworkSweep.h"

#include "core/log/Log.h"
#include "core/settings/SetupSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/MaintenanceQueries.h"
#include "library/metadata/PosterArtService.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

LocalArtworkSweep::LocalArtworkSweep(db::AppDatabase& database, PreferencesAccess& preferences)
    : m_database(database), m_preferences(preferences)
{}

QCoro::Task<int> LocalArtworkSweep::run()
{
    m_folders = FolderListings();
    qint64 cursor = kCursorKey.stored(m_preferences).value_or(0);
    int examined = 0, adopted = 0;
    bool finished = false;
    try {
        while (examined < kBudget) {
            const db::QueryResult result = co_await db::filmsWithoutPosterAfter(m_database, cursor, qint64(kBatch));
            if (result.rows.empty()) {
                finished = true;
                break;
            }
            cursor = result.rows.back()[0].integer();
            QStringList folders;
            for (const db::Values& row : result.rows)
                if (row[1].isText() && !row[1].text().isEmpty())
                    folders.append(QFileInfo(row[1].text()).path());
            co_await m_folders.ensureListed(folders);
            QList<std::pair<qint64, QString>> noted;
            for (const db::Values& row : result.rows) {
                const QString path = row[1].isText() ? row[1].text() : QString();
                if (path.isEmpty())
                    continue;
                const QFileInfo video(path);
                const QStringList names = m_folders.filesIn(video.path());
                if (names.isEmpty())
                    continue;
                if (const std::optional<QString> pick = findLocalPosterFile(video.fileName(), names))
                    noted.append({row[0].integer(), QStringLiteral("file://") + QDir(video.path()).filePath(*pick)});
            }
            if (!noted.isEmpty()) {
                co_await db::setFilmPosters(m_database, noted);
                adopted += int(noted.size());
            }
            examined += int(result.rows.size());
            if (int(result.rows.size()) < kBatch) {
                finished = true;
                break;
            }
        }
    } catch (...) {
        m_folders.clear();
        throw;
    }
    m_folders.clear();
    const qint64 nextCursor = finished ? 0 : cursor;
    co_await kCursorKey.store(m_preferences, nextCursor);
    if (adopted > 0)
        logTagged(QStringLiteral("LocalArtworkSweep"), QStringLiteral("adopted %1 local movie poster(s)").arg(adopted));
    co_return adopted;
}

jobs::JobBody localArtworkSweepJobBody(std::shared_ptr<db::AppDatabase> database,
                                       std::shared_ptr<PreferencesAccess> preferences)
{
    return [database, preferences]() -> QCoro::Task<std::optional<qint64>> {
        if (!preferences || !SetupSettings::onboardingCompleted.read(*preferences))
            co_return std::nullopt;
        LocalArtworkSweep sweep(*database, *preferences);
        co_await sweep.run();
        co_return std::nullopt;
    };
}

}  // namespace pel
