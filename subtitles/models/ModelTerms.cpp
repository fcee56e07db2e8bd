// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelTerms.h"

#include "subtitles/models/ModelFailures.h"
#include "core/settings/PreferencesAccess.h"

namespace pel {

// Decides whether a profile's licence has to be agreed to before download, and reads and stores
// that agreement under one preference key per licence, so one acceptance covers every profile with
// that licence.
bool needsTermsAcceptance(const ModelProfile& profile)
{
    return profile.license == QLatin1String("gemma-terms");
}

PreferenceKeyAt<bool> modelTermsKey(const QString& licence)
{
    return kModelTermsAccepted.at(licence);
}

QString modelTermsName(const QString& licence)
{
    return ModelTermsRequired::termsName(licence);
}

bool modelTermsAccepted(const PreferencesAccess& preferences, const ModelProfile& profile)
{
    if (!needsTermsAcceptance(profile))
        return true;
    // An answer never stored counts as not accepted.
    return modelTermsKey(profile.license).stored(preferences).value_or(false);
}

QCoro::Task<> recordModelTermsAccepted(PreferencesAccess* preferences, QString licence)
{
    co_await modelTermsKey(licence).store(*preferences, true);
}

}  // namespace pel
