// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicateScan.h"

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/DuplicateQueries.h"
#include "jobs/duplicates/DuplicateSettings.h"
#include "library/probe/QualityAnalysis.h"

#include <QElapsedTimer>
#include <QPointer>

#include <utility>

namespace pel::dup {

namespace {

// Finds duplicate groups in the library, recommends a copy to keep, and holds the latest result in
// memory and in the database. A scan restores the stored result if memory has none, notes what was
// known, reads and groups the rows on a worker, filters and ranks the groups, replaces the result,
// stores it and returns the groups that are new. Recommendations are tied to groups by list
// position, so removing or reinserting a group renumbers them. Nearly every step is a coroutine
// that may outlive the service, hence the checks of a guarded pointer after waiting. Heavy work
// goes to the pool to keep the interface thread free.
const QString kService = QStringLiteral("DuplicateDetectionService");
constexpr qint64 kSeenWindowMs = 7LL * 24 * 3600 * 1000;
constexpr qint64 kRecommendSliceMs = 4;

// A negative index means the column is absent. A number is not converted to text: it gives none,
// just as null does.
std::optional<QString> textAt(const db::Values& v, int i)
{
    if (i < 0 || !v[i].isText())
        return std::nullopt;
    return v[i].text();
}

// A real is cut toward zero, so 3.9 becomes 3; text and null give none.
std::optional<qint64> intAt(const db::Values& v, int i)
{
    if (i < 0)
        return std::nullopt;
    if (v[i].isInteger())
        return v[i].integer();
    if (v[i].isReal())
        return qint64(v[i].real());
    return std::nullopt;
}

std::optional<double> realAt(const db::Values& v, int i)
{
    if (i < 0)
        return std::nullopt;
    if (v[i].isReal())
        return v[i].real();
    if (v[i].isInteger())
        return double(v[i].integer());
    return std::nullopt;
}

// One episode or film row as a copy.
DuplicateCopy copyOfRow(bool episodes, const db::Values& v)
{
    DuplicateCopy d;
    d.id = intAt(v, 0).value_or(0);
    d.path = textAt(v, 1).value_or(QString());
    d.fileName = textAt(v, 2).value_or(QString());
    d.kind = episodes ? QStringLiteral("episode") : QStringLiteral("movie");
    d.size = intAt(v, 3);
    d.resolution = textAt(v, 4);
    d.hash = textAt(v, 5);
    d.fileIdentity = textAt(v, 6);
    d.linkCount = intAt(v, 7);
    d.qualityVerdict = textAt(v, 8);
    d.qualityScore = realAt(v, 9);
    d.videoCodec = textAt(v, 10);
    d.bitrate = intAt(v, 11);
    d.integrityStatus = textAt(v, 12);
    d.tracksJson = textAt(v, 13);
    const std::optional<QString> status = textAt(v, 14);
    if (episodes) {
        d.show = textAt(v, 15);
        d.season = intAt(v, 16);
        d.episode = intAt(v, 17);
        // Episodes have one more column ahead of the two key numbers than films do, so these sit
        // at 18 and 19 here and at 17 and 18 for films.
        d.matchKey = duplicateMatchKey(d.kind, status, intAt(v, 18), intAt(v, 19), d.season, d.episode);
    } else {
        d.title = textAt(v, 15);
        d.year = textAt(v, 16);
        d.matchKey = duplicateMatchKey(d.kind, status, intAt(v, 17), intAt(v, 18), std::nullopt, std::nullopt);
    }
    return d;
}

// Untagged copies do not count: one tagged copy beside an untagged one gives a single tag, which
// is too few for findDuplicates to treat the group as intentional.
QSet<QString> distinctVersionTags(const DuplicateGroup& g)
{
    QSet<QString> tags;
    for (const DuplicateCopy& c : g.copies)
        if (c.versionTag && !c.versionTag->isEmpty())
            tags.insert(*c.versionTag);
    return tags;
}

}  // namespace

// All or nothing: a missing value, broken JSON, something other than a list, or a single entry
// that is not a string gives an empty set.
QSet<QString> readDuplicateGroupAcks(const PreferencesAccess& preferences)
{
    const std::optional<QString> text = DuplicateSettings::groupAcks.stored(preferences);
    if (!text || text->isEmpty())
        return {};
    const std::optional<Json> parsed = parseJson(*text);
    if (!parsed || !parsed->is_array())
        return {};
    QSet<QString> out;
    for (const Json& e : *parsed) {
        if (!e.is_string())
            return {};
        out.insert(fromJson(e));
    }
    return out;
}

namespace {

// The list is taken by value so that the coroutine owns it while suspended; `preferences` is a
// reference and must outlive the store.
QCoro::Task<> storeAcks(PreferencesAccess& preferences, QStringList keys)
{
    Json list = Json::array();
    for (const QString& k : keys)
        list.push_back(toJsonString(k));
    co_await DuplicateSettings::groupAcks.store(preferences, QString::fromUtf8(dumpJson(list, -1)));
}

QStringList ackList(const PreferencesAccess& preferences)
{
    const QSet<QString> acks = readDuplicateGroupAcks(preferences);
    QStringList out(acks.begin(), acks.end());
    // A set has no fixed order; sorting keeps the stored text from changing at random between
    // writes.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

QCoro::Task<> addDuplicateGroupAck(PreferencesAccess& preferences, QString key)
{
    QStringList keys = ackList(preferences);
    // A key already present ends the call without a write.
    if (keys.contains(key))
        co_return;
    keys << key;
    co_await storeAcks(preferences, keys);
}

QCoro::Task<> removeDuplicateGroupAck(PreferencesAccess& preferences, QString key)
{
    QStringList keys = ackList(preferences);
    if (!keys.contains(key))
        co_return;
    keys.removeAll(key);
    co_await storeAcks(preferences, keys);
}

QByteArray duplicateScanPayload(const LastDuplicateScan& scan)
{
    Json payload = Json::object();
    payload["schema"] = "pel-duplicate-scan";
    // scanOfSnapshot refuses versions above 3, so raising this number means raising its limit as
    // well.
    payload["version"] = 3;
    Json groups = Json::array();
    for (const DuplicateGroup& g : scan.groups)
        groups.push_back(g.toJson());
    payload["groups"] = groups;
    Json recs = Json::object();
    // The keys are group positions written as decimal text, so they hold only together with the
    // order of `groups` above. The scan time is not in the payload but is stored beside it, and
    // foldedPaths is not stored at all, so it is 0 after a restore.
    for (auto it = scan.recommendations.cbegin(); it != scan.recommendations.cend(); ++it)
        recs[std::to_string(it.key())] = it.value().toJson();
    payload["recommendations"] = recs;
    Json seen = Json::object();
    for (auto it = scan.seen.cbegin(); it != scan.seen.cend(); ++it)
        seen[it.key().toStdString()] = it.value().toMSecsSinceEpoch();
    payload["seen"] = seen;
    return dumpJson(payload, -1);
}

DuplicateScanService::DuplicateScanService(std::shared_ptr<db::AppDatabase> database,
                                           std::shared_ptr<PreferencesAccess> preferences, QualityProbe probe,
                                           Clock now, QObject* parent)
    : QObject(parent),
      m_database(std::move(database)),
      m_preferences(std::move(preferences)),
      m_probe(std::move(probe)),
      m_now(std::move(now))
{}

// Named, not anonymous: the type crosses into the coroutine frame of a member.
namespace duplicate_reading {
// The copies as the worker reads them, and their groups.
struct DuplicateReading {
    QList<DuplicateCopy> copies;
    GroupingResult grouped;
};
// What the scan before knew: its group keys, its paths and those seen lately.
struct EarlierScan {
    QSet<QString> previousKeys;
    QSet<QString> knownPaths;
    QHash<QString, QDateTime> oldSeen;
};
}  // namespace duplicate_reading

using duplicate_reading::DuplicateReading;
using duplicate_reading::EarlierScan;

QCoro::Task<GroupingResult> DuplicateScanService::findDuplicates()
{
    // The service may go while the rows are read (at quit); nothing of it is used after that.
    const QPointer<DuplicateScanService> self(this);
    // Read and grouped on the worker in one job; read here once it is done.
    const auto reading = std::make_shared<DuplicateReading>();
    const std::function<void(bool, const db::Values&)> take = [reading](bool episodes, const db::Values& row) {
        reading->copies.append(copyOfRow(episodes, row));
    };
    // The copies of every present file are let go of on the worker, in the
    // same job: the interface thread never holds more than the groups.
    const std::function<void()> group = [reading]() {
        const QList<DuplicateCopy> copies = std::exchange(reading->copies, {});
        reading->grouped = groupDuplicateCopies(copies);
    };
    co_await db::readPresentVideoRows(*m_database, take, group);
    if (!self)
        co_return {};
    GroupingResult grouped = std::move(reading->grouped);
    QStringList paths;
    for (const DuplicateGroup& g : grouped.groups)
        for (const DuplicateCopy& c : g.copies)
            paths << c.path;
    // Tags are looked up only for paths that ended up in a group, and must be in place before the
    // filter below counts them. A path without a media item gets no tag.
    if (!paths.isEmpty()) {
        paths.removeDuplicates();
        const QHash<QString, db::MediaItem> items = co_await m_database->mediaItemsByOriginalPaths(paths);
        if (!self)
            co_return {};
        for (DuplicateGroup& g : grouped.groups)
            for (DuplicateCopy& c : g.copies) {
                const auto it = items.constFind(c.path);
                c.versionTag = it == items.cend() ? std::nullopt : it->versionTag;
            }
    }
    // Read after the waits, so a group marked as reviewed during the reading is already respected.
    const QSet<QString> acks = readDuplicateGroupAcks(*m_preferences);
    GroupingResult kept;
    kept.foldedPaths = grouped.foldedPaths;
    int byReview = 0;
    int byTag = 0;
    for (const DuplicateGroup& g : grouped.groups) {
        // Two or more different tags mark the versions as wanted. Content duplicates are exempt:
        // identical files are reported whatever their tags say. This test runs first, so a group
        // that is also reviewed is counted under tags.
        if (g.type != DuplicateGroupType::contentDuplicate && distinctVersionTags(g).size() >= 2) {
            ++byTag;
            logLine(kService, QStringLiteral("skipping intentional multi-version group ") + g.key);
            continue;
        }
        // The mark alone is not enough: a marked group that is not a resolution variant group is
        // still shown.
        if (acks.contains(g.key) && g.isResolutionVariantGroup()) {
            ++byReview;
            logLine(kService, QStringLiteral("skipping reviewed resolution variant group ") + g.key);
            continue;
        }
        kept.groups << g;
    }
    logLine(kService, QStringLiteral("found %1 duplicate groups (%2 suppressed by review, %3 suppressed by versionTag)")
                          .arg(kept.groups.size())
                          .arg(byReview)
                          .arg(byTag));
    co_return kept;
}

QCoro::Task<QList<DuplicateGroup>> DuplicateScanService::runScan()
{
    const QPointer<DuplicateScanService> self(this);
    // Without the stored scan, the first scan after a start would report every group as new.
    if (!m_last) {
        co_await restore();
        if (!self)
            co_return {};
    }
    // Taken once, so the scan time and all the `seen` entries written below carry the same moment,
    // the start of the scan.
    const QDateTime at = now();
    // What the scan before knew, on the pool: the local times of a few
    // thousand seen paths take long to compare.
    std::function<EarlierScan()> knowing = [last = m_last, at] {
        EarlierScan earlier;
        if (!last)
            return earlier;
        for (const DuplicateGroup& g : last->groups) {
            earlier.previousKeys.insert(g.key);
            for (const DuplicateCopy& c : g.copies)
                earlier.knownPaths.insert(c.path);
        }
        // Paths last seen under seven days ago still count as known. A group found on Monday, gone
        // on Tuesday and back on Thursday is thus not reported again. Older entries are left out
        // of `oldSeen` too, which keeps the map from growing without end. Paths in the previous
        // scan's groups are known at any age.
        for (auto it = last->seen.cbegin(); it != last->seen.cend(); ++it)
            if (it.value().msecsTo(at) < kSeenWindowMs) {
                earlier.knownPaths.insert(it.key());
                earlier.oldSeen.insert(it.key(), it.value());
            }
        return earlier;
    };
    EarlierScan earlier = co_await runInPool(std::move(knowing));
    if (!self)
        co_return {};
    const QSet<QString> previousKeys = std::move(earlier.previousKeys);
    const QSet<QString> knownPaths = std::move(earlier.knownPaths);
    const QHash<QString, QDateTime> oldSeen = std::move(earlier.oldSeen);
    // m_last is untouched up to here, so a failure in the reading leaves the previous scan in
    // place.
    const GroupingResult found = co_await findDuplicates();
    if (!self)
        co_return {};
    QMap<int, DuplicateRecommendation> recs;
    // Groups whose copies have scores are ranked at once, without a probe: a
    // few thousand of them in a row would keep the window from answering.
    const QualityProbe probe = m_probe;
    QElapsedTimer slice;
    slice.start();
    for (int i = 0; i < found.groups.size(); ++i) {
        // The time is checked between groups, so one slow recommendation can run past the slice;
        // the next check then yields.
        if (slice.elapsed() >= kRecommendSliceMs) {
            co_await yieldToEventLoop();
            if (!self)
                co_return {};
            slice.restart();
        }
        const std::optional<DuplicateRecommendation> r = co_await smartRecommend(found.groups[i], probe);
        // Keyed by position in `found.groups`; a group without a recommendation simply has no
        // entry.
        if (r)
            recs.insert(i, *r);
    }
    if (!self)
        co_return {};
    LastDuplicateScan scan;
    scan.groups = found.groups;
    scan.recommendations = recs;
    scan.scannedAt = at;
    scan.foldedPaths = found.foldedPaths;
    // Starts from the entries still within the window; paths found now then overwrite theirs with
    // the new time.
    scan.seen = oldSeen;
    for (const DuplicateGroup& g : found.groups)
        for (const DuplicateCopy& c : g.copies)
            scan.seen.insert(c.path, at);
    // The scan before holds every group it found: freed on the pool.
    db::releaseOffInterfaceThread(std::exchange(m_last, scan));
    emit lastScanChanged();
    // A slot connected to the signal may have destroyed the service. After persist() only locals
    // are used, so no further check is needed.
    if (!self)
        co_return {};
    co_await persist();
    QList<DuplicateGroup> fresh;
    for (const DuplicateGroup& g : found.groups) {
        // A new group needs both a key the previous scan lacked and at least one unknown path. If
        // A, B and C, D were groups before and A, C now form one under a new key, it is not
        // reported, as both paths are known.
        if (previousKeys.contains(g.key))
            continue;
        bool unknown = false;
        for (const DuplicateCopy& c : g.copies)
            unknown = unknown || !knownPaths.contains(c.path);
        if (unknown)
            fresh << g;
    }
    co_return fresh;
}

QCoro::Task<> DuplicateScanService::persist()
{
    if (!m_last)
        co_return;
    try {
        // Numbers this store. If call 1 is still building its payload when call 2 begins, it finds
        // the counter at 2 on resuming and gives up.
        const quint64 call = ++*m_persistCalls;
        const std::shared_ptr<const quint64> calls = m_persistCalls;
        // From the first wait on, only these locals are used, so the store can finish even when
        // the service is gone.
        const std::shared_ptr<db::AppDatabase> database = m_database;
        const qint64 count = m_last->groups.size();
        const QDateTime at = m_last->scannedAt.isValid() ? m_last->scannedAt : now();
        // Every group as JSON: made on the pool, from a copy that shares the scan.
        std::function<QString()> making = [scan = *m_last] { return QString::fromUtf8(duplicateScanPayload(scan)); };
        const QString payload = co_await runInPool(std::move(making));
        // A later call holds a newer scan and stores it; this one's would
        // put the older one back over it.
        if (*calls != call)
            co_return;
        co_await db::replaceDuplicateScanSnapshot(*database, payload, count, at);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("DuplicateScanCache.persist"), errorText(error));
    }
}

namespace {

// The scan a stored payload holds; none when it is not one of ours or is
// newer than this program reads. A broken payload throws.
std::optional<LastDuplicateScan> scanOfSnapshot(const db::DuplicateScanSnapshot& row)
{
    // Stays empty when the text parses but is not an object, which is when the fixed message is
    // used.
    QString failure;
    const std::optional<Json> parsed = parseJson(row.payloadJson, &failure);
    if (!parsed || !parsed->is_object())
        throw PelError(failure.isEmpty() ? QStringLiteral("the payload is not a JSON object") : failure);
    const Json& p = *parsed;
    if (!p.contains("schema") || p["schema"] != "pel-duplicate-scan")
        return std::nullopt;
    // A payload without a numeric version counts as version 0 and is still read.
    const qint64 version = p.contains("version") && p["version"].is_number() ? p["version"].get<qint64>() : 0;
    if (version > 3)
        return std::nullopt;
    LastDuplicateScan scan;
    if (p.contains("groups")) {
        if (!p["groups"].is_array())
            throw PelError(QStringLiteral("groups is not a list"));
        for (const Json& g : p["groups"])
            scan.groups << DuplicateGroup::fromJson(g);
    }
    if (p.contains("recommendations") && !p["recommendations"].is_null()) {
        if (!p["recommendations"].is_object())
            throw PelError(QStringLiteral("recommendations is not an object"));
        for (auto it = p["recommendations"].begin(); it != p["recommendations"].end(); ++it) {
            bool ok = false;
            const int at = QString::fromStdString(it.key()).toInt(&ok, 10);
            // A key that is not a whole number costs only its own entry, not the whole scan.
            if (!ok)
                continue;
            scan.recommendations.insert(at, DuplicateRecommendation::fromJson(it.value()));
        }
    }
    scan.scannedAt = row.scannedAt;
    // Seeds `seen` from the groups, so a payload lacking that map still yields known paths. The
    // stored entries are inserted afterwards and replace these where both name a path.
    for (const DuplicateGroup& g : scan.groups)
        for (const DuplicateCopy& c : g.copies)
            scan.seen.insert(c.path, scan.scannedAt);
    if (p.contains("seen") && p["seen"].is_object())
        for (auto it = p["seen"].begin(); it != p["seen"].end(); ++it)
            if (it.value().is_number())
                scan.seen.insert(QString::fromStdString(it.key()),
                                 QDateTime::fromMSecsSinceEpoch(it.value().get<qint64>()));
    return scan;
}

}  // namespace

// True means that a last scan is in memory, whether it was already there or has just been loaded.
// Having no row, a refused payload or an error gives false, and errors are only logged.
QCoro::Task<bool> DuplicateScanService::restore()
{
    if (m_last)
        co_return true;
    try {
        const QPointer<DuplicateScanService> self(this);
        const QList<db::DuplicateScanSnapshot> rows = co_await m_database->selectRecords<db::DuplicateScanSnapshot>();
        if (rows.isEmpty())
            co_return false;
        // A large scan's payload takes long to parse: on the pool.
        std::function<std::optional<LastDuplicateScan>()> parsing = [row = rows.first()] {
            return scanOfSnapshot(row);
        };
        std::optional<LastDuplicateScan> scan = co_await runInPool(std::move(parsing));
        if (!self || !scan)
            co_return false;
        // Checked again because a scan may have finished during the waits; its result is newer
        // than the stored one and must not be replaced.
        if (m_last)
            co_return true;
        m_last = std::move(scan);
        emit lastScanChanged();
        co_return true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("DuplicateScanCache.restore"), errorText(error));
        co_return false;
    }
}

// Changes the scan in memory only; storing it is left to the caller. The returned record holds
// what reinsertGroup needs to undo the removal.
std::optional<DuplicateScanService::UndoRecord> DuplicateScanService::removeGroup(const QString& key)
{
    if (!m_last)
        return std::nullopt;
    for (int i = 0; i < m_last->groups.size(); ++i) {
        if (m_last->groups[i].key != key)
            continue;
        UndoRecord record;
        record.group = m_last->groups.takeAt(i);
        record.position = i;
        QMap<int, DuplicateRecommendation> shifted;
        for (auto it = m_last->recommendations.cbegin(); it != m_last->recommendations.cend(); ++it) {
            if (it.key() == i)
                record.recommendation = it.value();
            else
                shifted.insert(it.key() > i ? it.key() - 1 : it.key(), it.value());
        }
        m_last->recommendations = shifted;
        emit lastScanChanged();
        return record;
    }
    return std::nullopt;
}

void DuplicateScanService::reinsertGroup(const UndoRecord& record)
{
    if (!m_last)
        return;
    // The group may be back already, for instance through a new scan; inserting it again would
    // list its key twice.
    for (const DuplicateGroup& g : m_last->groups)
        if (g.key == record.group.key)
            return;
    // The list may have shrunk since the removal: position 5 in a list of three becomes 3, the
    // end.
    const int at = std::clamp(record.position, 0, int(m_last->groups.size()));
    m_last->groups.insert(at, record.group);
    QMap<int, DuplicateRecommendation> shifted;
    for (auto it = m_last->recommendations.cbegin(); it != m_last->recommendations.cend(); ++it)
        shifted.insert(it.key() >= at ? it.key() + 1 : it.key(), it.value());
    if (record.recommendation)
        shifted.insert(at, *record.recommendation);
    m_last->recommendations = shifted;
    emit lastScanChanged();
}

// The body returns the number of new groups, or none when the service is gone before it starts.
// `notifications` is a plain pointer and must outlive the runs.
jobs::JobBody duplicateScanJobBody(DuplicateScanService* service, std::function<void()> afterScan,
                                   NotificationSink* notifications)
{
    QPointer<DuplicateScanService> guard(service);
    // The captures live in the lambda object and not in the coroutine frame, so the returned body
    // must exist until each run it started has ended.
    return [guard, afterScan, notifications]() -> QCoro::Task<std::optional<qint64>> {
        if (!guard)
            co_return std::nullopt;
        // An exception from the scan leaves the body here, so neither `afterScan` nor the
        // notification follows.
        const QList<DuplicateGroup> fresh = co_await guard->runScan();
        if (afterScan)
            afterScan();
        if (!fresh.isEmpty() && notifications && guard) {
            QVariantMap details;
            details.insert(QStringLiteral("duplicateGroups"), guard->lastScan() ? guard->lastScan()->groups.size() : 0);
            details.insert(QStringLiteral("newSinceLastScan"), fresh.size());
            // The scan is complete by now, so a failed notification is logged and the count is
            // still returned.
            try {
                co_await notifications->notify(QStringLiteral("duplicateDetected"), details);
            } catch (const std::exception& error) {
                logLine(QStringLiteral("DuplicateScan"), QStringLiteral("notice not sent: ") + errorText(error));
            }
        }
        co_return qint64(fresh.size());
    };
}

}  // namespace pel::dup
