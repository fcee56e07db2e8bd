// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchIdChips.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RowSelection.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPushButton>
#include <QUrl>

namespace pel::matchcheck {

void openMatchIdLink(QWidget* context, const IssueIdLink& link, const MatchIdOpening& opening)
{
    const QString site = matchIdDisplayName(link.site);
    if (opening.onlineMode && !opening.onlineMode()) {
        ScreenNotices(context).notice(
            NoticeSeverity::Info, QStringLiteral("Online mode is off"),
            QStringLiteral("Turn on online mode to open %1 pages. The copy button beside the id still works.")
                .arg(site));
        return;
    }
    const QUrl url(link.address);
    bool opened = false;
    if (url.scheme() == QLatin1String("https") && isMatchIdHost(url.host()))
        opened = opening.openUrl ? opening.openUrl(link.address) : QDesktopServices::openUrl(url);
    if (!opened)
        ScreenNotices(context).notice(NoticeSeverity::Error, QStringLiteral("Could not open ") + site,
                                      QStringLiteral("Copy the id and look it up on %1 instead.").arg(site), 8000);
}

MatchIdChips::MatchIdChips(MatchIdOpening opening, QWidget* parent)
    : QWidget(parent), m_opening(std::move(opening)), m_flow(new FlowLayout(this, 6))
{
    m_flow->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void MatchIdChips::setLinks(const QList<IssueIdLink>& links)
{
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_links = links;
    for (const IssueIdLink& link : links) {
        const QString label = matchIdShortLabel(link.site);
        auto* chip = new QWidget(this);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto* open = new QPushButton(label + QLatin1Char(' ') + QString::number(link.id), chip);
        open->setObjectName(QStringLiteral("match-id-open-%1-%2").arg(label).arg(link.id));
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(
            QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; "
                           "border: none; padding: 0 2px; }"));
        open->setToolTip(
            QStringLiteral("Open this %1 on %2").arg(matchIdKindName(link.kind), matchIdDisplayName(link.site)));
        auto* copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy the %1 id").arg(label), chip);
        copy->setObjectName(QStringLiteral("match-id-copy-%1-%2").arg(label).arg(link.id));
        row->addWidget(open);
        row->addWidget(copy);
        connect(open, &QPushButton::clicked, this, [this, link] { openMatchIdLink(this, link, m_opening); });
        connect(copy, &QToolButton::clicked, this, [this, link, label] {
            copyToClipboardWithNotice(this, QString::number(link.id), label + QStringLiteral(" id"));
        });
        m_flow->addWidget(chip);
    }
    setVisible(!links.isEmpty());
    updateGeometry();
}

}  // namespace pel::matchcheck
