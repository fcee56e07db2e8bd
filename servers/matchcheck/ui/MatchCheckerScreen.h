// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker screen: the audit of the servers' own matches and the
// comparison with the library, each listed by server. The screen only reads
// the state holder and asks it for runs; runs go on when it closes.

#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/MatchChecker.h"
#include "servers/matchcheck/ServerFixes.h"
#include "servers/matchcheck/ServerPull.h"
#include "servers/matchcheck/ui/ReviewPushDialog.h"

#include "core/types/NoticeSeverity.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;
class QTreeView;

namespace pel {
class KitButton;
class KitLabel;
class ToggleSwitch;
class ProcessingCenter;
class ProgressRing;
}  // namespace pel

namespace pel::matchcheck {

class LetterJumpBar;
class IgnoredIssuesModel;
class MatchIdChips;
class MatchIssueModel;
class PlexOrderCheck;
class PlexOrderCard;

// The daily background audit's switch and its last run, as the scheduler keeps them.
struct AuditAutoRun {
    bool enabled = true;
    std::optional<QDateTime> lastRun;
};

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
    // The daily audit's switch; none: not shown.
    std::function<AuditAutoRun()> readAutoRun;
    std::function<QCoro::Task<>(bool enabled)> setAutoRun;
};

// "Has not run automatically yet", else "Last automatic run: <n>m/h/d ago".
QString describeLastAutomaticRun(const std::optional<QDateTime>& lastRun,
                                 const QDateTime& now = QDateTime::currentDateTime());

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
    // The ignored issue comes back on the open list.
    QCoro::Task<> stopIgnoring(qint64 id);
    QCoro::Task<> setServerAuditAutoRun(bool enabled);
    // The staged push; completes when the dialog closes.
    QCoro::Task<> openReviewPush();
    // The push dialog while it is open.
    ReviewPushDialog* reviewDialog() const { return m_reviewDialog.data(); }
    IgnoredIssuesModel& ignoredModel() { return *m_ignoredModel; }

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
    QLabel* m_localPanel = nullptr;
    MatchIdChips* m_serverIds = nullptr;
    MatchIdChips* m_localIds = nullptr;
    KitButton* m_fix = nullptr;
    KitButton* m_ignore = nullptr;
    KitButton* m_recheck = nullptr;
    KitButton* m_open = nullptr;
    KitButton* m_autoFix = nullptr;
    KitButton* m_pull = nullptr;
    KitButton* m_ignoredToggle = nullptr;
    KitButton* m_reviewPush = nullptr;
    std::unique_ptr<IssueList> m_openWatch;
    int m_fixableOpen = 0;
    QPointer<ReviewPushDialog> m_reviewDialog;
    QWidget* m_settingsRow = nullptr;
    ToggleSwitch* m_autoRun = nullptr;
    QLabel* m_lastAutoRun = nullptr;
    ToggleSwitch* m_deepVerify = nullptr;
    KitLabel* m_needsOnline = nullptr;
    bool m_autoRunEnabled = true;
    std::optional<QDateTime> m_lastAutoRunAt;
    QWidget* m_listArea = nullptr;
    QWidget* m_ignoredArea = nullptr;
    KitLabel* m_ignoredNote = nullptr;
    QLabel* m_nothingIgnored = nullptr;
    QListView* m_ignoredList = nullptr;
    IgnoredIssuesModel* m_ignoredModel = nullptr;
    std::unique_ptr<IssueList> m_ignored;
    bool m_ignoredLoaded = false;
    bool m_showIgnored = false;
    QList<ServerMatchIssue> m_lastAudit;
    QList<ServerMatchIssue> m_comparison;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The open comparison rows of the issue store.
QCoro::Task<QList<ServerMatchIssue>> readOpenComparisonIssues(db::AppDatabase& database);

}  // namespace pel::matchcheck
