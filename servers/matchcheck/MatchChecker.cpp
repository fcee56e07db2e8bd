// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/MatchChecker.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"
#include "servers/health/ServerConnectionService.h"

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <map>

namespace pel::matchcheck {

namespace {

// Checks what media servers say about their files, once against lookups by file name and online,
// once against the library database, and keeps progress and findings in one observable state. A
// run takes the saved servers one after another, reaches and lists each, and passes its items to
// the checks; state changes go through publish, which signals them. The audit also stores a
// snapshot that incremental runs, the cache load and the removal of issues build on. The
// coroutines share the flag m_alive and test it after waiting, before they touch the checker
// again.
const QString kLog = QStringLiteral("MatchChecker");
constexpr IntPreference kLastScanAt{"match_checker_last_scan_at"};
constexpr IntPreference kLastScanItems{"match_checker_last_scan_server_items"};
constexpr IntPreference kLastScanMatched{"match_checker_last_scan_matched_local"};

}  // namespace

// One server's issues of a run, by server file path.
struct AuditServerIssues {
    // Keyed by path, so a file has at most one finding here and a later verdict on it replaces or
    // erases the earlier one. The map is sorted, so the findings are listed in path order.
    std::map<QString, ServerMatchIssue> byPath;
    // Starts invalid, which spacingPassed takes as passed, so the first finding of a server is
    // shown at once.
    QDateTime lastFlush;
};

QCoro::Task<QList<SavedServer>> savedServersOf(servers::ServerConnectionService& service)
{
    const QList<db::ServerConnectionRow> rows = co_await service.database().allServerConnections();
    QList<SavedServer> out;
    for (const db::ServerConnectionRow& row : rows) {
        // A row that cannot be asked stays listed without a connection, so a
        // re-check can say why: no token, or a kind PEL does not speak.
        std::unique_ptr<servers::MediaServerConnection> made;
        if (row.serverType == u"plex" || row.serverType == u"jellyfin" || row.serverType == u"emby")
            made = co_await service.createServerConnection(row);
        out.append(SavedServer{row.id, row.name, row.serverType, row.url, std::move(made)});
    }
    co_return out;
}

// Servers without a connection are left out here, while savedServersOf keeps them in its list.
QCoro::Task<ConnectionsByType> connectionsByTypeOf(servers::ServerConnectionService& service)
{
    const QList<SavedServer> saved = co_await savedServersOf(service);
    ConnectionsByType out;
    for (const SavedServer& server : saved)
        if (server.connection)
            out.insert(server.serverType, server.connection);
    co_return out;
}

MatchChecker::MatchChecker(MatchCheckerLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links)), m_lastProgress(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    restoreLastScanStats();
}

// The time of the last scan decides: without it nothing is restored, even if counts are stored.
// With it, a missing count reads as 0. The values are those that scanAgainstLibrary saves after a
// run without errors.
void MatchChecker::restoreLastScanStats()
{
    if (!m_links.preferences)
        return;
    const std::optional<qint64> at = kLastScanAt.stored(*m_links.preferences);
    if (!at)
        return;
    const int items = int(kLastScanItems.stored(*m_links.preferences).value_or(0));
    const int matched = int(kLastScanMatched.stored(*m_links.preferences).value_or(0));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(*at);
    publish([&](BackgroundTaskState& s) {
        s.lastScanAt = when;
        s.lastScanServerItems = items;
        s.lastScanMatchedLocal = matched;
    });
}

// Coroutines that are still waiting hold their own reference to this flag, so it outlives the
// checker and tells them not to use its members when they resume.
MatchChecker::~MatchChecker()
{
    *m_alive = false;
}

// Time comes from the link when one is set, so that spacing, memory of failures and time stamps
// all follow the same replaceable clock.
QDateTime MatchChecker::now() const
{
    return m_links.now ? m_links.now() : QDateTime::currentDateTimeUtc();
}

// Limits how often something is published. The caller's time moves forward only when the answer is
// true, so refused calls do not push the next publication back. With a spacing of 200 ms and a
// last time of 1000, a call at 1150 is refused and leaves 1000 in place, and a call at 1200 passes
// and sets 1200.
bool MatchChecker::spacingPassed(QDateTime& last) const
{
    const QDateTime at = now();
    if (last.isValid() && last.msecsTo(at) < m_links.publishSpacing.count())
        return false;
    last = at;
    return true;
}

// The change works on a copy, so the current state stays whole if it throws, and receivers of the
// signal see only the finished state. The function is called before publish returns, which is why
// callers may pass lambdas that capture their locals by reference.
void MatchChecker::publish(const std::function<void(BackgroundTaskState&)>& change)
{
    BackgroundTaskState next = m_state;
    change(next);
    m_state = std::move(next);
    emit stateChanged();
}

void MatchChecker::setTab(MatchCheckerTab tab)
{
    publish([tab](BackgroundTaskState& s) { s.tab = tab; });
}

// Ignored during a scan or a fix, so the option shown does not change under running work.
void MatchChecker::setDeepVerify(bool on)
{
    if (state().scanning || state().fixing)
        return;
    publish([on](BackgroundTaskState& s) { s.deepVerify = on; });
}

// Tests the connection unless the same server name failed a short while ago; then it answers false
// without asking the server or reporting through recordReachability. A skip does not renew the
// stored failure time, so the block ends by itself. With a memory of 60000 ms, a call 59999 ms
// after the failure is skipped and one at 60000 ms tests again.
QCoro::Task<bool> MatchChecker::ensureServerReachable(QString name,
                                                      std::shared_ptr<servers::MediaServerConnection> connection)
{
    const QDateTime at = now();
    const auto failed = m_unreachableSince.constFind(name);
    if (failed != m_unreachableSince.constEnd() &&
        failed->msecsTo(at) < std::chrono::milliseconds(m_links.unreachableMemory).count()) {
        logLine(kLog, QStringLiteral("skipping %1 — recently confirmed unreachable").arg(name));
        co_return false;
    }
    const std::shared_ptr<bool> alive = m_alive;
    bool reachable = false;
    // An exception from the test counts as unreachable, so callers see one kind of failure and can
    // go on with the next server.
    try {
        reachable = co_await connection->testConnection();
    } catch (const std::exception&) {
        reachable = false;
    }
    if (!*alive)
        co_return false;
    // A success forgets the earlier failure. A failure is stamped with the time after the test,
    // not the time it began, so a slow timeout does not use up part of the waiting period.
    if (reachable)
        m_unreachableSince.remove(name);
    else
        m_unreachableSince.insert(name, now());
    if (m_links.recordReachability)
        m_links.recordReachability(name, reachable);
    if (!reachable)
        logLine(kLog, QStringLiteral("cannot reach ") + name);
    co_return reachable;
}

// What one audit run gathers across its servers.
struct MatchChecker::AuditRun {
    // Taken before the state is cleared, because a server whose listing fails gets its findings
    // back from here.
    QList<ServerMatchIssue> before;  // the findings as the run started
    // Grows server by server and becomes the final list. In a run for one server it starts with
    // the findings of the others.
    QList<ServerMatchIssue> runIssues;
    // By server name and filled for Plex servers only; the other kinds get an entry in baseUrls
    // instead.
    QHash<QString, QString> machineIds;
    QHash<QString, QString> baseUrls;
    // Filled only in an incremental run that finds a snapshot; otherwise it stays empty.
    QHash<QString, QString> stored;  // the stored snapshot's fingerprints
    QSet<QString> flagged;
    // Handed into the preparation of each server and taken back from it, then written to the
    // snapshot at the end of the run.
    QHash<QString, QString> fingerprints;
    IdentityLookup local;
    IdentityLookup online;
    bool onlineMode = false;
    bool deep = false;
    bool incremental = false;
    int examined = 0;
    int withoutPath = 0;
    int unchanged = 0;
    // Counts servers that were listed and checked, not those that were unreachable or failed to
    // list.
    int audited = 0;
    QStringList errors;
};

// One server of an audit run: reached, listed and checked, its findings
// added to the run's; a server that cannot be listed keeps its last ones.
QCoro::Task<bool> MatchChecker::auditServerOfRun(SavedServer server, std::shared_ptr<AuditRun> run)
{
    // The copy keeps the flag readable after the checker is destroyed. In this method false is
    // returned only when that has happened; an unreachable or unreadable server returns true, so
    // the run goes on.
    const std::shared_ptr<bool> alive = m_alive;
    const bool reachable = co_await ensureServerReachable(server.name, server.connection);
    if (!*alive)
        co_return false;
    if (!reachable)
        co_return true;
    if (auto* plex = dynamic_cast<servers::PlexConnection*>(server.connection.get())) {
        const std::optional<QString> machine = co_await readPlexMachineIdentifier(*plex);
        if (!*alive)
            co_return false;
        if (machine)
            run->machineIds.insert(server.name, *machine);
    } else {
        run->baseUrls.insert(server.name, server.url);
    }
    const QString name = server.name;
    publish([name](BackgroundTaskState& s) { s.progressLabel = name; });

    QList<servers::MediaServerItem> items;
    std::optional<QString> readError;
    try {
        items = co_await collectServerItems(*server.connection);
    } catch (const std::exception& e) {
        readError = errorText(e);
    }
    if (!*alive)
        co_return false;
    // A server that cannot be listed keeps its last findings; the others go on.
    if (readError) {
        logLine(kLog, QStringLiteral("reading %1 failed: %2").arg(name, *readError));
        // The error is collected instead of thrown. It ends up in the result of the run, while the
        // other servers are still audited and the snapshot is still stored.
        run->errors << name + QStringLiteral(": ") + *readError;
        for (const ServerMatchIssue& issue : run->before)
            if (issue.serverName == name)
                run->runIssues.append(issue);
        co_return true;
    }
    // The fingerprints and the incremental rule over every item run on a pool thread.
    std::function<PreparedItems()> preparing = [all = std::move(items), seen = std::move(run->fingerprints),
                                                stored = run->stored, flagged = run->flagged,
                                                incremental = run->incremental]() mutable {
        return prepareAuditItems(std::move(all), std::move(seen), stored, flagged, incremental);
    };
    // The run's fingerprints were moved into the job, so they are missing from the run until the
    // next lines put them back. Servers of one run therefore have to be audited one after another;
    // two at a time would lose each other's entries.
    PreparedItems prepared = co_await runInPool(std::move(preparing));
    if (!*alive)
        co_return false;
    run->fingerprints = std::move(prepared.fingerprints);
    run->unchanged += prepared.unchanged;
    // From here on the list holds only the items the preparation selected; those it found
    // unchanged are just counted.
    items = std::move(prepared.toCheck);
    auto perServer = std::make_shared<AuditServerIssues>();
    // Holds a copy of the run's findings as they were before this server, so each publication is
    // that list plus the current content of byPath. Adding this server's findings to the run while
    // flush is in use would not show up here, which is why that happens after the last pass.
    const std::function<void(bool)> flush = [this, perServer, runIssues = run->runIssues](bool force) {
        if (!force && !spacingPassed(perServer->lastFlush))
            return;
        // A forced flush skips the spacing test but still sets the time, so the next unforced one
        // waits its full interval.
        if (force)
            perServer->lastFlush = now();
        QList<ServerMatchIssue> shown = runIssues;
        for (const auto& [path, issue] : perServer->byPath)
            shown.append(issue);
        publish([&shown](BackgroundTaskState& s) {
            s.auditIssues = shown;
            s.auditLoaded = true;
        });
    };
    // Called for items in both passes, with the later verdict winning. If the local pass flags a
    // file and the online pass finds nothing wrong with it, the erase returns 1 and the shorter
    // list is published. A file that had no entry gives 0 and causes no publication.
    const ItemVerdict onItem = [this, perServer, flush, name](const servers::MediaServerItem& item,
                                                              const std::optional<ServerMatchFinding>& f) {
        // Findings are stored by path, so an item without one has no place to go.
        if (!item.filePath || item.filePath->isEmpty())
            return;
        bool changed = false;
        if (f && f->issueType) {
            perServer->byPath.insert_or_assign(*item.filePath, issueFromAuditFinding(*f, name, now()));
            changed = true;
        } else {
            changed = perServer->byPath.erase(*item.filePath) > 0;
        }
        if (changed)
            flush(false);
    };
    const ProgressReport progress = [this](int done, int total) {
        // The first steps and the final one are shown without regard to spacing, so the display
        // starts at once and reaches its end. With a total of 500, the values 0, 1 and 500 always
        // pass, and 2 to 499 only when enough time has gone by.
        if (done >= 2 && done < total && !spacingPassed(m_lastProgress))
            return;
        m_lastProgress = now();
        publish([done, total](BackgroundTaskState& s) {
            s.done = done;
            s.total = total;
        });
    };
    // The first pass uses only the local lookup and is never deep, so findings appear before any
    // online request is made. The run's deep option is given to the online pass alone.
    AuditPassCounts counts = co_await auditServer(items, run->local, onItem, progress, false, true);
    if (!*alive)
        co_return false;
    // Publishes what the spacing held back before the label changes to the online checks.
    flush(true);
    if (run->onlineMode) {
        publish([name](BackgroundTaskState& s) { s.progressLabel = name + QStringLiteral(" — online checks"); });
        // The counts are replaced, not added, because both passes go over the same items: 300
        // files checked twice are still reported as 300.
        counts = co_await auditServer(items, run->online, onItem, progress, run->deep, true);
        if (!*alive)
            co_return false;
    }
    ++run->audited;
    run->examined += counts.examined;
    run->withoutPath += counts.skipped;
    // Done once after both passes, so a finding the online pass withdrew does not enter the run's
    // list.
    for (const auto& [path, issue] : perServer->byPath)
        run->runIssues.append(issue);
    const QList<ServerMatchIssue> shown = run->runIssues;
    publish([&shown](BackgroundTaskState& s) { s.auditIssues = shown; });
    co_await releaseInPool(std::move(items));
    if (!*alive)
        co_return false;
    co_return true;
}

// Audits all saved servers or just the named one, and returns the size of the whole resulting
// list, not the number of new findings. Errors of single servers are joined line by line in the
// result; an exception that ends the run gives zero counts and its text. The early returns happen
// only once the checker is gone, so they need not reset the scanning flag.
QCoro::Task<AuditRunResult> MatchChecker::runAudit(std::optional<bool> deepFlag, bool incremental,
                                                   std::optional<QString> onlyServer)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool deep = deepFlag.value_or(m_state.deepVerify);
    const auto run = std::make_shared<AuditRun>();
    // Has to come before the publication below, which empties the list in a full run.
    run->before = m_state.auditIssues;
    run->deep = deep;
    run->incremental = incremental;
    publish([incremental](BackgroundTaskState& s) {
        s.scanning = true;
        s.done = 0;
        s.total = 0;
        s.auditScanned = 0;
        s.auditSkipped = 0;
        s.onlineChecksSkipped = false;
        // An incremental run leaves the old findings on display while it works; a full run starts
        // from an empty list.
        if (incremental) {
            s.progressLabel = QStringLiteral("checking what changed…");
        } else {
            s.auditIssues.clear();
            s.progressLabel.clear();
        }
    });
    // Called after the catch block, so the scanning flag is cleared after a success and after an
    // exception alike.
    const std::function<void()> finish = [this] {
        publish([](BackgroundTaskState& s) {
            s.scanning = false;
            s.progressLabel.clear();
        });
    };

    // A run for one server rebuilds the whole list, so the findings, machine identifiers and base
    // URLs of the others are carried over first. Without this they would vanish from the state and
    // from the snapshot.
    if (onlyServer) {
        for (const ServerMatchIssue& issue : run->before)
            if (issue.serverName != *onlyServer)
                run->runIssues.append(issue);
        run->machineIds = m_state.machineIds;
        run->baseUrls = m_state.serverBaseUrls;
    }
    AuditRunResult result;
    try {
        if (incremental) {
            const std::optional<AuditSnapshot> snapshot = co_await loadAuditSnapshot(*m_links.database);
            if (!*alive)
                co_return result;
            if (snapshot) {
                run->stored = snapshot->audited;
                run->flagged = flaggedItemIds(*snapshot);
            }
        }
        if (onlyServer)
            run->fingerprints = run->stored;

        std::shared_ptr<const LocalFileNameLookup> table = co_await readLocalFileNameLookup(*m_links.database, alive);
        if (!*alive)
            co_return result;
        run->local = asLookup(table);
        run->online = lookupLocalThenOnline(run->local, m_links.onlineLookup);
        // Online checks need both a lookup to ask and permission to use it. Without an onlineMode
        // link permission counts as given, but a missing lookup still turns them off.
        run->onlineMode = (m_links.onlineMode ? m_links.onlineMode() : true) && bool(m_links.onlineLookup);

        const QList<SavedServer> servers = co_await m_links.savedServers();
        if (!*alive)
            co_return result;
        for (const SavedServer& server : servers) {
            if (onlyServer && server.name != *onlyServer)
                continue;
            if (!server.connection)
                continue;
            const bool going = co_await auditServerOfRun(server, run);
            if (!going || !*alive)
                co_return result;
        }
        // Emptied before the table is handed over, so that a lookup still holding it cannot keep
        // it beyond the release.
        run->local = {};
        run->online = {};
        co_await releaseInPool(std::move(table));
        if (!*alive)
            co_return result;
        // True only when something was checked without online lookups. If no server could be
        // audited, nothing was skipped and the value stays false.
        const bool skippedOnline = !run->onlineMode && run->audited > 0;
        // The final results become visible here, but scanning stays true until the snapshot has
        // been written, so a recheck of flagged items cannot start in between.
        publish([&](BackgroundTaskState& s) {
            s.auditIssues = run->runIssues;
            s.auditScanned = run->examined;
            s.auditSkipped = run->withoutPath;
            s.auditLoaded = true;
            s.machineIds = run->machineIds;
            s.serverBaseUrls = run->baseUrls;
            s.onlineChecksSkipped = skippedOnline;
        });
        if (run->unchanged > 0)
            logLine(kLog, QStringLiteral("incremental audit re-checked %1 item(s), skipped %2 unchanged.")
                              .arg(run->examined)
                              .arg(run->unchanged));
        AuditSnapshot snapshot;
        snapshot.issues = run->runIssues;
        snapshot.machineIds = run->machineIds;
        snapshot.serverBaseUrls = run->baseUrls;
        snapshot.onlineChecksSkipped = skippedOnline;
        // Moved, not copied, since the run does not use its fingerprints after this point.
        snapshot.audited = std::move(run->fingerprints);
        snapshot.scanned = run->examined;
        snapshot.skipped = run->withoutPath;
        co_await releaseInPool(std::make_pair(std::move(run->stored), std::move(run->flagged)));
        if (!*alive)
            co_return result;
        // Storing is secondary to the audit: a failure is logged, and the findings already
        // published and the returned count stand.
        try {
            co_await storeAuditSnapshot(*m_links.database, std::move(snapshot), now());
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("persist audit cache failed: ") + errorText(e));
        }
        if (!*alive)
            co_return result;
        result.issues = int(run->runIssues.size());
        if (!run->errors.isEmpty())
            result.error = run->errors.join(QLatin1Char('\n'));
    } catch (const std::exception& e) {
        if (!*alive)
            co_return result;
        result = AuditRunResult{0, 0, errorText(e)};
    }
    finish();
    co_return result;
}

// Compares each reachable server with the library and writes the differences as stored issues,
// without touching the audit's own list. In the result, issues counts newly added rows only,
// unlike runAudit, which returns the size of its list. Rows that were merely updated are in
// neither count.
QCoro::Task<AuditRunResult> MatchChecker::scanAgainstLibrary()
{
    const std::shared_ptr<bool> alive = m_alive;
    publish([](BackgroundTaskState& s) {
        s.scanning = true;
        s.done = 0;
        s.total = 0;
        s.progressLabel.clear();
        s.lastScanServerItems = 0;
        s.lastScanMatchedLocal = 0;
        s.unmatchedSamples.clear();
    });
    AuditRunResult result;
    try {
        const QList<SavedServer> servers = co_await m_links.savedServers();
        if (!*alive)
            co_return result;
        // Counts every saved server, even one without a connection. With two Plex servers, one of
        // them lacking a token, the count is 2, so the scan of the other does not clear issues
        // that may belong to the first.
        QHash<QString, int> kinds;
        for (const SavedServer& server : servers)
            ++kinds[server.serverType];
        QStringList errors;
        int items = 0;
        int matched = 0;
        QHash<qint64, QStringList> samples;
        for (const SavedServer& server : servers) {
            if (!server.connection)
                continue;
            const bool reachable = co_await ensureServerReachable(server.name, server.connection);
            if (!*alive)
                co_return result;
            if (!reachable)
                continue;
            const QString name = server.name;
            publish([name](BackgroundTaskState& s) { s.progressLabel = name; });
            const std::function<void(int, int)> progress = [this](int done, int total) {
                if (done >= 2 && done < total && !spacingPassed(m_lastProgress))
                    return;
                m_lastProgress = now();
                publish([done, total](BackgroundTaskState& s) {
                    s.done = done;
                    s.total = total;
                });
            };
            const ComparisonResult compared =
                co_await compareServerWithLibrary(*m_links.database, *server.connection, m_links.naming, progress);
            if (!*alive)
                co_return result;
            if (!compared.unmatchedSamples.isEmpty())
                samples.insert(server.id, compared.unmatchedSamples);
            // Stays empty after a comparison error too: the findings that were made are still
            // applied, but an incomplete listing must not clear issues merely because it did not
            // see them.
            std::optional<QString> soleKind;
            if (!compared.error && kinds.value(server.serverType) == 1)
                soleKind = server.serverType;
            const AppliedFindings applied =
                co_await applyComparisonFindings(*m_links.database, compared.findings, name, soleKind, now());
            if (!*alive)
                co_return result;
            result.issues += applied.added;
            result.cleared += applied.cleared;
            if (compared.error)
                errors << name + QStringLiteral(": ") + *compared.error;
            items += compared.serverItems;
            matched += compared.matched;
        }
        const bool clean = errors.isEmpty();
        const QDateTime at = now();
        // The counts are shown even after errors, but the scan time moves only when no server
        // reported one. The same condition guards the stored values below, so a restart shows the
        // last scan without errors.
        publish([&](BackgroundTaskState& s) {
            s.lastScanServerItems = items;
            s.lastScanMatchedLocal = matched;
            s.unmatchedSamples = samples;
            if (clean)
                s.lastScanAt = at;
        });
        if (clean && m_links.preferences) {
            PreferencesAccess* preferences = m_links.preferences;
            try {
                co_await kLastScanAt.store(*preferences, at.toMSecsSinceEpoch());
                co_await kLastScanItems.store(*preferences, qint64(items));
                co_await kLastScanMatched.store(*preferences, qint64(matched));
            } catch (const std::exception& e) {
                logLine(kLog, QStringLiteral("saving the scan statistics failed: ") + errorText(e));
            }
            if (!*alive)
                co_return result;
        }
        if (!clean)
            result.error = errors.join(QLatin1Char('\n'));
        // The scan may have changed what the statistics count.
        if (m_links.statsChanged)
            m_links.statsChanged();
    } catch (const std::exception& e) {
        if (!*alive)
            co_return result;
        // Replaces the whole result, so issues added for earlier servers are not counted when the
        // scan as a whole fails, though their rows were already written.
        result = AuditRunResult{0, 0, errorText(e)};
    }
    publish([](BackgroundTaskState& s) {
        s.scanning = false;
        s.progressLabel.clear();
    });
    co_return result;
}

// Fills the state from the stored snapshot, so earlier findings can be shown without asking a
// server. It returns false and leaves the state as it is when there is no snapshot or reading it
// fails; a failure is only logged.
QCoro::Task<bool> MatchChecker::loadAuditCache()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const std::optional<AuditSnapshot> snapshot = co_await readStoredAuditSnapshot(*m_links.database);
        if (!*alive || !snapshot)
            co_return false;
        publish([&snapshot](BackgroundTaskState& s) {
            s.auditIssues = snapshot->issues;
            s.auditLoaded = true;
            s.auditScanned = snapshot->scanned;
            s.auditSkipped = snapshot->skipped;
            s.machineIds = snapshot->machineIds;
            s.serverBaseUrls = snapshot->serverBaseUrls;
            s.onlineChecksSkipped = snapshot->onlineChecksSkipped;
        });
        co_return true;
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("load audit cache failed: ") + errorText(e));
        co_return false;
    }
}

// Checks the flagged items again and removes those that no longer disagree; returns how many
// issues went. It does not start while a scan, a fix or another recheck is running. Whatever
// cannot be checked, because the server has no connection, cannot be listed or no longer has the
// item, stays flagged.
QCoro::Task<int> MatchChecker::recheckFlaggedInBackground()
{
    if (m_rechecking || m_state.scanning || m_state.fixing || m_state.auditIssues.isEmpty())
        co_return 0;
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because the list may change while this coroutine waits. Removal later filters the
    // list as it is then, so changes made in the meantime are kept.
    const QList<ServerMatchIssue> flagged = m_state.auditIssues;
    // Set before the first wait, so a second call cannot slip past the test above.
    m_rechecking = true;
    int cleared = 0;
    try {
        const std::shared_ptr<const LocalFileNameLookup> table =
            co_await readLocalFileNameLookup(*m_links.database, alive);
        if (!*alive)
            co_return 0;
        const IdentityLookup local = asLookup(table);
        const bool online = !m_links.onlineMode || m_links.onlineMode();
        const IdentityLookup lookup = online ? lookupLocalThenOnline(local, m_links.onlineLookup) : local;
        // The issues by server, in the order each server first appears.
        QStringList order;
        // Grouping lets each server be listed once for all its issues. The hash has no useful
        // order, so the order of first appearance is kept beside it.
        QHash<QString, QList<ServerMatchIssue>> groups;
        for (const ServerMatchIssue& issue : flagged) {
            const QString group = issue.serverName + QLatin1Char('|') + issue.serverType;
            if (!groups.contains(group))
                order << group;
            groups[group] << issue;
        }
        for (const QString& group : order) {
            const QList<ServerMatchIssue>& issues = groups[group];
            const std::shared_ptr<servers::MediaServerConnection> connection =
                co_await connectionForServer(issues.front().serverName, issues.front().serverType);
            if (!*alive)
                co_return 0;
            if (!connection)
                continue;
            QList<servers::MediaServerItem> all;
            bool listed = true;
            try {
                all = co_await collectServerItems(*connection);
            } catch (const std::exception& e) {
                listed = false;
                logLine(kLog, QStringLiteral("background recheck could not list ") + issues.front().serverName +
                                  QStringLiteral(": ") + errorText(e));
            }
            if (!*alive)
                co_return 0;
            if (!listed)
                continue;
            // Two ways to find an issue's item. The identifier is tried first, since several items
            // can share one file; the path serves issues without an identifier or whose identifier
            // is no longer listed. When items share a path, the last one listed is kept in byPath.
            QHash<QString, servers::MediaServerItem> byGuid, byPath;
            for (const servers::MediaServerItem& item : all) {
                if (item.serverGuid && !item.serverGuid->isEmpty())
                    byGuid.insert(*item.serverGuid, item);
                if (item.filePath && !item.filePath->isEmpty())
                    byPath.insert(*item.filePath, item);
            }
            QList<servers::MediaServerItem> toCheck;
            QSet<QString> checkedKeys;
            QList<QPair<QString, ServerMatchIssue>> noted;  // item key, issue
            for (const ServerMatchIssue& issue : issues) {
                const QString guid = issue.serverGuid.value_or(QString());
                std::optional<servers::MediaServerItem> item;
                if (!guid.isEmpty() && byGuid.contains(guid))
                    item = byGuid.value(guid);
                else if (byPath.contains(issue.filePath))
                    item = byPath.value(issue.filePath);
                if (!item)
                    continue;
                // Identifier if there is one, otherwise the path. The verdict handler below must
                // build its key by the same rule, or a flagged item would not be recognised and
                // its issues would be dropped.
                const QString key = item->serverGuid && !item->serverGuid->isEmpty()
                                        ? *item->serverGuid
                                        : item->filePath.value_or(QString());
                // An item is checked once even if several issues point to it, while each issue is
                // noted. Two issues with the same identifier give one check, and both stay or both
                // go.
                if (!checkedKeys.contains(key)) {
                    checkedKeys.insert(key);
                    toCheck << *item;
                }
                noted.append({key, issue});
            }
            if (toCheck.isEmpty())
                continue;
            // The handler below refers to this local set directly. That holds because auditServer
            // is awaited here, so the set exists until the checks are done.
            QSet<QString> stillFlagged;
            const ItemVerdict onItem = [&stillFlagged](const servers::MediaServerItem& item,
                                                       const std::optional<ServerMatchFinding>& finding) {
                if (finding && finding->issueType)
                    stillFlagged.insert(item.serverGuid && !item.serverGuid->isEmpty()
                                            ? *item.serverGuid
                                            : item.filePath.value_or(QString()));
            };
            co_await auditServer(toCheck, lookup, onItem);
            if (!*alive)
                co_return 0;
            QList<ServerMatchIssue> fixed;
            for (const auto& [key, issue] : noted)
                if (!stillFlagged.contains(key))
                    fixed << issue;
            if (fixed.isEmpty())
                continue;
            // The list shrinks server by server; the stored results follow in the background.
            removeAuditIssues(fixed);
            cleared += int(fixed.size());
        }
        if (cleared > 0)
            logLine(kLog, QStringLiteral("background recheck cleared %1 already-fixed row(s)").arg(cleared));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("MatchChecker.recheckFlaggedInBackground"), errorText(e));
    }
    // Placed after the catch, so an exception cannot leave the flag set and block later rechecks.
    // The early returns after a wait need no reset, since the checker no longer exists then.
    if (*alive)
        m_rechecking = false;
    co_return cleared;
}

// Starts a recheck if more than ten minutes have passed since the last start; true means started
// or queued, not that anything was cleared. The limit is 600000 ms and included: at exactly 600000
// the answer is false, at 600001 it is true.
bool MatchChecker::recheckFlaggedIfDue()
{
    const QDateTime at = now();
    if (m_lastRecheck && m_lastRecheck->msecsTo(at) <= 10 * 60 * 1000)
        return false;
    // Set before the work begins, so a recheck that ends at once, for instance because a scan is
    // running, also uses up the interval.
    m_lastRecheck = at;
    if (!m_links.gate) {
        // Not awaited: the task starts running with the call and continues by itself, and it
        // handles its own exceptions.
        recheckFlaggedInBackground();
        return true;
    }
    // In one slot of the job gate; the checker may be gone by the time the slot is free.
    QPointer<MatchChecker> self(this);
    m_links.gate->run<int>([self]() -> QCoro::Task<int> {
        if (!self)
            co_return 0;
        const int cleared = co_await self->recheckFlaggedInBackground();
        co_return cleared;
    });
    return true;
}

void MatchChecker::setFixing(bool on)
{
    publish([on](BackgroundTaskState& s) { s.fixing = on; });
}

namespace {

// Path and identifier must both agree, so two items in one file remain separate issues. A missing
// identifier equals an empty one.
bool sameAuditItem(const ServerMatchIssue& a, const ServerMatchIssue& b)
{
    return a.filePath == b.filePath && a.serverGuid.value_or(QString()) == b.serverGuid.value_or(QString());
}

// The snapshot text without the issues of those items (and, with
// `forgetAudited`, without their fingerprints); none when nothing went.
std::optional<QString> snapshotWithout(const QString& text, const QList<ServerMatchIssue>& gone, bool forgetAudited)
{
    // Works only on its arguments, which lets it run on a pool thread. A text that is not a JSON
    // object throws, and dropFromStoredSnapshot logs that without writing anything.
    std::optional<Json> doc = parseJson(text);
    if (!doc || !doc->is_object())
        throw PelError(QStringLiteral("the stored audit is not a JSON object"));
    bool dropped = false;
    if (forgetAudited && doc->contains("audited") && (*doc)["audited"].is_object()) {
        Json& audited = (*doc)["audited"];
        // The erase stands before the test of dropped, so it runs for each issue even after an
        // earlier one has succeeded. Issues without an identifier have no key to look up and are
        // passed over.
        for (const ServerMatchIssue& g : gone)
            if (g.serverGuid && !g.serverGuid->isEmpty())
                dropped = audited.erase(toJsonString(*g.serverGuid)) > 0 || dropped;
    }
    // Without a list of issues only removed fingerprints can have changed the text.
    if (!doc->contains("issues") || !(*doc)["issues"].is_array())
        return dropped ? std::optional<QString>(QString::fromUtf8(dumpJson(*doc, -1))) : std::nullopt;
    Json kept = Json::array();
    for (const Json& entry : (*doc)["issues"]) {
        bool match = false;
        if (entry.is_object()) {
            const QString path = jsonText(entry, "filePath");
            // A missing identifier, or one that is not a string, reads as empty, so stored entries
            // are matched by the same rule as sameAuditItem uses for the list in memory.
            const QString guid = entry.contains("serverGuid") && entry["serverGuid"].is_string()
                                     ? jsonText(entry, "serverGuid")
                                     : QString();
            for (const ServerMatchIssue& g : gone)
                match = match || (g.filePath == path && g.serverGuid.value_or(QString()) == guid);
        }
        if (match)
            dropped = true;
        else
            kept.push_back(entry);
    }
    // Returning nothing spares the caller a write of an unchanged row.
    if (!dropped)
        return std::nullopt;
    (*doc)["issues"] = kept;
    return QString::fromUtf8(dumpJson(*doc, -1));
}

// `alive` is the checker's: its database may be gone once the pool is done.
QCoro::Task<> dropFromStoredSnapshot(db::AppDatabase& database, QList<ServerMatchIssue> gone, bool forgetAudited,
                                     std::shared_ptr<bool> alive)
{
    try {
        const QList<db::ServerAuditCache> rows = co_await database.selectRecords<db::ServerAuditCache>();
        if (!*alive || rows.isEmpty())
            co_return;
        // Text and key are copied out of the row, because the job runs on another thread and the
        // key is needed again after it to write the result back.
        const QString text = rows.front().resultsJson;
        const QString key = rows.front().serverKey;
        const std::function<std::optional<QString>()> job = [text, gone, forgetAudited] {
            return snapshotWithout(text, gone, forgetAudited);
        };
        const std::optional<QString> changed = co_await runInPool(job);
        if (!*alive || !changed)
            co_return;
        const QString results = *changed;
        co_await db::setAuditCacheResults(database, key, results);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("MatchChecker"), QStringLiteral("snapshot row removal failed: ") + errorText(e));
    }
}

}  // namespace

void MatchChecker::removeAuditIssue(const ServerMatchIssue& issue, AuditRemoval why)
{
    removeAuditIssues({issue}, why);
}

// The list in the state shrinks before this returns; the stored snapshot follows in a task nobody
// waits for, whose failure is only logged. An empty list changes nothing and sends no signal.
void MatchChecker::removeAuditIssues(const QList<ServerMatchIssue>& issues, AuditRemoval why)
{
    if (issues.isEmpty())
        return;
    QList<ServerMatchIssue> kept;
    for (const ServerMatchIssue& i : m_state.auditIssues) {
        bool gone = false;
        for (const ServerMatchIssue& g : issues)
            gone = gone || sameAuditItem(i, g);
        if (!gone)
            kept.append(i);
    }
    publish([&kept](BackgroundTaskState& s) { s.auditIssues = kept; });
    // Only an item changed on the server also loses its stored fingerprint. For other reasons the
    // fingerprint stays, as the item itself is the same as when it was audited.
    dropFromStoredSnapshot(*m_links.database, issues, why == AuditRemoval::changedOnServer, m_alive);
}

// Checks the item of one issue again and returns true when the last verdict has no finding. Unlike
// the background recheck, it throws if the server is not configured, has no connection or no
// longer lists the item, so that the caller can show the reason.
QCoro::Task<bool> MatchChecker::recheckIssueOnServer(ServerMatchIssue issue)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QList<SavedServer> servers = co_await m_links.savedServers();
    if (!*alive)
        co_return false;
    const SavedServer* server = nullptr;
    for (const SavedServer& s : servers)
        if (!server && s.name == issue.serverName)
            server = &s;
    // Tried only if no server has the issue's name, for example after a rename. A server with the
    // right name is kept even without a connection, so the error below names that server instead
    // of another of its kind being asked.
    for (const SavedServer& s : servers)
        if (!server && s.serverType == issue.serverType)
            server = &s;
    if (!server)
        throw PelError(QStringLiteral("No \"%1\" server (or %2) is configured. Reconnect it in Settings → Server "
                                      "Integrations.")
                           .arg(issue.serverName, issue.serverType));
    // The two causes of a missing connection are told apart by kind: one that savedServersOf makes
    // no connection for, or a supported one for which none could be made.
    if (!server->connection) {
        if (server->serverType != u"plex" && server->serverType != u"jellyfin" && server->serverType != u"emby")
            throw PelError(QStringLiteral("Unsupported server type \"%1\".").arg(server->serverType));
        throw PelError(QStringLiteral("No saved token for %1. Reconnect the server in Settings → Server Integrations.")
                           .arg(server->name));
    }
    const SavedServer chosen = *server;
    const std::shared_ptr<const LocalFileNameLookup> table = co_await readLocalFileNameLookup(*m_links.database, alive);
    if (!*alive)
        co_return false;
    const IdentityLookup local = asLookup(table);
    const bool online = !m_links.onlineMode || m_links.onlineMode();
    const IdentityLookup lookup = online ? lookupLocalThenOnline(local, m_links.onlineLookup) : local;
    const QList<servers::MediaServerItem> all = co_await collectServerItems(*chosen.connection);
    if (!*alive)
        co_return false;
    QList<servers::MediaServerItem> items;
    const QString guid = issue.serverGuid.value_or(QString());
    // The path is accepted as well as the identifier, so an item that got a new identifier on the
    // server is still found by its file.
    for (const servers::MediaServerItem& item : all)
        if ((!guid.isEmpty() && item.serverGuid == guid) || item.filePath == issue.filePath)
            items.append(item);
    if (items.isEmpty())
        throw PelError(QStringLiteral("Could not find this item on %1 anymore — it may have been removed, or its "
                                      "library path changed. Run a full audit to refresh.")
                           .arg(chosen.name));
    auto last = std::make_shared<std::optional<ServerMatchFinding>>();
    const ItemVerdict onItem = [last](const servers::MediaServerItem&, const std::optional<ServerMatchFinding>& f) {
        *last = f && f->issueType ? f : std::nullopt;
    };
    const ProgressReport noProgress;
    // This check is always deep, whatever the state's deepVerify says.
    co_await auditServer(items, lookup, onItem, noProgress, true, false);
    if (!*alive)
        co_return false;
    // Filters the list as it is after the waiting, not a copy from the start. The path alone
    // decides, so all findings of this file give way to at most one new one.
    QList<ServerMatchIssue> kept;
    for (const ServerMatchIssue& i : m_state.auditIssues)
        if (i.filePath != issue.filePath)
            kept.append(i);
    if (*last)
        kept.append(issueFromAuditFinding(**last, chosen.name, now()));
    publish([&kept](BackgroundTaskState& s) { s.auditIssues = kept; });
    co_return !last->has_value();
}

// Prefers the server of that name and falls back to the first one of the same kind. A server
// without a connection is passed over in both steps, and a null pointer means none is left. Only
// locals are used after the wait, so the alive flag is not needed.
QCoro::Task<std::shared_ptr<servers::MediaServerConnection>> MatchChecker::connectionForServer(QString serverName,
                                                                                               QString serverType)
{
    const QList<SavedServer> servers = co_await m_links.savedServers();
    for (const SavedServer& s : servers)
        if (s.name == serverName && s.connection)
            co_return s.connection;
    for (const SavedServer& s : servers)
        if (s.serverType == serverType && s.connection)
            co_return s.connection;
    co_return std::shared_ptr<servers::MediaServerConnection>();
}

// Has no fallback to the kind, for callers that must not reach a different server than the one
// named.
QCoro::Task<std::shared_ptr<servers::MediaServerConnection>> MatchChecker::connectionForServerName(QString serverName)
{
    const QList<SavedServer> servers = co_await m_links.savedServers();
    for (const SavedServer& s : servers)
        if (s.name == serverName && s.connection)
            co_return s.connection;
    co_return std::shared_ptr<servers::MediaServerConnection>();
}

// False means that no scan is known of: it is also the answer when there is no connection or the
// server cannot be asked.
QCoro::Task<bool> MatchChecker::isServerScanning(QString serverName, QString serverType)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const std::shared_ptr<servers::MediaServerConnection> connection =
            co_await connectionForServer(serverName, serverType);
        if (!*alive || !connection)
            co_return false;
        // A metadata refresh counts as scanning too; one activity of either kind is enough.
        const QList<servers::MediaServerActivity> activities = co_await connection->getActivities();
        for (const servers::MediaServerActivity& a : activities)
            if (a.kind == u"library_scan" || a.kind == u"metadata_refresh")
                co_return true;
    } catch (const std::exception& e) {
        logLine(kLog,
                QStringLiteral("MatchChecker.isServerScanning(") + serverName + QStringLiteral("): ") + errorText(e));
    }
    co_return false;
}

// True means that the server accepted the request, not that the scan has finished. A failed
// request is logged and gives false, as does a missing connection.
QCoro::Task<bool> MatchChecker::startServerLibraryScan(QString serverName, QString serverType)
{
    const std::shared_ptr<bool> alive = m_alive;
    // A failure to read the saved connections goes to the caller.
    const std::shared_ptr<servers::MediaServerConnection> connection =
        co_await connectionForServer(serverName, serverType);
    if (!*alive || !connection)
        co_return false;
    try {
        const bool accepted = co_await connection->refreshLibrary();
        co_return accepted;
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("MatchChecker.startServerLibraryScan(") + serverName + QStringLiteral("): ") +
                          errorText(e));
    }
    co_return false;
}

// Makes the body of the recurring audit job. The checker is held by a guarded pointer, because the
// job may start after it has been destroyed, and then ends without a value.
std::function<QCoro::Task<std::optional<qint64>>()> serverAuditJobBody(MatchChecker* checker)
{
    QPointer<MatchChecker> guard(checker);
    return [guard]() -> QCoro::Task<std::optional<qint64>> {
        if (!guard)
            co_return std::nullopt;
        // Incremental and over all servers. The explicit false keeps the job from going deep even
        // when the user has turned deepVerify on.
        const AuditRunResult result = co_await guard->runAudit(false, true, std::nullopt);
        // One server's error is enough to make the job fail, so it is not reported as a success.
        // The findings of the other servers have already been published by then.
        if (result.error)
            throw PelError(*result.error);
        co_return qint64(result.issues);
    };
}

}  // namespace pel::matchcheck
