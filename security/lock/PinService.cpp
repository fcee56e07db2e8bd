// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/PinService.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "security/lock/LockKeys.h"
#include "security/lock/PinHashing.h"
#include "security/lock/SecureValues.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace pel::security {

namespace pin_service {

QString lockKey(const char* key)
{
    return QString::fromLatin1(key);
}

void pinLog(const QString& message)
{
    logLine(QStringLiteral("PinService"), message);
}

bool isLockoutChoice(qint64 s)
{
    return std::find(std::begin(kLockoutChoices), std::end(kLockoutChoices), s) != std::end(kLockoutChoices);
}

qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

}  // namespace pin_service

using namespace pin_service;

int lockoutSecondsFor(int batches, int baseSeconds)
{
    const int cap = baseSeconds <= kLockoutCapSeconds ? kLockoutCapSeconds : baseSeconds;
    if (batches <= 1)
        return baseSeconds;
    if (batches - 1 > 20)
        return cap;
    const qint64 grown = qint64(baseSeconds) << (batches - 1);
    if (grown > cap || grown <= 0)
        return cap;
    return int(grown);
}

std::optional<QString> eraseWarningText(std::optional<int> eraseLimit, std::optional<int> attemptsLeft)
{
    if (!eraseLimit || !attemptsLeft)
        return std::nullopt;
    const int n = *attemptsLeft;
    // Half taken exactly: limit 7 warns from 3 left, not from 4.
    if (2 * n > *eraseLimit)
        return std::nullopt;
    if (n == 1)
        return QStringLiteral("One more wrong attempt erases PEL's data on this computer.");
    return QStringLiteral("%1 more wrong attempts erase PEL's data on this computer.").arg(n);
}

PinService::PinService(SecureStore& store, PreferencesAccess& preferences, Clocks clocks)
    : m_store(store), m_preferences(preferences), m_clocks(std::move(clocks))
{
    if (!m_clocks.now)
        m_clocks.now = [] { return QDateTime::currentDateTime(); };
    if (!m_clocks.monotonicMs)
        m_clocks.monotonicMs = steadyMs;
}

qint64 PinService::nowMs() const
{
    return m_clocks.now().toMSecsSinceEpoch();
}

QCoro::Task<bool> PinService::isSet(const char* hashKey, BoolPreference flagKey)
{
    try {
        const std::optional<QString> hash = co_await readSecureValue(m_store, lockKey(hashKey));
        co_return hash.has_value();
    } catch (const std::exception&) {
        co_return flagKey.stored(m_preferences).value_or(false);
    }
}

QCoro::Task<bool> PinService::isPinSet()
{
    auto awaitedValue = co_await isSet(keys::pinHash, keys::pinLockEnabled);
    co_return awaitedValue;
}

QCoro::Task<bool> PinService::isPasswordSet()
{
    auto awaitedValue = co_await isSet(keys::passwordHash, keys::passwordLockEnabled);
    co_return awaitedValue;
}

QCoro::Task<bool> PinService::isLockEnabled()
{
    const bool pinIsSet = co_await isPinSet();
    if (pinIsSet)
        co_return true;
    co_return co_await isPasswordSet();
}

QCoro::Task<bool> PinService::verifyAndRecord(QString entry)
{
    const bool coolingDown = co_await isCoolingDown();
    if (coolingDown)
        co_return false;
    const bool pinSet = co_await isPinSet();
    if (pinSet) {
        const bool pinRight = co_await verifyPin(entry);
        if (pinRight) {
            co_await handleAttempt(true);
            co_return true;
        }
    }
    bool result = false;
    const bool passwordSet = co_await isPasswordSet();
    if (passwordSet)
        result = co_await verifyPassword(entry);
    co_await handleAttempt(result);
    co_return result;
}

QCoro::Task<bool> PinService::submit(QString entry, bool password)
{
    const bool coolingDown = co_await isCoolingDown();
    if (coolingDown)
        co_return false;
    bool ok = false;
    if (password)
        ok = co_await verifyPassword(entry);
    else
        ok = co_await verifyPin(entry);
    co_await handleAttempt(ok);
    co_return ok;
}

QCoro::Task<bool> PinService::submitPin(QString entry)
{
    auto awaitedValue = co_await submit(std::move(entry), false);
    co_return awaitedValue;
}

QCoro::Task<bool> PinService::submitPassword(QString entry)
{
    auto awaitedValue = co_await submit(std::move(entry), true);
    co_return awaitedValue;
}

QCoro::Task<bool> PinService::checkEntryForAction(QString entry, bool isDelete)
{
    const bool lockSet = co_await isLockEnabled();
    if (!lockSet)
        co_return true;
    if (entry.isEmpty())
        co_return !co_await isPinRequiredFor(isDelete);
    const bool ok = co_await verifyAndRecord(entry);
    if (ok)
        markUnlocked();
    co_return ok;
}

QCoro::Task<> PinService::handleAttempt(bool ok)
{
    if (ok) {
        co_await clearFailures();
        co_return;
    }
    co_await recordFailure();
    const bool limitReached = co_await eraseLimitReached();
    if (limitReached) {
        pinLog(QStringLiteral("wrong attempts reached the erase limit"));
        if (m_eraseHook) {
            EraseHook hook = m_eraseHook;
            co_await hook();
        }
    }
}

QCoro::Task<int> PinService::recordFailure()
{
    const int total = co_await totalFailures();
    co_await writeSecureValue(m_store, lockKey(keys::totalFailures), QString::number(total + 1));
    const int f = co_await batchFailures();
    if (f + 1 < kBatchSize) {
        co_await writeSecureValue(m_store, lockKey(keys::batchFailures), QString::number(f + 1));
        co_return 0;
    }
    int batches = 1;
    try {
        batches = int((co_await readSecureInt(m_store, lockKey(keys::cooldownBatches))).value_or(0)) + 1;
    } catch (const std::exception&) {
        batches = 1;
    }
    try {
        co_await writeSecureValue(m_store, lockKey(keys::cooldownBatches), QString::number(batches));
    } catch (const std::exception& e) {
        pinLog(QStringLiteral("could not store the lockout count: ") + QString::fromUtf8(e.what()));
    }
    const int cooldown = lockoutSecondsFor(batches, co_await lockoutBaseSeconds());
    co_await writeSecureValue(m_store, lockKey(keys::cooldownEndMs),
                              QString::number(nowMs() + qint64(cooldown) * 1000));
    m_monotonicDeadlineMs = m_clocks.monotonicMs() + qint64(cooldown) * 1000;
    co_await writeSecureValue(m_store, lockKey(keys::batchFailures), QStringLiteral("0"));
    co_return cooldown;
}

QCoro::Task<> PinService::clearFailures()
{
    m_monotonicDeadlineMs.reset();
    co_await deleteSecureValue(m_store, lockKey(keys::batchFailures));
    co_await deleteSecureValue(m_store, lockKey(keys::cooldownBatches));
    co_await deleteSecureValue(m_store, lockKey(keys::cooldownEndMs));
    co_await deleteSecureValue(m_store, lockKey(keys::totalFailures));
}

QCoro::Task<int> PinService::batchFailures()
{
    co_return int((co_await readSecureInt(m_store, lockKey(keys::batchFailures))).value_or(0));
}

QCoro::Task<int> PinService::totalFailures()
{
    co_return int((co_await readSecureInt(m_store, lockKey(keys::totalFailures))).value_or(0));
}

QCoro::Task<int> PinService::cooldownSecondsLeft()
{
    const qint64 end = (co_await readSecureInt(m_store, lockKey(keys::cooldownEndMs))).value_or(0);
    qint64 leftMs = end == 0 ? 0 : end - nowMs();
    if (m_monotonicDeadlineMs)
        leftMs = std::max(leftMs, *m_monotonicDeadlineMs - m_clocks.monotonicMs());
    if (leftMs <= 0)
        co_return 0;
    co_return int((leftMs + 999) / 1000);
}

QCoro::Task<bool> PinService::isCoolingDown()
{
    auto awaitedValue = co_await cooldownSecondsLeft() > 0;
    co_return awaitedValue;
}

QCoro::Task<int> PinService::lockoutBaseSeconds()
{
    const std::optional<qint64> v = co_await readSecureInt(m_store, lockKey(keys::lockoutBaseSeconds));
    co_return v&& isLockoutChoice(*v) ? int(*v) : 30;
}

QCoro::Task<std::optional<int>> PinService::eraseAfter()
{
    const std::optional<qint64> v = co_await readSecureInt(m_store, lockKey(keys::eraseAfter));
    if (v && *v >= kEraseMin && *v <= kEraseMax)
        co_return int(*v);
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> PinService::attemptsBeforeErase()
{
    const std::optional<int> limit = co_await eraseAfter();
    if (!limit)
        co_return std::nullopt;
    const int total = co_await totalFailures();
    co_return std::max(0, *limit - total);
}

QCoro::Task<bool> PinService::eraseLimitReached()
{
    const std::optional<int> left = co_await attemptsBeforeErase();
    co_return left&&* left == 0;
}

QCoro::Task<std::optional<QString>> PinService::eraseWarning()
{
    const std::optional<int> limit = co_await eraseAfter();
    if (!limit)
        co_return std::nullopt;
    const std::optional<int> left = co_await attemptsBeforeErase();
    co_return eraseWarningText(limit, left);
}

void PinService::markUnlocked()
{
    m_lastUnlock = m_clocks.now();
}

int PinService::sessionTimeoutMinutes() const
{
    const qint64 v = keys::sessionTimeoutMinutes.stored(m_preferences).value_or(15);
    return int(std::clamp<qint64>(v, 0, 60));
}

bool PinService::isSessionActive() const
{
    if (!m_lastUnlock)
        return false;
    const int timeout = sessionTimeoutMinutes();
    if (timeout == 0)
        return false;
    const qint64 elapsedMs = m_lastUnlock->msecsTo(m_clocks.now());
    return elapsedMs / 60000 < timeout;
}

QCoro::Task<bool> PinService::requirePinForDelete()
{
    const std::optional<QString> stored = co_await readSecureValue(m_store, lockKey(keys::requirePinForDelete));
    co_return stored == QStringLiteral("true");
}

QCoro::Task<bool> PinService::requirePinForAdmin()
{
    const std::optional<QString> stored = co_await readSecureValue(m_store, lockKey(keys::requirePinForAdmin));
    if (stored)
        co_return *stored == QStringLiteral("true");
    co_return co_await isLockEnabled();
}

QCoro::Task<bool> PinService::isPinRequiredFor(bool isDelete)
{
    const bool lockSet = co_await isLockEnabled();
    if (!lockSet)
        co_return false;
    if (isDelete) {
        const bool always = co_await requirePinForDelete();
        if (always)
            co_return true;
    }
    if (isSessionActive())
        co_return false;
    if (isDelete)
        co_return true;
    co_return co_await requirePinForAdmin();
}

QCoro::Task<QByteArray> PinService::saltFor(QString saltKey)
{
    const std::optional<QString> stored = co_await readSecureValue(m_store, saltKey);
    if (stored)
        co_return QByteArray::fromBase64(stored->toLatin1());
    const QByteArray salt = secureRandomBytes(kSaltBytes);
    co_await writeSecureValue(m_store, saltKey, QString::fromLatin1(salt.toBase64()));
    co_return salt;
}

QCoro::Task<bool> PinService::verify(QString entry, const char* hashKey, const char* saltKey)
{
    const std::optional<QString> stored = co_await readSecureValue(m_store, lockKey(hashKey));
    if (!stored)
        co_return false;
    const QByteArray salt = co_await saltFor(lockKey(saltKey));
    if (stored->startsWith(QStringLiteral("v2:")))
        co_return constantTimeEquals(hashSecretV2(entry, salt), *stored);
    if (!constantTimeEquals(hashSecretLegacy(entry, salt), *stored))
        co_return false;
    co_await writeSecureValue(m_store, lockKey(hashKey), hashSecretV2(entry, salt));
    co_return true;
}

QCoro::Task<bool> PinService::verifyPin(QString entry)
{
    auto awaitedValue = co_await verify(std::move(entry), keys::pinHash, keys::pinSalt);
    co_return awaitedValue;
}

QCoro::Task<bool> PinService::verifyPassword(QString entry)
{
    auto awaitedValue = co_await verify(std::move(entry), keys::passwordHash, keys::passwordSalt);
    co_return awaitedValue;
}

QCoro::Task<> PinService::setPin(QString pin)
{
    const QByteArray salt = co_await saltFor(lockKey(keys::pinSalt));
    co_await writeSecureValue(m_store, lockKey(keys::pinHash), hashSecretV2(pin, salt));
    co_await keys::pinLockEnabled.store(m_preferences, true);
    co_await keys::pinLength.store(m_preferences, qint64(pin.size()));
}

QCoro::Task<> PinService::setPassword(QString password)
{
    const QByteArray salt = co_await saltFor(lockKey(keys::passwordSalt));
    co_await writeSecureValue(m_store, lockKey(keys::passwordHash), hashSecretV2(password, salt));
    co_await keys::passwordLockEnabled.store(m_preferences, true);
}

QCoro::Task<> PinService::dropEraseLimitWhenUnlocked()
{
    const bool lockSet = co_await isLockEnabled();
    if (!lockSet)
        co_await deleteSecureValue(m_store, lockKey(keys::eraseAfter));
}

QCoro::Task<> PinService::removePin()
{
    co_await deleteSecureValue(m_store, lockKey(keys::pinHash));
    co_await deleteSecureValue(m_store, lockKey(keys::pinSalt));
    co_await keys::pinLockEnabled.store(m_preferences, false);
    co_await dropEraseLimitWhenUnlocked();
}

QCoro::Task<> PinService::removePassword()
{
    co_await deleteSecureValue(m_store, lockKey(keys::passwordHash));
    co_await deleteSecureValue(m_store, lockKey(keys::passwordSalt));
    co_await keys::passwordLockEnabled.store(m_preferences, false);
    co_await dropEraseLimitWhenUnlocked();
}

QCoro::Task<> PinService::setEraseAfter(std::optional<int> count)
{
    if (!count) {
        co_await deleteSecureValue(m_store, lockKey(keys::eraseAfter));
        co_return;
    }
    if (*count < kEraseMin || *count > kEraseMax)
        throw LockArgumentError(QStringLiteral("attempts"), QStringLiteral("not 5-20"));
    co_await writeSecureValue(m_store, lockKey(keys::eraseAfter), QString::number(*count));
}

QCoro::Task<> PinService::setLockoutBaseSeconds(int seconds)
{
    if (!isLockoutChoice(seconds))
        throw LockArgumentError(QStringLiteral("seconds"), QStringLiteral("not a lockout choice"));
    co_await writeSecureValue(m_store, lockKey(keys::lockoutBaseSeconds), QString::number(seconds));
}

QCoro::Task<bool> BiometricService::authenticate(QString reason)
{
    Q_UNUSED(reason);
    logLine(QStringLiteral("BiometricService"),
            QStringLiteral("authentication failed: no biometric facility on this platform"));
    co_return false;
}

QCoro::Task<bool> BiometricService::isAvailable()
{
    co_return false;
}

}  // namespace pel::security
