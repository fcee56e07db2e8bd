// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace pel::app {

// Starts `work` without waiting for it; a failure goes to `onFailure` (or is
// dropped when none is given) and never reaches the caller.
void startWork(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure = {});

}  // namespace pel::app
