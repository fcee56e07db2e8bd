// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartGateDecision.h"

#include "core/settings/SetupSettings.h"
#include "core/settings/PreferencesAccess.h"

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
    const bool accepted = SetupSettings::eulaAccepted.read(settings);
    const double version = SetupSettings::eulaAcceptedVersion.read(settings);
    return !accepted || version < 1;
}

void acceptTerms(PreferencesAccess& settings)
{
    const bool wasAccepted = !termsAcceptanceNeeded(settings);
    SetupSettings::eulaAccepted.storeLater(settings, true);
    if (SetupSettings::eulaAcceptedVersion.read(settings) < 1)
        SetupSettings::eulaAcceptedVersion.storeLater(settings, qint64(1));  // a whole number, as always written
    if (!wasAccepted)
        SetupSettings::eulaAcceptedAt.storeLater(settings, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

bool onboardingCompleted(const PreferencesAccess& settings)
{
    return SetupSettings::onboardingCompleted.read(settings);
}

bool networkMayBeUsed(const PreferencesAccess& settings)
{
    return !termsAcceptanceNeeded(settings) && onboardingCompleted(settings);
}

}  // namespace pel::app
