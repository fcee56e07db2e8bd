// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/ShellSettings.h"

namespace pel::app {

// Gives typed reads on top of a store that holds variants, together with a store in memory and an
// adapter that offers the same settings as tasks. The typed readers go through the virtual
// value(), so they work for any store. They check the stored type before converting, and a missing
// key and a value of another type both give none.
std::optional<double> ShellSettings::number(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    // The type is checked because QVariant would also convert a text: a stored "5" gives none
    // here, while an integer 5 gives 5.0.
    switch (v->typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return v->toDouble();
        default: return std::nullopt;
    }
}

std::optional<bool> ShellSettings::flag(const QString& key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::Bool)
        return std::nullopt;
    return v->toBool();
}

std::optional<QString> ShellSettings::text(const QString& key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::optional<qint64> ShellSettings::integer(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    // A stored 2.5 gives none instead of being rounded. ULongLong is not accepted here, though
    // number() takes it, as its upper half does not fit into qint64.
    switch (v->typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt: return v->toLongLong();
        default: return std::nullopt;
    }
}

std::optional<QStringList> ShellSettings::textList(const QString& key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v->toStringList();
}

std::optional<QVariant> MemoryShellSettings::value(const QString& key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryShellSettings::setValue(const QString& key, const QVariant& value)
{
    values.insert(key, value);
}

}  // namespace pel::app

namespace pel::app {

QCoro::Task<std::optional<QString>> ShellPreferencesAccess::readText(const QString& key)
{
    // The store answers at once, so this task finishes without waiting for anything.
    co_return m_settings.text(key);
}

QCoro::Task<std::optional<bool>> ShellPreferencesAccess::readBool(const QString& key)
{
    co_return m_settings.flag(key);
}

QCoro::Task<> ShellPreferencesAccess::writeText(const QString& key, const QString& value)
{
    // The value is already in the store when the task completes, so a read that follows sees it.
    m_settings.setValue(key, value);
    co_return;
}

}  // namespace pel::app
