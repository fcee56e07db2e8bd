// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/work/StartedWork.h"

#include "core/types/PelError.h"

namespace pel::app {

namespace started_work {

QCoro::Task<> runGuarded(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure)
{
    try {
        co_await work();
    } catch (...) {
        if (onFailure)
            onFailure(errorText(std::current_exception()));
    }
}

}  // namespace started_work

void startWork(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure)
{
    // The task runs on by itself once its handle is dropped.
    started_work::runGuarded(std::move(work), std::move(onFailure));
}

}  // namespace pel::app
