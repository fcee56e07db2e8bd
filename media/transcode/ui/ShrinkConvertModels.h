// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lists of Shrink & Convert as models with painted rows: the savings
// estimates of the analysis, the transcode queue and the profiles.

#include "database/state/TranscodeAnalysisState.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/TranscodeJob.h"
#include "media/transcode/TranscodeQueueTexts.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace pel {

// One line of a job's facts: the profile, the sizes and what went wrong.
QString queueFactsText(const TranscodeJob& job);
// "3 jobs waiting  ·  1 converting  ·  2 done".
QString queueCountsText(const QList<TranscodeJob>& jobs);
// One line of an estimate's facts: codec, resolution, size and the expected size.
QString savingsFactsText(const db::FileSavingsEstimate& e);

class SavingsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Order { savings, size, name };
    enum Role { EstimateRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    void setEstimates(const QList<db::FileSavingsEstimate>& estimates);
    // As setEstimates, handing back the estimates replaced.
    QList<db::FileSavingsEstimate> replaceEstimates(QList<db::FileSavingsEstimate> estimates);
    void setOrder(Order order);
    Order order() const { return m_order; }
    // The queue's word for a row's file ("Queued", "Converting · 42%"), drawn
    // on the row; none when the file has no waiting or running job.
    void setQueueStatus(std::function<std::optional<QString>(const QString& path)> status);
    std::optional<QString> queueStatusOf(int row) const;
    // The words behind the status changed: every row is drawn again.
    void statusesChanged();
    // The view's picks follow the files through new estimates and new orders:
    // a picked file stays picked (and the current one current) while it is
    // among the estimates.
    void keepSelectionOf(QItemSelectionModel* selection) { m_selection = selection; }
    const db::FileSavingsEstimate& estimateAt(int row) const { return m_estimates[m_rows[row]]; }
    const QList<db::FileSavingsEstimate>& estimates() const { return m_estimates; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void sortRows();
    void resetKeepingSelection(const std::function<void()>& change);

    QList<db::FileSavingsEstimate> m_estimates;
    QList<int> m_rows;  // shown order, as indices into m_estimates
    Order m_order = Order::savings;
    std::function<std::optional<QString>(const QString& path)> m_queueStatus;
    QPointer<QItemSelectionModel> m_selection;
};

class QueueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { JobNumberRole = Qt::UserRole + 1, ProgressRole };

    using QAbstractListModel::QAbstractListModel;
    // Rows keep their place when only the jobs' values change.
    void setJobs(const QList<TranscodeJob>& jobs);
    const TranscodeJob& jobAt(int row) const { return m_jobs[row]; }
    const QList<TranscodeJob>& jobs() const { return m_jobs; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<TranscodeJob> m_jobs;
};

class ProfileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setProfiles(const QList<TranscodeProfile>& profiles, std::optional<qint64> defaultId);
    const TranscodeProfile& profileAt(int row) const { return m_profiles[row]; }
    bool isDefault(int row) const { return m_default == m_profiles[row].id; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<TranscodeProfile> m_profiles;
    std::optional<qint64> m_default;
};

// Two lines per row: a bold title with a right-hand figure, and a muted line.
class ShrinkRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { savings, queue, profile };
    explicit ShrinkRowDelegate(Kind kind, QObject* parent = nullptr) : QStyledItemDelegate(parent), m_kind(kind) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Kind m_kind;
};

}  // namespace pel
