// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/ServiceStatusBanner.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "library/metadata/ServiceStatusClient.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows at most one notice above a content widget and swaps it as things change. The host's
// refresh() asks currentServiceNotice for the notice and replaces the banner when the answer
// differs; it runs at start, on each status update, every minute, after a dismissal and once the
// Plex connection has been read. The banner only emits signals for its buttons, while the host
// stores dismissals and opens links. Banners are never changed in place: a different notice means
// a new widget.
struct BannerLook {
    QColor fill;
    QColor ink;
    QString icon;
};

BannerLook lookOf(ServiceNoticeKind kind)
{
    const AppPalette& p = KitTheme::current().palette();
    switch (kind) {
        case ServiceNoticeKind::activeMaintenance:
            return {toQColor(p.noticeHighlightColor()), toQColor(p.warningForeground()), QStringLiteral("settings")};
        case ServiceNoticeKind::outage:
            return {toQColor(p.errorBackground()), toQColor(p.errorForeground()), QStringLiteral("warning")};
        case ServiceNoticeKind::upcomingMaintenance:
        case ServiceNoticeKind::announcement: break;
    }
    // Upcoming maintenance and announcements share this neutral look.
    return {toQColor(p.infoTintColor()), toQColor(p.infoInkColor()), QStringLiteral("info")};
}

QLabel* textLine(const QString& text, double points, const QColor& ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Markup characters in the text appear as they are.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ink);
    label->setPalette(pal);
    return label;
}

}  // namespace

ServiceStatusBanner::ServiceStatusBanner(ServiceNotice notice, QUrl statusPage, QWidget* parent)
    : QWidget(parent), m_notice(std::move(notice)), m_statusPage(std::move(statusPage))
{
    setObjectName(QStringLiteral("service-status-banner"));
    const BannerLook look = lookOf(m_notice.kind);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(look.icon, look.ink, 16, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLine(m_notice.text, 12, look.ink, this));
    if (m_notice.detail) {
        auto* detail = new ElidedTextLabel(*m_notice.detail, 4, this);
        detail->setColor(look.ink);
        QFont f = detail->font();
        f.setPointSizeF(11);
        detail->setFont(f);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);
    // Without a valid address there is no button, and linkButton() stays null.
    if (linkAddress().isValid()) {
        const QString label = m_notice.kind == ServiceNoticeKind::announcement
                                  ? m_notice.linkLabel.value_or(QStringLiteral("Learn more"))
                                  : QStringLiteral("Status page");
        m_link = new KitButton(label, KitButton::Kind::Standard, this);
        connect(m_link, &QPushButton::clicked, this, [this] { emit linkActivated(linkAddress()); });
        row->addWidget(m_link, 0, Qt::AlignVCenter);
    }
    m_dismiss = new KitButton(QStringLiteral("Dismiss"), KitButton::Kind::Standard, this);
    // The banner stays visible by itself; the host records the id and takes the banner away.
    connect(m_dismiss, &QPushButton::clicked, this, [this] { emit dismissed(m_notice.id); });
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
}

QUrl ServiceStatusBanner::linkAddress() const
{
    // An announcement uses only its own link and never falls back to the status page. Without one
    // the empty QUrl is invalid, so no link button is made.
    if (m_notice.kind == ServiceNoticeKind::announcement)
        return m_notice.linkAddress ? QUrl(*m_notice.linkAddress) : QUrl();
    return m_statusPage;
}

void ServiceStatusBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), lookOf(m_notice.kind).fill);
}

// The initialisers read m_deps, since deps has been moved from. That relies on m_deps being
// declared before the members built from it.
ServiceStatusBannerHost::ServiceStatusBannerHost(QWidget* content, Deps deps, QWidget* parent)
    : QWidget(parent),
      m_deps(std::move(deps)),
      m_status(m_deps.status),
      m_content(content),
      m_dismissedAnnouncements(m_deps.preferences, kDismissedAnnouncementsKey),
      m_dismissedStatus(m_deps.preferences, kDismissedStatusNoticesKey),
      m_announcements(builtInAnnouncements(m_deps.site)),
      m_clock(new QTimer(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The host becomes the parent and so deletes the content with itself.
    content->setParent(this);
    column->addWidget(content, 1);
    if (m_status)
        connect(m_status, &ServiceStatusClient::updated, this, [this] { refresh(); });
    // Notices begin and end with the clock: a window starts, an announcement runs out.
    m_clock->setInterval(std::chrono::minutes(1));
    connect(m_clock, &QTimer::timeout, this, &ServiceStatusBannerHost::refresh);
    m_clock->start();
    // The first notice appears without waiting for the connection read. Until that finishes
    // m_hasPlex is false, so announcements for Plex users are held back.
    refresh();
    readPlexConnection();
}

QCoro::Task<> ServiceStatusBannerHost::readPlexConnection()
{
    if (!m_deps.hasPlexConnection)
        co_return;
    // The host may be destroyed while the read is waiting; the pointer is then null and no member
    // may be touched.
    QPointer<ServiceStatusBannerHost> self(this);
    bool plex = false;
    try {
        // This copy lives in the coroutine, so the function and what it captured outlast the
        // host's m_deps if the host goes away during the wait.
        const std::function<QCoro::Task<bool>()> read = m_deps.hasPlexConnection;
        plex = co_await read();
    } catch (...) {
        plex = false;  // a failed read counts as none saved
    }
    if (!self)
        co_return;
    m_hasPlex = plex;
    refresh();
}

void ServiceStatusBannerHost::refresh()
{
    const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
    // m_status turns null when the client is destroyed. Without a snapshot only announcements can
    // show.
    const std::optional<ServiceStatusSnapshot> snapshot = m_status ? m_status->lastSnapshot() : std::nullopt;
    const std::optional<ServiceNotice> notice = currentServiceNotice(snapshot, m_dismissedStatus.ids(), m_announcements,
                                                                     m_dismissedAnnouncements.ids(), m_hasPlex, now);
    // The comparison covers every field of the notice, so a timer tick with nothing new keeps the
    // same widget, while a changed text under the same id replaces it.
    if (m_banner && notice && m_banner->notice() == *notice)
        return;
    if (m_banner) {
        m_banner->hide();
        // refresh() can run inside the banner's own dismissed signal. Deleting it directly would
        // destroy the sender in the middle of its click handler, so it is hidden now and deleted
        // later from the event loop.
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (!notice)
        return;
    m_banner = new ServiceStatusBanner(*notice, m_deps.statusPage, this);
    // Index 0 puts the banner above the content. The cast holds because the constructor installs a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_banner);
    connect(m_banner, &ServiceStatusBanner::dismissed, this, &ServiceStatusBannerHost::dismiss);
    connect(m_banner, &ServiceStatusBanner::linkActivated, this, [this](const QUrl& address) {
        if (m_deps.openUrl)
            m_deps.openUrl(address);
        else
            QDesktopServices::openUrl(address);
    });
}

void ServiceStatusBannerHost::dismiss(const QString& id)
{
    // The id does not say which store it belongs to, so the kind is read from the banner, before
    // refresh() replaces it.
    if (m_banner && m_banner->notice().kind == ServiceNoticeKind::announcement)
        m_dismissedAnnouncements.add(id);
    else
        m_dismissedStatus.add(id);
    // With the id stored, the next notice in line takes the place at once, or the banner goes
    // away.
    refresh();
}

}  // namespace pel
