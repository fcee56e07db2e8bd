// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The support desk client: tickets without an account, under a random
// anonymous id kept in the secure store. The last downloaded cases stay in
// the preferences so the support screen works offline, and the count of cases
// with a reply the user has not seen feeds the top bar's badge.

#include "core/settings/PreferenceKey.h"
#include "support/cases/SupportCase.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace pel {
class ErrorJournal;
class PreferencesAccess;
class SecureStore;
namespace net {
class HttpClient;
}

struct SupportServiceDeps {
    SecureStore* secureStore = nullptr;
    std::shared_ptr<PreferencesAccess> preferences;
    std::function<bool()> onlineMode;  // unset: on
    // Made on first use; its base address is the support API's.
    std::function<std::unique_ptr<net::HttpClient>()> makeClient;
    std::function<QString()> appVersion;  // without build number
    ErrorJournal* journal = nullptr;
    std::function<QDateTime()> now;
};

class SupportService : public QObject {
    Q_OBJECT
public:
    static inline const QString kAnonIdKey = QStringLiteral("pel_support_anon_id");
    static inline constexpr TextPreference kCasesKey{"pel_support_cases_cache"};
    static inline constexpr TextPreference kSeenKey{"pel_support_seen_v1"};

    explicit SupportService(SupportServiceDeps deps, QObject* parent = nullptr);
    ~SupportService() override;

    // Made and stored on first use; throws when the secure store fails.
    QCoro::Task<QString> anonymousSupportId();
    QCoro::Task<SupportStatusResult> checkStatus();
    QCoro::Task<SupportIntakeResult> createCase(QString title, QString category, QString details);
    QCoro::Task<SupportIntakeResult> replyToCase(QString caseId, QString reply);

    QList<SupportCase> readCachedCases() const;
    void writeCachedCases(const QList<SupportCase>& cases);
    QHash<QString, qint64> readSeenMarkers() const;
    void markCaseSeen(const QString& caseId);
    QList<SupportCase> unreadCases() const;
    int unreadCount() const { return int(unreadCases().size()); }

    // The shared count the top bar shows.
    int supportUnreadCount() const { return m_unread; }
    QCoro::Task<> refreshSupportUnreadCount(bool withStatusCheck = false);

    static QString makeAnonymousId();

signals:
    void supportUnreadCountChanged(int count);

private:
    // Sends `body` with the anonymous support id put in its "support_uuid"
    // slot; offline, or without an id, nothing is sent.
    QCoro::Task<SupportIntakeResult> sendIntake(Json body);
    net::HttpClient& client();
    bool online() const;
    QDateTime now() const;

    SupportServiceDeps m_deps;
    std::unique_ptr<net::HttpClient> m_client;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_unread = 0;
};

}  // namespace pel
