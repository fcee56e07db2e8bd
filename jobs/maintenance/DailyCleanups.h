// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two daily clean-ups: poster pictures of the artwork cache unchanged for
// 150 days, and preserved originals past their retention.

#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace pel {

class NotificationSink;

inline constexpr qint64 kArtCacheAgeLimitMs = 12'960'000'000;  // 150 days

// Deletes the plain files directly in `folder` whose modification is more than
// 150 days before `now`; folders, links and files it cannot read or delete
// stay. Never fails: a folder it cannot list ends the walk.
int purgeExpiredArt(const QString& folder, const QDateTime& now);

// "art_cache_purge": the purge over the cache folder of `PosterArtService`
// in the application data folder, made when missing; counts the deletions.
jobs::JobBody artCachePurgeJobBody(QString appDataFolder, std::function<QDateTime()> now = {});

// The notice of a clean-up of `count` originals.
QString preservedOriginalsSummary(int count, bool trashOn);

struct PreservedOriginalsCleanup {
    // Both parts are required, so a clean-up cannot be built without them.
    PreservedOriginalsCleanup(std::function<QCoro::Task<int>()> purge, std::function<bool()> trashOn,
                              NotificationSink* sink)
        : purgeExpired(std::move(purge)), trashEnabled(std::move(trashOn)), notifications(sink)
    {}
    // Moves the originals past their retention to the trash (or deletes them
    // when it is off) and gives how many.
    std::function<QCoro::Task<int>()> purgeExpired;
    // Whether the trash is on.
    std::function<bool()> trashEnabled;
    NotificationSink* notifications = nullptr;  // none: the clean-up tells nobody
};
// "preserved_originals_purge": the clean-up, then one notice when any went.
jobs::JobBody preservedOriginalsPurgeJobBody(PreservedOriginalsCleanup cleanup);

}  // namespace pel
