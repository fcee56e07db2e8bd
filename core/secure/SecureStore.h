// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>

namespace pel {

struct SecureResult {
    enum class Status { Ok, NotFound, TimedOut, Error };
    Status status = Status::Error;
    QString value;  // the secret on a successful read; never logged
    QString error;  // a text safe to log: never holds the secret

    bool ok() const { return status == Status::Ok; }
    static SecureResult success(QString v = {}) { return {Status::Ok, std::move(v), {}}; }
    static SecureResult failure(Status s, QString e) { return {s, {}, std::move(e)}; }
};

// The desktop keyring, or a stand-in for it. Every call may take a while (the
// keyring can prompt), so each one is awaited and never blocks the caller.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureResult> read(const QString& key) = 0;
    virtual QCoro::Task<SecureResult> write(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<SecureResult> remove(const QString& key) = 0;
};

// The Secret Service through QtKeychain.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("pelorin"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    QCoro::Task<SecureResult> read(const QString& key) override;
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override;
    QCoro::Task<SecureResult> remove(const QString& key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

}  // namespace pel
