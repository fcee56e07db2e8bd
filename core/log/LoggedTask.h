// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace pel {

// Runs a task that nobody waits for to its end. A failure becomes one log
// line, "source: prefix<error>", instead of an exception nobody sees.
QCoro::Task<> logFailureOf(QCoro::Task<> task, QString source, QString prefix = QString());

}  // namespace pel
