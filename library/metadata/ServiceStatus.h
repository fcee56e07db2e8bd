// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The publisher's service-status document, parsed with its limits and
// cleaning rules, and the notice texts screens build from it.

#include "core/json/Json.h"
#include "core/types/NetworkEnums.h"
#include "library/metadata/MetadataEnums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Defines the plain values a status document is parsed into and declares the functions that fill
// and query them. A caller parses the JSON once with `parseServiceStatus`, then passes the
// snapshot and the current time to the query functions. The types own their data and compare field
// by field, so snapshots can be copied and checked for changes by value.
struct ServiceComponent {
    QString id;
    ComponentStatus status = ComponentStatus::unknown;
    friend bool operator==(const ServiceComponent&, const ServiceComponent&) = default;
};

struct MaintenanceWindow {
    QString id;
    QString title;
    QString message;
    QStringList components;  // empty: all components
    QDateTime startsAt;      // UTC
    QDateTime endsAt;        // UTC, after startsAt
    friend bool operator==(const MaintenanceWindow&, const MaintenanceWindow&) = default;
};

struct ServiceStatusSnapshot {
    // Unset when the document gives no readable time; `isStatusFresh` then returns false.
    std::optional<QDateTime> generatedAt;
    OverallStatus overall = OverallStatus::unknown;
    QList<ServiceComponent> components;
    // Filled from the document's own grouping, which may be out of date by the time it is read.
    // Use `activeMaintenanceFor` to learn what applies now.
    QList<MaintenanceWindow> activeMaintenance;
    QList<MaintenanceWindow> upcomingMaintenance;
    friend bool operator==(const ServiceStatusSnapshot&, const ServiceStatusSnapshot&) = default;
};

// Gives nullopt only when the document is not an object or its schema or version does not match;
// other bad fields are defaulted or left out.
std::optional<ServiceStatusSnapshot> parseServiceStatus(const Json& document);

// Field cleaning of the document.
std::optional<QString> cleanStatusId(const Json& value);
std::optional<QDateTime> parseStatusTime(const Json& value);
// `limit` counts code points of the cleaned text, not UTF-16 units.
QString cleanStatusText(const Json& value, int limit);

QList<MaintenanceWindow> maintenanceWindows(const ServiceStatusSnapshot& snapshot);
std::optional<MaintenanceWindow> activeMaintenanceFor(const ServiceStatusSnapshot& snapshot, const QDateTime& nowUtc,
                                                      const QString& componentId);
std::optional<ServiceComponent> componentById(const ServiceStatusSnapshot& snapshot, const QString& id);
bool isStatusFresh(const ServiceStatusSnapshot& snapshot, const QDateTime& nowUtc);
// `now` in any time spec; the texts use local time.
std::optional<QString> serviceNoticeFor(const std::optional<ServiceStatusSnapshot>& snapshot,
                                        const QString& componentId, const QDateTime& now);

QString formatUntil(const QDateTime& endLocal, const QDateTime& nowLocal);
QString clockText12h(const QDateTime& time);
QString shortDateText(const QDateTime& time);
bool isSameDay(const QDateTime& a, const QDateTime& b);
QDateTime startOfTomorrow(const QDateTime& time);

}  // namespace pel
