// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>

namespace pel::app {

// What the recovery window says about a failed pre-flight.
struct DatabaseFailureDescription {
    QString title;
    QString message;
    bool unlockProblem = false;
};

DatabaseFailureDescription describeDatabaseFailure(const std::exception_ptr& failure);
// The failure's own text form, for the "Details:" line and the log.
QString databaseFailureText(const std::exception_ptr& failure);

}  // namespace pel::app
