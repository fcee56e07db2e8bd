// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/TriggerRunnerServices.h"

#include "pipelines/triggers/PipelineTriggerStore.h"

#include "core/log/Log.h"

namespace pel {

QCoro::Task<> fireDriveTrigger(PipelineTriggerStore& store, PipelineTrigger trigger, QString,
                               std::function<QDateTime()> clock)
{
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QString skipped = QString::fromLatin1(kDriveTriggersUnavailable);
    QString failure;
    try {
        co_await store.recordRun(trigger.id, now, skipped);
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    logLine(QStringLiteral("PipelineTriggerRunner"),
            QStringLiteral("drive trigger ") + QString::number(trigger.id) + QStringLiteral(" failed: ") + failure);
    try {
        const QString stopped = QString::fromLatin1(kDriveTriggerStopped);
        co_await store.recordRun(trigger.id, now, stopped);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PipelineTriggerRunner"), QStringLiteral("drive trigger ") +
                                                             QString::number(trigger.id) + QStringLiteral(" failed: ") +
                                                             errorText(e));
    }
}

QList<PipelineTrigger> emptyDriveTriggerSource()
{
    return {};
}

}  // namespace pel
