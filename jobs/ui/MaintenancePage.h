// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Maintenance page: every scheduled job with what it is for, what its
// last run did and when, when it runs next, and a button that runs it now.

#include "database/queries/LibrarySnapshotService.h"
#include "jobs/maintenance/ScheduledJobsModel.h"

#include <QCoro/QCoroTask>

#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QStackedLayout;

namespace pel {
struct UiScale;
}

namespace pel::jobs {

class ScheduledJobsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Where the run button of a row painted in `rect` stands.
    static QRect runButtonRect(const QRect& rect, const QString& label, const QFont& font, const UiScale& s);

signals:
    void runRequested(const QString& jobId);
};

class MaintenancePage : public QWidget {
    Q_OBJECT
public:
    // `runNow` starts a job and is not waited for.
    MaintenancePage(ScheduledJobsNotifier& notifier, std::function<void(const QString& id)> runNow,
                    QWidget* parent = nullptr);

    ScheduledJobsModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    QLabel* summary() const { return m_summary; }
    ScheduledJobsDelegate* delegate() const { return m_delegate; }
    // Puts a card (the library diff panel) between the introduction and the jobs.
    void setTopCard(QWidget* card);

private:
    void refreshSummary();
    void applyScale(const UiScale& s);

    ScheduledJobsModel* m_model;
    ScheduledJobsDelegate* m_delegate;
    QLabel* m_title;
    QLabel* m_summary;
    QLabel* m_intro;
    QLabel* m_empty;
    QListView* m_list;
    QStackedLayout* m_body;
};

// The page over the program's scheduler, with its own status holder; none
// (the scheduler is not made yet): the page of a build without jobs.
// `diff`, when given, computes the library diff shown above the jobs.
QWidget* makeMaintenancePage(BackgroundMaintenanceScheduler* scheduler,
                             std::function<QCoro::Task<db::LibraryDiff>()> diff = {}, QWidget* parent = nullptr);
// Calls `onCount` with the number of failed jobs now and after every change,
// while `context` lives.
void followFailedJobCount(BackgroundMaintenanceScheduler* scheduler, QObject* context,
                          std::function<void(int count)> onCount);

}  // namespace pel::jobs
