// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The duplicate scan: loading the library's copies, grouping them, the
// recommendations, and the last scan kept in memory and in the database so
// that the Duplicates page shows it after a restart without scanning again.

#include "jobs/duplicates/DuplicateGrouping.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

namespace pel {
class PreferencesAccess;
class NotificationSink;
namespace db {
class AppDatabase;
}  // namespace db
}  // namespace pel

namespace pel::dup {

struct LastDuplicateScan {
    QList<DuplicateGroup> groups;
    QMap<int, DuplicateRecommendation> recommendations;  // by group position
    QDateTime scannedAt;
    QHash<QString, QDateTime> seen;  // copy path -> last time it was in a reported group
    int foldedPaths = 0;
};

// The keys the user marked as intentional; never fails.
QSet<QString> readDuplicateGroupAcks(const PreferencesAccess& preferences);
QCoro::Task<> addDuplicateGroupAck(PreferencesAccess& preferences, QString key);
QCoro::Task<> removeDuplicateGroupAck(PreferencesAccess& preferences, QString key);

// The stored payload of a scan, and back.
QByteArray duplicateScanPayload(const LastDuplicateScan& scan);

// The one last scan of the program, its detection and its cache.
class DuplicateScanService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    DuplicateScanService(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<PreferencesAccess> preferences,
                         QualityProbe probe, Clock now = {}, QObject* parent = nullptr);

    const std::optional<LastDuplicateScan>& lastScan() const { return m_last; }
    db::AppDatabase& database() { return *m_database; }
    PreferencesAccess& preferences() { return *m_preferences; }
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    // The groups to show (version-tag and reviewed variants dropped).
    QCoro::Task<GroupingResult> findDuplicates();
    // One whole scan; gives the groups new since the previous one. Failures of
    // loading or grouping reach the caller and leave the last scan as it was.
    QCoro::Task<QList<DuplicateGroup>> runScan();
    // Never fail towards the caller.
    QCoro::Task<> persist();
    QCoro::Task<bool> restore();

    struct UndoRecord {
        DuplicateGroup group;
        int position = 0;
        std::optional<DuplicateRecommendation> recommendation;
    };
    // The group with this key leaves the last scan; none when it is not there.
    std::optional<UndoRecord> removeGroup(const QString& key);
    void reinsertGroup(const UndoRecord& record);

signals:
    void lastScanChanged();

private:
    std::shared_ptr<db::AppDatabase> m_database;
    std::shared_ptr<PreferencesAccess> m_preferences;
    QualityProbe m_probe;
    Clock m_now;
    std::optional<LastDuplicateScan> m_last;
    // Counts the stores begun; shared so that one still running after the
    // service went can tell whether a later one took its place.
    std::shared_ptr<quint64> m_persistCalls = std::make_shared<quint64>(0);
};

// The scheduler's "duplicate_scan": a scan, then `afterScan` (the Duplicates
// page's controller reloads), then the notification when groups are new.
jobs::JobBody duplicateScanJobBody(DuplicateScanService* service, std::function<void()> afterScan,
                                   NotificationSink* notifications);

}  // namespace pel::dup
