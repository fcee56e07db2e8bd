// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Dashboard last read, shared by the files that build its page.

#include "database/state/DatabaseProviders.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pel::dashboard {

struct StatsDashboardView::Data {
    db::StatsSummaryValue summary;
    std::optional<QString> error;
    QList<db::StatsSnapshotRow> snapshots;
    // Files by the month they were made; none until the first count is read.
    std::optional<QMap<QString, qint64>> months;
    QMap<int, qint64> years;
    QList<db::TrackRecordEntry> activity;  // newest first
};

}  // namespace pel::dashboard
