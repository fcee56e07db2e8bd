// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace pel::app {

// The question before an empty library folder is accepted as empty.
QString meantEmptyTitle();
QString meantEmptyText(const QString& folder, int indexedFiles);
// Runs `acknowledge` only on "It's meant to be empty"; true then.
QCoro::Task<bool> confirmFolderMeantEmpty(QWidget* view, QString folder, int indexedFiles,
                                          std::function<void()> acknowledge);

QString cancelPausedJobsText(int count);
// Sets one job's status through the subtitle-job store.
using SetSubtitleJobStatus = std::function<QCoro::Task<>(qint64 jobId, QString status)>;
// On "Cancel jobs", marks the jobs cancelled one after the other in order; a
// failure stops there (the earlier ones stay cancelled) and reaches the caller.
QCoro::Task<bool> cancelPausedSubtitleJobs(QWidget* view, QList<qint64> jobIds, SetSubtitleJobStatus setStatus);

}  // namespace pel::app
