// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker screen: the audit of the servers' own matches and the
// comparison with the library, each listed by server. The screen only reads
// the state holder and asks it for runs; runs go on when it closes.

#include "servers/matchcheck/MatchChecker.h"
#include "servers/matchcheck/ServerFixes.h"
#include "servers/matchcheck/ServerPull.h"

#include "core/types/NoticeSeverity.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeView;

namespace pel {
class KitButton;
class ProcessingCenter;
class ProgressRing;
}  // namespace pel

namespace pel::matchcheck {

class LetterJumpBar;
class MatchIssueModel;
class PlexOrderCheck;
class PlexOrderCard;
class ServerMatchChecker;

struct MatchCheckerScreenLinks {
    MatchChecker* checker = nullptr;  // required
    // The open comparison issues; none: the tab lists nothing.
    std::function<QCoro::Task<QList<ServerMatchIssue>>()> openComparisonIssues;
    // What the fixes need; without them no fix is offered.
    ServerMatchChecker* store = nullptr;
    // One connection per server kind from the saved connections with a token.
    std::function<QCoro::Task<ConnectionsByType>()> connections;
    ProcessingCenter* processing = nullptr;
    std::function<bool()> onlineMode;  // none: on
    // The pull of server corrections; none: not offered.
    std::function<QCoro::Task<PullCounts>()> pull;
    PlexOrderCheck* orderCheck = nullptr;  // none: no episode-order card
    // Opens an address in an outside application; none: the desktop's.
    std::function<void(const QString& url)> openUrl;
    // Asks before a change on the servers; none: the kit's dialog.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm)> confirm;
    FixLimits limits;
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

    LetterJumpBar& jumpBar() { return *m_jump; }
    // The issue the item panel shows, or none.
    const ServerMatchIssue* selectedIssue() const;
    void selectIssue(int flatIndex);

    // After the first frame: the stored audit comes back on the audit tab.
    QCoro::Task<> openingChecks();
    // The selected issue's actions.
    QCoro::Task<> fixSelected();
    QCoro::Task<> ignoreSelected();
    QCoro::Task<> recheckSelected();
    void openSelectedOnServer();
    QCoro::Task<> autoFixAll();
    QCoro::Task<> pullFromServers();

private:
    void refresh();
    void refreshPanel();
    void refreshJumps();
    void selectTab(MatchCheckerTab tab);
    QCoro::Task<> runPrimary(bool full);
    QCoro::Task<> reloadComparison();
    QCoro::Task<bool> ask(QString title, QString text, QString confirm);
    void notice(NoticeSeverity severity, const QString& title, const QString& text = {}, int ms = 5000);
    bool online() const { return !m_links.onlineMode || m_links.onlineMode(); }
    MatchIssueModel* shownModel() const;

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
    LetterJumpBar* m_jump = nullptr;
    PlexOrderCard* m_orderCard = nullptr;
    QLabel* m_panel = nullptr;
    KitButton* m_fix = nullptr;
    KitButton* m_ignore = nullptr;
    KitButton* m_recheck = nullptr;
    KitButton* m_open = nullptr;
    KitButton* m_autoFix = nullptr;
    KitButton* m_pull = nullptr;
    QList<ServerMatchIssue> m_lastAudit;
    QList<ServerMatchIssue> m_comparison;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The open comparison rows of the issue store.
QCoro::Task<QList<ServerMatchIssue>> readOpenComparisonIssues(db::AppDatabase& database);

}  // namespace pel::matchcheck
