// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/processing/SubtitleBannerRules.h"

#include <QFileInfo>

namespace pel {

QList<db::SubtitleGenJob> pausedJobsToShow(const QList<db::SubtitleGenJob>& stored, const QSet<qint64>& active)
{
    QList<db::SubtitleGenJob> out;
    for (const db::SubtitleGenJob& job : stored)
        if (!active.contains(job.id))
            out << job;
    return out;
}

QString pausedJobsBannerTitle(int count)
{
    if (count == 1)
        return QStringLiteral("One subtitle generation job is paused");
    return QString::number(count) + QStringLiteral(" subtitle generation jobs are paused");
}

QString pausedJobRowText(const db::SubtitleGenJob& job)
{
    return QFileInfo(job.audioPath).fileName() + QStringLiteral("  ·  ") + QString::number(job.totalSuperChunks) +
           QStringLiteral(" chunks planned · ") + job.status;
}

std::optional<GenerationBannerContent> generationBannerContent(const SubtitleGenQueueState& jobs)
{
    int unfinished = 0;
    int failed = 0;
    for (const SubtitleGenQueueEntry& e : jobs) {
        if (!e.terminal())
            ++unfinished;
        else if (e.status == SubtitleGenRunStatus::failed)
            ++failed;
    }
    const int finished = int(jobs.size()) - unfinished;
    if (unfinished == 0 && failed == 0)
        return std::nullopt;
    GenerationBannerContent content;
    if (unfinished > 0) {
        content.title =
            QStringLiteral("Generating subtitles — ") + QString::number(unfinished) + QStringLiteral(" running");
        content.detail =
            QString::number(finished) + QStringLiteral(" of ") + QString::number(jobs.size()) + QStringLiteral(" done");
        return content;
    }
    content.severity = NoticeSeverity::Warning;
    content.title = QStringLiteral("Subtitle generation finished with errors");
    content.detail = QString::number(failed) + QStringLiteral(" failed");
    if (finished - failed > 0)
        content.detail += QStringLiteral(", ") + QString::number(finished - failed) + QStringLiteral(" done");
    content.dismissable = true;
    return content;
}

}  // namespace pel
