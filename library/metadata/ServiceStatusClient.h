// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetches the publisher's status document at start-up, every 30 minutes and
// soon after failures of the metadata client (at most once a minute), and
// keeps the last good snapshot. Loads never overlap.

#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/ServiceStatus.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QSslCertificate>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ApiLatencyInterceptor;
class PreferencesAccess;

class ServiceStatusClient : public QObject, public ServiceStatusRefresh {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 65536;

    struct Setup {
        QUrl address;
        std::shared_ptr<PreferencesAccess> preferences;  // use_online_mode
        QString appVersion = QStringLiteral("unknown");
        const ApiLatencyInterceptor* latency = nullptr;
        std::function<QDateTime()> now = {};  // UTC
        std::chrono::milliseconds pollInterval{30 * 60 * 1000};
        std::chrono::milliseconds limit{8000};            // connect, and silence while receiving
        QList<QSslCertificate> extraCaCertificates = {};  // tests' CA
    };

    explicit ServiceStatusClient(Setup setup, QObject* parent = nullptr);
    ~ServiceStatusClient() override;

    // Starts the polling (once) and the first load.
    void start();
    bool isPolling() const { return m_poll.isActive(); }
    QCoro::Task<std::optional<ServiceStatusSnapshot>> loadOnce();
    void refreshAfterFailure() override;
    QCoro::Task<std::optional<ServiceStatusSnapshot>> fetch();
    QCoro::Task<std::optional<QString>> fetchText();

    const std::optional<ServiceStatusSnapshot>& lastSnapshot() const { return m_last; }
    int loadsStarted() const { return m_loadsStarted; }
    void dispose();

signals:
    void updated(const pel::ServiceStatusSnapshot& snapshot);

private:
    Setup m_setup;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<ServiceStatusSnapshot> m_last;
    QTimer m_poll;
    std::optional<QFuture<std::optional<ServiceStatusSnapshot>>> m_pending;
    std::optional<QDateTime> m_lastFailureRefreshAt;
    int m_loadsStarted = 0;
    bool m_disposed = false;
};

}  // namespace pel
