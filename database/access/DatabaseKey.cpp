// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/DatabaseKey.h"
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/DbLog.h"
#include "database/sqlite/SqlText.h"

#include "core/log/Log.h"
#include "core/work/PreciseDeadline.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>

#include <stdexcept>

namespace pel::db {

namespace {

const char* const kNoKeyMessage =
    "Database encryption key could not be read from secure storage, but an encrypted database file already "
    "exists. Refusing to generate a new key (it would orphan the database).";
const char* const kKeyringSilentMessage =
    "Database encryption key could not be read from secure storage: the keyring did not answer or reported an "
    "error. No new key was made. Unlock the keyring, then try again.";

struct ReadRace {
    bool done = false;
    QPromise<SecureResult> promise;
    void settle(const SecureResult& r)
    {
        if (done)
            return;
        done = true;
        promise.addResult(r);
        promise.finish();
    }
};

// Reads one entry, giving up after `timeout`; the request itself is left to
// finish on its own and its late answer is dropped.
QCoro::Task<SecureResult> readWithTimeout(SecureStore& store, QString key, std::chrono::milliseconds timeout)
{
    auto race = std::make_shared<ReadRace>();
    race->promise.start();
    QFuture<SecureResult> future = race->promise.future();
    // Owned by this wait, so nothing of it outlives an answer that came in time.
    PreciseDeadline deadline;
    QObject::connect(&deadline, &PreciseDeadline::expired, &deadline, [race] {
        race->settle(SecureResult::failure(SecureResult::Status::TimedOut, QStringLiteral("timed out")));
    });
    deadline.start(timeout);
    [](SecureStore& s, QString k, std::shared_ptr<ReadRace> r) -> QCoro::Task<> {
        SecureResult result;
        try {
            result = co_await s.read(k);
        } catch (const std::exception& e) {
            result = SecureResult::failure(SecureResult::Status::Error, QString::fromUtf8(e.what()));
        }
        r->settle(result);
    }(store, key, race);
    auto awaitedValue = co_await future;
    co_return awaitedValue;
}

// A key in any form it is ever written in (the hex of the key statement,
// the Base64 of the keyring entry) is masked in every later log line.
void maskKeyInLogs(const QByteArray& key)
{
    registerLogSecret(keyHex(key));
    registerLogSecret(QString::fromLatin1(key.toBase64()));
}

}  // namespace

QString dbKeyActionText(DbKeyAction action)
{
    switch (action) {
        case DbKeyAction::useExisting: return QStringLiteral("DbKeyAction.useExisting");
        case DbKeyAction::failUnavailable: return QStringLiteral("DbKeyAction.failUnavailable");
        case DbKeyAction::generate: return QStringLiteral("DbKeyAction.generate");
    }
    return {};
}

QByteArray decodeStoredKey(const QString& base64)
{
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || base64.size() % 4 != 0)
        throw std::invalid_argument("The stored database key is not valid Base64");
    return *decoded;
}

DatabaseKeyService::DatabaseKeyService(SecureStore& store, KeyReadTimings timings) : m_store(store), m_timings(timings)
{}

QCoro::Task<DbKeyRead> DatabaseKeyService::readDbKey()
{
    bool allAbsent = true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const SecureResult r =
            co_await readWithTimeout(m_store, QString::fromLatin1(kDbKeyEntry), m_timings.attemptTimeout);
        switch (r.status) {
            case SecureResult::Status::Ok: co_return DbKeyRead{r.value, false};
            case SecureResult::Status::NotFound: break;
            case SecureResult::Status::TimedOut:
                allAbsent = false;
                dbLog(QStringLiteral("PinService: db-key read attempt %1 timed out after %2s — the OS keyring is not "
                                     "answering (locked collection, or no session to prompt in)")
                          .arg(attempt)
                          .arg(double(m_timings.attemptTimeout.count()) / 1000.0));
                break;
            case SecureResult::Status::Error:
                allAbsent = false;
                dbLog(QStringLiteral("PinService: db-key read attempt %1 failed: %2").arg(attempt).arg(r.error));
                break;
        }
        if (attempt < 3)
            co_await QCoro::sleepFor(m_timings.backoffStep * attempt);
    }
    co_return DbKeyRead{std::nullopt, allAbsent};
}

QCoro::Task<DbKeyAction> decideDbKeyAction(bool keyWasRead, DatabaseExistsTest databaseExists)
{
    if (keyWasRead)
        co_return DbKeyAction::useExisting;
    if (!databaseExists)
        co_return DbKeyAction::failUnavailable;
    const bool exists = co_await databaseExists();
    co_return exists ? DbKeyAction::failUnavailable : DbKeyAction::generate;
}

QCoro::Task<QByteArray> DatabaseKeyService::loadDatabaseKey(DatabaseExistsTest databaseExists)
{
    const DbKeyRead read = co_await readDbKey();
    if (!read.value && !read.definitelyAbsent)
        throw DbKeyUnavailableException(QString::fromUtf8(kKeyringSilentMessage));
    const DbKeyAction action = co_await decideDbKeyAction(read.value.has_value(), std::move(databaseExists));
    if (read.value)
        registerLogSecret(*read.value);  // also when it turns out not to be Base64
    switch (action) {
        case DbKeyAction::useExisting: {
            const QByteArray key = decodeStoredKey(*read.value);
            maskKeyInLogs(key);
            co_return key;
        }
        case DbKeyAction::failUnavailable: throw DbKeyUnavailableException(QString::fromUtf8(kNoKeyMessage));
        case DbKeyAction::generate: break;
    }
    QByteArray key(32, Qt::Uninitialized);
    auto* rng = QRandomGenerator::system();
    for (auto& byte : key)
        byte = char(rng->bounded(256));
    maskKeyInLogs(key);
    const SecureResult written =
        co_await m_store.write(QString::fromLatin1(kDbKeyEntry), QString::fromLatin1(key.toBase64()));
    if (!written.ok())
        throw DbKeyUnavailableException(QStringLiteral("The database key could not be stored in secure storage: ") +
                                        written.error);
    co_return key;
}

QCoro::Task<std::optional<QString>> DatabaseKeyService::databaseKeyBase64()
{
    try {
        const QByteArray key = co_await loadDatabaseKey();
        co_return QString::fromLatin1(key.toBase64());
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace pel::db
