// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartupRepairs.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/work/PoolRun.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/queries/StartupQueries.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"

#include <QRegularExpression>
#include <QtConcurrent>

namespace pel::app {

namespace startup_repairs {

constexpr BoolPreference kNameRepairFlag{"pel_show_name_repair_v1"};

struct Correction {
    qint64 id = 0;
    QString oldName;
    QString newName;
};

}  // namespace startup_repairs

using startup_repairs::Correction;

QCoro::Task<int> recoverOrphanedProcessingItems(db::AppDatabase& database)
{
    int recovered = 0;
    try {
        const db::QueryResult rows = co_await db::proposalsWithStatus(database, QStringLiteral("Processing..."));
        if (rows.rows.empty())
            co_return 0;
        for (const db::Values& row : rows.rows) {
            const qint64 id = row.at(0).integer();
            const bool placeholder = row.at(1).isText() && (row.at(1).text() == QLatin1String("Fetching details...") ||
                                                            row.at(1).text() == QLatin1String("Queued..."));
            co_await db::resetProposalToPending(database, id, placeholder);
            ++recovered;
        }
        logTagged(QStringLiteral("Startup"),
                  QStringLiteral("Recovered %1 orphaned \"Processing\" item(s) → Pending.").arg(rows.rows.size()));
    } catch (...) {
        logTagged(QStringLiteral("Startup"),
                  QStringLiteral("orphaned-processing recovery failed: ") + errorText(std::current_exception()));
    }
    co_return recovered;
}

QString numericShowNameOf(const QString& filePath)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    if (filePath.isEmpty())
        return {};
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = cut < 0 ? filePath : filePath.mid(cut + 1);
    const QString candidate = parsed::showName(parseMediaFileName(fileName, filePath)).trimmed();
    if (!digits.match(candidate).hasMatch())
        return {};
    return candidate;
}

QCoro::Task<NameRepairOutcome> runLibraryNameRepair(db::AppDatabase& database)
{
    std::function<QCoro::Task<NameRepairOutcome>(db::AppDatabase&)> repair =
        [](db::AppDatabase& worker) -> QCoro::Task<NameRepairOutcome> {
        // Only the three columns the repair reads: the whole rows cost more to read than to parse.
        const db::QueryResult read = co_await db::episodeShowNames(worker);
        // Parsing is the cost of the pass; the pool's threads share it.
        const QList<QString> candidates = QtConcurrent::blockingMapped<QList<QString>>(
            workPool(), read.rows,
            [](const db::Values& row) { return numericShowNameOf(row[1].isText() ? row[1].text() : QString()); });
        QList<Correction> corrections;
        for (size_t i = 0; i < read.rows.size(); ++i) {
            const db::Values& row = read.rows[i];
            const QString& candidate = candidates[qsizetype(i)];
            const QString old = row[2].isText() ? row[2].text() : QString();
            if (candidate.isEmpty() || (row[2].isText() && candidate == old))
                continue;
            corrections.append({row[0].integer(), old, candidate});
        }
        NameRepairOutcome outcome;
        if (corrections.isEmpty())
            co_return outcome;
        QList<db::ShowNameCorrection> writes;
        for (const Correction& c : corrections)
            writes.append(db::ShowNameCorrection{c.id, c.newName});
        co_await db::correctEpisodeShowNames(worker, std::move(writes));
        outcome.corrected = int(corrections.size());
        for (const Correction& c : corrections) {
            if (outcome.examples.size() >= 5)
                break;
            outcome.examples.append(c.oldName + QStringLiteral(" → ") + c.newName);
        }
        co_return outcome;
    };
    const NameRepairOutcome outcome = co_await database.runOffMainIsolate(std::move(repair));
    if (outcome.corrected > 0)
        logLine(QStringLiteral("LibraryNameRepair"), QStringLiteral("corrected %1 show name(s) (%2)")
                                                         .arg(outcome.corrected)
                                                         .arg(outcome.examples.join(QStringLiteral(", "))));
    co_return outcome;
}

QCoro::Task<> runLibraryNameRepairOnce(db::AppDatabase& database, PreferencesAccess& preferences)
{
    if (startup_repairs::kNameRepairFlag.stored(preferences).value_or(false))
        co_return;
    co_await runLibraryNameRepair(database);
    co_await startup_repairs::kNameRepairFlag.store(preferences, true);
}

QCoro::Task<> resumeIncompleteIndexing(db::AppDatabase& database, RootScan scan)
{
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    for (const db::LibraryRoot& root : roots) {
        if (root.lastScan.has_value())
            continue;
        logLine(QStringLiteral("Startup"), QStringLiteral("resuming incomplete index for ") + root.path);
        try {
            co_await scan(root);
        } catch (...) {
            logLine(QStringLiteral("Startup index resume failed for ") + root.path,
                    errorText(std::current_exception()));
        }
    }
}

}  // namespace pel::app
