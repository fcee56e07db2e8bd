// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The narrow view of the preferences store that shared services need. The
// application's real store implements it; `MemoryPreferences` serves tests and
// any service used before the store is wired in.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

namespace pel {

class PreferencesAccess {
public:
    virtual ~PreferencesAccess() = default;
    // Nothing when the key is not set (or holds another kind of value).
    virtual QCoro::Task<std::optional<QString>> readText(const QString& key) = 0;
    virtual QCoro::Task<std::optional<bool>> readBool(const QString& key) = 0;
    // Completes when written.
    virtual QCoro::Task<> writeText(const QString& key, const QString& value) = 0;
};

class MemoryPreferences : public PreferencesAccess {
public:
    QCoro::Task<std::optional<QString>> readText(const QString& key) override;
    QCoro::Task<std::optional<bool>> readBool(const QString& key) override;
    QCoro::Task<> writeText(const QString& key, const QString& value) override;

    void set(const QString& key, const QVariant& value) { values.insert(key, value); }
    QHash<QString, QVariant> values;
    int writes = 0;
};

}  // namespace pel
