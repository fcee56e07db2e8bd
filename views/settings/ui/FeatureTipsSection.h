// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/BodyHost.h"

#include <QFuture>

#include <functional>

namespace pel {

// What onboarding plugs in: the run's one coach-tip controller (loaded once
// and then kept by its owner, so a finished future is answered at once) and
// the feature-tips panel built on it.
struct CoachTipSource {
    std::function<QFuture<QObject*>()> controller;
    std::function<QWidget*(QObject* controller)> panel;
    bool isSet() const { return controller && panel; }
};

// Body of the "Feature tips" section of the General settings page.
class FeatureTipsSection : public BodyHost {
    Q_OBJECT
public:
    enum class State { Loading, Failed, Shown, Unavailable };
    explicit FeatureTipsSection(CoachTipSource source, QWidget* parent = nullptr);
    State state() const { return m_state; }

    static QString failurePrefix() { return QStringLiteral("Could not load the feature tips: "); }
    static QString loadingText() { return QStringLiteral("Loading\u2026"); }

private:
    void setBody(QWidget* body, State state);
    QCoro::Task<> showWhenLoaded(QFuture<QObject*> controller);
    void showOutcome(const FutureOutcome<QObject*>& outcome);

    CoachTipSource m_source;
    State m_state = State::Loading;
};

// The online-mode switch's change action: starts the setter with the new
// position and keeps its pending result without waiting for it.
class OnlineModeSwitchAction {
public:
    using Setter = std::function<QFuture<void>(bool enabled)>;
    explicit OnlineModeSwitchAction(Setter setter) : m_setter(std::move(setter)) {}
    QFuture<void> operator()(bool enabled) const { return m_setter ? m_setter(enabled) : QFuture<void>(); }

private:
    Setter m_setter;
};

}  // namespace pel
