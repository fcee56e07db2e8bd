// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's self-updater on Linux: reads the release feed of the user's
// channel, downloads a newer AppImage, accepts it only with a valid Ed25519
// signature over its exact bytes, and on request puts it in place of the
// running package by rename and starts it. Interface thread only.

#include "core/diag/AppcastFeed.h"
#include "core/types/AppEnums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ApiLatencyInterceptor;
class ErrorJournal;
class PreferencesAccess;

namespace net {
class HttpClient;
}

struct UpdateState {
    UpdateStatus status = UpdateStatus::unknown;
    std::optional<QString> version;
    std::optional<double> progress;
    std::optional<QString> message;

    // Version, progress and message stay unless given.
    UpdateState copyWith(UpdateStatus next, std::optional<QString> nextVersion = {},
                         std::optional<double> nextProgress = {}, std::optional<QString> nextMessage = {}) const;
};

// What the page says when a check failed: a missing connection in one sentence, other failures as they are.
QString updateCheckErrorText(const std::exception& error);

struct UpdateServiceConfig {
    QUrl site = QUrl(QStringLiteral("https://pelorin.app"));
    // PEM of the publisher's Ed25519 public key.
    QByteArray publicKeyPem = builtInPublicKey();
    QString currentVersion;
    QString tempDir;                              // empty: the system's
    QString openssl = QStringLiteral("openssl");  // the verifier program
    std::function<QString()> appImagePath;        // empty text: not an AppImage; none: $APPIMAGE
    QList<QSslCertificate> extraCaCertificates;
    const ApiLatencyInterceptor* latency = nullptr;
    ErrorJournal* journal = nullptr;
    // Starts the replaced package and ends this process; none: detached start, exit 0.
    std::function<void(const QString& target)> relaunch;
    // Opens the download page in the browser; none: only logged.
    std::function<void(const QUrl& page)> openPage;

    static QByteArray builtInPublicKey();
};

class UpdateServiceLinux : public QObject {
    Q_OBJECT
public:
    UpdateServiceLinux(PreferencesAccess& preferences, UpdateServiceConfig config, QObject* parent = nullptr);
    ~UpdateServiceLinux() override;

    const UpdateState& state() const { return m_state; }
    const std::optional<QString>& downloadedPath() const { return m_downloadedPath; }
    bool isAppImage() const;

    // Never throw: failures end in the `error` state.
    QCoro::Task<> checkForUpdates();
    QCoro::Task<> downloadAndVerify(QString url, std::optional<QString> signature, QString version);
    QCoro::Task<SignatureVerdict> verifySignature(QString path, QString signature);
    QCoro::Task<> installUpdate();
    QCoro::Task<> onChannelChanged(UpdateChannel channel);

signals:
    void stateChanged();

private:
    void setState(UpdateState state);
    QString tempDir() const;

    PreferencesAccess& m_preferences;
    UpdateServiceConfig m_config;
    std::unique_ptr<net::HttpClient> m_client;
    UpdateState m_state;
    std::optional<QString> m_downloadedPath;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
