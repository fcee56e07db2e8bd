// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchIdChips.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RowSelection.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPushButton>

namespace pel::matchcheck {

// Shows one small widget for each id link: a flat, underlined button that calls the opener given
// here, and a button that copies the id. It starts hidden, and setLinks replaces all chips and
// shows the widget only for a list that is not empty.
MatchIdChips::MatchIdChips(MatchIdOpening opening, QWidget* parent)
    : QWidget(parent), m_opening(std::move(opening)), m_flow(new FlowLayout(this, 6))
{
    m_flow->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void MatchIdChips::setLinks(const QList<IssueIdLink>& links)
{
    // takeAt hands the item over to the caller, and deleting a layout item leaves its widget
    // alive, so both are deleted, the widget first because it is reached through the item.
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
        // Set for the font of this moment; changeEvent repeats it for chips that already exist.
        open->setFont(font());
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
        // The link is captured as a copy, since the click comes long after the loop and its list
        // may be gone.
        connect(open, &QPushButton::clicked, this, [this, link] {
            if (m_opening)
                m_opening(this, link);
        });
        connect(copy, &QToolButton::clicked, this, [this, link, label] {
            copyToClipboardWithNotice(this, QString::number(link.id), label + QStringLiteral(" id"));
        });
        m_flow->addWidget(chip);
    }
    setVisible(!links.isEmpty());
    updateGeometry();
}

void MatchIdChips::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The search goes through the chips to their nested buttons. The copy buttons are tool buttons
    // and are not found by it.
    if (event->type() == QEvent::FontChange)
        for (QPushButton* open : findChildren<QPushButton*>())
            open->setFont(font());
}

}  // namespace pel::matchcheck
