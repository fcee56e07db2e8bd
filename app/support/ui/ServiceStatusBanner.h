// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The banner about the publisher's online services and the host that puts
// it above a screen's content while there is something to say.

#include "app/support/ServiceNotices.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace pel {

class ElidedTextLabel;
class KitButton;
class ServiceStatusClient;

class ServiceStatusBanner : public QWidget {
    Q_OBJECT
public:
    // `statusPage` is the link of every notice but an announcement.
    ServiceStatusBanner(ServiceNotice notice, QUrl statusPage, QWidget* parent = nullptr);
    const ServiceNotice& notice() const { return m_notice; }
    KitButton* linkButton() const { return m_link; }
    KitButton* dismissButton() const { return m_dismiss; }
    QUrl linkAddress() const;

signals:
    void dismissed(const QString& id);
    void linkActivated(const QUrl& address);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ServiceNotice m_notice;
    QUrl m_statusPage;
    KitButton* m_link = nullptr;
    KitButton* m_dismiss = nullptr;
};

class ServiceStatusBannerHost : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        ServiceStatusClient* status = nullptr;  // none: only announcements
        PreferencesAccess* preferences = nullptr;
        // Whether a Plex server is among the saved connections; read once.
        std::function<QCoro::Task<bool>()> hasPlexConnection;
        QUrl site;
        QUrl statusPage;
        std::function<void(const QUrl&)> openUrl;  // none: the desktop's browser
        std::function<QDateTime()> now;            // none: the system clock
    };
    ServiceStatusBannerHost(QWidget* content, Deps deps, QWidget* parent = nullptr);

    ServiceStatusBanner* banner() const { return m_banner; }
    QWidget* content() const { return m_content; }
    // Works the notice out again from the status, the clock and the dismissals.
    void refresh();

private:
    QCoro::Task<> readPlexConnection();
    void dismiss(const QString& id);

    Deps m_deps;
    QPointer<ServiceStatusClient> m_status;
    QWidget* m_content;
    ServiceStatusBanner* m_banner = nullptr;
    DismissedIdStore m_dismissedAnnouncements;
    DismissedIdStore m_dismissedStatus;
    QList<Announcement> m_announcements;
    bool m_hasPlex = false;
    QTimer* m_clock;
};

}  // namespace pel
