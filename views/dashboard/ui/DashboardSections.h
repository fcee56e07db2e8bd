// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Overview's working sections: next steps, issues and compliance, the
// naming details and the maintenance card.

#include "views/dashboard/DashboardFigures.h"

#include <QFrame>
#include <QMap>
#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace pel::jobs {
class ScheduledJobsNotifier;
}

namespace pel::dashboard {

class StatsDashboardView;

// The files over 10 GiB, in list order, kept until the rows change.
QList<db::LibraryEpisode> oversizedEpisodes(StatsDashboardView& view);
QList<db::LibraryMovie> oversizedMovies(StatsDashboardView& view);

// One collapsible section of the Overview: a column named "section-<id>"
// under the view's section host, with its heading, which folds the section
// through the view. A folded section gets no body.
struct SectionHeading {
    QString icon;
    QString title;
    QString subtitle;
    bool prominent = false;
    QList<QWidget*> trailing;
};
struct SectionColumn {
    QWidget* box = nullptr;
    QVBoxLayout* column = nullptr;
    bool collapsed = false;
};
// `box`, when given, is the section's own widget, made under the section
// host without a layout; else a plain one is made.
SectionColumn collapsibleSection(StatsDashboardView& view, const QString& id, SectionHeading heading,
                                 QWidget* box = nullptr);

// A section that takes new figures into the widgets it holds rather than
// being built afresh: building and styling a section's widgets costs many
// times what setting their texts does. Answers false, changing nothing
// seen, when it cannot (it was folded or unfolded since): it is then built anew.
class LiveSection {
public:
    virtual ~LiveSection() = default;
    virtual bool takeFigures(const DashboardFigures& f) = 0;
};

QWidget* nextStepsSection(StatsDashboardView& view, const DashboardFigures& f);
// Files and storage added per month, quarter or year, by the date the user picks.
QWidget* contentTimelineSection(StatsDashboardView& view);
// Match status chips, the open match issues and the watch activity.
QWidget* metadataServersSection(StatsDashboardView& view, const DashboardFigures& f);
// The Track Record's renames and moves: 30-day counts and the newest changes.
QWidget* fileActivitySection(StatsDashboardView& view, const QList<db::TrackRecordEntry>& newestFirst);
// Files by creation month and films by release year; with two snapshots or
// more, the file count and the storage over them.
QWidget* libraryGrowthSection(StatsDashboardView& view, const QList<db::StatsSnapshotRow>& snapshots,
                              const std::optional<QMap<QString, qint64>>& months, const QMap<int, qint64>& years);
// The library's size: episodes, films, storage, their change since the last
// snapshot and the subtitle coverage; every tile lists its files.
QWidget* libraryStatsSection(StatsDashboardView& view, const DashboardFigures& f);
QWidget* issuesAndComplianceSection(StatsDashboardView& view, const DashboardFigures& f);
QWidget* complianceDetailsSection(StatsDashboardView& view, const DashboardFigures& f);
// Resolutions, storage, codecs, audio and HDR, the quality verdicts and the
// files worth converting; every count opens the files behind it.
QWidget* mediaQualitySection(StatsDashboardView& view, const DashboardFigures& f);
// The quality verdicts and scores inside the Media quality section; none when nothing is rated.
QWidget* qualityAnalysisBlock(StatsDashboardView& view, const DashboardFigures& f);

// A small ring and "Reading the job records…", while they are read.
class JobRecordsLoadingRow : public QWidget {
    Q_OBJECT
public:
    explicit JobRecordsLoadingRow(QWidget* parent = nullptr);
};

// The state of the scheduler's jobs in one line, opening into the failures,
// the last and next runs; follows the job records on its own. Without a
// notifier it shows that the records are still being read when
// `recordsPending`, else a build without jobs.
class MaintenanceCard : public QFrame {
    Q_OBJECT
public:
    MaintenanceCard(jobs::ScheduledJobsNotifier* notifier, bool recordsPending, std::function<void()> openMaintenance,
                    std::function<void(const QString& jobId)> runNow, bool expanded,
                    std::function<void(bool)> onExpanded, QWidget* parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    void rebuild();
    QPointer<jobs::ScheduledJobsNotifier> m_notifier;
    bool m_recordsPending;
    std::function<void()> m_openMaintenance;
    std::function<void(const QString&)> m_runNow;
    std::function<void(bool)> m_onExpanded;
    bool m_expanded;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};

}  // namespace pel::dashboard
