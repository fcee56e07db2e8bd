// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening manual alignment for a library row: its subtitle and video, the
// segments of the newest generation job for it, and the writes the
// alignment offers.

#include "subtitles/alignment/ui/ManualAlignDialog.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"
#include "subtitles/timing/TimingEnums.h"

#include <QCoro/QCoroTask>

namespace pel {

struct ManualAlignLinks {
    db::AppDatabase* database = nullptr;
    ManualAlignServices services;
    // The one writer of subtitle offsets; failures pass on to the alignment.
    std::function<QCoro::Task<SubtitleOffsetOutcome>(SubtitleOffsetRequest request)> write;
};

// The number of whole-file offsets the alignment wrote, or 0.
QCoro::Task<int> openManualAlignmentForItem(QWidget* context, ManualAlignLinks links, QString kind, qint64 id,
                                            double initialOffset = 0);

}  // namespace pel
