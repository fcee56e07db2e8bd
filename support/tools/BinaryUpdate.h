// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the packaged tools (FFmpeg, the Tessaly libraries) current from the
// signed manifest: installs a tool's archive only when its SHA-256 matches
// the signed entry, sets the replaced files aside so the user can go back,
// and records which version of each tool is installed.

#include "core/settings/PreferenceKey.h"
#include "support/tools/BinaryManifest.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pel {

class ApiLatencyInterceptor;
class PreferencesAccess;

inline constexpr qint64 kToolDownloadCap = 1258291200;
inline const QString kInstalledRecordName = QStringLiteral("pel-binaries-installed.json");
inline constexpr BoolPreference kAutoUpdateKey{"pel_binary_autoupdate_enabled"};

struct PendingToolUpdate {
    QString key;
    QString version;
    bool operator==(const PendingToolUpdate&) const = default;
};

struct ToolUpdateNotice {
    QStringList updated;
    QList<PendingToolUpdate> pending;
    bool isEmpty() const { return updated.isEmpty() && pending.isEmpty(); }
    bool operator==(const ToolUpdateNotice&) const = default;
};

using InstalledToolVersions = QMap<QString, QString>;

// The version's folder inside ".previous": safe characters only, "bundled"
// for an empty or hidden name.
QString versionFolderName(const QString& version);
// Writes "kept.json" into a kept-version folder; throws when it cannot.
void writeKeptVersionRecord(const QString& keptFolder, const QString& key, const QString& version,
                            const QHash<QString, QString>& hashes, const QDateTime& now);
// The version a tool switch set aside, by the tool's key.
inline constexpr TextPreferences kBlockedVersions{"pel_binary_blocked_"};
PreferenceKeyAt<QString> blockedVersionKey(const QString& key);
bool isBlockedVersion(const QString& offered, const std::optional<QString>& blocked);
// Newer, not blocked offers with a Linux build, in manifest order.
QList<PendingToolUpdate> selectPendingUpdates(const BinariesManifest& manifest, const InstalledToolVersions& record,
                                              const QMap<QString, QString>& blocked);

struct BinaryUpdateOptions {
    QString programFolder;  // empty: the running program's
    QUrl manifestUrl = QUrl(QStringLiteral("https://downloads.pelorin.app/binaries-manifest.json"));
    QString publicKeySpki;  // Base64 of the publisher's Ed25519 SubjectPublicKeyInfo
    PreferencesAccess* preferences = nullptr;
    QList<QSslCertificate> extraCaCertificates;
    const ApiLatencyInterceptor* latency = nullptr;
    std::function<QDateTime()> now;
    std::chrono::milliseconds recheckInterval = std::chrono::hours(12);
};

class BinaryUpdate : public QObject {
    Q_OBJECT
public:
    explicit BinaryUpdate(BinaryUpdateOptions options, QObject* parent = nullptr);
    ~BinaryUpdate() override;

    // The build's release key, the same one the self-updater checks packages with.
    static QString builtInPublicKey();

    // None on any failure (logged), including a signature that does not verify.
    QCoro::Task<std::optional<BinariesManifest>> fetchManifest();

    QString programFolder() const { return m_programFolder; }
    std::optional<QString> installDirFor(const QString& key, const std::optional<QString>& declared) const;
    std::optional<QString> recordDir() const;
    static bool canWriteTo(const QString& folder);
    static InstalledToolVersions readInstalledRecord(const QString& folder);
    static void writeInstalledRecord(const QString& folder, const InstalledToolVersions& record);
    std::optional<QString> installedVersionOf(const QString& key) const;
    QMap<QString, QString> readBlockedVersions(const BinariesManifest& manifest) const;
    bool autoUpdateEnabled() const;

    // False when the folder is not writable or the checksum differs; throws
    // for a failed download or an archive that cannot be unpacked.
    QCoro::Task<bool> installComponent(QString key, BinaryBuild build, QString folder, bool keepPrevious = true);
    // Installs without keeping the replaced files and records the version; never throws.
    QCoro::Task<bool> forceInstall(QString key, BinariesManifest manifest);

    QCoro::Task<QStringList> checkAndApply();
    QCoro::Task<QList<PendingToolUpdate>> listPendingUpdates();
    QCoro::Task<bool> reinstall(QString key);
    // The start-up check: installs at once with automatic updates on, else
    // offers what is pending and looks again every 12 hours.
    QCoro::Task<> runAtLaunch();
    QCoro::Task<> recheck();

    const ToolUpdateNotice& notice() const { return m_notice; }
    void publishNotice(ToolUpdateNotice notice);
    void clearNotice() { publishNotice({}); }
    bool recheckScheduled() const { return m_timer != nullptr; }

signals:
    void noticeChanged(const pel::ToolUpdateNotice& notice);

private:
    QCoro::Task<> downloadTo(QString key, QUrl url, QString path);

    BinaryUpdateOptions m_options;
    QString m_programFolder;
    ToolUpdateNotice m_notice;
    QTimer* m_timer = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel

namespace pel {

struct FfmpegInstallState {
    bool busy = false;
    QString status;
    std::optional<QString> error;
};

// Reinstalls FFmpeg from the signed manifest for the screens that offer
// "Install now" (the dashboard, the subtitle manager), one run at a time.
class FfmpegInstallController : public QObject {
    Q_OBJECT
public:
    explicit FfmpegInstallController(BinaryUpdate& updater, QObject* parent = nullptr)
        : QObject(parent), m_updater(updater)
    {}
    const FfmpegInstallState& state() const { return m_state; }
    // 1 when FFmpeg was installed, else 0 with the reason in the state.
    QCoro::Task<int> reinstall();

signals:
    void stateChanged();

private:
    void setState(FfmpegInstallState state);
    BinaryUpdate& m_updater;
    FfmpegInstallState m_state;
};

}  // namespace pel
