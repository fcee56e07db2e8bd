// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker screen: the audit of the servers' own matches and the
// comparison with the library, each listed by server. The screen only reads
// the state holder and asks it for runs; runs go on when it closes.

#include "servers/matchcheck/MatchChecker.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeView;

namespace pel {
class KitButton;
class ProgressRing;
}

namespace pel::matchcheck {

class MatchIssueModel;

struct MatchCheckerScreenLinks {
    MatchChecker* checker = nullptr;  // required
    // The open comparison issues; none: the tab lists nothing.
    std::function<QCoro::Task<QList<ServerMatchIssue>>()> openComparisonIssues;
};

// "12 of 120 checked  ·  Den", or "Reading the list from Den…".
QString matchProgressText(int done, int total, const QString& label);

class MatchCheckerScreen : public QWidget {
    Q_OBJECT
public:
    explicit MatchCheckerScreen(MatchCheckerScreenLinks links, QWidget* parent = nullptr);
    ~MatchCheckerScreen() override;

    MatchIssueModel& auditModel() { return *m_auditModel; }
    MatchIssueModel& comparisonModel() { return *m_comparisonModel; }

    // After the first frame: the stored audit comes back on the audit tab.
    QCoro::Task<> openingChecks();

private:
    void refresh();
    void selectTab(MatchCheckerTab tab);
    QCoro::Task<> runPrimary(bool full);
    QCoro::Task<> reloadComparison();

    MatchCheckerScreenLinks m_links;
    MatchIssueModel* m_auditModel = nullptr;
    MatchIssueModel* m_comparisonModel = nullptr;
    QPushButton* m_auditTab = nullptr;
    QPushButton* m_compareTab = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_summary = nullptr;
    ProgressRing* m_ring = nullptr;
    KitButton* m_primary = nullptr;
    KitButton* m_full = nullptr;
    QTreeView* m_view = nullptr;
    QList<ServerMatchIssue> m_lastAudit;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The open comparison rows of the issue store.
QCoro::Task<QList<ServerMatchIssue>> readOpenComparisonIssues(db::AppDatabase& database);

}  // namespace pel::matchcheck
