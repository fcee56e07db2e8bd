// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QObject>

#include <functional>
#include <optional>

namespace pel {

struct ScaledInsets {
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ScaledInsets&, const ScaledInsets&) = default;
};

// Turns design sizes (written for a 1280 x 720 window) into sizes for the
// current window and the user's zoom. Only smaller windows shrink sizes.
struct UiScale {
    static constexpr double kReferenceWidth = 1280.0;
    static constexpr double kReferenceHeight = 720.0;
    static constexpr double kMinWidth = 800.0;
    static constexpr double kMinHeight = 500.0;

    double windowWidth = kReferenceWidth;
    double windowHeight = kReferenceHeight;
    double scale = 1.0;

    double widthFactor() const;
    double heightFactor() const;
    double blendFactor() const;

    double space(double v) const;
    double dimension(double v) const;
    double fontSize(double v) const;
    double iconSize(double v) const;
    double radius(double v) const;
    // Extents of list rows and headers: the blend factor, kept within 0.6-1.8 of the value.
    double listExtent(double v) const;
    ScaledInsets symmetricPadding(double horizontal, double vertical = 0.0) const;
};

// The one holder of the user's zoom setting (`ui_scale_factor`).
class UiScaleController : public QObject {
    Q_OBJECT
public:
    static constexpr double kMin = 0.6;
    static constexpr double kMax = 2.0;
    static constexpr double kStep = 0.05;
    static constexpr NumberPreference kPreferenceKey{"ui_scale_factor"};

    using Saver = std::function<void(double)>;

    // `save` is started for every change request and not waited for.
    explicit UiScaleController(Saver save = {}, QObject* parent = nullptr);

    double value() const { return m_value; }

    // The stored value read at start-up: clamped, never written back.
    void applyStored(std::optional<double> stored);

    void set(double value);
    void zoomBy(double delta);
    void reset();

signals:
    void valueChanged(double value);

private:
    void assign(double value);
    void saveUiScaleFactor();

    Saver m_save;
    double m_value = 1.0;
};

}  // namespace pel
