// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/SubtitleSidecarSweep.h"

#include "core/settings/SetupSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/MaintenanceQueries.h"
#include "library/probe/FileRules.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

namespace {

db::Table tableOf(bool films)
{
    return films ? db::tables::libraryMovies : db::tables::libraryEpisodes;
}

}  // namespace

SubtitleSidecarSweep::SubtitleSidecarSweep(db::AppDatabase& database, PreferencesAccess* preferences)
    : m_database(database), m_preferences(preferences)
{}

QCoro::Task<QList<SubtitleSidecarSweep::Row>> SubtitleSidecarSweep::batchOf(bool films, qint64 after, int limit)
{
    const db::Table table = tableOf(films);
    const db::QueryResult result = co_await db::rowsWithoutSubtitleAfter(m_database, table, after, qint64(limit));
    QList<Row> rows;
    rows.reserve(qsizetype(result.rows.size()));
    for (const db::Values& r : result.rows)
        rows.append(Row{r[0].integer(), r[1].isText() ? r[1].text() : QString()});
    co_return rows;
}

QCoro::Task<int> SubtitleSidecarSweep::writeBatch(bool films, QList<Row> rows)
{
    QStringList folders;
    for (const Row& row : rows)
        folders.append(QFileInfo(row.path).path());
    co_await m_folders.ensureListed(folders);
    QList<std::pair<qint64, SubtitleSidecarMatch>> matches;
    for (const Row& row : rows) {
        const QFileInfo video(row.path);
        const QStringList names = m_folders.filesIn(video.path());
        if (names.isEmpty())
            continue;
        if (const std::optional<SidecarChoice> pick = pickSidecarSubtitle(video.fileName(), names))
            matches.append({row.id, SubtitleSidecarMatch{QDir(video.path()).filePath(pick->name), pick->language}});
    }
    if (matches.isEmpty())
        co_return 0;
    const db::Table table = tableOf(films);
    QList<db::FoundSubtitle> found;
    for (const auto& [id, match] : matches)
        found.append(db::FoundSubtitle{id, match.path, match.language});
    co_await db::setFoundSubtitles(m_database, table, std::move(found));
    co_return int(matches.size());
}

QCoro::Task<SubtitleSweepResult> SubtitleSidecarSweep::run(std::optional<int> maxRows)
{
    m_folders = FolderListings();
    SubtitleSweepResult result;
    try {
        if (!maxRows) {
            for (const bool films : {false, true}) {
                qint64 cursor = 0;
                for (;;) {
                    const QList<Row> rows = co_await batchOf(films, cursor, kBatch);
                    if (rows.isEmpty())
                        break;
                    cursor = rows.last().id;
                    result.scanned += int(rows.size());
                    const auto more = co_await writeBatch(films, rows);
                    result.marked += more;
                    if (rows.size() < kBatch)
                        break;
                }
            }
        } else {
            const int budget = *maxRows;
            bool films =
                m_preferences && kPhaseKey.stored(*m_preferences) == std::optional<QString>(QStringLiteral("movies"));
            qint64 cursor = 0;
            if (m_preferences)
                cursor = kCursorKey.stored(*m_preferences).value_or(0);
            bool finished = false;
            while (result.scanned < budget) {
                const int take = std::min(kBatch, budget - result.scanned);
                const QList<Row> rows = co_await batchOf(films, cursor, take);
                if (!rows.isEmpty()) {
                    cursor = rows.last().id;
                    const auto more = co_await writeBatch(films, rows);
                    result.marked += more;
                    result.scanned += int(rows.size());
                }
                if (rows.size() < take) {
                    cursor = 0;
                    if (films) {
                        films = false;
                        finished = true;
                        break;
                    }
                    films = true;
                }
            }
            if (m_preferences) {
                const QString phase = films ? QStringLiteral("movies") : QStringLiteral("episodes");
                const qint64 next = finished ? 0 : cursor;
                co_await kPhaseKey.store(*m_preferences, phase);
                co_await kCursorKey.store(*m_preferences, next);
            }
        }
    } catch (...) {
        m_folders.clear();
        throw;
    }
    m_folders.clear();
    co_return result;
}

jobs::JobBody subtitleSweepJobBody(std::shared_ptr<db::AppDatabase> database,
                                   std::shared_ptr<PreferencesAccess> preferences)
{
    return [database, preferences]() -> QCoro::Task<std::optional<qint64>> {
        if (!preferences || !SetupSettings::onboardingCompleted.read(*preferences))
            co_return std::nullopt;
        SubtitleSidecarSweep sweep(*database, preferences.get());
        co_await sweep.run(SubtitleSidecarSweep::kJobBudget);
        co_return std::nullopt;
    };
}

}  // namespace pel
