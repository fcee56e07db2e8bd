// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace pel::app {

// What the shell reads and writes of the preferences store: typed values,
// synchronous reads from memory, writes seen by every later read at once.
class ShellSettings {
public:
    virtual ~ShellSettings() = default;
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    // A number stored as such; none when missing or of another kind.
    std::optional<double> number(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    // An integer stored as such.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<QStringList> textList(const QString& key) const;
};

// Kept in memory only; for tests.
class MemoryShellSettings final : public ShellSettings {
public:
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override { values.remove(key); }
    QStringList keys() const override { return values.keys(); }
    QHash<QString, QVariant> values;
};

}  // namespace pel::app

#include "core/types/PreferencesAccess.h"

namespace pel::app {

// The shared services' view of the same store.
class ShellPreferencesAccess final : public PreferencesAccess {
public:
    explicit ShellPreferencesAccess(ShellSettings& settings) : m_settings(settings) {}
    QCoro::Task<std::optional<QString>> readText(const QString& key) override;
    QCoro::Task<std::optional<bool>> readBool(const QString& key) override;
    QCoro::Task<> writeText(const QString& key, const QString& value) override;

private:
    ShellSettings& m_settings;
};

}  // namespace pel::app
