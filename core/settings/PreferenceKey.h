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
#include <type_traits>
#include <utility>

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

// What every key handle does with its stored name, whether the name is a
// constant or built at run time.
template <typename T>
struct Stored {
    using Default = typename Fallback<T>::Type;

    static std::optional<T> get(const PreferencesAccess& p, const QString& key) { return Access<T>::get(p, key); }
    static bool isSet(const PreferencesAccess& p, const QString& key) { return p.contains(key); }
    static QCoro::Task<> store(PreferencesAccess& p, const QString& key, T value)
    {
        return p.set(key, PreferenceValue(std::move(value)));
    }
    static void storeLater(PreferencesAccess& p, const QString& key, T value)
    {
        p.setLater(key, PreferenceValue(std::move(value)));
    }
    static QCoro::Task<> remove(PreferencesAccess& p, const QString& key) { return p.remove(key); }
    static void removeLater(PreferencesAccess& p, const QString& key) { p.removeLater(key); }
    // A number written as a whole number, the form some keys were always written in.
    static QCoro::Task<> storeWhole(PreferencesAccess& p, const QString& key, qint64 value)
    {
        return p.set(key, PreferenceValue(value));
    }
    static void storeWholeLater(PreferencesAccess& p, const QString& key, qint64 value)
    {
        p.setLater(key, PreferenceValue(value));
    }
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
    std::optional<T> stored(const PreferencesAccess& p) const { return Ops::get(p, name()); }
    // The stored value, or the default.
    T read(const PreferencesAccess& p) const { return stored(p).value_or(fallback()); }
    bool isSet(const PreferencesAccess& p) const { return Ops::isSet(p, name()); }

    // Completes when stored; throws PelError when storing failed.
    QCoro::Task<> store(PreferencesAccess& p, T value) const { return Ops::store(p, name(), std::move(value)); }
    // Without waiting: memory changes at once, a failed write is only logged.
    void storeLater(PreferencesAccess& p, T value) const { Ops::storeLater(p, name(), std::move(value)); }
    // A number key written as a whole number (read back as a number all the same).
    QCoro::Task<> store(PreferencesAccess& p, qint64 value) const requires std::is_same_v<T, double>
    {
        return Ops::storeWhole(p, name(), value);
    }
    void storeLater(PreferencesAccess& p, qint64 value) const requires std::is_same_v<T, double>
    {
        Ops::storeWholeLater(p, name(), value);
    }
    QCoro::Task<> remove(PreferencesAccess& p) const { return Ops::remove(p, name()); }
    void removeLater(PreferencesAccess& p) const { Ops::removeLater(p, name()); }

private:
    using Ops = preference_kind::Stored<T>;
    const char* m_name;
    Default m_fallback;
};

// One key of a family whose stored name is built at run time (a key per job,
// per server, per file); made by `PreferenceKeyFamily::at`.
template <typename T>
class PreferenceKeyAt {
public:
    using Default = typename preference_kind::Fallback<T>::Type;

    PreferenceKeyAt(QString name, Default fallback) : m_name(std::move(name)), m_fallback(fallback) {}

    const QString& name() const { return m_name; }
    T fallback() const { return preference_kind::Fallback<T>::make(m_fallback); }

    std::optional<T> stored(const PreferencesAccess& p) const { return Ops::get(p, m_name); }
    T read(const PreferencesAccess& p) const { return stored(p).value_or(fallback()); }
    bool isSet(const PreferencesAccess& p) const { return Ops::isSet(p, m_name); }

    QCoro::Task<> store(PreferencesAccess& p, T value) const { return Ops::store(p, m_name, std::move(value)); }
    void storeLater(PreferencesAccess& p, T value) const { Ops::storeLater(p, m_name, std::move(value)); }
    QCoro::Task<> store(PreferencesAccess& p, qint64 value) const requires std::is_same_v<T, double>
    {
        return Ops::storeWhole(p, m_name, value);
    }
    void storeLater(PreferencesAccess& p, qint64 value) const requires std::is_same_v<T, double>
    {
        Ops::storeWholeLater(p, m_name, value);
    }
    QCoro::Task<> remove(PreferencesAccess& p) const { return Ops::remove(p, m_name); }
    void removeLater(PreferencesAccess& p) const { Ops::removeLater(p, m_name); }

private:
    using Ops = preference_kind::Stored<T>;
    QString m_name;
    Default m_fallback;
};

// Keys that share a kind, a default and the shape of their stored name:
// "<prefix><what><tail>". Declared once, like the plain keys.
template <typename T>
class PreferenceKeyFamily {
public:
    using Default = typename preference_kind::Fallback<T>::Type;

    constexpr PreferenceKeyFamily(const char* prefix, const char* tail = "", Default fallback = {})
        : m_prefix(prefix), m_tail(tail), m_fallback(fallback)
    {}

    PreferenceKeyAt<T> at(const QString& what) const
    {
        return PreferenceKeyAt<T>(QString::fromLatin1(m_prefix) + what + QString::fromLatin1(m_tail), m_fallback);
    }

private:
    const char* m_prefix;
    const char* m_tail;
    Default m_fallback;
};

using BoolPreference = PreferenceKey<bool>;
using IntPreference = PreferenceKey<qint64>;
using NumberPreference = PreferenceKey<double>;
using TextPreference = PreferenceKey<QString>;
using TextListPreference = PreferenceKey<QStringList>;

using BoolPreferences = PreferenceKeyFamily<bool>;
using IntPreferences = PreferenceKeyFamily<qint64>;
using NumberPreferences = PreferenceKeyFamily<double>;
using TextPreferences = PreferenceKeyFamily<QString>;
using TextListPreferences = PreferenceKeyFamily<QStringList>;

}  // namespace pel
