// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/secure/SecureStore.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pel::security {

// A failed keyring call; its text names the key and the store's error, never a value.
class SecureStoreError : public std::runtime_error {
public:
    explicit SecureStoreError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The text under `key`, none when absent; a store failure throws.
QCoro::Task<std::optional<QString>> readSecureValue(SecureStore& store, QString key);
// Stores the text, or deletes the key for none; a store failure throws.
QCoro::Task<> writeSecureValue(SecureStore& store, QString key, std::optional<QString> value);
// Deleting a key that is not there succeeds.
QCoro::Task<> deleteSecureValue(SecureStore& store, QString key);
// An integer in decimal; none when absent or not a number.
QCoro::Task<std::optional<qint64>> readSecureInt(SecureStore& store, QString key);

}  // namespace pel::security
