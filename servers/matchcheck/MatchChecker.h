// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker's state holder: lives for the whole program run, so an
// audit started from its screen goes on when the screen closes. Every change
// publishes a new state record; publications of progress and of live issues
// come at most once per 200 ms each.

#include "servers/matchcheck/AuditSnapshot.h"
#include "servers/matchcheck/LibraryComparison.h"
#include "servers/matchcheck/ServerAudit.h"
#include "servers/matchcheck/ServerFixes.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace pel {
class BackgroundJobGate;
class PreferencesAccess;
}

namespace pel::matchcheck {

enum class MatchCheckerTab { serverAudit, vsLocal };

// Why an audit finding leaves the list: the user let it be, or its match was
// changed on the server.
enum class AuditRemoval { dismissed, changedOnServer };

struct BackgroundTaskState {
    MatchCheckerTab tab = MatchCheckerTab::serverAudit;
    bool scanning = false;
    bool fixing = false;
    int done = 0;
    int total = 0;
    QString progressLabel;
    int lastScanServerItems = 0;
    int lastScanMatchedLocal = 0;
    QHash<qint64, QStringList> unmatchedSamples;
    QList<ServerMatchIssue> auditIssues;
    bool auditLoaded = false;
    int auditScanned = 0;
    int auditSkipped = 0;
    QHash<QString, QString> machineIds;
    QHash<QString, QString> serverBaseUrls;
    bool onlineChecksSkipped = false;
    bool deepVerify = false;
    std::optional<QDateTime> lastScanAt;
};

// A saved connection, with its client when PEL can ask it (Plex, Jellyfin or
// Emby with a token in the keyring).
struct SavedServer {
    qint64 id = 0;
    QString name;
    QString serverType;
    QString url;
    std::shared_ptr<servers::MediaServerConnection> connection;
};

}  // namespace pel::matchcheck
namespace pel::servers {
class ServerConnectionService;
}
namespace pel::matchcheck {

// Every saved connection; those of Plex, Jellyfin and Emby whose token is in
// the keyring with a connection made with their certificate settings, the
// others without one.
QCoro::Task<QList<SavedServer>> savedServersOf(pel::servers::ServerConnectionService& service);
// One connection per kind for the fixes, a later saved row of a kind
// replacing an earlier one.
QCoro::Task<ConnectionsByType> connectionsByTypeOf(pel::servers::ServerConnectionService& service);

struct MatchCheckerLinks {
    db::AppDatabase* database = nullptr;  // required
    // Keeps the last comparison scan's time and counts; none: not kept.
    PreferencesAccess* preferences = nullptr;
    // The saved connections in database order, those without a token or of
    // another kind left out; failures end the run.
    std::function<QCoro::Task<QList<SavedServer>>()> savedServers;  // required
    // The metadata service's identification; none: no online pass.
    IdentityLookup onlineLookup;
    std::function<bool()> onlineMode;  // none: on
    std::function<void(QString name, bool reachable)> recordReachability;
    std::function<QDateTime()> now;  // none: the system clock
    // The shared slots the background re-check runs in; none: it runs at once.
    BackgroundJobGate* gate = nullptr;
    NamingChoice naming;  // how suggested file names are written
    std::chrono::milliseconds publishSpacing{200};
    std::chrono::seconds unreachableMemory{120};
    // After a comparison scan: the library statistics are out of date; none: nothing.
    std::function<void()> statsChanged;
};

class MatchChecker : public QObject {
    Q_OBJECT
public:
    explicit MatchChecker(MatchCheckerLinks links, QObject* parent = nullptr);
    ~MatchChecker() override;

    const BackgroundTaskState& state() const { return m_state; }
    void setTab(MatchCheckerTab tab);
    void setStatsChanged(std::function<void()> changed) { m_links.statsChanged = std::move(changed); }
    void setDeepVerify(bool on);
    // The metadata service is made after the servers' wiring.
    void setOnlineLookup(IdentityLookup lookup, std::function<bool()> onlineMode)
    {
        m_links.onlineLookup = std::move(lookup);
        m_links.onlineMode = std::move(onlineMode);
    }

    // `deep` none: the state's switch. A named server keeps the other
    // servers' issues; a run over all starts empty.
    QCoro::Task<AuditRunResult> runAudit(std::optional<bool> deep = std::nullopt, bool incremental = true,
                                         std::optional<QString> onlyServer = std::nullopt);
    // Pairs every server file with its library row and stores the
    // disagreements; `issues` are those added, `cleared` those cleared, and
    // `error` one line per server that failed.
    QCoro::Task<AuditRunResult> scanAgainstLibrary();
    // The stored audit into the state; false when none or on failure (logged).
    QCoro::Task<bool> loadAuditCache();
    // Re-checks the listed items of each server in depth; the number of
    // issues found fixed and removed.
    QCoro::Task<int> recheckFlaggedInBackground();
    // The background re-check, at most once every 10 minutes per run; false
    // when it was not started.
    bool recheckFlaggedIfDue();
    // A re-check is under way (two never overlap).
    bool isRechecking() const { return m_rechecking; }
    // The issues of the same file and server item leave the list; the stored
    // snapshot loses them in the background (failures logged). A match changed
    // on the server also forgets the items' fingerprints, so the next audit
    // looks at them again even when an undo has put their old match back.
    void removeAuditIssue(const ServerMatchIssue& issue, AuditRemoval why = AuditRemoval::dismissed);
    void removeAuditIssues(const QList<ServerMatchIssue>& issues, AuditRemoval why = AuditRemoval::dismissed);
    // Audits the one item again in depth against its server; true when it
    // now matches. The list changes only when the check ran to its end;
    // failures (no such server, item gone) propagate.
    QCoro::Task<bool> recheckIssueOnServer(ServerMatchIssue issue);
    void setFixing(bool on);

    // The saved server of that name, else the first of that kind; none when
    // neither is saved with a token. Failures to read the rows propagate.
    QCoro::Task<std::shared_ptr<servers::MediaServerConnection>> connectionForServer(QString serverName,
                                                                                     QString serverType);
    // The saved server of exactly that name with a token, else none.
    QCoro::Task<std::shared_ptr<servers::MediaServerConnection>> connectionForServerName(QString serverName);
    // True while the server reports a library scan or a metadata refresh;
    // false on any failure (logged).
    QCoro::Task<bool> isServerScanning(QString serverName, QString serverType);
    // True when the server accepted a library scan; false without a
    // connection or on its failure (logged).
    QCoro::Task<bool> startServerLibraryScan(QString serverName, QString serverType);

    // False without a request when the server failed less than 120 s ago.
    QCoro::Task<bool> ensureServerReachable(QString name, std::shared_ptr<servers::MediaServerConnection> connection);

    // The last comparison scan's time and counts, from the preferences.
    void restoreLastScanStats();
    // The job gate is the program's, made before the database.
    void setGate(BackgroundJobGate* gate) { m_links.gate = gate; }
    // The preferences are made after the servers' wiring.
    void setPreferences(PreferencesAccess* preferences)
    {
        m_links.preferences = preferences;
        restoreLastScanStats();
    }

signals:
    void stateChanged();

private:
    struct AuditRun;
    QCoro::Task<bool> auditServerOfRun(SavedServer server, std::shared_ptr<AuditRun> run);
    void publish(const std::function<void(BackgroundTaskState&)>& change);
    QDateTime now() const;
    bool spacingPassed(QDateTime& last) const;

    MatchCheckerLinks m_links;
    BackgroundTaskState m_state;
    QDateTime m_lastProgress;
    QHash<QString, QDateTime> m_unreachableSince;
    std::optional<QDateTime> m_lastRecheck;
    bool m_rechecking = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The scheduler's daily "server_audit" job: the audit with deep verify off;
// a run that reports an error fails the job with it. The count is the
// number of issues the audit holds.
std::function<QCoro::Task<std::optional<qint64>>()> serverAuditJobBody(MatchChecker* checker);

}  // namespace pel::matchcheck
