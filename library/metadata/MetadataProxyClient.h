// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one client of the publisher's metadata service. Every call is one POST
// of {"action","params"} to the endpoint, after the online gate and the
// circuit check, paced 200 ms apart in call order, retried once for a
// connection failure, renewed once on HTTP 401. Transport failures are
// counted: two in a row degrade the client (and start a recovery probe),
// three open a circuit for about 30 s. Answers are cached in memory (searches
// 30 minutes, series and films 6 hours) and seasons in the database.
// Interface thread only.

#include "core/json/Json.h"
#include "core/types/Failures.h"
#include "core/types/NetworkEnums.h"
#include "library/metadata/MetadataEnums.h"
#include "core/work/Sleeper.h"
#include "library/metadata/MetadataRecords.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pel {

// A failure of the metadata service, by its answer's code.
class ProxyException : public PelError {
public:
    static inline const QString kOffline = QStringLiteral("offline");
    static inline const QString kCircuitOpen = QStringLiteral("circuit_open");
    static inline const QString kBadResponse = QStringLiteral("bad_response");
    static inline const QString kAuthUnavailable = QStringLiteral("auth_unavailable");
    static inline const QString kUnknownError = QStringLiteral("unknown_error");
    static inline const QString kUnauthorized = QStringLiteral("unauthorized");
    static inline const QString kNotFound = QStringLiteral("not_found");
    static inline const QString kQueryHasNoLetters = QStringLiteral("query_has_no_letters");

    ProxyException(QString code, QString message, std::optional<ProxyErrorInfo> info = std::nullopt);
    static ProxyException offline();
    static ProxyException circuitOpen();
    static ProxyException authUnavailable();
    static ProxyException badResponse(int httpStatus, const QString& answerType);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::optional<ProxyErrorInfo>& info() const { return m_info; }

private:
    QString m_code, m_message;
    std::optional<ProxyErrorInfo> m_info;
};

class ApiLatencyInterceptor;
class ErrorJournal;
class Jitter;
class MetadataTokenSource;
class PreferencesAccess;
namespace db {
class AppDatabase;
}
namespace net {
class HttpClient;
class HttpTransportError;
}  // namespace net

// What the status client offers the metadata client.
class ServiceStatusRefresh {
public:
    virtual ~ServiceStatusRefresh() = default;
    virtual void refreshAfterFailure() = 0;
};

struct ProxyHealth {
    ProxyDegradationState state = ProxyDegradationState::healthy;
    std::optional<QString> message;
    std::optional<QDateTime> since;
    std::optional<ProxyErrorInfo> lastError;
    friend bool operator==(const ProxyHealth&, const ProxyHealth&) = default;
};

// The largest answer the client reads; a larger one is refused as soon as it
// passes the limit (the service's largest answers, whole series, are far smaller).
inline constexpr qint64 kMaxMetadataAnswerBytes = 32 * 1024 * 1024;

bool isRetryableProxyCode(const QString& code, std::optional<int> httpStatus);

// Error details of a failed call; each one built is also journalled (source
// "backend") when a journal is given.
ProxyErrorInfo proxyErrorFromAnswer(ErrorJournal* journal, std::optional<int> httpStatus,
                                    const std::optional<Json>& body,
                                    const QString& fallbackCode = QStringLiteral("unreachable"),
                                    std::optional<QString> detail = std::nullopt);
ProxyErrorInfo proxyErrorFromTransport(ErrorJournal* journal, const std::exception_ptr& transportError);

// The answers of a group of lookups already running, in their order. Every one
// is waited for before the first failure is passed on, so none is left behind.
QCoro::Task<QList<std::optional<Json>>> awaitLookupGroup(std::vector<QCoro::Task<std::optional<Json>>> running);

struct ServiceStatusSnapshot;

// The degraded banner's text for a degraded health: the status document's
// notice for "metadata" when it has one, else the reason.
QString degradedBannerText(const ProxyHealth& health, const std::optional<ServiceStatusSnapshot>& snapshot,
                           const QDateTime& now);

class MetadataProxyClient : public QObject {
    Q_OBJECT
public:
    // False once the client is gone: for callers whose wait on it may end after it.
    std::shared_ptr<const bool> lifetime() const { return m_alive; }
    struct Setup {
        std::shared_ptr<db::AppDatabase> database;
        std::shared_ptr<PreferencesAccess> preferences;  // use_online_mode
        std::shared_ptr<MetadataTokenSource> token;      // none: no Authorization header
        QUrl endpoint;
        const ApiLatencyInterceptor* latency = nullptr;
        ErrorJournal* journal = nullptr;
        Jitter* jitter = nullptr;             // none: no spread
        std::function<QDateTime()> now = {};  // UTC
        // Waits of the pacing and the retry; tests advance their clock instead.
        Sleeper sleep = {};
        std::chrono::milliseconds pacing{200};
        std::chrono::milliseconds requestLimit{15000};  // send and receive time-outs
    };

    explicit MetadataProxyClient(Setup setup, QObject* parent = nullptr);
    ~MetadataProxyClient() override;

    // Set at start-up from the settings.
    const QString& language() const { return m_language; }
    bool preferOriginalTitles() const { return m_preferOriginalTitles; }
    void setLanguage(const QString& threeLetterCode);
    void setPreferOriginalTitles(bool on) { m_preferOriginalTitles = on; }
    void setStatusRefresh(ServiceStatusRefresh* status) { m_status = status; }

    // The service's whole answer (its "ok" is true), or ProxyException /
    // net::HttpTransportError.
    QCoro::Task<Json> request(QString action, Json params);

    const ProxyHealth& health() const { return m_health; }
    int consecutiveFailures() const { return m_failures; }
    std::optional<QDateTime> circuitOpenUntil() const { return m_circuitOpenUntil; }
    bool isRecoveryProbeRunning() const { return m_probe.isActive(); }
    std::chrono::milliseconds recoveryProbeInterval() const;
    // One probe tick at once (the timer's own tick does the same).
    void runRecoveryProbe();

    // --- operations
    QCoro::Task<JsonList> searchSeries(QString query);
    QCoro::Task<JsonList> searchMovies(QString query, std::optional<int> year = std::nullopt);
    QCoro::Task<std::optional<Json>> getSeries(qint64 tvdbId, std::optional<QString> language = std::nullopt);
    QCoro::Task<std::optional<Json>> getMovie(qint64 tvdbId, std::optional<QString> language = std::nullopt);
    QCoro::Task<JsonList> getSeasonEpisodes(qint64 tvdbId, qint64 season,
                                            std::optional<QString> language = std::nullopt);
    // Pairs of (season, tvdb id) → "tvdbId:season" → episode records.
    QCoro::Task<QHash<QString, JsonList>> getSeasonsBatch(QList<QPair<qint64, qint64>> pairs);
    QCoro::Task<std::optional<Json>> getSeasonEpisode(qint64 tvdbId, qint64 season, qint64 episode,
                                                      std::optional<QString> language = std::nullopt);
    QCoro::Task<QString> seasonEpisodeLanguage(qint64 tvdbId, std::optional<QString> language);

    const QStringList& lastTriedLanguages() const { return m_lastTriedLanguages; }
    void clearLastTriedLanguages() { m_lastTriedLanguages.clear(); }
    const std::optional<QString>& lastSearchErrorCode() const { return m_lastSearchErrorCode; }
    std::optional<QString> searchErrorFor(const QString& key) const;

    // --- names (the client's language and title preference steer them)
    std::optional<DisplayChoice> pickDisplayName(const std::optional<Json>& record, const QString& language) const;
    QString displayNameOf(const Json& record) const;
    bool shouldKeepExistingName(const Json& record) const;

    db::AppDatabase& database() const { return *m_setup.database; }
    QDateTime now() const { return m_setup.now(); }

    // Stops the probe and announces nothing more (the application ends).
    void dispose();

signals:
    // Only the changes to degraded and back to healthy.
    void healthChanges(const pel::ProxyHealth& health);

private:
    struct SearchEntry {
        JsonList results;
        QDateTime expires;
        QStringList tried;
    };
    struct RecordEntry {
        Json record;
        QDateTime expires;
    };

    bool onlineModeEnabled() const;
    QCoro::Task<> pace();
    QCoro::Task<> sleepFor(std::chrono::milliseconds d);
    std::chrono::milliseconds jittered(std::chrono::milliseconds d) const;
    void recordFailure(const QString& message, const ProxyErrorInfo& info);
    void recordSuccess();
    void startRecoveryProbe();
    QCoro::Task<JsonList> runSearch(QString action, QString query, QString queryKey, std::optional<int> year);
    QCoro::Task<std::optional<Json>> getRecord(QString action, QString member, qint64 tvdbId,
                                               std::optional<QString> language);
    QCoro::Task<JsonList> fetchSeasonEpisodes(qint64 tvdbId, qint64 season, QString language);
    QCoro::Task<> saveSeasonRow(qint64 tvdbId, qint64 season, QString language, QString dataJson,
                                std::chrono::seconds lifetime);

    Setup m_setup;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_language = QStringLiteral("eng");
    bool m_preferOriginalTitles = false;
    ServiceStatusRefresh* m_status = nullptr;
    std::unique_ptr<net::HttpClient> m_http;
    QDateTime m_lastRequestStartedAt;
    QFuture<void> m_chainTail;
    int m_failures = 0;
    std::optional<QDateTime> m_circuitOpenUntil;
    ProxyHealth m_health;
    QTimer m_probe;
    bool m_disposed = false;

    QHash<QString, SearchEntry> m_searches;
    QHash<QString, RecordEntry> m_series;
    QHash<QString, RecordEntry> m_movies;
    QHash<QString, QFuture<JsonList>> m_seasonFetches;
    QStringList m_lastTriedLanguages;
    std::optional<QString> m_lastSearchErrorCode;
    QHash<QString, QString> m_searchErrors;
};

}  // namespace pel
