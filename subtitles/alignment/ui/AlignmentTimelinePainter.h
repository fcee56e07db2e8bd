// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the alignment's drift band chart draws: speech heard in the audio
// above, the subtitle's cues (moved by the trial offset) below, drift bands
// over both, and the playhead.

#include "core/ui/DriftBandChart.h"

class QPainter;

namespace pel {

class SubtitleManualAlignController;

// The amber of low confidence and loud-dialogue flags: the theme's warning
// ink is too dark to read on the dark ground, so each brightness has its own.
QColor alignmentAmber(bool dark);

// What the chart reads from the alignment: speech onsets and cue starts as
// its two time lists, the cues as (start, end) points, the trial offset as its
// value and whether speech is still being detected as its status (1 or 0).
DriftStateReading alignmentTimelineReading(const SubtitleManualAlignController& controller);

// The chart's band value is the playhead position in seconds.
void paintAlignmentTimeline(QPainter& p, const DriftChartFrame& frame, const DriftChartData& data);

// The alignment's timeline: the drift band chart following the controller,
// painted by the timeline painter, handing a tapped band to `alignDriftBand`.
DriftBandChart* makeAlignmentTimeline(SubtitleManualAlignController* controller,
                                      std::function<void(const DriftSegment&)> alignDriftBand,
                                      QWidget* parent = nullptr);

}  // namespace pel
