// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The outbox of problem reports: rows of `offline_reports` wait until the
// machine is online and are then posted, oldest first and one at a time, to
// the bug-report intake. A report is tried five times before it is given up.
// It runs only while the user allows crash reports.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace pel::db {
class AppDatabase;
}

namespace pel {

inline const QString kBugReportPath = QStringLiteral("/webhook/bug-report");
inline constexpr int kOfflineReportMaxAttempts = 5;

// True when a public host name resolves within three seconds.
QCoro::Task<bool> isInternetReachable();

// The body posted for one report.
Json offlineReportBody(const db::OfflineReport& report);

QCoro::Task<QList<db::OfflineReport>> pendingOfflineReports(db::AppDatabase& database);
QCoro::Task<> markOfflineReportSynced(db::AppDatabase& database, qint64 id, QDateTime at);
QCoro::Task<> recordOfflineReportAttempt(db::AppDatabase& database, qint64 id, int attempts, QString error);
QCoro::Task<> markOfflineReportFailed(db::AppDatabase& database, qint64 id, int attempts, QString error);

class OfflineReportService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl intake;  // the publisher's webhook host; the report path goes under it
        QList<QSslCertificate> extraCaCertificates;
        std::chrono::milliseconds interval = std::chrono::seconds(300);
        std::chrono::milliseconds responseTimeout = std::chrono::seconds(15);
        std::function<QCoro::Task<bool>()> online;  // none: isInternetReachable
        std::function<QDateTime()> now;             // none: the system clock
    };

    // `database` gives the library database, or null while it is not open.
    OfflineReportService(std::function<std::shared_ptr<db::AppDatabase>()> database, Options options,
                         QObject* parent = nullptr);
    ~OfflineReportService() override;

    // Restarts the periodic timer and runs one sync at once without waiting.
    void scheduleSync();
    // Stops the timer; a sync under way finishes.
    void stop();
    bool scheduled() const { return m_timer != nullptr; }
    bool syncing() const { return m_running; }

    // The number of reports sent in this run (0 when another run is under way).
    QCoro::Task<int> sync();
    // Returns on an answer below 400; throws otherwise.
    QCoro::Task<> postReport(db::OfflineReport report);

signals:
    void syncFinished(int sent);

private:
    QCoro::Task<> syncQuietly();

    std::function<std::shared_ptr<db::AppDatabase>()> m_database;
    Options m_options;
    QTimer* m_timer = nullptr;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
