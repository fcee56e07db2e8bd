// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The save of the three run limits: the number is stored first and then
// applied to the live lanes, so runs in progress feel it at once and a failed
// write leaves both the stored and the running number as they were.

#include "pipelines/model/PipelineLanes.h"

#include <QCoro/QCoroTask>

namespace pel {

class PipelineRunLimits {
public:
    PipelineRunLimits(PreferencesAccess& preferences, PipelineLanes& lanes) : m_limits(preferences), m_lanes(lanes) {}

    QCoro::Task<> setFilesAtOnce(int n);
    QCoro::Task<> setTranscodesAtOnce(int n);
    QCoro::Task<> setSubtitleGenerationsAtOnce(int n);

private:
    PipelineLaneLimits m_limits;
    PipelineLanes& m_lanes;
};

}  // namespace pel
