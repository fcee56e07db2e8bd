// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/DatabaseFailure.h"

#include "database/sqlite/DbErrors.h"

namespace pel::app {

// Turns the exception that stopped the database from opening into words for the recovery window.
// describeDatabaseFailure rethrows the held exception so that the catch clauses can sort it by
// type and then by code, and whatever none of them answers falls through to the general text at
// the end. databaseFailureText gives the detail text for the same exception.
DatabaseFailureDescription describeDatabaseFailure(const std::exception_ptr& failure)
{
    const QString locked = QStringLiteral("Your database couldn't be unlocked");
    try {
        // Rethrowing a null pointer is undefined behaviour, so a null failure passes the whole try
        // block and gets the general text.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const DbKeyUnavailableException&) {
        return {QStringLiteral("PEL couldn't use your keyring"),
                QStringLiteral("PEL keeps the key to its database in your desktop's keyring, and could not use it. "
                               "Make sure a keyring such as GNOME Keyring or KWallet is installed and unlocked "
                               "(signing in to the desktop usually unlocks it), then press Try again. Nothing has "
                               "been changed."),
                true};
    } catch (const DbPreflightFailure& e) {
        if (e.code() == QLatin1String("migration-failed"))
            return {locked,
                    QStringLiteral("Your database was created before encryption was enabled, and converting it to "
                                   "encrypted storage did not complete. The original file was left untouched."),
                    true};
        // A code that matches neither comparison leaves this handler without returning and also
        // reaches the general text, where unlockProblem is false.
        if (e.code() == QLatin1String("open-failed"))
            return {locked,
                    QStringLiteral("The stored encryption key does not unlock the database file. Your data has not "
                                   "been changed, but it cannot be read until the right key is available."),
                    true};
    } catch (...) {
    }
    return {QStringLiteral("Your database couldn't be opened"),
            QStringLiteral("PEL could not open its database file on this computer. Nothing has been changed. The "
                           "details below say what stopped it."),
            false};
}

QString databaseFailureText(const std::exception_ptr& failure)
{
    if (!failure)
        return QStringLiteral("unknown error");
    return db::errorText(failure);
}

}  // namespace pel::app
