// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ProgressRing.h"

#include "core/ui/KitTheme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace pel {

namespace progress_detail {
QVariantAnimation* loop(QWidget* owner, int ms, std::function<void(double)> step)
{
    auto* a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setLoopCount(-1);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [owner, step](const QVariant& v) {
        step(v.toDouble());
        owner->update();
    });
    return a;
}
}  // namespace progress_detail

ProgressRing::ProgressRing(QWidget* parent) : ProgressRing(kDefaultSize, kDefaultStroke, parent) {}

ProgressRing::ProgressRing(int size, double strokeWidth, QWidget* parent) : QWidget(parent), m_stroke(strokeWidth)
{
    setFixedSize(size, size);
    m_spin = progress_detail::loop(this, 1200, [this](double v) { m_angle = v * 360.0; });
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setValue(std::optional<double> fraction)
{
    m_value = fraction ? std::optional(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    updateAnimation();
    update();
}

bool ProgressRing::isSpinning() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

void ProgressRing::updateAnimation()
{
    if (!m_value && isVisible()) {
        if (m_spin->state() != QAbstractAnimation::Running)
            m_spin->start();
    } else {
        m_spin->stop();
    }
}

void ProgressRing::showEvent(QShowEvent*)
{
    updateAnimation();
}
void ProgressRing::hideEvent(QHideEvent*)
{
    updateAnimation();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(toQColor(KitTheme::current().kitAccent()), m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    if (m_value) {
        painter.drawArc(box, 90 * 16, -qRound(*m_value * 360.0 * 16));
    } else {
        painter.drawArc(box, qRound((90.0 - m_angle) * 16), -100 * 16);
    }
}

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kDefaultHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_move = progress_detail::loop(this, 1600, [this](double v) { m_phase = v; });
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void ProgressBar::setValue(std::optional<double> fraction)
{
    m_value = fraction ? std::optional(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    updateAnimation();
    update();
}

void ProgressBar::updateAnimation()
{
    if (!m_value && isVisible()) {
        if (m_move->state() != QAbstractAnimation::Running)
            m_move->start();
    } else {
        m_move->stop();
    }
}

void ProgressBar::showEvent(QShowEvent*)
{
    updateAnimation();
}
void ProgressBar::hideEvent(QHideEvent*)
{
    updateAnimation();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    const KitTheme& t = KitTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF r = rect();
    const double radius = r.height() / 2;
    painter.setBrush(toQColor(t.palette().subtleFillColor()));
    painter.drawRoundedRect(r, radius, radius);
    painter.setBrush(toQColor(t.kitAccent()));
    if (m_value) {
        painter.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * *m_value, r.height()), radius, radius);
    } else {
        const double segment = r.width() * 0.3;
        const double x = -segment + (r.width() + segment) * m_phase;
        painter.setClipRect(r);
        painter.drawRoundedRect(QRectF(x, r.top(), segment, r.height()), radius, radius);
    }
}

}  // namespace pel
