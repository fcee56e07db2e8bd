// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The opt-in crash-report client. Started only when the user allows crash
// reports and a real collector address is configured. A fatal signal or an
// uncaught exception leaves one small report file in the outbox folder (all
// the failing process can safely do); the next start sends each waiting
// report, scrubbed of machine name, breadcrumbs and file paths, and deletes
// it once the collector took it. A report the scrub cannot handle is dropped.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace pel {

namespace net {
class HttpClient;
}

struct CrashReportConfig {
    QUrl address;                      // the collector
    double tracesSampleRate = 0.0;     // no performance traces
    int maxBreadcrumbs = 0;            // no trail of earlier steps
    bool autoSessionTracking = false;  // no sessions
};

class CrashReportClient {
public:
    struct Options {
        QString outboxFolder;  // where a crashing process leaves its report
        QString release;       // version + "+" + build
        std::chrono::milliseconds timeout{15'000};
        QList<QSslCertificate> extraCaCertificates;  // a test authority
        // Installs the process-wide handlers; tests of the sending alone turn it off.
        bool installHandlers = true;
    };

    explicit CrashReportClient(Options options);
    ~CrashReportClient();

    static bool isPlaceholder(const QUrl& address);

    // Nothing when the address is the placeholder (said in the log);
    // otherwise installs the handlers, sends what is waiting and says so.
    QCoro::Task<> start(CrashReportConfig config);
    bool started() const { return m_started; }
    const CrashReportConfig& config() const { return m_config; }

    // The event of one waiting report file (a "kind" line, then the text).
    Json eventFromReport(const QByteArray& report) const;
    // Sends one event through the scrub; false when it was dropped or refused.
    QCoro::Task<bool> send(Json event);
    // Sends every waiting report; those taken are deleted. How many were sent.
    QCoro::Task<int> sendWaiting();

    // What the handlers write; also for tests.
    static QString reportFileName();
    void writeReport(const QByteArray& kind, const QByteArray& text) const;

private:
    void installHandlers();
    Options m_options;
    CrashReportConfig m_config;
    bool m_started = false;
    std::unique_ptr<net::HttpClient> m_client;
};

}  // namespace pel
