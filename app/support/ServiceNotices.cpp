// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ServiceNotices.h"

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"

#include <algorithm>

namespace pel {

namespace {

// Works out the single notice to show from a status snapshot, a list of announcements, the ids
// already dismissed and the current time. currentServiceNotice asks statusNoticeFor first, which
// tries active maintenance, then an outage, then maintenance within 24 hours; announcementNotice
// is the fallback. The choosing functions keep no state and take the time as an argument.
// DismissedIdStore holds the dismissed ids and reads the stored ones on first use.
QString hourMinutes(const QDateTime& time)
{
    // Hours 0 and 12 both show as 12, and minutes are padded to two digits: 00:05 gives 12:05 and
    // 13:30 gives 1:30.
    const int h = time.time().hour();
    return QString::number(h % 12 == 0 ? 12 : h % 12) + u':' +
           QStringLiteral("%1").arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

// The maintenance windows, active then upcoming, each id once.
QList<MaintenanceWindow> distinctWindows(const ServiceStatusSnapshot& snapshot)
{
    QList<MaintenanceWindow> out;
    QSet<QString> seen;
    // The active list is walked first, so an id found in both lists keeps its active entry.
    for (const QList<MaintenanceWindow>* list : {&snapshot.activeMaintenance, &snapshot.upcomingMaintenance})
        for (const MaintenanceWindow& w : *list)
            if (!seen.contains(w.id)) {
                seen.insert(w.id);
                out.append(w);
            }
    return out;
}

}  // namespace

QList<Announcement> builtInAnnouncements(const QUrl& site)
{
    QUrl link = site;
    link.setPath(QStringLiteral("/plex-tvdb-to-tmdb"));
    Announcement a;
    a.id = QStringLiteral("plex-tvdb-to-tmdb-2026");
    a.text = QStringLiteral(
        "Plex stops using TheTVDB on December 3. Shows set to TheTVDB ordering will stop getting new "
        "episode details. See how to switch your Plex libraries and what PEL can do to help.");
    a.linkLabel = QStringLiteral("How to switch");
    a.linkAddress = link.toString();
    // The end is exclusive, so February 28 is the last local day on which this can show.
    a.endsAt = QDateTime(QDate(2027, 3, 1), QTime(0, 0), Qt::LocalTime);
    a.plexOnly = true;
    return {a};
}

DismissedIdStore::DismissedIdStore(PreferencesAccess* preferences, TextListPreference key)
    : m_preferences(preferences), m_key(key)
{}

void DismissedIdStore::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QStringList stored = m_preferences ? m_key.stored(*m_preferences).value_or(QStringList()) : QStringList();
    QStringList kept;
    // The cut to 20 comes before the filter, so an empty, overlong or repeated entry still uses up
    // one of the 20 places.
    for (const QString& id : stored.mid(0, kLimit))
        if (!id.isEmpty() && id.size() <= 80 && !kept.contains(id))
            kept.append(id);
    for (const QString& id : m_order)
        if (!kept.contains(id))
            kept.append(id);
    m_order = kept;
}

bool DismissedIdStore::contains(const QString& id)
{
    load();
    return m_order.contains(id);
}

QSet<QString> DismissedIdStore::ids()
{
    load();
    return QSet<QString>(m_order.begin(), m_order.end());
}

void DismissedIdStore::add(const QString& id)
{
    // The whole list is written back below, so the stored ids must be read in first or the write
    // would drop them.
    load();
    // A repeated id keeps its old place in the order and causes no write.
    if (id.isEmpty() || m_order.contains(id))
        return;
    m_order.append(id);
    // The oldest id stands at the front. With 20 held, a new one pushes out the first, whose
    // notice is then no longer held back.
    while (m_order.size() > kLimit)
        m_order.removeFirst();
    if (m_preferences)
        m_key.storeLater(*m_preferences, m_order);
}

bool maintenanceAffects(const MaintenanceWindow& window, const QString& componentId)
{
    // A window that names no components counts as affecting whichever one is asked about.
    return window.components.isEmpty() || window.components.contains(componentId);
}

QString maintenanceDayWord(const QDateTime& startAt, const QDateTime& nowAt)
{
    const QDateTime start = startAt.toLocalTime();
    const QDateTime now = nowAt.toLocalTime();
    if (start.date() == now.date())
        return start.time().hour() < 18 ? QStringLiteral("today") : QStringLiteral("tonight");
    // The small hours after midnight are called tonight only when it is already evening. At 20:00
    // a start at 02:00 the next day is "tonight"; seen from 10:00 the same start is "tomorrow".
    if (start.date() == now.date().addDays(1))
        return start.time().hour() < 6 && now.time().hour() >= 18 ? QStringLiteral("tonight")
                                                                  : QStringLiteral("tomorrow");
    return QStringLiteral("on ") + shortDateText(start);
}

QString maintenanceTimeRange(const QDateTime& startAt, const QDateTime& endAt)
{
    const QDateTime start = startAt.toLocalTime();
    const QDateTime end = endAt.toLocalTime();
    // The start uses the short form only when both ends lie in the same half of the same local
    // day. 13:00 to 15:30 begins with a bare "1:00", while 11:00 to 13:00 writes both ends in
    // full.
    const bool sameHalf = (start.time().hour() < 12) == (end.time().hour() < 12) && start.date() == end.date();
    const QString dash = QStringLiteral("\u2013");
    if (sameHalf)
        return hourMinutes(start) + dash + clockText12h(end);
    return clockText12h(start) + dash + clockText12h(end);
}

std::optional<ServiceNotice> statusNoticeFor(const ServiceStatusSnapshot& snapshot, const QSet<QString>& dismissed,
                                             const QDateTime& now)
{
    // An unknown overall status hides the snapshot's maintenance windows too, which leaves the
    // place to an announcement.
    if (snapshot.overall == OverallStatus::unknown)
        return std::nullopt;
    const QList<MaintenanceWindow> windows = distinctWindows(snapshot);
    const auto detailOf = [](const MaintenanceWindow& w) {
        return w.message.isEmpty() ? std::nullopt : std::optional<QString>(w.message);
    };

    std::optional<MaintenanceWindow> active;
    // The start is inclusive and the end exclusive. Of several running windows the one that ends
    // last wins, so with ends at 14:00 and 16:00 the text names 16:00. Dismissed windows are
    // skipped one by one, so another running window can still show.
    for (const MaintenanceWindow& w : windows)
        if (w.startsAt <= now && now < w.endsAt && !dismissed.contains(w.id) && (!active || w.endsAt > active->endsAt))
            active = w;
    if (active) {
        ServiceNotice n;
        n.id = active->id;
        n.kind = ServiceNoticeKind::activeMaintenance;
        n.text = QStringLiteral("Online services are down for planned maintenance ") +
                 formatUntil(active->endsAt.toLocalTime(), now.toLocalTime()) +
                 QStringLiteral(". Renaming and your library still work.");
        n.detail = detailOf(*active);
        return n;
    }

    // The local date is part of the id, so dismissing an outage lasts for that day and one on the
    // next day shows again.
    const QString outageId =
        QStringLiteral("outage-") + now.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // An outage needs a snapshot with a time, at most two hours old: at 15:00 one from 13:00 still
    // counts and one from 12:59 does not.
    if (snapshot.overall == OverallStatus::outage && snapshot.generatedAt &&
        *snapshot.generatedAt >= now.addSecs(-2 * 3600) && !dismissed.contains(outageId)) {
        ServiceNotice n;
        n.id = outageId;
        n.kind = ServiceNoticeKind::outage;
        n.text = QStringLiteral(
            "Some online services are having trouble. Lookups will try again later. Renaming and "
            "your library still work.");
        return n;
    }

    std::optional<MaintenanceWindow> upcoming;
    // The soonest start within the next 24 hours wins, and on a tie the earlier entry in the list
    // stays.
    for (const MaintenanceWindow& w : windows)
        if (now < w.startsAt && w.startsAt <= now.addSecs(24 * 3600) && !dismissed.contains(w.id) &&
            (!upcoming || w.startsAt < upcoming->startsAt))
            upcoming = w;
    if (upcoming) {
        ServiceNotice n;
        n.id = upcoming->id;
        n.kind = ServiceNoticeKind::upcomingMaintenance;
        n.text = QStringLiteral("Planned maintenance ") + maintenanceDayWord(upcoming->startsAt, now) + u' ' +
                 maintenanceTimeRange(upcoming->startsAt, upcoming->endsAt) + QStringLiteral(". ") +
                 (maintenanceAffects(*upcoming, QStringLiteral("metadata"))
                      ? QStringLiteral("Metadata lookups will pause until it ends.")
                      : QStringLiteral("Some online services will pause."));
        n.detail = detailOf(*upcoming);
        return n;
    }
    return std::nullopt;
}

std::optional<ServiceNotice> announcementNotice(const QList<Announcement>& announcements,
                                                const QSet<QString>& dismissed, bool hasPlexConnection,
                                                const QDateTime& now)
{
    for (const Announcement& a : announcements) {
        // List order is the priority: the first announcement that has not ended, is not dismissed
        // and fits the Plex condition is returned.
        if (!(now < a.endsAt) || dismissed.contains(a.id) || (a.plexOnly && !hasPlexConnection))
            continue;
        ServiceNotice n;
        n.id = a.id;
        n.kind = ServiceNoticeKind::announcement;
        n.text = a.text;
        n.linkLabel = a.linkLabel;
        n.linkAddress = a.linkAddress;
        return n;
    }
    return std::nullopt;
}

std::optional<ServiceNotice> currentServiceNotice(const std::optional<ServiceStatusSnapshot>& snapshot,
                                                  const QSet<QString>& dismissedStatus,
                                                  const QList<Announcement>& announcements,
                                                  const QSet<QString>& dismissedAnnouncements, bool hasPlexConnection,
                                                  const QDateTime& now)
{
    // A status notice holds back the announcements. Once it ends or is dismissed, the next call
    // can return one, since the two kinds have separate dismissed sets.
    if (snapshot)
        if (std::optional<ServiceNotice> n = statusNoticeFor(*snapshot, dismissedStatus, now))
            return n;
    return announcementNotice(announcements, dismissedAnnouncements, hasPlexConnection, now);
}

}  // namespace pel
