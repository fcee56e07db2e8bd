// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The coloured dot in front of a legend entry.

#include <QColor>
#include <QWidget>

namespace pel {

class LegendDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 7;
    explicit LegendDot(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

}  // namespace pel
