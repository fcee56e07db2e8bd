// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include "core/types/Failures.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace pel::db {

class AppDatabase;

// The metadata service's health as the client sees it.
struct ProxyHealth {
    enum class State { healthy, degraded };
    State state = State::healthy;
    std::optional<QString> message;
    std::optional<QDateTime> since;
    std::optional<ProxyErrorInfo> lastError;
};

// The client of the metadata service in the state its provider creates it
// in; the requests themselves belong to the metadata code, which builds on
// this state.
class MetadataProxyClient : public QObject {
    Q_OBJECT
public:
    explicit MetadataProxyClient(std::shared_ptr<AppDatabase> database, QObject* parent = nullptr);
    ~MetadataProxyClient() override;

    AppDatabase& database() const { return *m_database; }
    const QString& titleLanguage() const { return m_titleLanguage; }
    bool preferOriginalTitles() const { return m_preferOriginalTitles; }
    void setTitleLanguage(const QString& language);
    void setPreferOriginalTitles(bool prefer);

    const ProxyHealth& health() const { return m_health; }
    int failureCount() const { return m_failures; }
    qsizetype cachedAnswerCount() const { return m_cache.size(); }
    bool requestInFlight() const { return m_inFlight; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    QTimer& timer() { return m_timer; }

    // Closes both streams and stops the timer; nothing is announced after it.
    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    // The change stream.
    void changes();
    // The health stream: only the changes to degraded and back.
    void healthChanges(const pel::db::ProxyHealth& health);

private:
    std::shared_ptr<AppDatabase> m_database;
    QString m_titleLanguage = QStringLiteral("eng");
    bool m_preferOriginalTitles = false;
    ProxyHealth m_health;
    int m_failures = 0;
    QHash<QString, Json> m_cache;
    bool m_inFlight = false;
    bool m_disposed = false;
    QTimer m_timer;
};

}  // namespace pel::db
