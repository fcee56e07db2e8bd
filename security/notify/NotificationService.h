// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one entry through which the program reports an event: the in-app notice
// first, at once, then every subscribed endpoint in list order (webhook, ntfy,
// SMTP). Delivery is best effort: failures are logged, never raised.

#include "core/json/Json.h"
#include "core/notify/NotificationSink.h"
#include "core/types/PipelineEnums.h"
#include "security/notify/NotificationEnums.h"
#include "security/notify/NotificationEndpoints.h"

#include <QCoro/QCoroTask>
#include <QSslCertificate>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace pel {
class PreferencesAccess;
class SecureStore;
}  // namespace pel

namespace pel::net {
struct HttpRequest;
}

namespace pel::security {

class InAppNoticeCenter;

class NotificationService final : public NotificationSink {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds answerTimeout{15000};
        std::chrono::milliseconds smtpTotalTimeout{30000};
        // Ports whose relays speak TLS from the first byte; every other port
        // must upgrade with STARTTLS.
        QList<int> implicitTlsPorts{465};
        // Deliveries of concurrent calls in flight at once; the rest wait in order.
        int maxConcurrentDeliveries = 4;
        // Trusted besides the system's authorities (tests: their own CA).
        QList<QSslCertificate> extraCaCertificates;
        std::function<std::chrono::system_clock::time_point()> now;
    };

    NotificationService(PreferencesAccess& preferences, SecureStore& store, InAppNoticeCenter* notices,
                        Options options);
    NotificationService(PreferencesAccess& preferences, SecureStore& store, InAppNoticeCenter* notices);
    ~NotificationService() override;

    // Never raises; completes when every subscribed endpoint has been tried.
    QCoro::Task<> notify(NotificationEvent event, Json details);
    // The program-wide interface: the event by its wire name (an unknown name is logged and dropped).
    QCoro::Task<> notify(QString event, QVariantMap details) override;

    // Transport failures are raised (webhook, ntfy); skipped sends return normally.
    QCoro::Task<> sendWebhook(NotificationEndpoint endpoint, NotificationEvent event, Json details);
    QCoro::Task<> sendNtfy(NotificationEndpoint endpoint, NotificationEvent event, Json details);
    // Logs every failure itself; true when the relay accepted the mail or the
    // configuration was incomplete (nothing was tried).
    QCoro::Task<bool> sendSmtp(NotificationEndpoint endpoint, NotificationEvent event, Json details);
    // The settings page's test send.
    QCoro::Task<bool> sendTestNotification(NotificationEndpoint endpoint);

    // Deliveries running or waiting for a slot, and the most that ever ran
    // at once; for tests and benchmarks.
    int deliveriesInFlight() const;
    int peakActiveDeliveries() const;

    struct Slots;

private:
    QCoro::Task<> deliver(NotificationEndpoint endpoint, NotificationEvent event, Json details);
    QCoro::Task<bool> onlineMode();
    // Sends with the configured limits and logs the answer's status under `kind`.
    QCoro::Task<> post(net::HttpRequest request, QString kind);
    QString timestamp() const;

    PreferencesAccess& m_preferences;
    SecureStore& m_store;
    InAppNoticeCenter* m_notices;
    Options m_options;
    std::shared_ptr<Slots> m_slots;
};

// What a finished root scan reports with libraryScanComplete.
// `skipped` (files whose names are not valid UTF-8 text) is sent only when above 0.
QVariantMap libraryScanCompleteDetails(const QString& rootPath, int newFiles, int skipped = 0);

}  // namespace pel::security
