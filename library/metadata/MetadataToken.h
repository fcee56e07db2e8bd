// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The metadata service's access token, as the client needs it: the current
// one or none, and dropping it after the service refused it.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

class SecureStore;

class MetadataTokenSource {
public:
    virtual ~MetadataTokenSource() = default;
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    // The held copy goes; the next token() reads the store again.
    virtual void discard() = 0;
};

// Reads the token from the secure store once and keeps it in memory. A
// refused token is only forgotten, not deleted from the keyring: the user
// put it there, and the next call reads it again.
class SecureStoreMetadataToken final : public MetadataTokenSource {
public:
    SecureStoreMetadataToken(SecureStore& store, QString key);
    QCoro::Task<std::optional<QString>> token() override;
    void discard() override { m_held.reset(); }

private:
    SecureStore& m_store;
    QString m_key;
    std::optional<std::optional<QString>> m_held;
};

}  // namespace pel
