// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the two banners over the subtitle work say, as pure functions of the
// stored jobs and the generation queue.

#include "core/types/NoticeSeverity.h"
#include "database/access/AppDatabase.h"
#include "subtitles/generation/SubtitleGenQueue.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel {

// The stored unfinished jobs the queue does not hold now, in the given order.
QList<db::SubtitleGenJob> pausedJobsToShow(const QList<db::SubtitleGenJob>& stored, const QSet<qint64>& active);
QString pausedJobsBannerTitle(int count);
// "<file>  ·  <n> chunks planned · <status>".
QString pausedJobRowText(const db::SubtitleGenJob& job);

struct GenerationBannerContent {
    NoticeSeverity severity = NoticeSeverity::Info;
    QString title;
    QString detail;
    bool dismissable = false;  // every job has finished
    bool operator==(const GenerationBannerContent&) const = default;
};
// None: no banner.
std::optional<GenerationBannerContent> generationBannerContent(const SubtitleGenQueueState& jobs);

}  // namespace pel
