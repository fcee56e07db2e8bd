// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two opt-ins that govern what the program reports to its publisher by
// itself, and the weekly usage snapshot. Both opt-ins are off until the user
// turns them on; nothing is sent before `init` has read them, and the
// snapshot goes only to an https intake address set in the preferences (none
// by default, so nothing leaves the machine until one is configured).

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/SetupSettings.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSslCertificate>

#include <chrono>
#include <functional>
#include <memory>

namespace pel {

class PreferencesAccess;

namespace net {
class HttpClient;
}

namespace usage_keys {
inline constexpr BoolPreference crashOptIn = SetupSettings::crashReportingOptIn;
inline constexpr BoolPreference telemetryOptIn = SetupSettings::telemetryOptIn;
inline constexpr TextPreference lastSnapshot{"usage_stats_last_snapshot_iso"};
inline constexpr IntPreference lifetime{"usage_stats_renames_lifetime"};
inline constexpr TextPreference installId{"usage_stats_install_id"};
inline constexpr IntPreference installIdVersion{"usage_stats_install_id_major_version"};
// The intake service's address (scheme, host, port and an optional base
// path); the snapshot's own path is appended. Empty or absent: no intake.
inline constexpr TextPreference intakeAddress{"usage_snapshot_intake_address"};
// "tv", "movie", "other", "unknown": the period counters' kinds, in order.
QStringList renameKinds();
inline constexpr IntPreferences renameCounters{"usage_stats_renames_"};
PreferenceKeyAt<qint64> renameCounter(const QString& kind);
}  // namespace usage_keys

// A random version-4 UUID in lower-case text (36 characters).
QString generateInstallId();

namespace UsageSnapshot {
// The stored identifier when the current scheme made it; otherwise a new one,
// stored with the scheme's generation, and the lifetime counter restarted.
QCoro::Task<QString> installId(PreferencesAccess& preferences);
// The snapshot object, keys in their wire order. `appVersion` is the version,
// a plus sign and the build number.
QCoro::Task<Json> build(PreferencesAccess& preferences, QString namingPreset, QDateTime now, QString appVersion);
}  // namespace UsageSnapshot

class TelemetryService : public QObject {
    Q_OBJECT
public:
    static inline const QString kSnapshotPath = QStringLiteral("/webhook/pel-usage-snapshot");
    static inline const QByteArray kUserAgent = "pel-usage-snapshot/1.0";

    struct Options {
        QString appVersion = QStringLiteral("0.1.0+1");
        std::function<QDateTime()> now;  // none: the system clock
        std::chrono::milliseconds connectTimeout{10'000};
        std::chrono::milliseconds receiveTimeout{15'000};
        QList<QSslCertificate> extraCaCertificates;  // a test authority
    };

    // Switches the crash-report client on or off as the opt-in says.
    using CrashReportSwitch = std::function<QCoro::Task<>(bool on)>;
    // Starts (true) or stops (false) posting the waiting problem reports; it
    // follows the crash-report opt-in too.
    using OfflineReportSwitch = std::function<void(bool on)>;

    TelemetryService(CrashReportSwitch crashReporting, OfflineReportSwitch offlineReports, QObject* parent = nullptr);
    TelemetryService(CrashReportSwitch crashReporting, OfflineReportSwitch offlineReports, Options options,
                     QObject* parent = nullptr);
    ~TelemetryService() override;

    // Reads the two opt-ins, keeps the preferences for the weekly check and
    // marks the service initialised. Called once, before the window shows.
    QCoro::Task<> init(PreferencesAccess& preferences);
    // Stores both choices and applies them; storage failures reach the caller.
    QCoro::Task<> setOptIns(bool crashReports, PreferencesAccess& preferences, bool usageTelemetry);

    bool initialised() const { return m_initialised; }
    bool crashOptIn() const { return m_crash; }
    bool telemetryOptIn() const { return m_telemetry; }

    // Sends the snapshot when the user opted in, online mode is on and the
    // last successful send is at least 7 days old; a success restarts the
    // period counters. Never fails: problems are logged.
    QCoro::Task<> checkWeeklySnapshot(QString namingPreset);
    // True only when the intake answered 200. Never fails.
    QCoro::Task<bool> sendUsageSnapshot(Json snapshot);

    // What the next weekly check would post (makes the install id when none).
    QCoro::Task<Json> buildSnapshot(QString namingPreset);

signals:
    // The initialised flag or an opt-in changed.
    void changed();

private:
    QDateTime now() const;
    QCoro::Task<> applyCrashReporting(bool on);

    CrashReportSwitch m_crashReporting;
    OfflineReportSwitch m_offlineReports;
    Options m_options;
    PreferencesAccess* m_preferences = nullptr;
    bool m_initialised = false;
    bool m_crash = false;
    bool m_telemetry = false;
    QString m_clientOrigin;
    std::unique_ptr<net::HttpClient> m_client;
};

}  // namespace pel
