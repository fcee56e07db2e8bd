// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ShowLookups.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "library/identify/ConfidencePass.h"
#include "library/parse/ShowFolder.h"

#include <QScopedValueRollback>

namespace pel::views {

namespace {

// Reads series descriptions and episodes from the metadata cache for a page and keeps each answer,
// so a rebuild finds it at hand. A lookup first leaves an empty entry in its hash, then starts a
// coroutine that replaces the entry if the cache has something. The caller gets the answer
// directly when the read finishes inside the call; otherwise it gets nothing and the arrived
// signal follows. Forgetting raises a round number, which a running read compares before it stores
// anything. Episodes are kept under a text key: season 2, episode 5 of series 700 is "2:5:700".
QString episodeKey(qint64 episode, qint64 season, qint64 tvdbId)
{
    return QStringLiteral("%1:%2:%3").arg(season).arg(episode).arg(tvdbId);
}

}  // namespace

QCoro::Task<std::optional<QString>> cachedSeriesOverview(db::AppDatabase& database, qint64 tvdbId)
{
    const std::optional<db::CachedSeriesRow> series = co_await database.cachedSeriesByTvdbId(tvdbId);
    if (!series || !series->overview)
        co_return std::nullopt;
    // Trimmed before the test, so a description of blanks alone counts as none.
    const QString text = series->overview->trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<db::CachedEpisode>> cachedEpisodeFor(db::AppDatabase& database, qint64 episode, qint64 season,
                                                               qint64 tvdbId)
{
    // The whole series is fetched and scanned in order, so the first row with both numbers wins.
    const QList<db::CachedEpisode> rows = co_await getCachedEpisodes(database, tvdbId);
    for (const db::CachedEpisode& row : rows)
        if (row.season == season && row.episode == episode)
            co_return row;
    co_return std::nullopt;
}

QString showFolderLabel(const QString& path)
{
    try {
        const QString folder = showFolderOf(path);
        // The later of the two separators counts. With neither, at is -1 and the whole folder is
        // the name; for "/" the last part is empty, so the folder itself is returned.
        const qsizetype at = std::max(folder.lastIndexOf(u'/'), folder.lastIndexOf(u'\\'));
        const QString last = folder.mid(at + 1);
        return last.isEmpty() ? folder : last;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("showFolderLabel"), path + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return QString();
    }
}

ShowPageLookups::ShowPageLookups(db::AppDatabase* database, QObject* parent) : QObject(parent), m_database(database) {}

ShowPageLookups::~ShowPageLookups() = default;

std::optional<QString> ShowPageLookups::overview(qint64 tvdbId)
{
    if (const auto known = m_overviews.constFind(tvdbId); known != m_overviews.constEnd())
        return *known;
    // Must come before the read starts: the coroutine runs at once up to its first real wait, and
    // an insert after it could wipe an answer already stored. The entry also keeps a second call
    // from starting another read.
    m_overviews.insert(tvdbId, std::nullopt);
    if (m_database) {
        // Goes back to its old value when this block ends, so a read that finishes later does emit
        // arrived.
        const QScopedValueRollback<bool> asking(m_asking, true);
        readOverview(QPointer<ShowPageLookups>(this), m_database, tvdbId, m_round);  // runs on by itself
    }
    return m_overviews.value(tvdbId);
}

std::optional<db::CachedEpisode> ShowPageLookups::episode(qint64 episode, qint64 season, qint64 tvdbId)
{
    const QString key = episodeKey(episode, season, tvdbId);
    if (const auto known = m_episodes.constFind(key); known != m_episodes.constEnd())
        return *known;
    // The empty entry stays after a miss or a failure, so the same episode is not asked for again
    // until forget.
    m_episodes.insert(key, std::nullopt);
    if (m_database) {
        const QScopedValueRollback<bool> asking(m_asking, true);
        readEpisode(QPointer<ShowPageLookups>(this), m_database, episode, season, tvdbId, m_round);
    }
    return m_episodes.value(key);
}

void ShowPageLookups::forget()
{
    // Reads still under way carry the old number and so cannot refill the cleared hashes.
    ++m_round;
    m_overviews.clear();
    m_episodes.clear();
}

QCoro::Task<> ShowPageLookups::readOverview(QPointer<ShowPageLookups> self, db::AppDatabase* database, qint64 tvdbId,
                                            quint64 round)
{
    std::optional<QString> text;
    try {
        text = co_await cachedSeriesOverview(*database, tvdbId);
    } catch (const std::exception& error) {
        // Shown as no description; read again when a page opens anew.
        logLine(QStringLiteral("ShowPageLookups"),
                QStringLiteral("series overview not read: ") + QString::fromUtf8(error.what()));
    }
    // self is tested first because the object may have gone during the wait.
    if (!self || self->m_round != round || !text)
        co_return;
    self->m_overviews.insert(tvdbId, text);
    if (!self->m_asking)
        emit self->arrived();
}

QCoro::Task<> ShowPageLookups::readEpisode(QPointer<ShowPageLookups> self, db::AppDatabase* database, qint64 episode,
                                           qint64 season, qint64 tvdbId, quint64 round)
{
    std::optional<db::CachedEpisode> row;
    try {
        row = co_await cachedEpisodeFor(*database, episode, season, tvdbId);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("ShowPageLookups"),
                QStringLiteral("cached episode not read: ") + QString::fromUtf8(error.what()));
    }
    if (!self || self->m_round != round || !row)
        co_return;
    self->m_episodes.insert(episodeKey(episode, season, tvdbId), row);
    if (!self->m_asking)
        emit self->arrived();
}

}  // namespace pel::views
