// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/OnboardingCompletedState.h"

#include "app/work/StartedWork.h"
#include "core/settings/PreferencesAccess.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QPointer>

namespace pel::app {

namespace onboarding_state {

QCoro::Task<bool> readCompleted(PreferencesAccess* settings)
{
    co_return onboardingCompleted(*settings);
}

}  // namespace onboarding_state

OnboardingCompletedState::OnboardingCompletedState(Reader read, QObject* parent)
    : QObject(parent), m_read(std::move(read))
{}

OnboardingCompletedState::OnboardingCompletedState(PreferencesAccess& settings, QObject* parent)
    : OnboardingCompletedState([s = &settings] { return onboarding_state::readCompleted(s); }, parent)
{}

Holder<bool> OnboardingCompletedState::value()
{
    if (!m_watched) {
        m_watched = true;
        load();
    }
    return m_value;
}

void OnboardingCompletedState::invalidate()
{
    if (!m_watched)
        return;  // nobody has asked yet; the first question reads it
    m_value = Holder<bool>{};
    emit changed();
    load();
}

void OnboardingCompletedState::load()
{
    // A read started before an invalidation must not overwrite a later one.
    const quint64 generation = ++m_generation;
    QPointer<OnboardingCompletedState> self(this);
    Reader read = m_read;
    startWork([self, read, generation]() -> QCoro::Task<> {
        Holder<bool> result;
        try {
            const bool completed = co_await read();
            result = Holder<bool>::ready(completed);
        } catch (...) {
            logLine(QStringLiteral("onboardingCompletedState"), errorText(std::current_exception()));
            result = Holder<bool>::failed();
        }
        if (!self || self->m_generation != generation)
            co_return;
        self->m_value = result;
        emit self->changed();
    });
}

}  // namespace pel::app
