// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MetadataToken.h"

#include "core/secure/SecureStore.h"

#include "core/log/Log.h"

namespace pel {

SecureStoreMetadataToken::SecureStoreMetadataToken(SecureStore& store, QString key)
    : m_store(store), m_key(std::move(key))
{}

QCoro::Task<std::optional<QString>> SecureStoreMetadataToken::token()
{
    if (m_held) {
        const std::optional<QString> held = *m_held;
        co_return held;
    }
    const SecureResult read = co_await m_store.read(m_key);
    std::optional<QString> value;
    if (read.ok() && !read.value.trimmed().isEmpty()) {
        value = read.value.trimmed();
        registerLogSecret(*value);  // masked should it ever reach a line
    } else if (read.status != SecureResult::Status::NotFound && !read.ok())
        logTagged(QStringLiteral("PelProxy"), QStringLiteral("Token not readable: ") + read.error);
    // A failed read is not held, so that the next call tries again.
    if (read.ok() || read.status == SecureResult::Status::NotFound)
        m_held = value;
    co_return value;
}

}  // namespace pel
