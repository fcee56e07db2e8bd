// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/LibraryPreferences.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferenceKey.h"

namespace pel::app {

// Copies preferences into plain values at the moment of the call, so a later change shows only
// after calling again.
ScanSettings scanSettingsOf(const PreferencesAccess& settings)
{
    ScanSettings s;
    s.useOnlineMode = onlineModeOn(settings);
    s.useTvdb = LookupSettings::useTvdb.read(settings);
    return s;
}

QMap<QString, QString> textPreferencesOf(const PreferencesAccess& settings)
{
    QMap<QString, QString> texts;
    for (const QString& key : settings.keys()) {
        const std::optional<PreferenceValue> value = PreferencesByName::value(settings, key);
        // A key without a value, or with one of another type, is left out; an empty text is kept.
        if (const QString* text = value ? std::get_if<QString>(&*value) : nullptr)
            texts.insert(key, *text);
    }
    return texts;
}

}  // namespace pel::app
