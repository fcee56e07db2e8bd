// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/secure/SecureStore.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace pel {

// The secure store as the application uses it: the keyring cannot list its
// entries, so the name of every key written is kept in the preferences store
// (names only, never values), and a factory reset can delete them all. A name
// goes into the index before its secret reaches the keyring, so a crash in
// between leaves a name without a secret rather than a secret nobody can find.
class IndexedSecureStore final : public SecureStore {
public:
    static constexpr TextListPreference kIndexKey{"pel_secure_store_keys"};

    IndexedSecureStore(SecureStore& keyring, PreferencesAccess& preferences);

    QCoro::Task<SecureResult> read(const QString& key) override;
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override;
    // Leaves the index once the keyring no longer holds it (removed or absent).
    QCoro::Task<SecureResult> remove(const QString& key) override;

    QStringList indexedKeys() const;
    // Deletes every indexed key; gives the keys that could not be deleted (they stay indexed).
    QCoro::Task<QStringList> removeAll();

private:
    QCoro::Task<> storeIndex(QStringList keys);

    SecureStore& m_keyring;
    PreferencesAccess& m_preferences;
};

}  // namespace pel
