// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/ComponentUpdateAction.h"

#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace pel::sortbay {

QCoro::Task<> installOfferedComponentUpdates(QWidget* notice, ComponentUpdater updater,
                                             std::function<void(bool installing)> setInstalling)
{
    QPointer<QWidget> shown(notice);
    if (!shown || !updater.installComponentUpdates)
        co_return;
    if (setInstalling)
        setInstalling(true);
    QStringList installed;
    try {
        installed = co_await updater.installComponentUpdates();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("components"), QStringLiteral("update failed: ") + QString::fromUtf8(e.what()));
    }
    if (!shown)
        co_return;
    if (setInstalling)
        setInstalling(false);
    if (updater.clearOfferedComponentUpdates)
        updater.clearOfferedComponentUpdates();
    if (!installed.isEmpty())
        ScreenNotices(shown.data())
            .notice(NoticeSeverity::Success, QStringLiteral("Updated"),
                    QStringLiteral("The updated components take effect the next time you start the app."));
    else
        ScreenNotices(shown.data())
            .notice(NoticeSeverity::Warning, QStringLiteral("Update not completed"),
                    QStringLiteral("The update could not be downloaded. It will be offered again the next time you "
                                   "start the app."));
}

ComponentUpdateNotice::ComponentUpdateNotice(ComponentUpdater updater, QWidget* parent)
    : QFrame(parent), m_updater(std::move(updater))
{
    setObjectName(QStringLiteral("componentUpdateNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    m_icon = new QLabel;
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel;
    m_text->setWordWrap(true);
    styleLabel(m_text, 12);
    row->addWidget(m_text, 1);
    m_ring = new ProgressRing(16, 2.0);
    row->addWidget(m_ring);
    m_update = new KitButton(QStringLiteral("Update now"), KitButton::Kind::Accent);
    row->addWidget(m_update);
    m_dismiss = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Dismiss for this session"));
    row->addWidget(m_dismiss);
    QPointer<ComponentUpdateNotice> self(this);
    connect(m_update, &QPushButton::clicked, this, [self] {
        if (self && !self->m_installing)
            QCoro::connect(self->updateNow(), self.data(), [] {});
    });
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (m_installing)
            return;
        if (m_updater.clearOfferedComponentUpdates)
            m_updater.clearOfferedComponentUpdates();
        else
            setOffer({});
    });
    connect(&KitTheme::current(), &KitTheme::changed, this, &ComponentUpdateNotice::refresh);
    refresh();
}

void ComponentUpdateNotice::setOffer(ComponentUpdateOffer offer)
{
    m_offer = std::move(offer);
    refresh();
}

void ComponentUpdateNotice::refresh()
{
    setVisible(!m_offer.isEmpty());
    if (m_offer.isEmpty())
        return;
    const bool dark = KitTheme::current().isDark();
    const bool offering = !m_offer.pending.isEmpty();
    const QColor fill = offering ? (dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xF5, 0x7C, 0x00))
                                 : (dark ? QColor(0x64, 0xB5, 0xF6) : QColor(0x1E, 0x88, 0xE5));
    const QColor ink = offering ? (dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xB8, 0x5B, 0x00)) : fill;
    setStyleSheet(QStringLiteral("#componentUpdateNotice { background: rgba(%1,%2,%3,38); }")
                      .arg(fill.red())
                      .arg(fill.green())
                      .arg(fill.blue()));
    m_icon->setPixmap(kitIcon(offering ? QStringLiteral("warning") : QStringLiteral("check"), ink, 16).pixmap(16, 16));
    m_text->setText(offering ? QStringLiteral("A security update for bundled components is available (") +
                                   m_offer.pending.join(QStringLiteral(", ")) + QStringLiteral(").")
                             : QStringLiteral("Bundled components were updated (") +
                                   m_offer.updated.join(QStringLiteral(", ")) +
                                   QStringLiteral("). The update takes effect the next time you start the app."));
    m_update->setVisible(offering);
    m_update->setEnabled(!m_installing);
    m_update->setText(m_installing ? QStringLiteral("Updating\u2026") : QStringLiteral("Update now"));
    m_ring->setVisible(offering && m_installing);
    m_dismiss->setEnabled(!m_installing);
}

QCoro::Task<> ComponentUpdateNotice::updateNow()
{
    QPointer<ComponentUpdateNotice> self(this);
    const std::function<void(bool)> installing = [self](bool on) {
        if (!self)
            return;
        self->m_installing = on;
        self->refresh();
    };
    co_await installOfferedComponentUpdates(this, m_updater, installing);
}

}  // namespace pel::sortbay
