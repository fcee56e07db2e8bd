// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/RunLimits.h"

namespace pel {

QCoro::Task<> PipelineRunLimits::setFilesAtOnce(int n)
{
    co_await m_limits.setFilesAtOnce(n);
    m_lanes.setFilesAtOnce(n);
}

QCoro::Task<> PipelineRunLimits::setTranscodesAtOnce(int n)
{
    co_await m_limits.setTranscodesAtOnce(n);
    m_lanes.setLaneLimit(QStringLiteral("transcode"), n);
}

QCoro::Task<> PipelineRunLimits::setSubtitleGenerationsAtOnce(int n)
{
    co_await m_limits.setSubtitleGenerationsAtOnce(n);
    m_lanes.setLaneLimit(QStringLiteral("subtitle_generate"), n);
}

}  // namespace pel
