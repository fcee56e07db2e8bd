// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ServerFixes.h"

#include "core/fs/OperationId.h"
#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "servers/matchcheck/IssueStore.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace pel::matchcheck {

namespace {

// Pushes the library's titles and ids to media servers as match corrections, one request at a
// time, and reports how that went. Each request races a timer through a shared Race, so a silent
// server cannot hold up a run. fixIssuesOnServers handles issues singly and updates their stored
// status; runAuditFixes first groups Plex episodes by show, sends one request per group, then asks
// the servers to refresh. Accepted changes are written to the track record with the values before
// and after. Both runs feed a FixTiming, from which the notice functions build their text.
const QString kFixTimedOut = QStringLiteral("The server did not answer within 120 seconds");
const QString kFixRefused = QStringLiteral("Server rejected the change");
// The fixed id under which runAuditFixes puts its entry and setEntry finds it again.
const QString kFixAuditEntry = QStringLiteral("match_check_autofix_audit");
const QString kFixEntryTitle = QStringLiteral("Fixing matches on your servers");

QString fixErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

Micros elapsedOf(const QElapsedTimer& timer)
{
    return Micros(timer.nsecsElapsed() / 1000);
}

// An absent id becomes an explicit JSON null, so the key is there in either case.
Json idOrNull(const std::optional<qint64>& id)
{
    return id ? Json(*id) : Json(nullptr);
}

Json valuesJson(const ServerMatchValues& v)
{
    Json o = Json::object();
    o["title"] = v.title ? Json(toJsonString(*v.title)) : Json(nullptr);
    o["tmdbId"] = idOrNull(v.tmdbId);
    o["tvdbId"] = idOrNull(v.tvdbId);
    return o;
}

QString kindOf(const ServerMatchIssue& issue)
{
    return issue.localSeason ? QStringLiteral("TV") : QStringLiteral("Movie");
}

// Gives an absent value a word of its own, so that it still fills its place in the group key.
QString nullWord(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("null");
}

QString nullWord(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}

// Writes one result for each file of the group, although the server was asked once, so failure
// counts speak of files and not of requests.
void failGroup(ServerFixOutcome& out, const AuditFixGroup& group, const QString& message)
{
    for (const ServerMatchIssue& issue : group.issues)
        out.results.append({issue.filePath, false, message});
}

// `finished`: the entry is marked done; else only a running entry changes.
void setEntry(ProcessingCenter* processing, const QString& id, const QString& step, int done, int total,
              bool finished = false)
{
    if (!processing)
        return;
    // Works on a copy that upsert writes back. An entry that left the running state during a
    // request keeps its step and counts until the closing call.
    std::optional<BackgroundJobEntry> entry = processing->findById(id);
    if (!entry || (!finished && entry->state != ProcessingState::running))
        return;
    entry->step = step;
    entry->done = done;
    entry->total = total;
    if (finished) {
        entry->state = ProcessingState::done;
        entry->finishedAt = QDateTime::currentDateTime();
    }
    processing->upsert(*entry);
}

}  // namespace

namespace fix_detail {

// The awaited result of a race between a request and a timer.
template <class T>
struct Race {
    // An empty optional means that the limit passed, or, for text, that there is no key. The
    // promise must be started before anyone settles or awaits it.
    QPromise<std::optional<T>> promise;
    // Set before settling and only while the race is open, so an error that comes after the
    // timeout cannot turn it into a failure.
    std::exception_ptr error;
    bool settled = false;
    // The first caller wins and later ones do nothing: if the request answers after 3 s, the timer
    // still fires at its limit and finds the race settled. The flag is a plain bool, so request
    // and timer must run on the same thread.
    void settle(std::optional<T> value)
    {
        if (settled)
            return;
        // Set before the promise is finished, so that a call made in reaction to the result
        // already finds the race closed.
        settled = true;
        promise.addResult(std::move(value));
        promise.finish();
    }
};

// Owns all it needs by value, because the caller may stop waiting before the server answers. The
// request is not cancelled then; it runs to its end and its answer is dropped.
QCoro::Task<> fixInto(std::shared_ptr<Race<bool>> race, std::shared_ptr<servers::MediaServerConnection> connection,
                      QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                      std::optional<qint64> tvdbId)
{
    try {
        const bool ok = co_await connection->fixMatch(itemId, kind, title, tmdbId, tvdbId);
        race->settle(ok);
    } catch (...) {
        // The error is stored first and the race settled second, since awaitRace reads the error
        // as soon as the future is done. The false that follows merely wakes it.
        if (!race->settled)
            race->error = std::current_exception();
        race->settle(false);
    }
}

QCoro::Task<> refreshInto(std::shared_ptr<Race<bool>> race, std::shared_ptr<servers::MediaServerConnection> connection)
{
    try {
        const bool ok = co_await connection->refreshLibrary();
        race->settle(ok);
    } catch (...) {
        // Same order as in fixInto: the error must be in place before the settle that wakes the
        // waiting side.
        if (!race->settled)
            race->error = std::current_exception();
        race->settle(false);
    }
}

using TextRace = Race<QString>;

// Any failure counts as no key.
QCoro::Task<> showKeyInto(std::shared_ptr<TextRace> race, std::shared_ptr<servers::MediaServerConnection> connection,
                          QString itemId)
{
    try {
        const std::optional<QString> key = co_await connection->showKeyOfEpisode(itemId);
        // No key and no answer in time both reach the caller as nothing; groupAuditFixes treats
        // them alike.
        race->settle(key);
    } catch (const std::exception&) {
        race->settle(std::nullopt);
    }
}

// Resolves to nothing when the limit passes first.
QCoro::Task<std::optional<bool>> awaitRace(std::shared_ptr<Race<bool>> race, std::chrono::milliseconds limit)
{
    QFuture<std::optional<bool>> future = race->promise.future();
    // The timer holds its own share of the race, so the race lives until the limit passes even
    // when the answer came long before.
    QTimer::singleShot(limit, [race] { race->settle(std::nullopt); });
    const std::optional<bool> answer = co_await future;
    // Checked before the answer is used, because a failed request settles with false and would
    // otherwise pass for a refusal.
    if (race->error)
        std::rethrow_exception(race->error);
    co_return answer;
}

}  // namespace fix_detail

using fix_detail::awaitRace;
using fix_detail::fixInto;
using fix_detail::Race;
using fix_detail::refreshInto;
using fix_detail::showKeyInto;
using fix_detail::TextRace;

// Server wait and recording together, per counted request: 5 s of waiting and 1 s of recording
// over 2 requests give 3 s. Zero before the first request, which also avoids dividing by zero.
Micros FixTiming::average() const
{
    return count == 0 ? Micros(0) : Micros((serverTotal.count() + recordTotal.count()) / count);
}

// Leaves the recording out: in the case of 5 s waited over 2 requests it gives 2.5 s.
Micros FixTiming::averageServerWait() const
{
    return count == 0 ? Micros(0) : Micros(serverTotal.count() / count);
}

// The count grows here and not where recordTotal is added. Refused and timed-out requests
// therefore count with their wait and no recording time, while a request that throws is not
// counted at all.
void FixTiming::addServerWait(Micros wait)
{
    serverTotal += wait;
    ++count;
    slowest = std::max(slowest, wait);
}

// Speaks up from an average of 2 s: 3 s per change of which 2.5 s was waiting reads "Each change
// took 3.0 s on average, 2.5 s of it waiting", then the slowest. Quicker runs and runs without a
// request give nothing.
std::optional<QString> FixTiming::summary() const
{
    if (count == 0 || average() < std::chrono::seconds(2))
        return std::nullopt;
    return QStringLiteral("Each change took ") + formatFixDuration(average()) + QStringLiteral(" on average, ") +
           formatFixDuration(averageServerWait()) +
           QStringLiteral(" of it waiting for the server to answer (slowest ") + formatFixDuration(slowest) +
           QStringLiteral(").");
}

// Shown while a run goes on, from the third request, so that one or two early times do not stand
// as the average.
QString FixTiming::eachSuffix() const
{
    return count >= 3 ? QStringLiteral(" · ") + formatFixDuration(average()) + QStringLiteral(" each") : QString();
}

// For the closing line, where a single request is enough, as no more will follow.
QString FixTiming::perChangeSuffix() const
{
    return count >= 1 ? QStringLiteral(" · ") + formatFixDuration(average()) + QStringLiteral(" per change")
                      : QString();
}

QString FixTiming::logFields() const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return QStringLiteral("items=%1 serverTotal=%2ms recordTotal=%3ms slowest=%4ms")
        .arg(count)
        .arg(duration_cast<milliseconds>(serverTotal).count())
        .arg(duration_cast<milliseconds>(recordTotal).count())
        .arg(duration_cast<milliseconds>(slowest).count());
}

// Three ranges: 999 ms stays "999 ms", 1500 ms becomes "1.5 s", and 125900 ms drops its fraction
// to 125 s and becomes "2 min 5 s".
QString formatFixDuration(Micros duration)
{
    const qint64 ms = duration.count() / 1000;
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral(" ms");
    if (ms < 60000)
        return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

// Counts equal reasons and names the three most frequent. Five timeouts, two refusals and one
// missing connection give "5 × ..." and "2 × ..." and the last reason without a number. Further
// reasons are left out without a hint, and a list with no failures gives an empty text, which the
// notices test for.
QString describeFixFailures(const QList<ServerFixResult>& results)
{
    QList<QPair<QString, int>> counted;
    for (const ServerFixResult& r : results) {
        if (r.ok)
            continue;
        // A missing or blank message gets a general reason, so that the failure is still counted
        // and shown.
        const QString reason = r.message && !r.message->trimmed().isEmpty()
                                   ? *r.message
                                   : QStringLiteral("the server did not accept the change");
        auto at = std::find_if(counted.begin(), counted.end(), [&](const auto& p) { return p.first == reason; });
        if (at == counted.end())
            counted.append({reason, 1});
        else
            ++at->second;
    }
    // Stable, so reasons with the same count keep the order in which they first came up.
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (qsizetype i = 0; i < counted.size() && i < 3; ++i)
        parts << (counted[i].second == 1 ? counted[i].first
                                         : QStringLiteral("%1 × %2").arg(counted[i].second).arg(counted[i].first));
    return parts.join(QStringLiteral(" · "));
}

QString serverMatchDetailsJson(const QString& serverType, const QString& serverName, const QString& itemId,
                               const QString& mediaType, const ServerMatchValues& prior,
                               const ServerMatchValues& applied)
{
    Json d = Json::object();
    d["serverType"] = toJsonString(serverType);
    d["serverName"] = toJsonString(serverName);
    d["itemId"] = toJsonString(itemId);
    d["mediaType"] = toJsonString(mediaType);
    d["prior"] = valuesJson(prior);
    d["applied"] = valuesJson(applied);
    return QString::fromUtf8(dumpJson(d, -1));
}

// Keeps its failures to itself: the server has already accepted the change, and an exception here
// would make the calling loop report that change as failed.
QCoro::Task<> recordServerMatchRollback(db::AppDatabase& database, QString filePath, QString itemId, QString serverType,
                                        QString serverName, QString mediaType, ServerMatchValues prior,
                                        ServerMatchValues applied, std::optional<QString> batchId)
{
    try {
        // Source and destination are the same path, since the match changes and the file does not
        // move.
        TrackRecordEntry entry = makeTrackRecordEntry(
            filePath, filePath, change_type::serverMatch, QStringLiteral("Match Checker"),
            serverMatchDetailsJson(serverType, serverName, itemId, mediaType, prior, applied), std::move(batchId));
        const QString before = prior.title.value_or(QString()).trimmed();
        const QString after = applied.title.value_or(QString()).trimmed();
        // The name fields carry the server's title before and after instead of file names, with a
        // phrase standing in for a blank title.
        entry.originalFileName = before.isEmpty() ? QStringLiteral("no match") : before;
        entry.newFileName = after.isEmpty() ? QStringLiteral("a match") : after;
        entry.sourceDirectory = filePath.isEmpty() ? QString() : QFileInfo(filePath).path();
        co_await database.upsertTrackRecordEntry(entry);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("ServerMatchChecker"),
                QStringLiteral("could not record the rollback entry - ") + fixErrorText(e));
    }
}

QCoro::Task<> recordIssueRollback(db::AppDatabase& database, ServerMatchIssue issue, QString appliedTitle,
                                  QString mediaType, std::optional<QString> batchId)
{
    // The server's values are what was there before, the local ones what was sent. The title comes
    // as a parameter so that it is the very text given to the server.
    const ServerMatchValues prior{issue.serverTitle, issue.serverTmdbId, issue.serverTvdbId};
    const ServerMatchValues applied{appliedTitle, issue.localTmdbId, issue.localTvdbId};
    co_await recordServerMatchRollback(database, issue.filePath, issue.serverGuid.value_or(QString()), issue.serverType,
                                       issue.serverName, mediaType, prior, applied, std::move(batchId));
}

// Turns backslashes forward first, so one search finds the last folder mark of either kind:
// "C:\Media\Show.S01E02.mkv" gives "Show.S01E02". A dot in first place is part of the name, so
// ".nfo" stays whole.
QString titleFromFileName(const QString& path)
{
    QString name = path;
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Maps the race to three answers and lets the request's own exception through. `timedOut` says
// only that no answer came within the limit; the server may still carry out the change afterwards.
QCoro::Task<FixAnswer> fixMatchWithin(std::shared_ptr<servers::MediaServerConnection> connection, QString itemId,
                                      QString kind, QString title, std::optional<qint64> tmdbId,
                                      std::optional<qint64> tvdbId, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race<bool>>();
    race->promise.start();
    // Started but not awaited: the task runs up to its first wait and then goes on beside the
    // timer. Awaiting it here would make the limit useless.
    fixInto(race, std::move(connection), std::move(itemId), std::move(kind), std::move(title), tmdbId, tvdbId);
    const std::optional<bool> answer = co_await awaitRace(race, limit);
    if (!answer)
        co_return FixAnswer::timedOut;
    co_return *answer ? FixAnswer::accepted : FixAnswer::refused;
}

QCoro::Task<bool> refreshWithin(std::shared_ptr<servers::MediaServerConnection> connection,
                                std::chrono::milliseconds limit, QString logLead)
{
    auto race = std::make_shared<Race<bool>>();
    race->promise.start();
    refreshInto(race, std::move(connection));
    // Exceptions end here as a log line and false, because runAuditFixes calls this after its
    // fixes are made and outside any try block.
    try {
        const std::optional<bool> answer = co_await awaitRace(race, limit);
        if (!answer) {
            logLine(QStringLiteral("[MatchCheckerView]"),
                    logLead + QStringLiteral("no answer within %1 s").arg(limit.count() / 1000));
            co_return false;
        }
        co_return true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"), logLead + fixErrorText(e));
        co_return false;
    }
}

QCoro::Task<ServerFixBatchResult> fixIssuesOnServers(ServerMatchChecker& store, ConnectionsByType connections,
                                                     QList<ServerMatchIssue> issues,
                                                     std::function<void(int done, int total)> onProgress,
                                                     FixTiming* timing, FixLimits limits)
{
    // Issues that isSafeToPush turns down are left out altogether: they are not in `attempted` and
    // get no result.
    QList<ServerMatchIssue> toTry;
    for (const ServerMatchIssue& issue : issues)
        if (isSafeToPush(issue))
            toTry.append(issue);
    const int n = int(toTry.size());
    // Two or more tries share one operation id in the track record; a single one carries none.
    const std::optional<QString> batch = n >= 2 ? std::optional<QString>(newOperationId()) : std::nullopt;
    ServerFixBatchResult out;
    out.attempted = n;
    for (int i = 0; i < n; ++i) {
        const ServerMatchIssue issue = toTry[i];
        if (onProgress)
            onProgress(i, n);
        // A server type without a connection gives a null pointer and fails this issue alone.
        const std::shared_ptr<servers::MediaServerConnection> connection = connections.value(issue.serverType);
        if (!connection) {
            out.results.append(
                {issue.filePath, false, QStringLiteral("No connection configured for ") + issue.serverType});
            continue;
        }
        const QString title = issue.localTitle.value_or(QString());
        const QString kind = kindOf(issue);
        QElapsedTimer clock;
        clock.start();
        try {
            const FixAnswer answer = co_await fixMatchWithin(connection, issue.serverGuid.value_or(QString()), kind,
                                                             title, issue.localTmdbId, issue.localTvdbId, limits.fix);
            if (answer == FixAnswer::timedOut) {
                // Books the limit itself as the wait, not the clock's reading.
                if (timing)
                    timing->addServerWait(std::chrono::duration_cast<Micros>(limits.fix));
                out.results.append({issue.filePath, false, kFixTimedOut});
                continue;
            }
            // Booked before the answer is looked at, so that a refusal counts in the averages too.
            if (timing)
                timing->addServerWait(elapsedOf(clock));
            if (answer == FixAnswer::refused) {
                out.results.append({issue.filePath, false, kFixRefused});
                continue;
            }
            QElapsedTimer recording;
            recording.start();
            co_await store.setIssueStatus(issue.id, QStringLiteral("fixed_on_server"));
            co_await recordIssueRollback(store.database(), issue, title, kind, batch);
            if (timing)
                timing->recordTotal += elapsedOf(recording);
            ++out.fixed;
            out.results.append({issue.filePath, true, std::nullopt});
        } catch (const std::exception& e) {
            // Covers the request as well as the status update, and the loop goes on with the next
            // issue.
            out.results.append({issue.filePath, false, fixErrorText(e)});
        }
    }
    // The calls in the loop report the issues finished before the current one, so this last call
    // is what brings the progress to n of n.
    if (onProgress)
        onProgress(n, n);
    co_return out;
}

// Joins Plex episodes of one show that are to get the same match, so ten such episodes need one
// request. Films, other servers and episodes without a show key each form a group of their own.
// The keys are asked for one after another, each within the fix limit, and the groups keep the
// order of their first issue.
QCoro::Task<QList<AuditFixGroup>> groupAuditFixes(QList<ServerMatchIssue> issues, ConnectionsByType connections,
                                                  FixLimits limits)
{
    QList<AuditFixGroup> groups;
    QHash<QString, qsizetype> byKey;
    for (const ServerMatchIssue& issue : issues) {
        std::optional<QString> show;
        const std::shared_ptr<servers::MediaServerConnection> connection = connections.value(issue.serverType);
        if (connection && issue.serverType == u"plex" && issue.localSeason && issue.serverGuid &&
            !issue.serverGuid->isEmpty()) {
            // The same race as in awaitRace, written out for a text result; it has no error to
            // rethrow, as showKeyInto turns failures into nothing.
            auto race = std::make_shared<TextRace>();
            race->promise.start();
            showKeyInto(race, connection, *issue.serverGuid);
            QTimer::singleShot(limits.fix, [race] { race->settle(std::nullopt); });
            QFuture<std::optional<QString>> future = race->promise.future();
            show = co_await future;
        }
        if (!show || show->isEmpty()) {
            groups.append(AuditFixGroup{issue, {issue}});
            continue;
        }
        // The target ids and title are part of the key: two episodes of one show that were
        // identified differently must not share a request. The server name keeps equal show keys
        // of two servers apart.
        const QString key = QStringList{issue.serverType,
                                        issue.serverName,
                                        *show,
                                        nullWord(issue.localTvdbId),
                                        nullWord(issue.localTmdbId),
                                        nullWord(issue.localTitle)}
                                .join(u'|');
        const auto found = byKey.constFind(key);
        if (found != byKey.constEnd()) {
            groups[*found].issues.append(issue);
        } else {
            // The size before the append is the index the new group will have. Groups are never
            // removed or reordered here, so the stored indexes stay right.
            byKey.insert(key, groups.size());
            groups.append(AuditFixGroup{issue, {issue}});
        }
    }
    co_return groups;
}

QCoro::Task<ServerFixOutcome> runAuditFixes(ProcessingCenter* processing, ConnectionsByType connections,
                                            db::AppDatabase& database, QList<ServerMatchIssue> issues, FixLimits limits)
{
    ServerFixOutcome out;
    // The entry goes up before the grouping, which may itself wait for servers. Without a
    // processing center the run works the same, unseen.
    if (processing) {
        BackgroundJobEntry entry;
        entry.id = kFixAuditEntry;
        entry.title = kFixEntryTitle;
        entry.state = ProcessingState::running;
        entry.startedAt = QDateTime::currentDateTime();
        processing->upsert(entry);
    }
    const QList<AuditFixGroup> groups = co_await groupAuditFixes(issues, connections, limits);
    const int count = int(groups.size());
    // Counts groups and not files, because each group writes one record.
    const std::optional<QString> batch = count >= 2 ? std::optional<QString>(newOperationId()) : std::nullopt;
    for (int i = 0; i < count; ++i) {
        const AuditFixGroup& group = groups[i];
        const QString detail = QStringLiteral("item %1 of %2").arg(i + 1).arg(count) + out.timing.eachSuffix();
        setEntry(processing, kFixAuditEntry, detail, i, count);
        const ServerMatchIssue& rep = group.representative;
        const std::shared_ptr<servers::MediaServerConnection> connection = connections.value(rep.serverType);
        if (!connection) {
            failGroup(out, group, QStringLiteral("No connection configured for ") + rep.serverType);
            continue;
        }
        const QString title = rep.localTitle.value_or(QString());
        const QString kind = kindOf(rep);
        QElapsedTimer clock;
        clock.start();
        try {
            const FixAnswer answer = co_await fixMatchWithin(connection, rep.serverGuid.value_or(QString()), kind,
                                                             title, rep.localTmdbId, rep.localTvdbId, limits.fix);
            if (answer == FixAnswer::timedOut) {
                out.timing.addServerWait(std::chrono::duration_cast<Micros>(limits.fix));
                logLine(QStringLiteral("[MatchCheckerView]"),
                        QStringLiteral("Audit auto-fix: no answer for %1 within 120 s").arg(rep.filePath));
                failGroup(out, group, kFixTimedOut);
                continue;
            }
            out.timing.addServerWait(elapsedOf(clock));
            if (answer == FixAnswer::refused) {
                failGroup(out, group, kFixRefused);
                continue;
            }
            QElapsedTimer recording;
            recording.start();
            // One record for the whole group, under the representative's path and item id, to
            // match the single request that was sent.
            co_await recordIssueRollback(database, rep, title, kind, batch);
            out.timing.recordTotal += elapsedOf(recording);
            // Counts files: a group of ten episodes adds ten, in line with the total of issues in
            // the closing line.
            out.fixed += int(group.issues.size());
            for (const ServerMatchIssue& issue : group.issues) {
                out.fixedIssues.append(issue);
                out.results.append({issue.filePath, true, std::nullopt});
            }
        } catch (const std::exception& e) {
            logLine(QStringLiteral("[MatchCheckerView]"),
                    QStringLiteral("Audit auto-fix failed for %1: %2").arg(rep.filePath, fixErrorText(e)));
            failGroup(out, group, fixErrorText(e));
        }
    }
    // Without an accepted change there is nothing new to show, so the refresh is skipped.
    // Otherwise each connection is asked in turn, including those whose own fixes failed.
    if (out.fixed > 0) {
        const QString detail =
            QStringLiteral("asking ") +
            (connections.size() == 1 ? QStringLiteral("the server") : QStringLiteral("the servers")) +
            QStringLiteral(" to refresh");
        setEntry(processing, kFixAuditEntry, detail, count, count);
        for (const std::shared_ptr<servers::MediaServerConnection>& connection : std::as_const(connections)) {
            const bool refreshed =
                co_await refreshWithin(connection, limits.refresh, QStringLiteral("audit refresh failed: "));
            if (!refreshed)
                ++out.serversNotRefreshed;
        }
    }
    const QString finished =
        QStringLiteral("fixed %1 of %2").arg(out.fixed).arg(issues.size()) + out.timing.perChangeSuffix();
    // Passes `finished`, so the entry is closed even if it is no longer marked running.
    setEntry(processing, kFixAuditEntry, finished, count, count, true);
    logLine(
        QStringLiteral("[MatchCheckerView]"),
        QStringLiteral("audit auto-fix: fixed %1 of %2; ").arg(out.fixed).arg(issues.size()) + out.timing.logFields());
    co_return out;
}

// `count` must be in files, as `outcome.fixed` is. With 8 of 10 fixed the notice is a warning and
// stays 45 s; with all fixed quickly and all servers refreshed it has no text and goes after 5 s.
FixRunNotice auditFixNotice(const ServerFixOutcome& outcome, int count)
{
    FixRunNotice n;
    n.title = QStringLiteral("Fixed %1 of %2 on servers").arg(outcome.fixed).arg(count);
    QStringList lines;
    if (const QString failures = describeFixFailures(outcome.results); !failures.isEmpty())
        lines << failures;
    if (const std::optional<QString> summary = outcome.timing.summary())
        lines << *summary;
    if (outcome.serversNotRefreshed == 1)
        lines << QStringLiteral(
            "One server did not refresh, so it may keep showing the old details until its next "
            "scan.");
    else if (outcome.serversNotRefreshed > 1)
        lines << QStringLiteral(
                     "%1 servers did not refresh, so they may keep showing the old details until their "
                     "next scan.")
                     .arg(outcome.serversNotRefreshed);
    n.text = lines.join(u'\n');
    n.warning = outcome.fixed < count;
    n.shownFor = (!n.text.isEmpty() || n.warning) ? std::chrono::seconds(45) : std::chrono::seconds(5);
    return n;
}

// Unlike the audit notice it has no word on refreshing, as fixIssuesOnServers does not ask for it.
// If `count` includes issues that were held back as not safe to push, the notice can warn without
// naming a reason: 7 of 10 tried and all 7 accepted still reads "Fixed 7 of 10 issues on servers".
FixRunNotice comparisonFixNotice(const ServerFixBatchResult& batch, const FixTiming& timing, int count)
{
    FixRunNotice n;
    n.title = QStringLiteral("Fixed %1 of %2 issues on servers").arg(batch.fixed).arg(count);
    QStringList lines;
    if (const QString failures = describeFixFailures(batch.results); !failures.isEmpty())
        lines << failures;
    if (const std::optional<QString> summary = timing.summary())
        lines << *summary;
    n.text = lines.join(u'\n');
    n.warning = batch.fixed != count;
    n.shownFor = (!n.text.isEmpty() || batch.fixed < count) ? std::chrono::seconds(45) : std::chrono::seconds(5);
    return n;
}

}  // namespace pel::matchcheck
