// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/ui/InAppNoticeOverlay.h"

#include "core/theme/UiScale.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "security/ui/NotifyIcons.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::security {

// Shows the notices held by an `InAppNoticeCenter` as a stack of cards in the bottom-right corner
// of a host widget. The center's `changed` signal drives `sync`, which matches the cards to the
// center's shown list by notice id and then calls `place` to position the stack. Cards don't
// remove themselves: a click on the dismiss button goes to the center by id, and the card goes
// once a later `sync` no longer finds that id. The center is held through guarded pointers, so its
// destruction leaves the handlers here doing nothing.
InAppNoticeCard::InAppNoticeCard(const InAppNotice& notice, InAppNoticeCenter& center, QWidget* parent)
    : QFrame(parent), m_notice(notice), m_center(&center), m_iconName(noticeIconName(notice.event, notice.isError))
{
    setObjectName(QStringLiteral("inAppNoticeCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedWidth(320);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(notice.title, this);
    m_title->setObjectName(QStringLiteral("noticeTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    styleLabel(m_title, 12, TextTone::Primary, QFont::DemiBold);
    texts->addWidget(m_title);
    if (notice.body && !notice.body->isEmpty()) {
        m_body = new ElidedTextLabel(*notice.body, 4, this);
        m_body->setObjectName(QStringLiteral("noticeBody"));
        QFont f = m_body->font();
        f.setPointSizeF(11);
        m_body->setFont(f);
        texts->addWidget(m_body);
    }
    row->addLayout(texts, 1);
    m_dismiss = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Dismiss"), this);
    m_dismiss->setObjectName(QStringLiteral("noticeDismiss"));
    const QString id = notice.id;
    QPointer<InAppNoticeCenter> c = m_center;
    connect(m_dismiss, &QToolButton::clicked, this, [c, id] {
        if (c)
            c->dismiss(id);
    });
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    QString tip = notice.title;
    if (notice.body)
        tip += QStringLiteral(". ") + *notice.body;
    // The body label is limited to four lines, so the tooltip carries the full text.
    setToolTip(tip);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    // Must follow the creation of the icon and body labels, because it paints both.
    restyle();
    connect(&KitTheme::current(), &KitTheme::changed, this, &InAppNoticeCard::restyle);
}

void InAppNoticeCard::restyle()
{
    const KitTheme& theme = KitTheme::current();
    const AppPalette& p = theme.palette();
    const QColor ink = m_notice.isError ? errorTextColor(theme.isDark()) : toQColor(theme.kitAccent());
    const QColor border = m_notice.isError ? errorTextColor(theme.isDark()) : toQColor(p.borderColor());
    m_icon->setPixmap(notifyIconPixmap(m_iconName, ink, 20, devicePixelRatioF()));
    // The object name selector keeps the border and background off the child labels, and HexArgb
    // preserves any alpha in the palette colours.
    setStyleSheet(QStringLiteral("#inAppNoticeCard { border: 1px solid %1; border-radius: 8px; background: %2; }")
                      .arg(border.name(QColor::HexArgb), toQColor(p.cardBackgroundColor()).name(QColor::HexArgb)));
    if (m_body)
        m_body->setColor(toQColor(p.mutedTextColor()));
}

// Hovering holds the notice's auto-dismiss so it can be read; `leaveEvent` resumes it for the same
// id.
void InAppNoticeCard::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (m_center)
        m_center->pauseAutoDismiss(m_notice.id);
}

void InAppNoticeCard::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (m_center)
        m_center->resumeAutoDismiss(m_notice.id);
}

// Keeps one overlay per host: a direct child found from an earlier call is returned as it is,
// still bound to its first center, and `center` is then ignored.
InAppNoticeOverlay* InAppNoticeOverlay::install(QWidget* host, InAppNoticeCenter& center)
{
    for (QObject* child : host->children()) {
        if (auto* existing = qobject_cast<InAppNoticeOverlay*>(child))
            return existing;
    }
    return new InAppNoticeOverlay(host, center);
}

InAppNoticeOverlay::InAppNoticeOverlay(QWidget* host, InAppNoticeCenter& center) : QWidget(host), m_center(&center)
{
    setObjectName(QStringLiteral("inAppNoticeOverlay"));
    m_stack = new QVBoxLayout(this);
    // Room for the cards' shadows.
    m_stack->setContentsMargins(8, 8, 8, 8);
    m_stack->setSpacing(8);
    m_stack->setSizeConstraint(QLayout::SetFixedSize);
    host->installEventFilter(this);
    connect(&center, &InAppNoticeCenter::changed, this, &InAppNoticeOverlay::sync);
    // Picks up notices that were already shown before the signal was connected.
    sync();
}

QList<InAppNoticeCard*> InAppNoticeOverlay::cards() const
{
    QList<InAppNoticeCard*> out;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto* card = qobject_cast<InAppNoticeCard*>(m_stack->itemAt(i)->widget()))
            out << card;
    }
    return out;
}

void InAppNoticeOverlay::sync()
{
    if (!m_center)
        return;
    const QList<InAppNotice>& shown = m_center->shown();
    QSet<QString> ids;
    for (const InAppNotice& n : shown)
        ids.insert(n.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!ids.contains(it.key())) {
            if (it.value()) {
                m_stack->removeWidget(it.value());
                // Deferred because this can run inside the click handler of the card's own dismiss
                // button, which must outlive its signal.
                it.value()->deleteLater();
            }
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < shown.size(); ++i) {
        // The lookup inserts a null pointer for an unknown id, so one test covers both a new
        // notice and a card that was destroyed elsewhere.
        QPointer<InAppNoticeCard>& card = m_cards[shown[i].id];
        if (!card)
            card = new InAppNoticeCard(shown[i], *m_center, this);
        // Taking the card out and reinserting it at `i` makes the layout follow the center's
        // order, while reused cards keep their widgets.
        m_stack->removeWidget(card);
        m_stack->insertWidget(i, card);
        card->show();
    }
    // An empty overlay would still cover a corner of the host and take its mouse clicks.
    setVisible(!shown.isEmpty());
    place();
}

void InAppNoticeOverlay::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    adjustSize();
    const QSize s = sizeHint();
    // With a 1000x700 host and a 336x100 overlay (a 320 card plus two margins of 8), this moves to
    // 656, 592.
    move(host->width() - s.width() - 8, host->height() - s.height() - 8);
    raise();
}

bool InAppNoticeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A resize shifts the corner, and a newly added child would stack above the overlay until
    // `place` raises it again.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace pel::security
