// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/PreferencesAccess.h"

namespace pel {

QCoro::Task<std::optional<QString>> MemoryPreferences::readText(const QString& key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return it->toString();
}

QCoro::Task<std::optional<bool>> MemoryPreferences::readBool(const QString& key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return it->toBool();
}

QCoro::Task<> MemoryPreferences::writeText(const QString& key, const QString& value)
{
    values.insert(key, value);
    ++writes;
    co_return;
}

}  // namespace pel
