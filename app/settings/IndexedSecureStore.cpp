// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/IndexedSecureStore.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

namespace pel {

// Passes secrets through to a keyring while keeping the names of the written keys in a preference.
// Reads go straight to the keyring; writes and removals also update the index, in opposite orders,
// so that a stored secret keeps its name. removeAll works from that index. Both the keyring and
// the preferences are held by reference and must outlive this object.
IndexedSecureStore::IndexedSecureStore(SecureStore& keyring, PreferencesAccess& preferences)
    : m_keyring(keyring), m_preferences(preferences)
{}

QStringList IndexedSecureStore::indexedKeys() const
{
    return kIndexKey.stored(m_preferences).value_or(QStringList());
}

QCoro::Task<> IndexedSecureStore::storeIndex(QStringList keys)
{
    try {
        co_await kIndexKey.store(m_preferences, keys);
    } catch (const std::exception& e) {
        // Memory holds the index for this run; the file catches up with the next write.
        logLine(QStringLiteral("IndexedSecureStore"),
                QStringLiteral("could not store the key index — ") + errorText(e));
    }
}

QCoro::Task<SecureResult> IndexedSecureStore::read(const QString& key)
{
    return m_keyring.read(key);
}

QCoro::Task<SecureResult> IndexedSecureStore::write(const QString& key, const QString& value)
{
    // The parameters are references that may dangle once the coroutine suspends, so copies are
    // taken first.
    const QString name = key;
    const QString secret = value;
    const bool wasIndexed = indexedKeys().contains(name);
    if (!wasIndexed)
        co_await storeIndex(indexedKeys() << name);
    SecureResult result = co_await m_keyring.write(name, secret);
    // A name that was indexed before stays after a failed write, since its older secret may still
    // be there.
    if (!result.ok() && !wasIndexed) {
        QStringList keys = indexedKeys();
        keys.removeAll(name);
        co_await storeIndex(keys);
    }
    co_return result;
}

QCoro::Task<SecureResult> IndexedSecureStore::remove(const QString& key)
{
    const QString name = key;
    SecureResult result = co_await m_keyring.remove(name);
    if (result.ok() || result.status == SecureResult::Status::NotFound) {
        QStringList keys = indexedKeys();
        if (keys.removeAll(name) > 0)
            co_await storeIndex(keys);
    }
    co_return result;
}

QCoro::Task<QStringList> IndexedSecureStore::removeAll()
{
    QStringList left;
    // The loop walks a copy of the index, so remove can rewrite the index meanwhile.
    for (const QString& key : indexedKeys()) {
        const SecureResult r = co_await remove(key);
        if (!r.ok() && r.status != SecureResult::Status::NotFound)
            left.append(key);
    }
    co_return left;
}

}  // namespace pel
