// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A short text in a semi-bold monospace face on a small rounded ground, for
// figures that are read at a glance (a confidence, an offset).

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace pel {

struct UiScale;

// Face, padding and corner of the badge at one interface scale; shared by the
// widget and by list delegates that paint the badge in a row.
struct MonospaceBadgeLook {
    QFont font;
    int padX = 5;
    int padY = 1;
    double radius = 3;
};
MonospaceBadgeLook monospaceBadgeLook(const UiScale& scale);
QSize monospaceBadgeSize(const QString& text, const MonospaceBadgeLook& look);
// Paints the badge with its top left at `topLeft`; answers the rectangle it took.
QRect paintMonospaceBadge(QPainter* painter, const QPoint& topLeft, const QString& text, const QColor& textColor,
                          const QColor& groundColor, const MonospaceBadgeLook& look);

class MonospaceBadge : public QWidget {
    Q_OBJECT
public:
    explicit MonospaceBadge(const QString& text = {}, const QColor& textColor = Qt::black,
                            const QColor& groundColor = Qt::transparent, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColors(const QColor& textColor, const QColor& groundColor);
    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QColor groundColor() const { return m_groundColor; }
    const MonospaceBadgeLook& look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_groundColor;
    MonospaceBadgeLook m_look;
};

}  // namespace pel
