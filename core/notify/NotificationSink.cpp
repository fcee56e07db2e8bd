// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notify/NotificationSink.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

namespace pel {

// Awaits the sink's notice and turns any exception into a log line. The sink is held by reference,
// so it must live until the coroutine ends.
QCoro::Task<> raiseStorageNotice(NotificationSink& sink, QVariantMap details)
{
    try {
        co_await sink.notify(QStringLiteral("storageUnreachable"), std::move(details));
    } catch (...) {
        logLine(QStringLiteral("StorageHealth"),
                QStringLiteral("notice failed: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel
