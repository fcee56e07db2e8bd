// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/notify/NotificationSink.h"

#include "core/state/ProviderErrors.h"

namespace pel {

QCoro::Task<> UnbuiltNotificationSink::notify(QString, QVariantMap)
{
    throw ServiceUnavailable(QStringLiteral("Notifications"));
    co_return;
}

}  // namespace pel
