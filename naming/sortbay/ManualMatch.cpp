// SPDX-License-Identifier: GPL-3.0-or-later
// Matches settled by hand in the item inspector: a show or film picked, an
// episode applied, a show laid on the other files of a folder, a kind chosen.

#include "core/log/Log.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayListActions.h"

namespace pel::sortbay {

namespace qs = queue_status;

namespace manual_match_detail {

const QString kManualMatchLog = QStringLiteral("Sortbay");

std::optional<qint64> matchId(const Json& match)
{
    if (!match.is_object() || !match.contains("id"))
        return std::nullopt;
    const Json& id = match["id"];
    if (std::optional<qint64> n = jsonInteger(id))
        return n;
    if (id.is_number_float())
        return qint64(id.get<double>());
    if (id.is_string()) {
        bool ok = false;
        const qint64 n = fromJson(id).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool isTvdbOnly(const Json& match)
{
    return match.is_object() && match.contains("_tvdbOnly") && match["_tvdbOnly"].is_boolean() &&
           match["_tvdbOnly"].get<bool>();
}

QString matchName(const Json& match)
{
    QString name = jsonText(match, "name");
    if (name.isEmpty())
        name = jsonText(match, "title");
    return name.isEmpty() ? QStringLiteral("Show") : name;
}

QString matchDate(const Json& match)
{
    QString date = jsonText(match, "first_air_date");
    if (date.isEmpty())
        date = jsonText(match, "firstAired");
    return date;
}

std::optional<qint64> asId(std::optional<int> v)
{
    return v ? std::optional<qint64>(*v) : std::nullopt;
}

// The one-entry candidate list a match leaves behind, keys in their fixed order.
// A film picked by hand is marked as the user's, which the film look-up
// takes instead of searching by title again.
QString candidateListOf(const Json& match, bool userFilm = false)
{
    Json entry = Json::object();
    entry["id"] = match.is_object() && match.contains("id") ? match["id"] : Json();
    entry["name"] = toJsonString(matchName(match));
    entry["first_air_date"] = toJsonString(matchDate(match));
    if (isTvdbOnly(match))
        entry["_tvdbOnly"] = true;
    if (userFilm && isTvdbOnly(match))
        entry["_userMatch"] = true;
    Json list = Json::array();
    list.push_back(std::move(entry));
    return QString::fromUtf8(dumpJson(list, -1));
}

void setIds(db::MediaItem& item, const Json& match)
{
    const std::optional<qint64> id = matchId(match);
    if (isTvdbOnly(match)) {
        item.tvdbId = id;
        item.tmdbId.reset();
    } else {
        item.tmdbId = id;
        item.tvdbId.reset();
    }
}

void setNumbersFromParse(db::MediaItem& item, const ParsedContext& parsed)
{
    item.season = asId(parsed::s(parsed));
    item.episode = asId(parsed::e(parsed));
    item.episodeEnd = asId(parsed::eEnd(parsed));
    item.part = asId(parsed::part(parsed));
}

}  // namespace manual_match_detail

using namespace manual_match_detail;

QCoro::Task<> SortbayListActions::enrichNow(qint64 id)
{
    if (m_services.enrichItem) {
        co_await m_services.enrichItem(id);
        co_return;
    }
    // Nothing to look the item up with here: it waits for the next pass.
    const std::optional<MediaItem> found = co_await rowWithId(id);
    if (!found)
        co_return;
    MediaItem item = *found;
    item.status = qs::pending;
    if (item.newName == qs::fetchingDetails || item.newName == qs::queued)
        item.newName.reset();
    co_await m_services.database->putMediaItem(item);
    if (m_services.enrichQueue)
        m_services.enrichQueue();
}

QCoro::Task<> SortbayListActions::applyManualMatch(qint64 id, Json match, QString kind, std::optional<qint64> season,
                                                   std::optional<qint64> episode, QSet<qint64> relatedIds)
{
    QSet<qint64> touched = relatedIds;
    touched.insert(id);
    QString failure;
    try {
        co_await settleManualMatch(id, std::move(match), kind, season, episode, std::move(relatedIds));
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    logLine(kManualMatchLog, QStringLiteral("applyManualMatch failed mid-flight for ") + QString::number(id) +
                                 QStringLiteral(": ") + failure);
    try {
        co_await recoverStrandedItems(touched);
    } catch (const std::exception& e) {
        logLine(kManualMatchLog, QStringLiteral("_recoverStrandedItems failed: ") + errorText(e));
    }
}

QCoro::Task<> SortbayListActions::settleManualMatch(qint64 id, Json match, QString kind, std::optional<qint64> season,
                                                    std::optional<qint64> episode, QSet<qint64> relatedIds)
{
    const std::optional<MediaItem> found = co_await rowWithId(id);
    if (!found)
        co_return;
    MediaItem item = *found;
    item.status = qs::processing;
    item.newName = qs::fetchingDetails;
    co_await m_services.database->putMediaItem(item);

    const bool tv = kind == QLatin1String("TV");
    // A film's versions come from TheTVDB's film search, whose entries carry
    // no marker: an item matched there holds a TheTVDB id and no TMDB id, and
    // so is the version picked from its list.
    if (!tv && !isTvdbOnly(match) && match.is_object() && item.tvdbId && !item.tmdbId)
        match["_tvdbOnly"] = true;
    item.type = kind;
    setIds(item, match);
    const QString candidates = candidateListOf(match, !tv);
    item.candidatesJson = candidates;
    item.manualOverride = true;
    if (tv) {
        const ParsedContext parsed = parseMediaFileName(item.fileName, item.originalPath, QStringLiteral("TV"));
        if (!season || !episode) {
            item.season = asId(parsed::s(parsed));
            item.episode = asId(parsed::e(parsed));
            item.episodeEnd = asId(parsed::eEnd(parsed));
        } else {
            item.season = season;
            item.episode = episode;
            item.episodeEnd.reset();
        }
        item.part = asId(parsed::part(parsed));
    }

    if (!relatedIds.isEmpty()) {
        QList<qint64> order(relatedIds.begin(), relatedIds.end());
        std::sort(order.begin(), order.end());
        order.removeAll(id);
        // Every related item shows that it waits before any is worked on.
        const QSet<qint64> relatedSet(order.begin(), order.end());
        QList<MediaItem> waiting = co_await rowsWithIds(relatedSet);
        for (MediaItem& related : waiting) {
            related.status = qs::processing;
            related.newName = qs::queued;
            co_await m_services.database->putMediaItem(related);
        }
        const QueueFingerprint fingerprint =
            m_services.fingerprint ? m_services.fingerprint : defaultQueueFingerprint();
        for (qint64 relatedId : order) {
            const std::optional<MediaItem> waitingRow = co_await rowWithId(relatedId);
            if (!waitingRow)
                continue;
            MediaItem related = *waitingRow;
            setIds(related, match);
            related.candidatesJson = candidates;
            related.manualOverride = true;
            related.type = kind;
            const QString ownKind = guessMediaKind(related.fileName, related.originalPath);
            const std::optional<QString> parserKind =
                ownKind == QLatin1String("TV") ? std::optional<QString>(ownKind) : QStringLiteral("Movie");
            setNumbersFromParse(related, parseMediaFileName(related.fileName, related.originalPath, parserKind));
            if (co_await markExactBinaryDuplicate(*m_services.database, related, fingerprint))
                continue;
            co_await m_services.database->putMediaItem(related);
            co_await enrichNow(relatedId);
        }
        QSet<qint64> checked(order.begin(), order.end());
        checked.insert(id);
        co_await checkQueueDuplicates(*m_services.database, checked, fingerprint);
    }

    co_await m_services.database->putMediaItem(item);
    co_await enrichNow(id);
}

QCoro::Task<> SortbayListActions::setChosenType(qint64 id, QString kind)
{
    if (kind != QLatin1String("TV") && kind != QLatin1String("Movie"))
        co_return;
    const std::optional<MediaItem> found = co_await rowWithId(id);
    if (!found)
        co_return;
    MediaItem item = *found;
    item.type = kind;
    item.manualOverride = true;
    item.status = qs::processing;
    item.newName = qs::fetchingDetails;
    co_await m_services.database->putMediaItem(item);
    QString failure;
    try {
        co_await enrichNow(id);
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    logLine(kManualMatchLog,
            QStringLiteral("setChosenType enrich failed for ") + QString::number(id) + QStringLiteral(": ") + failure);
    QSet<qint64> stranded;
    stranded.insert(id);
    co_await recoverStrandedItems(stranded);
}

QCoro::Task<> SortbayListActions::recoverStrandedItems(QSet<qint64> ids)
{
    int saved = 0;
    QList<MediaItem> rows = co_await rowsWithIds(std::move(ids));
    for (MediaItem& item : rows) {
        if (item.status != qs::processing)
            continue;
        if (item.newName == qs::fetchingDetails || item.newName == qs::queued)
            item.newName.reset();
        item.status = qs::pending;
        QString failure;
        try {
            co_await m_services.database->putMediaItem(item);
            ++saved;
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!failure.isEmpty())
            logLine(kManualMatchLog, QStringLiteral("_recoverStrandedItems: failed to reset item ") +
                                         QString::number(item.id) + QStringLiteral(": ") + failure);
    }
    if (saved > 0 && m_services.enrichQueue)
        m_services.enrichQueue();
}

}  // namespace pel::sortbay
