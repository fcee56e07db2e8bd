// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/StoreShellSettings.h"

#include "app/shell/StartedWork.h"
#include "core/log/Log.h"

namespace pel::app {

std::optional<QVariant> StoreShellSettings::value(const QString& key) const
{
    const auto v = m_store.value(key);
    if (!v)
        return std::nullopt;
    return std::visit([](const auto& x) { return QVariant::fromValue(x); }, *v);
}

void StoreShellSettings::setValue(const QString& key, const QVariant& value)
{
    PreferenceValue stored;
    switch (value.typeId()) {
        case QMetaType::Bool: stored = value.toBool(); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt: stored = value.toLongLong(); break;
        case QMetaType::Double:
        case QMetaType::Float: stored = value.toDouble(); break;
        case QMetaType::QStringList: stored = value.toStringList(); break;
        default: stored = value.toString(); break;
    }
    PreferencesStore* store = &m_store;
    // Memory changes at once; a failed file write is only logged.
    startWork([store, key, stored] { return store->set(key, stored); },
              [key](const QString& error) {
                  logLine(QStringLiteral("PreferencesStore"), QStringLiteral("could not save %1 — %2").arg(key, error));
              });
}

void StoreShellSettings::remove(const QString& key)
{
    PreferencesStore* store = &m_store;
    startWork([store, key] { return store->remove(key); },
              [key](const QString& error) {
                  logLine(QStringLiteral("PreferencesStore"),
                          QStringLiteral("could not remove %1 — %2").arg(key, error));
              });
}

}  // namespace pel::app
