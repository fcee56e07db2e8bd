// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Models published under their authors' own terms download only after the
// user agreed to them, once per licence ("ai_terms_accepted_<licence>").

#include "core/settings/PreferenceKey.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pel {

class PreferencesAccess;

bool needsTermsAcceptance(const ModelProfile& profile);
inline constexpr BoolPreferences kModelTermsAccepted{"ai_terms_accepted_"};
PreferenceKeyAt<bool> modelTermsKey(const QString& licence);
// "Gemma Terms of Use" for "gemma-terms", else the identifier.
QString modelTermsName(const QString& licence);
bool modelTermsAccepted(const PreferencesAccess& preferences, const ModelProfile& profile);
QCoro::Task<> recordModelTermsAccepted(PreferencesAccess* preferences, QString licence);

}  // namespace pel
