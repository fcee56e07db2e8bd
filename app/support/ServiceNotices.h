// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one notice about the publisher's online services: maintenance going on,
// an outage, maintenance within a day, or else a built-in announcement. Each
// can be dismissed, and the dismissal outlives the run.

#include "core/settings/PreferenceKey.h"
#include "core/types/NetworkEnums.h"
#include "app/support/AppSupportEnums.h"
#include "library/metadata/ServiceStatus.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace pel {

class PreferencesAccess;

struct ServiceNotice {
    QString id;
    ServiceNoticeKind kind = ServiceNoticeKind::announcement;
    QString text;
    std::optional<QString> detail;
    std::optional<QString> linkLabel;
    std::optional<QString> linkAddress;
    bool operator==(const ServiceNotice&) const = default;
};

struct Announcement {
    QString id;
    QString text;
    std::optional<QString> linkLabel;
    std::optional<QString> linkAddress;
    QDateTime endsAt;  // local time
    bool plexOnly = false;
};

inline constexpr TextListPreference kDismissedAnnouncementsKey{"pel_dismissed_announcements"};
inline constexpr TextListPreference kDismissedStatusNoticesKey{"pel_status_dismissed_notices"};

// The announcements compiled into the program; `site` is the publisher's web site.
QList<Announcement> builtInAnnouncements(const QUrl& site);

// A remembered set of dismissed ids: the newest 20, kept in the preferences.
class DismissedIdStore {
public:
    static constexpr int kLimit = 20;
    DismissedIdStore(PreferencesAccess* preferences, TextListPreference key);
    bool contains(const QString& id);
    QSet<QString> ids();
    // The set changes at once; the write follows without being waited for.
    void add(const QString& id);

private:
    void load();
    PreferencesAccess* m_preferences;
    TextListPreference m_key;
    QStringList m_order;
    bool m_loaded = false;
};

bool maintenanceAffects(const MaintenanceWindow& window, const QString& componentId);
QString maintenanceDayWord(const QDateTime& start, const QDateTime& now);
QString maintenanceTimeRange(const QDateTime& start, const QDateTime& end);

std::optional<ServiceNotice> statusNoticeFor(const ServiceStatusSnapshot& snapshot, const QSet<QString>& dismissed,
                                             const QDateTime& now);
std::optional<ServiceNotice> announcementNotice(const QList<Announcement>& announcements,
                                                const QSet<QString>& dismissed, bool hasPlexConnection,
                                                const QDateTime& now);
std::optional<ServiceNotice> currentServiceNotice(const std::optional<ServiceStatusSnapshot>& snapshot,
                                                  const QSet<QString>& dismissedStatus,
                                                  const QList<Announcement>& announcements,
                                                  const QSet<QString>& dismissedAnnouncements, bool hasPlexConnection,
                                                  const QDateTime& now);

}  // namespace pel
