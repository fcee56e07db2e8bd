// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/notify/NotificationEndpoints.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

class QVBoxLayout;

namespace pel {
class PreferencesAccess;
class ProgressRing;
class SecureStore;
}  // namespace pel

namespace pel::security {

class InAppNoticesPanel;
class NotificationService;

// "SMTP host:port" for a mail relay, the address otherwise.
QString endpointLabel(const NotificationEndpoint& endpoint);
// "WEBHOOK · 3 events · HMAC signed · bearer auth".
QString endpointSummary(const NotificationEndpoint& endpoint);

// The "Reports & Notifications" page: the in-app notices panel and the list
// of outside endpoints with add, edit, test and remove.
class AlertEndpointsPage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        PreferencesAccess* preferences = nullptr;
        SecureStore* store = nullptr;
        NotificationService* notifications = nullptr;
    };
    explicit AlertEndpointsPage(Deps deps, QWidget* parent = nullptr);

    bool isLoaded() const { return !m_loading; }
    const QList<NotificationEndpoint>& endpoints() const { return m_endpoints; }
    InAppNoticesPanel* noticesPanel() const { return m_panel; }
    // The rows' widgets, in list order.
    QList<QWidget*> rows() const;

    QCoro::Task<> reload();
    QCoro::Task<> addEndpoint();
    QCoro::Task<> editEndpoint(NotificationEndpoint endpoint);
    QCoro::Task<> testEndpoint(NotificationEndpoint endpoint);
    QCoro::Task<> removeEndpoint(NotificationEndpoint endpoint);

signals:
    void reloaded();
    void tested(bool sent);

private:
    void redraw();
    QWidget* rowFor(const NotificationEndpoint& endpoint);
    void showNotice(bool success, const QString& title, const QString& text);
    Deps m_deps;
    bool m_loading = true;
    QList<NotificationEndpoint> m_endpoints;
    // Endpoint id to why its stored settings can no longer be used.
    QHash<QString, QString> m_needsEdit;
    InAppNoticesPanel* m_panel;
    ProgressRing* m_ring;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

}  // namespace pel::security
