// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace pel {

// Where the program's notification events go (in-app notices and the user's
// endpoints). Callers know only the event id and its details.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    // Failures reach the caller.
    virtual QCoro::Task<> notify(QString event, QVariantMap details) = 0;
};

// Sends the storage-health event "storageUnreachable" (folders that became
// unreachable, or {"state": "back", "folders": ...}); a failure is logged
// and not passed on.
QCoro::Task<> raiseStorageNotice(NotificationSink& sink, QVariantMap details);

}  // namespace pel
