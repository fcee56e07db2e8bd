// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker screen: the audit of the servers' own matches and the
// comparison with the library, each listed by server. The screen only reads
// the state holder and asks it for runs; runs go on when it closes.

#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/MatchChecker.h"
#include "servers/matchcheck/ServerFixes.h"
#include "servers/matchcheck/ServerPull.h"
#include "servers/matchcheck/ui/DisagreementAdvice.h"
#include "servers/matchcheck/ui/MatchIdChips.h"
#include "servers/matchcheck/ui/MatchIssueDelegate.h"
#include "servers/matchcheck/ui/ReviewPushDialog.h"
#include "servers/health/PlexTvdbNotice.h"

#include "core/fs/FileOperations.h"
#include "core/types/MatchingEnums.h"
#include "servers/matchcheck/MatchCheckEnums.h"
#include "core/types/NoticeSeverity.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace pel {
class PathAccessGuard;
class IconButton;
class KitButton;
class KitLabel;
class ToggleSwitch;
class ProcessingCenter;
class ProgressRing;
}  // namespace pel

namespace pel::servers {
class PlexTvdbNoticeCard;
}

namespace pel::matchcheck {

class LetterJumpBar;
class IgnoredIssuesModel;
class MatchIssueModel;
class PlexOrderCheck;
class PlexOrderCard;
class PathMappingPanel;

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
    // The Plex libraries and shows that still depend on TheTVDB, read once
    // as the screen opens; none: no notice.
    std::function<QCoro::Task<QList<servers::PlexTvdbServerNotice>>()> plexTvdbNotices;
    // Opens an address in an outside application; none: the desktop's.
    std::function<void(const QString& url)> openUrl;
    // The path mapping's links into the Server Integrations settings; none: not shown.
    std::function<void(QWidget* screen)> openServerSettings;
    // Opens the page behind an id chip (the program's match-id link opener);
    // none: the chips open nothing.
    MatchIdOpening openMatchIdLink;
    // Asks before a change on the servers; none: the kit's dialog.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm)> confirm;
    FixLimits limits;
    // The comparison's batch step; none: fixIssuesOnServers.
    std::function<QCoro::Task<ServerFixBatchResult>(
        ServerMatchChecker& store, ConnectionsByType connections, QList<ServerMatchIssue> issues,
        std::function<void(int done, int total)> onProgress, FixTiming* timing, FixLimits limits)>
        fixBatch;
    // The daily audit's switch; none: not shown.
    std::function<AuditAutoRun()> readAutoRun;
    std::function<QCoro::Task<>(bool enabled)> setAutoRun;
    // Plays a server item's own file in the program's player; none: "Watch
    // here" is not offered.
    std::function<void(QString address, QString itemTitle, QString serverName)> play;
    // Opens the fix-match dialog for the library's episode or film row and
    // completes when it closed; none: "Identify" is not offered.
    std::function<QCoro::Task<>(QWidget* screen, std::optional<db::LibraryEpisode> episode,
                                std::optional<db::LibraryMovie> film)>
        openFixMatch;
    // "Rename the file" on the comparison rows: after the file moved, the
    // library's own rename step (sidecars, subtitle links, the Track Record
    // entry and the audit line); true when the Track Record entry was written.
    // None: not offered.
    std::function<QCoro::Task<bool>(QString fromPath, QString toPath)> followRename;
    PathAccessGuard* guard = nullptr;  // none: every path is allowed
    std::function<FsResult(const QString& from, const QString& to)> renameFile = renameNoReplace;
    // The pauses of a watched library scan; none: a timer.
    std::function<QCoro::Task<>(std::chrono::milliseconds pause)> wait;
};

// The comparison tab's header line: "Last scan: just now", else
// "Last scan: <n>m/h/d ago".
QString describeLastScan(const QDateTime& lastScanAt, const QDateTime& now = QDateTime::currentDateTime());
// The title of a finished comparison scan's notice.
QString scanOutcomeTitle(int added, int cleared);

// "Has not run automatically yet", else "Last automatic run: <n>m/h/d ago".
QString describeLastAutomaticRun(const std::optional<QDateTime>& lastRun,
                                 const QDateTime& now = QDateTime::currentDateTime());

// Whether either side gives the finding a season; everything else counts as a film.
bool isTvIssue(const ServerMatchIssue& issue);
// Whether the audit list's "All", "Movies" or "TV" choice keeps the finding.
bool auditKindKeeps(const QString& kindFilter, const ServerMatchIssue& issue);

// What the audit tab says over its list: the placeholder before an audit,
// without findings or without findings of the chosen kind, else the count
// of items looked at.
QString auditListText(const BackgroundTaskState& state, const QString& kindFilter = QStringLiteral("All"));
// One line per server with 50 or more unmatched findings, suggesting a
// library scan there first; empty when none has.
QString auditScanBannerText(const QList<ServerMatchIssue>& issues);

// What the comparison tab says over its list: with nothing open, whether
// the last scan paired no file, found nothing, or has not run; else how many
// paired files agree, when any do.
QString comparisonSummaryText(const BackgroundTaskState& state, const QList<ServerMatchIssue>& open);

// "12 of 120 checked  ·  Den", or "Reading the list from Den…".
QString matchProgressText(int done, int total, const QString& label);

// The item's page in its server's web application, or none.
std::optional<QString> serverLinkOf(const BackgroundTaskState& s, const ServerMatchIssue& issue);

class MatchCheckerScreen : public QWidget {
    Q_OBJECT
public:
    explicit MatchCheckerScreen(MatchCheckerScreenLinks links, QWidget* parent = nullptr);
    ~MatchCheckerScreen() override;

    MatchIssueModel& auditModel() { return *m_auditModel; }
    MatchIssueModel& comparisonModel() { return *m_comparisonModel; }
    // The comparison tab's tiles: one per kind of disagreement with its
    // count; pressing one lists only that kind, pressing it again all.
    KitButton& kindTile(DisagreementKind kind) { return *m_kindTiles[qsizetype(kind)]; }
    std::optional<DisagreementKind> kindFilter() const { return m_kindFilter; }
    void setKindFilter(std::optional<DisagreementKind> kind);

    // The audit list's "All", "Movies" or "TV" choice and its buttons.
    const QString& auditKindFilter() const { return m_auditKind; }
    void setAuditKindFilter(const QString& kind);
    KitButton& auditKindChoice(const QString& kind);

    LetterJumpBar& jumpBar() { return *m_jump; }
    // The issue the item panel shows, or none.
    const ServerMatchIssue* selectedIssue() const;
    void selectIssue(int flatIndex);  // the n-th issue row shown
    void selectRow(int row);

    // After the first frame: the stored audit comes back on the audit tab; on
    // the comparison tab the first scan starts when none has run yet.
    QCoro::Task<> openingChecks();
    QCoro::Task<> loadTvdbNotice();
    // The header's action: "Audit servers" (or "Full re-audit" when `full`) on
    // the audit tab, "Scan servers" on the comparison tab, with its outcome
    // notice.
    QCoro::Task<> runPrimary(bool full);
    // The selected issue's actions.
    QCoro::Task<> fixSelected();
    QCoro::Task<> ignoreSelected();
    QCoro::Task<> recheckSelected();
    void openSelectedOnServer();
    QCoro::Task<> autoFixAll();
    // One issue's actions, from its row or the item panel.
    QCoro::Task<> fixIssue(ServerMatchIssue issue);
    QCoro::Task<> ignoreIssue(ServerMatchIssue issue);
    QCoro::Task<> recheckIssue(ServerMatchIssue issue);
    void openOnServer(const ServerMatchIssue& issue);
    QCoro::Task<> watchHere(ServerMatchIssue issue);
    // The fix-match dialog for the issue's library row; afterwards the open
    // "missing_local_id" issues of that file are cleared when the row now has
    // an id (also after a cancelled dialog, when another way gave it one).
    QCoro::Task<> identifyIssue(ServerMatchIssue issue);
    QCoro::Task<> clearResolvedMissingIdIssues(QString localPath);
    // Renames the issue's file to its suggested name after asking, the
    // library row and the Track Record following; the issue becomes "renamed".
    QCoro::Task<> renameIssueFile(ServerMatchIssue issue);
    // Every fixable issue of the tab when none are given; a show group's
    // issues with its title.
    QCoro::Task<> autoFixIssues(std::optional<QList<ServerMatchIssue>> issues, std::optional<QString> title);
    // Re-audits one server from scratch; the others keep their findings.
    QCoro::Task<> recheckServer(QString serverName);
    // Asks the server for a library scan, then watches it and re-audits the
    // server when it is over.
    QCoro::Task<> startLibraryScanAndWatch(QString serverName, QString serverType);
    QCoro::Task<> watchServerScan(QString serverName, QString serverType);
    const QSet<QString>& scanStartedServers() const { return m_scanStarted; }
    const QSet<QString>& watchedServers() const { return m_watched; }
    // The buttons a row shows, and what pressing one does.
    RowButtons rowButtons(const QModelIndex& index) const;
    void pressRow(const QModelIndex& index, RowAction action, QPoint globalPos = {});
    QListView& list() { return *m_view; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QComboBox& sortChoice() { return *m_sort; }
    QCoro::Task<> pullFromServers();
    // The ignored issue comes back on the open list.
    QCoro::Task<> stopIgnoring(qint64 id);
    QCoro::Task<> setServerAuditAutoRun(bool enabled);
    // The staged push; completes when the dialog closes.
    QCoro::Task<> openReviewPush();
    // Saves the server side of a path mapping, then compares again.
    QCoro::Task<> savePathMapping(qint64 connectionId, QString prefix);
    // The push dialog while it is open.
    ReviewPushDialog* reviewDialog() const { return m_reviewDialog.data(); }
    IgnoredIssuesModel& ignoredModel() { return *m_ignoredModel; }

private:
    // The screen's sections, top to bottom, built once.
    void addHeader(QVBoxLayout* layout);
    void addKindCards(QVBoxLayout* layout);
    QHBoxLayout* buildSortRow();
    void addActionRows(QVBoxLayout* layout);
    void addAuditSettings(QVBoxLayout* layout);
    QWidget* buildIssueList();
    QVBoxLayout* buildItemPanel();
    QWidget* buildIgnoredList();
    void addFooter(QVBoxLayout* layout);
    void watchStoredIssues();
    void connectActions();

    void refresh();
    void refreshPanel();
    void refreshJumps();
    // The comparison list as the kind filter keeps it, and the tiles' counts.
    void applyKindFilter();
    QCoro::Task<> loadLibraryRoots();
    void selectTab(MatchCheckerTab tab);
    QCoro::Task<> reloadComparison();
    QCoro::Task<bool> ask(QString title, QString text, QString confirm);
    void notice(NoticeSeverity severity, const QString& title, const QString& text = {}, int ms = 5000);
    bool online() const { return !m_links.onlineMode || m_links.onlineMode(); }
    MatchIssueModel* shownModel() const;
    QCoro::Task<> runRowAction(ServerMatchIssue issue, RowAction action);
    QCoro::Task<> pause(std::chrono::milliseconds duration);
    // True when something else already has the new name; says so while shown.
    QCoro::Task<bool> reportRenameTargetTaken(QString newName, QString currentPath, QString newPath);
    QCoro::Task<bool> askRename(QString currentName, QString newName);

    MatchCheckerScreenLinks m_links;
    MatchIssueModel* m_auditModel = nullptr;
    MatchIssueModel* m_comparisonModel = nullptr;
    QPushButton* m_auditTab = nullptr;
    QPushButton* m_compareTab = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_lastScan = nullptr;
    QLabel* m_summary = nullptr;
    PathMappingPanel* m_pathMapping = nullptr;
    std::optional<QStringList> m_libraryRoots;
    bool m_rootsLoading = false;
    ProgressRing* m_ring = nullptr;
    KitButton* m_primary = nullptr;
    KitButton* m_full = nullptr;
    QListView* m_view = nullptr;
    MatchIssueDelegate* m_auditDelegate = nullptr;
    MatchIssueDelegate* m_comparisonDelegate = nullptr;
    QComboBox* m_sort = nullptr;
    QSet<QString> m_scanStarted;
    QSet<QString> m_watched;
    QSet<QString> m_busy;
    QTimer* m_busyTurn = nullptr;
    std::optional<ServerMatchIssue> m_chosenBeforeReset;
    QMetaObject::Connection m_restoreChosen;  // rows whose action runs
    LetterJumpBar* m_jump = nullptr;
    PlexOrderCard* m_orderCard = nullptr;
    servers::PlexTvdbNoticeCard* m_tvdbNotice = nullptr;
    QLabel* m_panel = nullptr;
    QLabel* m_localPanel = nullptr;
    MatchIdChips* m_serverIds = nullptr;
    MatchIdChips* m_localIds = nullptr;
    KitButton* m_fix = nullptr;
    KitButton* m_ignore = nullptr;
    KitButton* m_recheck = nullptr;
    KitButton* m_open = nullptr;
    KitButton* m_reveal = nullptr;  // with a local path only
    KitButton* m_copyPath = nullptr;
    IconButton* m_copyServerTitle = nullptr;
    IconButton* m_copyExpectedTitle = nullptr;
    KitButton* m_autoFix = nullptr;
    KitButton* m_pull = nullptr;
    KitButton* m_ignoredToggle = nullptr;
    KitButton* m_reviewPush = nullptr;
    std::unique_ptr<IssueList> m_openWatch;
    int m_fixableOpen = 0;
    QPointer<ReviewPushDialog> m_reviewDialog;
    QWidget* m_settingsRow = nullptr;
    QWidget* m_auditKindRow = nullptr;
    QList<KitButton*> m_auditKindChoices;  // All, Movies, TV
    QString m_auditKind = QStringLiteral("All");
    ToggleSwitch* m_autoRun = nullptr;
    QLabel* m_lastAutoRun = nullptr;
    ToggleSwitch* m_deepVerify = nullptr;
    KitLabel* m_needsOnline = nullptr;
    bool m_autoRunEnabled = true;
    std::optional<QDateTime> m_lastAutoRunAt;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listArea = nullptr;
    QWidget* m_noticeHost = nullptr;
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
    QList<DisagreementAdvice> m_comparisonAdvice;  // one per m_comparison issue
    quint64 m_comparisonReads = 0;                 // the newest read's number
    std::optional<DisagreementKind> m_kindFilter;
    QWidget* m_tiles = nullptr;
    QList<KitButton*> m_kindTiles;
    KitButton* m_everyKind = nullptr;
    QLineEdit* m_filterText = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel::matchcheck
