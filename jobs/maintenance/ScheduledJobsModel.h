// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Maintenance page's job list: one row per registered job, failed jobs
// first, with the texts of each line.

#include "jobs/maintenance/ScheduledJobsTexts.h"
#include "jobs/scheduler/ScheduledJobsNotifier.h"

#include <QAbstractListModel>
#include <QPointer>

#include <functional>

namespace pel::jobs {

class ScheduledJobsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DescriptionRole,
        StatusTextRole,
        ErrorRole,  // the failed run's error, shown only while the job is not running; empty: none
        NextRunRole,
        RowStateRole,  // JobRowState as an int
        RunLabelRole,
        RunningRole,
    };

    explicit ScheduledJobsModel(ScheduledJobsNotifier& notifier, std::function<QDateTime()> now = {},
                                QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const ScheduledJobsState& rows() const { return m_rows; }
    const ScheduledJobsState& state() const;

private:
    void reload();

    QPointer<ScheduledJobsNotifier> m_notifier;
    std::function<QDateTime()> m_now;
    ScheduledJobsState m_rows;
};

}  // namespace pel::jobs
