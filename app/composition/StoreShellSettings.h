// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/PreferencesStore.h"
#include "app/startup/ShellSettings.h"

namespace pel::app {

// The shell's settings over the preferences store: reads from its memory,
// writes kept in memory at once and written to the file behind.
class StoreShellSettings final : public ShellSettings {
public:
    explicit StoreShellSettings(PreferencesStore& store) : m_store(store) {}
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override { return m_store.keys(); }

private:
    PreferencesStore& m_store;
};

}  // namespace pel::app
