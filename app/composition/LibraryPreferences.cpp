// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/LibraryPreferences.h"

namespace pel::app {

QCoro::Task<std::optional<QString>> SettingsExclusions::readText(const QString& key)
{
    co_return m_settings.text(key);
}

QCoro::Task<std::optional<QStringList>> SettingsExclusions::readStringList(const QString& key)
{
    co_return m_settings.textList(key);
}

QCoro::Task<> SettingsExclusions::writeText(const QString& key, const QString& value)
{
    m_settings.setValue(key, value);
    co_return;
}

QCoro::Task<> SettingsExclusions::remove(const QString& key)
{
    m_settings.remove(key);
    co_return;
}

ScanSettings scanSettingsOf(const ShellSettings& settings)
{
    ScanSettings s;
    s.useOnlineMode = settings.flag(QStringLiteral("use_online_mode")).value_or(true);
    s.useTvdb = settings.flag(QStringLiteral("use_tvdb")).value_or(false);
    return s;
}

QMap<QString, QString> textPreferencesOf(const ShellSettings& settings)
{
    QMap<QString, QString> texts;
    for (const QString& key : settings.keys()) {
        if (const auto text = settings.text(key))
            texts.insert(key, *text);
    }
    return texts;
}

}  // namespace pel::app
