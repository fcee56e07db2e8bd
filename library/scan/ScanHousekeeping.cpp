// SPDX-License-Identifier: GPL-3.0-or-later
// The passes around a root scan: missing and returning files, the post-scan
// snapshot and the repair of show-name spellings.

#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/schema/Value.h"
#include "library/scan/ScanContext.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace pel {

using db::Value;
using db::Values;

// Outside the coroutines below, whose frames hold their types.
namespace scan_housekeeping_detail {

// A library row under the root, as the missing check reads it.
struct Row {
    qint64 id;
    bool missing;
    QString path;
    LibraryTable table;
};
// A library's worth of them is tens of milliseconds to build and to free:
// both happen on the pool, and the interface thread only passes the holder on.
using Rows = std::shared_ptr<QList<Row>>;

// The rows whose mark changes: gone from disk, or there again.
struct MissingMarks {
    QHash<LibraryTable, QList<qint64>> gone;
    QHash<LibraryTable, QList<qint64>> back;
};

constexpr qint64 kReachabilityTurnMs = 8;

QCoro::Task<Rows> rowsUnderRoot(db::AppDatabase& database, QString prefix, QString upper)
{
    auto rows = std::make_shared<QList<Row>>();
    for (LibraryTable t : kLibraryTables) {
        const db::Table table = libraryTableName(t);
        const db::QueryResult r = co_await db::rowsInPathRange(database, table, prefix, upper);
        for (const Values& v : r.rows) {
            if (!v[0].isInteger() || !v[2].isText())
                continue;
            rows->append(Row{v[0].integer(), v[1].isInteger() && v[1].integer() != 0, v[2].text(), t});
        }
    }
    co_return rows;
}

// The positions of the rows under an unreachable root. The check belongs to
// the interface thread; a long run of it lets the event loop in between.
QCoro::Task<QSet<qsizetype>> unreachableRows(Rows rows, ReachabilityCheck unreachable)
{
    QSet<qsizetype> out;
    if (!unreachable)
        co_return out;
    QElapsedTimer turn;
    turn.start();
    for (qsizetype i = 0; i < rows->size(); ++i) {
        if (turn.hasExpired(kReachabilityTurnMs)) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            turn.start();
        }
        if (unreachable(rows->at(i).path))
            out.insert(i);
    }
    co_return out;
}

// Blocking: the reachable rows tested on disk. Lets go of the rows.
MissingMarks marksFromDisk(Rows rows, const QSet<qsizetype>& skipped)
{
    MissingMarks marks;
    for (qsizetype i = 0; i < rows->size(); ++i) {
        if (skipped.contains(i))
            continue;
        const Row& r = rows->at(i);
        const bool exists = pathExistsOnDisk(r.path);
        if (!exists && !r.missing)
            marks.gone[r.table] << r.id;
        else if (exists && r.missing)
            marks.back[r.table] << r.id;
    }
    rows.reset();
    return marks;
}

}  // namespace scan_housekeeping_detail

QCoro::Task<std::pair<int, int>> scan_work::detectMissingAndBack(std::shared_ptr<ScanContext> context, QString rootPath)
{
    using namespace scan_housekeeping_detail;
    const auto [prefix, upper] = rootPathRange(rootPath);
    // Init-captures: clang before 16 refuses to capture a structured binding by name.
    std::function<QCoro::Task<Rows>(db::AppDatabase&)> read =
        [prefix = prefix, upper = upper](db::AppDatabase& database) { return rowsUnderRoot(database, prefix, upper); };
    Rows rows = co_await context->database().runOffMainIsolate(std::move(read));
    if (context->services.waitWhilePaused)
        co_await context->services.waitWhilePaused();
    const ReachabilityCheck unreachable = context->services.unreachableRootFor;
    const QSet<qsizetype> skipped = co_await unreachableRows(rows, unreachable);
    std::function<MissingMarks()> test = [rows = std::move(rows), skipped]() mutable {
        return marksFromDisk(std::exchange(rows, nullptr), skipped);
    };
    const MissingMarks marks = co_await runInPool(std::move(test));
    std::function<QCoro::Task<std::pair<int, int>>(db::AppDatabase&)> action =
        [marks](db::AppDatabase& tx) -> QCoro::Task<std::pair<int, int>> {
        int nowMissing = 0, returned = 0;
        for (LibraryTable t : kLibraryTables) {
            const auto marked = co_await markRowsMissing(tx, t, marks.gone.value(t), true);
            nowMissing += int(marked);
        }
        for (LibraryTable t : kLibraryTables) {
            const auto marked = co_await markRowsMissing(tx, t, marks.back.value(t), false);
            returned += int(marked);
        }
        co_return std::pair<int, int>{nowMissing, returned};
    };
    const std::pair<int, int> counts = co_await context->database().transaction(std::move(action));
    if (counts.first > 0 || counts.second > 0) {
        logLine(QStringLiteral("scanRoot"),
                QStringLiteral("%1: %2 now missing, %3 back").arg(rootPath).arg(counts.first).arg(counts.second));
        if (context->services.hooks.refreshStatsCache)
            context->services.hooks.refreshStatsCache();
    }
    co_return std::pair<int, int>{counts.first, counts.second};
}

QCoro::Task<qint64> scan_work::takePostScanSnapshot(std::shared_ptr<ScanContext> context)
{
    const qint64 batchId = QDateTime::currentMSecsSinceEpoch() * 1000;
    // The id counts microseconds; captured_at is a stored date-time, in seconds.
    const qint64 capturedAt = batchId / 1'000'000;
    std::function<Value(const QString&)> modifiedOnDisk = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() ? Value(db::dateTimeToStoredSeconds(info.lastModified())) : Value();
    };
    co_await db::writeLibrarySnapshot(context->database(), batchId, capturedAt, std::move(modifiedOnDisk));
    const db::QueryResult batches = co_await db::snapshotBatchesNewestFirst(context->database());
    for (size_t i = 5; i < batches.rows.size(); ++i) {
        const Value batch = batches.rows[i][0];
        co_await db::deleteSnapshotBatch(context->database(), batch);
    }
    co_return batchId;
}

namespace scan_housekeeping_detail {
struct ShowNameStat {
    QString name;
    qint64 count = 0;
    bool hasMatched = false;
    QString folder;
};

QString strictTitleKey(const QString& name)
{
    static const QRegularExpression article(QStringLiteral("^(?:the|a|an)\\s+"));
    static const QRegularExpression year(QStringLiteral("[\\s(\\[]*(?:19|20)\\d{2}[)\\]\\s]*$"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]"));
    QString k = name.toLower().trimmed();
    k.remove(article);
    k.remove(year);
    k.remove(other);
    return k;
}
QString looseTitleKey(const QString& name)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]"));
    QString k = name.toLower();
    k.remove(other);
    return k;
}
int punctuationCount(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("[^A-Za-z0-9 ]"));
    return int(s.count(re));
}
}  // namespace scan_housekeeping_detail

using namespace scan_housekeeping_detail;

QCoro::Task<int> scan_work::consolidateShowNames(std::shared_ptr<ScanContext> context)
{
    int total = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        const db::QueryResult r = co_await db::showNameTallies(context->database());
        QMap<QString, QList<ShowNameStat>> groups;
        for (const Values& v : r.rows) {
            ShowNameStat s;
            s.name = v[0].text();
            s.count = v[1].integer();
            s.hasMatched = v[2].isInteger() && v[2].integer() > 0;
            const QString sample = v[3].isText() ? v[3].text() : QString();
            const qsizetype cut = std::max(sample.lastIndexOf(QLatin1Char('/')), sample.lastIndexOf(QLatin1Char('\\')));
            s.folder = cut > 0 ? sample.left(cut).toLower() : QString();
            QString key;
            if (pass == 1)
                key = s.folder.isEmpty() ? QString() : s.folder + QLatin1Char('|') + strictTitleKey(s.name);
            else
                key = looseTitleKey(s.name);
            if (!key.isEmpty())
                groups[key].append(s);
        }
        int merged = 0;
        bool full = false;
        for (auto it = groups.begin(); it != groups.end() && !full; ++it) {
            if (it->size() < 2)
                continue;
            QList<ShowNameStat> candidates;
            for (const auto& s : *it)
                if (!s.name.trimmed().isEmpty())
                    candidates << s;
            if (candidates.isEmpty())
                continue;
            std::sort(candidates.begin(), candidates.end(), [](const ShowNameStat& a, const ShowNameStat& b) {
                if (a.hasMatched != b.hasMatched)
                    return a.hasMatched;
                if (a.count != b.count)
                    return a.count > b.count;
                const int pa = punctuationCount(a.name), pb = punctuationCount(b.name);
                if (pa != pb)
                    return pa > pb;
                return a.name < b.name;
            });
            const QString canonical = candidates.front().name;
            for (const auto& member : *it) {
                if (member.name == canonical)
                    continue;
                if (merged + total > 19999) {
                    full = true;
                    break;
                }
                const auto respelled = co_await db::respellShowName(context->database(), canonical, member.name);
                merged += int(respelled);
            }
        }
        total += merged;
    }
    if (total > 0)
        logLine(QStringLiteral("consolidateShowNames"),
                QStringLiteral("merged %1 episode rows onto their matched show spelling").arg(total));
    co_return total;
}

}  // namespace pel
