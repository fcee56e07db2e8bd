// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Labelled values as vertical bars, read the same on every screen that draws
// one: the scale, the labels, the bar widths and the "more" note are fixed
// here; the screens give only the values.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace pel {

struct BarChartItem {
    QString label;
    double value = 0;
    std::optional<QColor> colour;  // none: the accent
};

// 999, 1.0k, 1.5k, 2.5M, 1.2B; below a thousand the whole part, truncated.
QString compactNumberLabel(double x);
// The top of the value axis: the given one, else the largest shown value
// times 1.15 rounded up; never below 1 (an axis that is not above 0 becomes 1).
double barChartAxisTop(const QList<BarChartItem>& shown, std::optional<double> maxValue);
// The distance between two value ticks: about five of them on round steps
// (1, 2 or 5 times a power of ten), never below 1.
double barChartTickStep(double top);
// A label longer than 14 UTF-16 units is cut to 12 and "…".
QString barChartCategoryLabel(const QString& label);
// The label, a line break and the value (whole, or with two decimals).
QString barChartTooltip(const BarChartItem& item);
// 16 for fewer than 9 bars, else 10 (design units).
int barChartBarWidth(int shownCount);

class BarChartCard : public QWidget {
    Q_OBJECT
public:
    BarChartCard(QList<BarChartItem> items, int maxBars, std::optional<double> maxValue = std::nullopt,
                 std::optional<QString> axisUnit = std::nullopt, QWidget* parent = nullptr);

    void setItems(QList<BarChartItem> items);
    const QList<BarChartItem>& items() const { return m_items; }
    const QList<BarChartItem>& shownItems() const { return m_shown; }
    double axisTop() const { return m_top; }
    // "+ 10 more", or empty when every item is shown.
    QString moreNote() const;
    bool isEmptyState() const { return m_shown.isEmpty(); }
    // The bar under a point of the card, or -1.
    int barAt(const QPoint& pos) const;
    // Where bar `index` stands when fully grown.
    QRectF barRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF plotRect() const;
    void relayout();

    QList<BarChartItem> m_items;
    QList<BarChartItem> m_shown;
    int m_maxBars;
    std::optional<double> m_maxValue;
    std::optional<QString> m_axisUnit;
    double m_top = 1;
    double m_growth = 1;  // 0..1 while a change animates
    QVariantAnimation* m_animation;
    QLabel* m_more;
    QLabel* m_empty;
};

}  // namespace pel
