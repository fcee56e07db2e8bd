// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/ScheduledJobsModel.h"

namespace pel::jobs {

ScheduledJobsModel::ScheduledJobsModel(ScheduledJobsNotifier& notifier, std::function<QDateTime()> now, QObject* parent)
    : QAbstractListModel(parent), m_notifier(&notifier), m_now(std::move(now))
{
    connect(&notifier, &ScheduledJobsNotifier::changed, this, &ScheduledJobsModel::reload);
    reload();
}

const ScheduledJobsState& ScheduledJobsModel::state() const
{
    static const ScheduledJobsState none;
    return m_notifier ? m_notifier->state() : none;
}

void ScheduledJobsModel::reload()
{
    ScheduledJobsState rows = scheduledJobRowOrder(state());
    const bool sameIds =
        rows.size() == m_rows.size() && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                                   [](const auto& a, const auto& b) { return a.spec.id == b.spec.id; });
    if (sameIds) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ScheduledJobsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ScheduledJobsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ScheduledJobStatus& s = m_rows[index.row()];
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    switch (role) {
        case Qt::DisplayRole: return s.spec.title;
        case Qt::ToolTipRole: return runButtonToolTip(s);
        case IdRole: return s.spec.id;
        case DescriptionRole: return jobDescription(s.spec.id);
        case StatusTextRole: return scheduledJobStatusText(s, now);
        case ErrorRole: return lastRunFailed(s) && !s.running ? s.lastRun->error.value_or(QString()) : QString();
        case NextRunRole: return scheduledJobNextRunText(s, now);
        case RowStateRole: return int(jobRowState(s));
        case RunLabelRole: return runButtonLabel(s);
        case RunningRole: return s.running;
        default: return {};
    }
}

}  // namespace pel::jobs
