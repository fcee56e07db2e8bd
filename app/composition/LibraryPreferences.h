// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library's views of the preferences, over the shell's settings.

#include "app/startup/ShellSettings.h"
#include "library/probe/ScanExclusions.h"
#include "library/scan/FileEnrichment.h"
#include "library/scan/LibraryScanController.h"

#include <QMap>

namespace pel::app {

class SettingsUpkeepPreferences final : public UpkeepPreferences {
public:
    explicit SettingsUpkeepPreferences(ShellSettings& settings) : m_settings(settings) {}
    std::optional<qint64> readInt(const QString& key) override { return m_settings.integer(key); }
    void writeInt(const QString& key, qint64 value) override { m_settings.setValue(key, value); }
    void writeBool(const QString& key, bool value) override { m_settings.setValue(key, value); }
    void remove(const QString& key) override { m_settings.remove(key); }

private:
    ShellSettings& m_settings;
};

class SettingsExclusions final : public ExclusionSettings {
public:
    explicit SettingsExclusions(ShellSettings& settings) : m_settings(settings) {}
    QCoro::Task<std::optional<QString>> readText(const QString& key) override;
    QCoro::Task<std::optional<QStringList>> readStringList(const QString& key) override;
    QCoro::Task<> writeText(const QString& key, const QString& value) override;
    QCoro::Task<> remove(const QString& key) override;

private:
    ShellSettings& m_settings;
};

// What a scan reads of the settings each time it starts.
ScanSettings scanSettingsOf(const ShellSettings& settings);

// Every preference that holds a text, by key (the storage check's backup
// and schedule folders).
QMap<QString, QString> textPreferencesOf(const ShellSettings& settings);

}  // namespace pel::app
