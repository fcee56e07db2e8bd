// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/sortbay/ContentAnalysisPhase.h"

namespace pel::test {

// Content analysis that never names an episode, for queues whose tests do not
// look at it; `answer`, when set, is asked instead.
class NoContentAnalysis final : public QueueContentAnalyser {
public:
    QueueContentAnalyser* answer = nullptr;
    QCoro::Task<std::optional<ContentAnalysisResult>> analyseQueueItemByContent(
        db::MediaItem item, ContentAnalysisSettings settings, std::function<void(const QString&)> progress) override
    {
        if (!answer)
            co_return std::nullopt;
        const std::optional<ContentAnalysisResult> found =
            co_await answer->analyseQueueItemByContent(std::move(item), std::move(settings), std::move(progress));
        co_return found;
    }
};

}  // namespace pel::test
