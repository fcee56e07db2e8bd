// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words the pipeline screens use for step kinds, queue rows and the run
// card, kept apart from the widgets so that they can be checked as tables.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/run/PipelineRunQueue.h"

#include <QString>

namespace pel {

// "Starting…" or "Step 2 of 3: Smart rename".
QString runProgressText(const RunQueueEntry& entry);
// "Waiting for a transcode slot (2 ahead)".
QString laneWaitText(const QString& lane, int position);
// The chip of a row: "Pending", "Running", "Waiting", "Done", ...
QString queueStateChipText(const RunQueueEntry& entry);
// What a row says beside its chip: its progress, why it failed or needs
// review, its fallback, its note, and what the run did to its name and folder.
QString queueRowDetails(const RunQueueEntry& entry);
// "Step 2 (Smart rename) failed, so its fallback ran instead." and its plurals.
QString queueFallbackNote(const QList<QPair<int, QString>>& fallbacks);

// "action" for one step, else "pipeline".
QString templateNoun(int stepCount);
// The second line of a template's tile in the list: "3 steps · 1 off · built-in".
QString pipelineTileSubtitle(const PipelineTemplate& t);
// "Run pipeline on 3 files", "Nothing to run", "Running 3 of 10…".
QString runButtonText(const PipelineRunQueue& queue, const QString& noun);
// The counts line above the rows, of the whole queue or of what the card of one pipeline lists; empty when
// that is nothing.
QString runCountsText(const PipelineRunQueue& queue, std::optional<qint64> card = std::nullopt);

}  // namespace pel
