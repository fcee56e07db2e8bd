// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strip under the alignment's player: speech heard in the audio above,
// the subtitle's cues (moved by the trial offset) below, drift bands over
// both, and the playhead. A tap on a band that needs correction hands it on.

#include "core/types/ValueTypes.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace pel {

class SubtitleManualAlignController;

// The amber of flagged drift and low confidence: the theme's warning ink is
// too dark to read on the dark ground, so each brightness has its own.
QColor alignmentAmber(bool dark);

class AlignmentTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 90;
    explicit AlignmentTimeline(SubtitleManualAlignController* controller, QWidget* parent = nullptr);

    void setDuration(double seconds);
    void setPosition(double seconds);
    void setBands(QList<DriftSegment> bands);
    void setTapHandler(std::function<void(const DriftSegment&)> handler) { m_onTap = std::move(handler); }
    double effectiveDuration() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<SubtitleManualAlignController> m_controller;
    double m_duration = 0;
    double m_position = 0;
    QList<DriftSegment> m_bands;
    std::function<void(const DriftSegment&)> m_onTap;
};

}  // namespace pel
