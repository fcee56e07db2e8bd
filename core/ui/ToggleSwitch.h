// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace pel {

// An on/off switch with an optional label to its right.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& label = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Equal to the hint, so that a layout honouring it does not squeeze the label.
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRect trackRect() const;

    static constexpr double kDesignTrackWidth = 40;
    static constexpr double kDesignTrackHeight = 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // These start at the design size and are replaced by the scaled values; they stay fractional,
    // and rounding happens only where whole pixels are needed.
    double m_trackWidth = kDesignTrackWidth;
    double m_trackHeight = kDesignTrackHeight;
    double m_gap = 8;
};

}  // namespace pel
