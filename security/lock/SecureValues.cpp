// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/SecureValues.h"

namespace pel::security {

namespace {

QString failureText(const char* what, const QString& key, const SecureResult& r)
{
    return QStringLiteral("secure store %1 of %2 failed: %3").arg(QLatin1String(what), key, r.error);
}

}  // namespace

QCoro::Task<std::optional<QString>> readSecureValue(SecureStore& store, QString key)
{
    const SecureResult r = co_await store.read(key);
    if (r.status == SecureResult::Status::NotFound)
        co_return std::nullopt;
    if (!r.ok())
        throw SecureStoreError(failureText("read", key, r));
    co_return r.value;
}

QCoro::Task<> writeSecureValue(SecureStore& store, QString key, std::optional<QString> value)
{
    if (!value) {
        co_await deleteSecureValue(store, std::move(key));
        co_return;
    }
    const SecureResult r = co_await store.write(key, *value);
    if (!r.ok())
        throw SecureStoreError(failureText("write", key, r));
}

QCoro::Task<> deleteSecureValue(SecureStore& store, QString key)
{
    const SecureResult r = co_await store.remove(key);
    if (!r.ok() && r.status != SecureResult::Status::NotFound)
        throw SecureStoreError(failureText("delete", key, r));
}

QCoro::Task<std::optional<qint64>> readSecureInt(SecureStore& store, QString key)
{
    const std::optional<QString> text = co_await readSecureValue(store, std::move(key));
    if (!text)
        co_return std::nullopt;
    bool ok = false;
    const qint64 v = text->trimmed().toLongLong(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return v;
}

}  // namespace pel::security
