// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/LoggedTask.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

namespace pel {

// Awaits a task and logs whatever it throws; task and texts are parameters by value, so they
// outlive the suspension.
QCoro::Task<> logFailureOf(QCoro::Task<> task, QString source, QString prefix)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logLine(source, prefix + errorText(std::current_exception()));
    }
}

}  // namespace pel
