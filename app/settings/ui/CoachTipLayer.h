// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/AppEnums.h"
#include "app/settings/AppSettingsEnums.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QRect>

#include <optional>

class QLabel;

namespace pel {

class AppOverlayLayer;
class CoachTipController;
class CoachTipStateHolder;
class KitButton;

// The card of the tip on screen: title, text, a dismiss mark and "Got it".
class CoachTipCard : public QFrame {
    Q_OBJECT
public:
    CoachTipCard(const QString& title, const QString& body, QWidget* parent = nullptr);
    KitButton* gotItButton() const { return m_gotIt; }
    QString title() const;

signals:
    void dismissed();

private:
    QLabel* m_title;
    KitButton* m_gotIt;
};

// Shows the current tip of a window's controller as a card in the window's
// overlay above its screens and dialogs: next to the control its screen marks
// for the tip (CoachTipAnchor), else in the top right corner. Reports it shown
// and dismissed.
class CoachTipLayer : public QObject {
    Q_OBJECT
public:
    // The window's layer, made on first use; it owns its controller.
    static CoachTipLayer* of(QWidget* window, CoachTipController* controller);
    CoachTipController& controller() const { return *m_controller; }
    CoachTipCard* card() const { return m_card; }

private:
    CoachTipLayer(QWidget* window, CoachTipController* controller);
    void refresh();
    void place();

    QWidget* m_window;
    QPointer<AppOverlayLayer> m_overlay;
    CoachTipController* m_controller;
    QPointer<CoachTipCard> m_card;
    QString m_cardId;
    // The marked control of the card's tip, measured once after its first frame.
    std::optional<QRect> m_anchor;
};

// Once the run's tip state is read and while `view` is still shown: the tip
// layer over its window (made on first use) and the trigger's tips offered there.
QCoro::Task<> offerCoachTips(QWidget* view, CoachTipStateHolder* holder, CoachTipTrigger trigger);
QCoro::Task<> offerLaunchCoachTips(QWidget* view, CoachTipStateHolder* holder);
// The same, once `view` has been laid out and painted for the first time (a
// screen's opening work). Nothing when there is no tip state.
void offerCoachTipsAfterFirstFrame(QWidget* view, CoachTipStateHolder* holder, CoachTipTrigger trigger);

}  // namespace pel
