// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/IntegritySweep.h"

#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "library/scan/ScanLibraryRows.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace pel {

using db::Value;
using db::Values;

// Checks a limited batch of library videos for readability and stores the verdicts. Each sweep
// pages through the backlog of one table after another by row id, passes over excluded and
// unreachable paths, and awaits one file check at a time. Verdicts gather in memory and are saved
// together after the loop, even when a check threw. The longer job repeats such sweeps until one
// comes up short or its time is up.
bool isIntegrityExcludedPath(const QString& path, const QString& extraNames)
{
    QSet<QString> names{QStringLiteral("incomplete"), QStringLiteral("downloading"), QStringLiteral("temp"),
                        QStringLiteral(".partial"), QStringLiteral("tmp")};
    for (const QString& part : extraNames.split(QLatin1Char(','))) {
        const QString name = part.trimmed().toLower();
        // An empty name would match the empty segment before a leading slash and so exclude every
        // absolute path; "a,,b" must add only two names.
        if (!name.isEmpty())
            names.insert(name);
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Whole segments are compared, the file name included: /v/Temp/a.mkv is excluded,
    // /v/template/a.mkv is not.
    for (const QString& segment : path.toLower().split(separators))
        if (names.contains(segment))
            return true;
    return false;
}

IntegritySweep::IntegritySweep(Options options) : m_options(std::move(options))
{
    // The sweep uses the service without testing it, so one has to exist from here on.
    if (!m_options.integrity)
        m_options.integrity = std::make_shared<IntegrityService>();
}

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace integrity_sweep_detail {
struct PendingIntegrity {
    qint64 id = 0;
    QString status;
    std::optional<QString> fingerprint;
    std::optional<QString> detail;
    QDateTime checkedAt;
};
}  // namespace integrity_sweep_detail

using namespace integrity_sweep_detail;

QCoro::Task<IntegritySweep::Counts> IntegritySweep::sweepIntegrityBacklog(int batchSize)
{
    // The options go along by value, so the running coroutine holds its own copy of them.
    return sweep(m_options, batchSize);
}

QCoro::Task<int> IntegritySweep::readabilityCheckJob(std::chrono::seconds limit)
{
    return readabilityCheck(m_options, limit);
}

QCoro::Task<IntegritySweep::Counts> IntegritySweep::sweep(Options options, int batchSize)
{
    // Awaited first, so the reachability tests below run after the refresh.
    if (options.refreshStorageHealth)
        co_await options.refreshStorageHealth();
    const QString extra = options.excludeDirs ? options.excludeDirs() : QString();
    Counts counts;
    int skippedUnreachable = 0;
    QHash<LibraryTable, QList<PendingIntegrity>> pending;
    // A catch block cannot contain co_await, so the exception is kept here, the save runs, and
    // only then is it thrown again.
    std::exception_ptr failure;
    try {
        for (LibraryTable table : kVideoTables) {
            // The limit holds for each table by itself: a batch size of 200 over two tables can
            // give 400 checks.
            int checked = 0;
            qint64 lastId = 0;
            while (checked < batchSize) {
                const db::Table tableName = libraryTableName(table);
                const db::QueryResult page =
                    co_await db::integrityBacklogPage(*options.database, tableName, lastId, qint64(batchSize));
                if (page.rows.empty())
                    break;
                for (const Values& row : page.rows) {
                    // Advanced before any test, so rows that are passed over are not asked for
                    // again. Otherwise a full page of excluded paths would come back without end.
                    lastId = row[0].integer();
                    // A later page may be needed only in part: with 150 of 200 checked, it stops
                    // after 50 more.
                    if (checked >= batchSize)
                        break;
                    if (!row[1].isText())
                        continue;
                    const QString path = row[1].text();
                    if (isIntegrityExcludedPath(path, extra))
                        continue;
                    if (options.unreachableRootFor) {
                        if (const auto entry = options.unreachableRootFor(path)) {
                            ++skippedUnreachable;
                            if (options.tallySkipped)
                                options.tallySkipped(path, *entry);
                            // Nothing is queued for this row, so the sweep saves no verdict for a
                            // file it could not reach.
                            continue;
                        }
                    }
                    const std::optional<QString> expected =
                        row[2].isText() ? std::optional(row[2].text()) : std::nullopt;
                    const IntegrityCheckResult result = co_await options.integrity->hashFile(path, expected);
                    pending[table].append(PendingIntegrity{
                        lastId, enumKey(result.status), result.fingerprint, result.detail,
                        result.checkedAt.isValid() ? result.checkedAt : QDateTime::currentDateTimeUtc()});
                    ++checked;
                    ++counts.probed;
                    // An unknown status means the check reached no verdict, so it counts as probed
                    // but not as flagged.
                    if (result.status != IntegrityStatus::ok && result.status != IntegrityStatus::unknown)
                        ++counts.flagged;
                    if (options.waitWhilePaused)
                        co_await options.waitWhilePaused();
                }
                // A short page was the table's last, which spares another query.
                if (int(page.rows.size()) < batchSize)
                    break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!pending.isEmpty()) {
        // The two lists follow the order of kVideoTables, and the save takes them in that same
        // order.
        QList<db::IntegrityResult> results[2];
        for (int i = 0; i < 2; ++i)
            for (const PendingIntegrity& p : pending.value(kVideoTables[i]))
                results[i].append(db::IntegrityResult{p.id, p.status, p.fingerprint, p.detail, p.checkedAt});
        co_await options.database->saveIntegrityResults(results[0], results[1]);
    }
    if (failure)
        std::rethrow_exception(failure);
    if (skippedUnreachable > 0) {
        const std::optional<QString> summary = options.tallySummary ? options.tallySummary() : std::nullopt;
        logLine(QStringLiteral("sweepIntegrityBacklog"),
                summary ? *summary
                        : QStringLiteral("%1 files were not checked because their storage cannot be reached")
                              .arg(skippedUnreachable));
    }
    co_return counts;
}

QCoro::Task<int> IntegritySweep::readabilityCheck(Options options, std::chrono::seconds limit)
{
    QElapsedTimer started;
    started.start();
    int probed = 0, flagged = 0;
    while (true) {
        const Counts c = co_await sweep(options, 200);
        probed += c.probed;
        flagged += c.flagged;
        // Fewer than 200 checks in total means neither table filled its batch, so the backlog is
        // through. The time is tested only between sweeps: at least one runs, and the last may go
        // past the limit.
        if (c.probed < 200 || started.elapsed() > qint64(limit.count()) * 1000)
            break;
    }
    if (probed > 0)
        logLine(QStringLiteral("Readability check"),
                QStringLiteral("probed %1 file(s), %2 unreadable").arg(probed).arg(flagged));
    co_return probed;
}

}  // namespace pel
