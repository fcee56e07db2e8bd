// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/CoachTipLayer.h"

#include "app/settings/CoachTips.h"
#include "core/ui/AppOverlayLayer.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

namespace {

// Offers coach tips once a screen is ready and shows the current one as a card over the window.
// offerCoachTips() waits for the stored tip state, finds or makes the window's one CoachTipLayer
// and asks its controller to offer the tips of a trigger. The layer follows the state holder: a
// change there leads to refresh(), which replaces the card when the current tip differs, and
// place() positions it. Closing a card goes to the controller, not straight to the layer.
constexpr int kCardWidth = 340;
constexpr int kMargin = 24;

// Waits for the view's first paint, then offers the trigger's tips on the next
// turn of the event loop (after that frame) and goes.
class FirstFrameTips : public QObject {
public:
    // A child of the view, so it goes when the view does and m_view stays valid. The holder is not
    // owned and must outlive the wait.
    FirstFrameTips(QWidget* view, CoachTipStateHolder* holder, CoachTipTrigger trigger)
        : QObject(view), m_view(view), m_holder(holder), m_trigger(trigger)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::Paint && !m_done) {
            // A view paints many times; the flag and the removed filter make sure the tips are
            // offered once.
            m_done = true;
            m_view->removeEventFilter(this);
            // The filter sees the paint event before the view handles it, so offering right here
            // would come ahead of the frame. With this object as context, the timer is dropped if
            // the view is destroyed first.
            QTimer::singleShot(0, this, [this] {
                // The returned task is not awaited: it starts at once and finishes by itself, with
                // its arguments copied, so this object can go straight after.
                offerCoachTips(m_view, m_holder, m_trigger);
                deleteLater();
            });
        }
        // Lets the event through, so the view still paints.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_view;
    CoachTipStateHolder* m_holder;
    CoachTipTrigger m_trigger;
    bool m_done = false;
};

}  // namespace

CoachTipCard::CoachTipCard(const QString& title, const QString& body, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("coachTipCard"));
    const AppPalette& palette = KitTheme::current().palette();
    // The selector names the card itself, so the border and background do not spread to the labels
    // inside it.
    setStyleSheet(QStringLiteral("#coachTipCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(toQColor(palette.cardBackgroundColor()).name(QColor::HexArgb),
                           toQColor(KitTheme::current().kitAccent()).name(QColor::HexArgb)));
    // With the width fixed, the wrapped texts decide the height. refresh() sets another width for
    // a tip placed next to its control.
    setFixedWidth(kCardWidth);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 10, 12);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    styleLabel(m_title, 11, TextTone::Primary, QFont::DemiBold);
    head->addWidget(m_title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("coachTipDismiss"));
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setAccessibleName(QStringLiteral("Dismiss"));
    close->setAutoRaise(true);
    close->setIcon(kitIcon(QStringLiteral("dismiss"), toneColor(TextTone::Secondary), 14));
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);
    auto* text = new QLabel(body, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    styleLabel(text, 10, TextTone::Secondary);
    col->addWidget(text);
    m_gotIt = new KitButton(QStringLiteral("Got it"), KitButton::Kind::Accent, this);
    col->addWidget(m_gotIt, 0, Qt::AlignRight);
    // Both buttons send the same signal, and the card does not close itself; the layer removes it.
    connect(close, &QToolButton::clicked, this, &CoachTipCard::dismissed);
    connect(m_gotIt, &QPushButton::clicked, this, &CoachTipCard::dismissed);
}

QString CoachTipCard::title() const
{
    return m_title->text();
}

// Keeps one layer per window. If there is one already, the controller passed in is not used or
// taken over, so look for a layer before making a controller.
CoachTipLayer* CoachTipLayer::of(QWidget* window, CoachTipController* controller)
{
    if (auto* layer = window->findChild<CoachTipLayer*>(QString(), Qt::FindDirectChildrenOnly))
        return layer;
    return new CoachTipLayer(window, controller);
}

CoachTipLayer::CoachTipLayer(QWidget* window, CoachTipController* controller)
    : QObject(window), m_window(window), m_controller(controller)
{
    // The controller now lives as long as the layer.
    controller->setParent(this);
    // The tips sit in the program's overlay, above the screens and any dialog.
    m_overlay = AppOverlayLayer::install(window);
    connect(m_overlay, &AppOverlayLayer::windowResized, this, &CoachTipLayer::place);
    connect(&controller->holder(), &CoachTipStateHolder::changed, this, &CoachTipLayer::refresh);
    // Shows a tip that was already current before the layer began to listen.
    refresh();
}

void CoachTipLayer::refresh()
{
    const std::optional<QString> current = m_controller->holder().currentTip();
    const std::optional<CoachTipDefinition> tip = current ? coachTipById(*current) : std::nullopt;
    // A change that leaves the same tip current keeps its card, so it neither flickers nor loses
    // its place.
    if (m_card && tip && m_cardId == tip->id)
        return;
    // Later: the change may come from the card's own button.
    if (m_card) {
        if (m_overlay)
            m_overlay->remove(m_card);
        m_card->hide();
        m_card->deleteLater();
        // Cleared at once although the card is deleted later, so place() no longer sees the old
        // card.
        m_card.clear();
    }
    m_cardId.clear();
    // The rectangle belonged to the old card's control; without this the next tip would appear
    // beside it.
    m_anchor.reset();
    if (!tip)
        return;
    m_cardId = tip->id;
    m_card = new CoachTipCard(tip->title, tip->body, m_window);
    const QString id = tip->id;
    CoachTipController* controller = m_controller;
    connect(m_card, &CoachTipCard::dismissed, this, [controller, id] { controller->dismiss(id); });
    place();
    // Counted as shown once it has been drawn; an anchored tip then looks for
    // its control, once per card, and moves next to it when it is on screen.
    QPointer<CoachTipCard> card(m_card);
    const bool anchored = tip->anchored;
    QPointer<CoachTipLayer> self(this);
    QTimer::singleShot(0, this, [self, card, controller, id, anchored] {
        // A card removed before this turn was never drawn, so its tip is not counted as shown.
        if (!card)
            return;
        controller->markShown(id);
        // Tested again because marking the tip as shown may change the state, and refresh() may
        // then have replaced the card.
        if (!self || !anchored || self->m_card != card)
            return;
        // Gives no rectangle when the control cannot be found, and the card then stays in the
        // corner.
        self->m_anchor = CoachTipAnchor::rectInWindow(id, self->m_window);
        if (self->m_anchor) {
            card->setFixedWidth(kAnchoredTipCardWidth);
            self->place();
        }
    });
}

void CoachTipLayer::place()
{
    if (!m_card)
        return;
    // Without an anchor the card sits at the top right: in a window 1000 wide, x is 1000 - 340 -
    // 24 = 636. In one 300 wide the sum is -64, so x becomes 0 and the card's left edge stays
    // inside.
    const QPoint at = m_anchor ? anchoredTipCardPosition(*m_anchor, m_window->size())
                               : QPoint(std::max(0, m_window->width() - kCardWidth - kMargin), kMargin);
    if (m_overlay)
        m_overlay->place(m_card, at);
    // Measured as the window it now is: its wrapped texts decide its height.
    m_card->adjustSize();
}

QCoro::Task<> offerCoachTips(QWidget* view, CoachTipStateHolder* holder, CoachTipTrigger trigger)
{
    QPointer<QWidget> alive(view);
    const QFuture<QObject*> ready = holder->ready();
    co_await ready;
    // A screen closed while the tip state was read offers nothing.
    if (!alive || !alive->isVisible())
        co_return;
    // Looked up after the wait, so it is the window the view is in now.
    QWidget* window = alive->window();
    // Searched for here first so that a controller is made only when a new layer will own it.
    CoachTipLayer* layer = window->findChild<CoachTipLayer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!layer)
        layer = CoachTipLayer::of(window, new CoachTipController(*holder));
    // A layer found above keeps the controller and holder it was made with; the holder passed in
    // has then served only for the wait.
    co_await layer->controller().offerTips(trigger);
}

void offerCoachTipsAfterFirstFrame(QWidget* view, CoachTipStateHolder* holder, CoachTipTrigger trigger)
{
    // Both are tested here because the later steps use them without a check. A view already on
    // screen gets its tips after its next paint.
    if (view && holder)
        new FirstFrameTips(view, holder, trigger);
}

QCoro::Task<> offerLaunchCoachTips(QWidget* view, CoachTipStateHolder* holder)
{
    // Goes ahead without waiting for a paint, and finishes when the offer has.
    co_await offerCoachTips(view, holder, CoachTipTrigger::appLaunch);
}

}  // namespace pel
