// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartedWork.h"

namespace pel::app {

QString exceptionMessage(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace started_work {

QCoro::Task<> runGuarded(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure)
{
    try {
        co_await work();
    } catch (...) {
        if (onFailure)
            onFailure(exceptionMessage(std::current_exception()));
    }
}

}  // namespace started_work

void startWork(std::function<QCoro::Task<>()> work, std::function<void(const QString&)> onFailure)
{
    // The task runs on by itself once its handle is dropped.
    started_work::runGuarded(std::move(work), std::move(onFailure));
}

}  // namespace pel::app
