// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"

#include "core/log/LoggedTask.h"

#include <algorithm>

namespace pel {

namespace preferences {

// Builds typed reads and unawaited writes on top of the virtual value(), set() and remove(), and
// supplies the in-memory store. Each getter passes the result of value() through typed(), which
// answers only when the variant holds exactly the kind asked for: a stored integer 5 gives nothing
// from getDouble(). setLater() and removeLater() start the virtual operation and hand its task to
// logFailureOf(). MemoryPreferences reads its map through the two free helpers, which work on any
// such map.
template <typename T>
std::optional<T> typed(const std::optional<PreferenceValue>& v)
{
    if (!v)
        return std::nullopt;
    if (const T* x = std::get_if<T>(&*v))
        return *x;
    return std::nullopt;
}

const QString kSource = QStringLiteral("PreferencesStore");

}  // namespace preferences

std::optional<bool> PreferencesAccess::getBool(const QString& key) const
{
    return preferences::typed<bool>(value(key));
}
std::optional<qint64> PreferencesAccess::getInt(const QString& key) const
{
    return preferences::typed<qint64>(value(key));
}
std::optional<double> PreferencesAccess::getDouble(const QString& key) const
{
    return preferences::typed<double>(value(key));
}
std::optional<QString> PreferencesAccess::getString(const QString& key) const
{
    return preferences::typed<QString>(value(key));
}
std::optional<QStringList> PreferencesAccess::getStringList(const QString& key) const
{
    return preferences::typed<QStringList>(value(key));
}

std::optional<double> PreferencesAccess::getNumber(const QString& key) const
{
    // Looked up once, so both kind tests see the same value.
    const std::optional<PreferenceValue> v = value(key);
    if (const auto d = preferences::typed<double>(v))
        return d;
    // Lets an integer 5 read as 5.0. Whole numbers beyond 2^53 may be rounded, as a double cannot
    // hold them all.
    if (const auto i = preferences::typed<qint64>(v))
        return double(*i);
    return std::nullopt;
}

void PreferencesAccess::setLater(const QString& key, PreferenceValue value)
{
    // The task is started before it is handed on, so memory has changed on return.
    // Runs on by itself once the caller drops its handle.
    logFailureOf(set(key, std::move(value)), preferences::kSource, QStringLiteral("could not save %1 — ").arg(key));
}

void PreferencesAccess::removeLater(const QString& key)
{
    logFailureOf(remove(key), preferences::kSource, QStringLiteral("could not remove %1 — ").arg(key));
}

std::optional<PreferenceValue> preferenceIn(const QHash<QString, PreferenceValue>& values, const QString& key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    // Returns a copy, which stays valid when the map changes later.
    return *it;
}

QStringList sortedPreferenceKeys(const QHash<QString, PreferenceValue>& values)
{
    QStringList list = values.keys();
    // QHash has no fixed order, so sorting makes the list repeatable. The comparison is
    // case-sensitive by code unit: "Z" comes before "a".
    std::sort(list.begin(), list.end());
    return list;
}

std::optional<PreferenceValue> MemoryPreferences::value(const QString& key) const
{
    return preferenceIn(values, key);
}

QStringList MemoryPreferences::keys() const
{
    return sortedPreferenceKeys(values);
}

// Has no suspension point, so the map is already changed when the call returns. An existing key is
// overwritten, whatever kind it held.
QCoro::Task<> MemoryPreferences::set(QString key, PreferenceValue value)
{
    values.insert(key, std::move(value));
    ++writes;
    co_return;
}

QCoro::Task<> MemoryPreferences::remove(QString key)
{
    values.remove(key);
    // Counts the call even when the key was not there.
    ++writes;
    co_return;
}

// For reading, not for parsing back: the list "a", "b" and the single text "a, b" give the same
// result. Reals use 17 significant digits, enough to tell any two doubles apart, so 0.1 shows as
// 0.10000000000000001.
QString preferenceValueText(const PreferenceValue& value)
{
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // The last branch takes whatever is not named before it, today QStringList. A kind
            // added to PreferenceValue needs its own branch unless it has a fitting join().
            if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(v, 'g', 17);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else
                return v.join(QStringLiteral(", "));
        },
        value);
}

}  // namespace pel
