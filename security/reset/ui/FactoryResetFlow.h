// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace pel::security {

class FactoryResetService;
class PinPrompts;

inline constexpr const char* kLockScreenResetPreamble =
    "Forgot your PIN or password?\n\nThe lock screen cannot be bypassed. Your only way back in is a full factory "
    "reset.";

// "RESET" in any case, blanks around it allowed.
bool isResetConfirmation(const QString& typed);

// The interactive factory reset: two confirmations, the audit entry, the
// reset, and the end of the process.
class FactoryResetFlow {
public:
    struct Deps {
        FactoryResetService* reset = nullptr;
        PinPrompts* prompts = nullptr;
        // Writes "factory_reset" with the audit kind while a database is open; throws on failure.
        std::function<QCoro::Task<>(QString auditKind)> recordAudit;
        // Completes once the database is closed (after the work using it ended).
        std::function<QCoro::Task<>()> closeDatabase;
        // Closes the screen the reset started from, when the navigator can.
        std::function<void(QWidget*)> closeScreen;
        std::function<void(int code)> exitProcess;
    };
    struct Options {
        bool requirePin = true;
        QString auditKind = QStringLiteral("full");
        std::function<QCoro::Task<>()> beforeReset;
        std::optional<QString> preamble;
    };

    explicit FactoryResetFlow(Deps deps) : m_deps(std::move(deps)) {}

    // False when cancelled or refused; after a confirmed reset the process ends.
    QCoro::Task<bool> confirmFactoryReset(QWidget* context, Options options);

    static QString warningText(const std::optional<QString>& preamble);

private:
    Deps m_deps;
};

class PinService;

// "Forgot PIN / Locked out?": the reset without a PIN check, audited as
// "emergency", clearing the wrong-entry counters first.
QCoro::Task<> resetFromLockScreen(FactoryResetFlow& flow, PinService& pins, QWidget* screen);

// "Reset preferences?": clears the settings and brings the onboarding back.
QCoro::Task<bool> confirmResetPreferences(QWidget* context, std::function<QCoro::Task<>()> resetAll,
                                          std::function<void()> invalidateOnboarding);

}  // namespace pel::security
