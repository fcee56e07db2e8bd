// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/StartGateDecision.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace pel {
class PreferencesAccess;
}  // namespace pel

namespace pel::app {

// Whether the first-run setup has been finished: read from the preferences
// when first asked for, and read again after `invalidate` (the reset of
// preferences and the end of the setup call it).
class OnboardingCompletedState : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<QCoro::Task<bool>()>;

    explicit OnboardingCompletedState(Reader read, QObject* parent = nullptr);
    // `onboarding_completed` of the settings, false when absent.
    explicit OnboardingCompletedState(PreferencesAccess& settings, QObject* parent = nullptr);

    // The value as it stands; the first call starts the read.
    Holder<bool> value();
    // Forgets the value and reads it again.
    void invalidate();

signals:
    void changed();

private:
    void load();

    Reader m_read;
    Holder<bool> m_value;
    bool m_watched = false;
    quint64 m_generation = 0;
};

}  // namespace pel::app
