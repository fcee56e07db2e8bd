// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one typed interface to the preferences: every service and screen reads
// and writes settings through it. The application's `PreferencesStore`
// implements it over its file; `MemoryPreferences` keeps the values in memory
// for tests and for a session whose file could not be read.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace pel {

// One stored value, kept as the kind it was written as.
using PreferenceValue = std::variant<bool, qint64, double, QString, QStringList>;

// Text of a stored value, for logs and diagnostics.
QString preferenceValueText(const PreferenceValue& value);

namespace preference_kind {
template <typename T>
struct Access;
template <typename T>
struct Stored;
}  // namespace preference_kind
class PreferencesByName;

// Every key is read and written through its typed declaration
// (core/settings/PreferenceKey.h), so the stored names and their kinds live in
// one place; the members that take a name are reachable only from there and
// from `PreferencesByName`.
class PreferencesAccess {
public:
    virtual ~PreferencesAccess() = default;

    virtual QStringList keys() const = 0;  // sorted

protected:
    // Reads come from memory. Nothing when the key is missing.
    virtual std::optional<PreferenceValue> value(const QString& key) const = 0;

    // Memory changes at once, so every later read sees the change; the task
    // completes when the change is stored and throws PelError when storing failed.
    virtual QCoro::Task<> set(QString key, PreferenceValue value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }
    // Nothing when the key is missing or holds another kind of value.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    // A number stored as an integer or a real.
    std::optional<double> getNumber(const QString& key) const;

    // Without waiting for the write: memory changes at once, a failed write
    // is only logged. For callers that cannot wait (the interface thread's
    // handlers, synchronous passes).
    void setLater(const QString& key, PreferenceValue value);
    void removeLater(const QString& key);

private:
    template <typename>
    friend struct preference_kind::Access;
    template <typename>
    friend struct preference_kind::Stored;
    friend class PreferencesByName;
};

// The stored names as they are, for the passes that work on every key at once
// rather than on one declared key: listing them in diagnostics, carrying the
// whole file over (export, backup, restore) and clearing it. Everything else
// goes through the typed keys.
class PreferencesByName {
public:
    static std::optional<PreferenceValue> value(const PreferencesAccess& p, const QString& key) { return p.value(key); }
    static QCoro::Task<> set(PreferencesAccess& p, QString key, PreferenceValue value)
    {
        return p.set(std::move(key), std::move(value));
    }
    static QCoro::Task<> remove(PreferencesAccess& p, QString key) { return p.remove(std::move(key)); }
    static void setLater(PreferencesAccess& p, const QString& key, PreferenceValue value)
    {
        p.setLater(key, std::move(value));
    }
    static void removeLater(PreferencesAccess& p, const QString& key) { p.removeLater(key); }
};

// Reading a map of values, as both implementations keep them.
std::optional<PreferenceValue> preferenceIn(const QHash<QString, PreferenceValue>& values, const QString& key);
QStringList sortedPreferenceKeys(const QHash<QString, PreferenceValue>& values);

// Kept in memory only. `values` may be seeded and inspected directly; `writes`
// counts the sets and removals that went through the interface.
class MemoryPreferences final : public PreferencesAccess {
public:
    QStringList keys() const override;

    QHash<QString, PreferenceValue> values;
    int writes = 0;

private:
    std::optional<PreferenceValue> value(const QString& key) const override;
    QCoro::Task<> set(QString key, PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;
};

}  // namespace pel
