// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the shown pipeline would do to a queued file, step by step, before it
// runs: only regex renames can be worked out ahead; the other steps say when
// their effect becomes known.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/run/PipelineRunQueue.h"

#include "naming/rules/RenameProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct StepPreviewResult {
    std::optional<QString> newName;
    std::optional<QString> text;
    bool dim = false;
    bool operator==(const StepPreviewResult&) const = default;
};

struct StepPreviewLine {
    QString label;
    QString value;
    bool dim = false;
    bool highlighted = false;
    bool branch = false;  // a fallback step: set in, with a thin amber edge
    bool operator==(const StepPreviewLine&) const = default;
};

// Either the lines, or (no steps) a single muted text.
struct StepPreviewBlock {
    std::optional<QString> emptyText;
    QList<StepPreviewLine> lines;
};

// The profiles loaded when the preview is built; it never waits for them.
std::optional<RenameProfile> findRenameProfile(const QList<RenameProfile>& loaded, qint64 id);
StepPreviewResult previewStep(const PipelineStep& step, const QString& currentName, int stepNumber,
                              const QList<RenameProfile>& loaded);
StepPreviewBlock previewQueuedFile(const RunQueueEntry& entry, const PipelineTemplate& shown,
                                   const QList<RenameProfile>& loaded);

}  // namespace pel
