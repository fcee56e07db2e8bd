// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One-time feature hints: the built-in catalogue, which tips a trigger
// offers, their queue by priority and the pacing that shows at most one
// ordinary tip per run and one a day.

#include "app/settings/ViewStateSettings.h"
#include "core/types/AppEnums.h"
#include "app/settings/AppSettingsEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

// CoachTipPriority (earlier is higher) and CoachTipTrigger are core enums.
struct CoachTipDefinition {
    QString id;
    CoachTipPriority priority;
    QString title;
    QString body;
    bool anchored;
    QList<CoachTipTrigger> triggers;
    bool bypassesPacing;
};

const QList<CoachTipDefinition>& coachTipCatalogue();
std::optional<CoachTipDefinition> coachTipById(const QString& id);
QList<CoachTipDefinition> coachTipsForTrigger(CoachTipTrigger trigger);

// The queue with `offered` placed by priority: each goes in front of the first
// queued tip of lower priority (unknown ids never match), else at the end.
QStringList queueCoachTips(QStringList queued, const QList<CoachTipDefinition>& offered);
// At most one tip per run, and none within a day of the last one shown.
bool coachTipPacingAllows(const CoachTipState& state, const QDateTime& now);

// Offers, shows and dismisses tips over the run's shared state.
class CoachTipController : public QObject {
    Q_OBJECT
public:
    explicit CoachTipController(CoachTipStateHolder& holder, std::function<QDateTime()> now = {},
                                QObject* parent = nullptr);

    CoachTipStateHolder& holder() const { return m_holder; }
    // Queues the eligible tips of `trigger` and shows the head when pacing lets it.
    QCoro::Task<> offerTips(CoachTipTrigger trigger);
    // The head of the queue becomes the current tip when allowed.
    void showNextIfAllowed();
    // The current tip reached the screen.
    void markShown(const QString& id);
    // Never offered again; the first dismissal offers the tip that says how to
    // turn tips off.
    QCoro::Task<> dismiss(QString id);

private:
    CoachTipStateHolder& m_holder;
    std::function<QDateTime()> m_now;
};

}  // namespace pel
