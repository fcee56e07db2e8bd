// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/UiScale.h"

#include <algorithm>

namespace pel {

double UiScale::widthFactor() const
{
    return std::clamp(windowWidth, kMinWidth, kReferenceWidth) / kReferenceWidth * scale;
}

double UiScale::heightFactor() const
{
    return std::clamp(windowHeight, kMinHeight, kReferenceHeight) / kReferenceHeight * scale;
}

double UiScale::blendFactor() const
{
    return 0.7 * widthFactor() + 0.3 * heightFactor();
}

double UiScale::space(double v) const
{
    return std::clamp(v * widthFactor(), 0.4 * v, 2.5 * v);
}
double UiScale::dimension(double v) const
{
    return std::clamp(v * widthFactor(), 0.5 * v, 2.5 * v);
}
double UiScale::fontSize(double v) const
{
    return std::clamp(v * blendFactor(), 0.5 * v, 2.0 * v);
}
double UiScale::iconSize(double v) const
{
    return std::clamp(v * blendFactor(), 0.5 * v, 2.0 * v);
}
double UiScale::radius(double v) const
{
    return std::clamp(v * blendFactor(), 0.6 * v, 2.0 * v);
}

double UiScale::listExtent(double v) const
{
    return std::clamp(v * blendFactor(), 0.6 * v, 1.8 * v);
}

ScaledInsets UiScale::symmetricPadding(double horizontal, double vertical) const
{
    const double h = space(horizontal), v = space(vertical);
    return {h, v, h, v};
}

UiScaleController::UiScaleController(Saver save, QObject* parent) : QObject(parent), m_save(std::move(save)) {}

void UiScaleController::applyStored(std::optional<double> stored)
{
    if (stored)
        assign(std::clamp(*stored, kMin, kMax));
}

void UiScaleController::set(double value)
{
    assign(std::clamp(value, kMin, kMax));
    saveUiScaleFactor();
}

void UiScaleController::zoomBy(double delta)
{
    assign(std::clamp(m_value + delta, kMin, kMax));
    saveUiScaleFactor();
}

void UiScaleController::reset()
{
    assign(1.0);
    saveUiScaleFactor();
}

void UiScaleController::assign(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

void UiScaleController::saveUiScaleFactor()
{
    if (m_save)
        m_save(m_value);
}

}  // namespace pel
