// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace pel {
class PreferencesAccess;
class SecureStore;
}  // namespace pel

namespace pel::security {

inline constexpr int kBatchSize = 5;
inline constexpr int kLockoutCapSeconds = 900;
inline constexpr int kEraseMin = 5;
inline constexpr int kEraseMax = 20;
inline constexpr int kLockoutChoices[] = {30, 60, 300, 900, 3600};

// A setting outside its allowed values; `argument` names it.
class LockArgumentError : public std::invalid_argument {
public:
    LockArgumentError(QString argument, const QString& message)
        : std::invalid_argument(message.toStdString()), m_argument(std::move(argument))
    {}
    const QString& argument() const { return m_argument; }

private:
    QString m_argument;
};

// The lockout that the n-th batch of wrong entries starts, for a base length.
int lockoutSecondsFor(int batches, int baseSeconds);
// "<n> more wrong attempts erase ..." once half the limit is used; none before.
std::optional<QString> eraseWarningText(std::optional<int> eraseLimit, std::optional<int> attemptsLeft);

// The policy of the app lock: whether a PIN or a password is set, trying an
// entry, counting wrong ones into growing lockouts and the optional erase,
// the session window of protected actions, and setting the credentials.
// Only salted hashes reach the secure store; no entry or hash is ever logged.
class PinService {
public:
    struct Clocks {
        std::function<QDateTime()> now;       // wall clock: stored end times, the session window
        std::function<qint64()> monotonicMs;  // steady clock: a lockout the process started
    };
    using EraseHook = std::function<QCoro::Task<>()>;

    PinService(SecureStore& store, PreferencesAccess& preferences, Clocks clocks = {});

    void setEraseHook(EraseHook hook) { m_eraseHook = std::move(hook); }
    bool hasEraseHook() const { return bool(m_eraseHook); }

    QCoro::Task<bool> isPinSet();
    QCoro::Task<bool> isPasswordSet();
    QCoro::Task<bool> isLockEnabled();

    QCoro::Task<bool> verifyAndRecord(QString entry);
    // The lock screen's keypad: the PIN only, booked as one attempt.
    QCoro::Task<bool> submitPin(QString entry);
    // The lock screen's password field: the password only.
    QCoro::Task<bool> submitPassword(QString entry);
    QCoro::Task<bool> checkEntryForAction(QString entry, bool isDelete);
    QCoro::Task<> handleAttempt(bool ok);
    QCoro::Task<int> recordFailure();
    QCoro::Task<> clearFailures();

    QCoro::Task<int> batchFailures();
    QCoro::Task<int> totalFailures();
    QCoro::Task<int> cooldownSecondsLeft();
    QCoro::Task<bool> isCoolingDown();
    QCoro::Task<int> lockoutBaseSeconds();
    QCoro::Task<std::optional<int>> eraseAfter();
    QCoro::Task<std::optional<int>> attemptsBeforeErase();
    QCoro::Task<bool> eraseLimitReached();
    QCoro::Task<std::optional<QString>> eraseWarning();

    void markUnlocked();
    void clearUnlock() { m_lastUnlock.reset(); }
    std::optional<QDateTime> lastUnlock() const { return m_lastUnlock; }
    int sessionTimeoutMinutes() const;
    bool isSessionActive() const;

    QCoro::Task<bool> requirePinForDelete();
    QCoro::Task<bool> requirePinForAdmin();
    QCoro::Task<bool> isPinRequiredFor(bool isDelete);

    QCoro::Task<bool> verifyPin(QString entry);
    QCoro::Task<bool> verifyPassword(QString entry);
    QCoro::Task<QByteArray> saltFor(QString saltKey);

    QCoro::Task<> setPin(QString pin);
    QCoro::Task<> removePin();
    QCoro::Task<> setPassword(QString password);
    QCoro::Task<> removePassword();
    QCoro::Task<> setEraseAfter(std::optional<int> count);
    QCoro::Task<> setLockoutBaseSeconds(int seconds);

    PreferencesAccess& preferences() { return m_preferences; }
    SecureStore& store() { return m_store; }

private:
    QCoro::Task<bool> isSet(const char* hashKey, BoolPreference flagKey);
    QCoro::Task<bool> verify(QString entry, const char* hashKey, const char* saltKey);
    QCoro::Task<bool> submit(QString entry, bool password);
    QCoro::Task<> dropEraseLimitWhenUnlocked();
    qint64 nowMs() const;

    SecureStore& m_store;
    PreferencesAccess& m_preferences;
    Clocks m_clocks;
    EraseHook m_eraseHook;
    std::optional<QDateTime> m_lastUnlock;
    // The running lockout by the steady clock: moving the wall clock on does not end it.
    std::optional<qint64> m_monotonicDeadlineMs;
};

// The platform's biometric check. Linux has no standard facility, so this
// one reports itself as unavailable and never confirms.
class BiometricService {
public:
    virtual ~BiometricService() = default;
    virtual QCoro::Task<bool> authenticate(QString reason);
    virtual QCoro::Task<bool> isAvailable();
};

}  // namespace pel::security
