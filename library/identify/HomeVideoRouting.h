// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files that identification found nothing for, and nothing else in their
// folder either, leave the TV and film tables for the home videos (in the
// library only; nothing moves on disk). Release-looking files, files beside
// matched ones and crowded folders stay where they are.

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

// What the move tells the rest of the application: the audit entry and the
// statistics refresh are required, so hooks cannot be built without them.
struct HomeVideoHooks {
    using Audit =
        std::function<void(const QString& operation, const std::optional<QString>& target, const Json& details)>;
    HomeVideoHooks(Audit auditMove, std::function<void()> refreshStats, std::function<QDateTime()> clock = {})
        : audit(std::move(auditMove)), refreshStatsCache(std::move(refreshStats)), now(std::move(clock))
    {}
    Audit audit;
    std::function<void()> refreshStatsCache;
    std::function<QDateTime()> now;  // none: the system clock
};

// "Nothing matched "<name>" and nothing else in its folder matched."
QString homeVideoReason(const QString& name);

QCoro::Task<int> moveToHomeVideos(db::AppDatabase& database, const HomeVideoHooks& hooks, QString reason,
                                  QList<qint64> episodeIds, QList<qint64> filmIds);

QCoro::Task<int> routeUnmatchedToHomeVideos(db::AppDatabase& database, const HomeVideoHooks& hooks,
                                            QStringList showNames, QList<qint64> filmIds);

// The routing as the identification phases call it: a failure is logged
// ("home-video routing skipped: ...") and counts as nothing moved.
QCoro::Task<int> routeUnmatchedGuarded(db::AppDatabase& database, const HomeVideoHooks& hooks, QStringList showNames,
                                       QList<qint64> filmIds);

}  // namespace pel
