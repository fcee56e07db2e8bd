// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace pel {

// A circular progress indicator in the kit accent: a turning arc while the
// value is unknown, else an arc for the fraction done.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultSize = 32;
    static constexpr double kDefaultStroke = 3.5;

    explicit ProgressRing(QWidget* parent = nullptr);
    // Fixed pixel size and stroke width.
    ProgressRing(int size, double strokeWidth, QWidget* parent = nullptr);

    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return m_value; }
    double strokeWidth() const { return m_stroke; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    double m_stroke;
    std::optional<double> m_value;
    double m_angle = 0;
    QVariantAnimation* m_spin;
};

// A thin horizontal bar: filled to the fraction done, or a moving segment
// while the value is unknown.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 4;
    explicit ProgressBar(QWidget* parent = nullptr);
    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return m_value; }
    QSize sizeHint() const override { return {200, kDefaultHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    std::optional<double> m_value;
    double m_phase = 0;
    QVariantAnimation* m_move;
};

}  // namespace pel
