// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application controller's side of a watch-folder file: it enters the
// rename queue, and with auto-rename on its new queue item waits among the
// arrivals that the end of the next enrichment pass renames when "Ready".

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

// The queue row whose original path, normalised, is the path's; the lowest
// id when several are.
QCoro::Task<std::optional<db::MediaItem>> queueItemByNormalizedPath(db::AppDatabase& database, QString path);

// Gives the number of queue items added.
QCoro::Task<int> takeWatchfolderArrival(db::AppDatabase& database,
                                        std::function<QCoro::Task<int>(QStringList)> processPaths,
                                        QSet<qint64>& arrivals, QString path, bool autoRename);

}  // namespace pel
