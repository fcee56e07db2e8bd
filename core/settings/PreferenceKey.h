// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One preference key with its stored kind and its default. Each domain
// declares its keys once, as constants of these types in its settings header,
// and every reader and writer goes through them, so a key's spelling and
// default live in one place. The stored names never change: preference files
// written by earlier versions are read by them.

#include "core/settings/PreferencesAccess.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

namespace preference_kind {

// How each kind is read from and written to the store.
template <typename T>
struct Access;

template <>
struct Access<bool> {
    static std::optional<bool> get(const PreferencesAccess& p, const QString& key) { return p.getBool(key); }
};
template <>
struct Access<qint64> {
    static std::optional<qint64> get(const PreferencesAccess& p, const QString& key) { return p.getInt(key); }
};
// A number stored either as an integer or as a real.
template <>
struct Access<double> {
    static std::optional<double> get(const PreferencesAccess& p, const QString& key) { return p.getNumber(key); }
};
template <>
struct Access<QString> {
    static std::optional<QString> get(const PreferencesAccess& p, const QString& key) { return p.getString(key); }
};
template <>
struct Access<QStringList> {
    static std::optional<QStringList> get(const PreferencesAccess& p, const QString& key)
    {
        return p.getStringList(key);
    }
};

// Defaults are kept in a form a constant can hold: texts as UTF-8 (an empty
// one reads as a null text, as a missing one does), lists empty.
template <typename T>
struct Fallback {
    using Type = T;
    static T make(T value) { return value; }
};
template <>
struct Fallback<QString> {
    using Type = const char*;
    static QString make(const char* value) { return value && *value ? QString::fromUtf8(value) : QString(); }
};
template <>
struct Fallback<QStringList> {
    struct None {};
    using Type = None;
    static QStringList make(None) { return {}; }
};

}  // namespace preference_kind

template <typename T>
class PreferenceKey {
public:
    using Default = typename preference_kind::Fallback<T>::Type;

    constexpr PreferenceKey(const char* name, Default fallback = {}) : m_name(name), m_fallback(fallback) {}

    // The stored name.
    QString name() const { return QString::fromLatin1(m_name); }
    constexpr const char* spelling() const { return m_name; }
    T fallback() const { return preference_kind::Fallback<T>::make(m_fallback); }

    // Only what is stored: nothing when the key is missing or holds another kind.
    std::optional<T> stored(const PreferencesAccess& p) const { return preference_kind::Access<T>::get(p, name()); }
    // The stored value, or the default.
    T read(const PreferencesAccess& p) const { return stored(p).value_or(fallback()); }
    bool isSet(const PreferencesAccess& p) const { return p.contains(name()); }

    // Completes when stored; throws PelError when storing failed.
    QCoro::Task<> store(PreferencesAccess& p, T value) const
    {
        return p.set(name(), PreferenceValue(std::move(value)));
    }
    // Without waiting: memory changes at once, a failed write is only logged.
    void storeLater(PreferencesAccess& p, T value) const { p.setLater(name(), PreferenceValue(std::move(value))); }
    QCoro::Task<> remove(PreferencesAccess& p) const { return p.remove(name()); }

private:
    const char* m_name;
    Default m_fallback;
};

using BoolPreference = PreferenceKey<bool>;
using IntPreference = PreferenceKey<qint64>;
using NumberPreference = PreferenceKey<double>;
using TextPreference = PreferenceKey<QString>;
using TextListPreference = PreferenceKey<QStringList>;

}  // namespace pel
