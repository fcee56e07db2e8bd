// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the first start records: the licence acceptance, the onboarding's end
// and the choices made on its pages.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct SetupSettings {
    static constexpr BoolPreference onboardingCompleted{"onboarding_completed", false};
    static constexpr BoolPreference eulaAccepted{"eula_accepted", false};
    // Read as a number; written as a whole number.
    static constexpr NumberPreference eulaAcceptedVersion{"eula_accepted_version", 0};
    static constexpr TextPreference eulaAcceptedAt{"eula_accepted_at"};
    static constexpr BoolPreference crashReportingOptIn{"crash_reporting_opt_in", false};
    static constexpr BoolPreference telemetryOptIn{"telemetry_opt_in", false};
    static constexpr TextPreference installationContext{"installation_context"};
    // Set when the data was erased after too many wrong passphrases; the next
    // onboarding says so once.
    static constexpr TextPreference erasedAfterWrongAttempts{"pel_erased_after_wrong_attempts"};
};

}  // namespace pel
