// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartGateDecision.h"

#include "core/types/PreferencesAccess.h"

#include <QDateTime>

namespace pel::app {

GatePage decideStartGatePage(const GateInputs& in)
{
    if (!in.lockCheckDone)
        return GatePage::progress;
    if (in.locked)
        return GatePage::lock;
    // A holder that is loading or failed does not ask for the terms.
    if (in.termsNeeded.state == Holder<bool>::State::ready && in.termsNeeded.value)
        return GatePage::terms;
    switch (in.onboardingCompleted.state) {
        case Holder<bool>::State::loading: return GatePage::progress;
        case Holder<bool>::State::failed: return GatePage::home;
        case Holder<bool>::State::ready: break;
    }
    return in.onboardingCompleted.value ? GatePage::home : GatePage::onboarding;
}

bool termsAcceptanceNeeded(const PreferencesAccess& settings)
{
    const bool accepted = settings.getBool(QStringLiteral("eula_accepted")).value_or(false);
    const double version = settings.getNumber(QStringLiteral("eula_accepted_version")).value_or(0);
    return !accepted || version < 1;
}

void acceptTerms(PreferencesAccess& settings)
{
    const bool wasAccepted = !termsAcceptanceNeeded(settings);
    settings.setLater(QStringLiteral("eula_accepted"), true);
    if (settings.getNumber(QStringLiteral("eula_accepted_version")).value_or(0) < 1)
        settings.setLater(QStringLiteral("eula_accepted_version"), qint64(1));
    if (!wasAccepted)
        settings.setLater(QStringLiteral("eula_accepted_at"),
                          QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

bool onboardingCompleted(const PreferencesAccess& settings)
{
    return settings.getBool(QStringLiteral("onboarding_completed")).value_or(false);
}

bool networkMayBeUsed(const PreferencesAccess& settings)
{
    return !termsAcceptanceNeeded(settings) && onboardingCompleted(settings);
}

}  // namespace pel::app
