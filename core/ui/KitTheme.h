// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/AppPalette.h"
#include "core/theme/ThemeState.h"

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QPalette>

class QWidget;

namespace pel {

QColor toQColor(const ColorF& c);

// The control kit's current look: the AppPalette of the current brightness and
// the accent swatch of buttons, switches and selection. Applying it sets the
// application's QPalette and the one style sheet generated from the palette.
//
// The shell makes one and installs it on the application object. The
// application is its scope because what it styles (the application's palette
// and style sheet) is the application's; widgets read it from there, as most
// kit controls are built before they have a parent or window to ask.
class KitTheme : public QObject {
    Q_OBJECT
public:
    explicit KitTheme(QObject* parent = nullptr);
    ~KitTheme() override;

    // Makes this the application's theme and applies it; it stays so until
    // another is installed or it is destroyed.
    void install();
    // The installed theme; where none is (the kit in a test or a tool), a
    // default one owned by the application object is installed first.
    static KitTheme& current();

    const AppPalette& palette() const { return m_palette; }
    const AccentSwatch& accentSwatch() const { return m_accent; }
    bool isDark() const { return m_palette.isDark(); }
    // The kit's accent: "lighter" shade in dark mode, "dark" in light mode.
    ColorF kitAccent() const;
    // Keyboard-focus glow strength of the dark theme (0 in light mode).
    double focusGlowFactor() const { return m_focusGlow; }

    void apply(const AppPalette& palette, const AccentSwatch& accent, double focusGlowFactor = 0.0);
    // Follows a ThemeState: re-applies on every change.
    void follow(ThemeState* state);

    static QPalette qPalette(const AppPalette& palette, const ColorF& accent);
    static QString styleSheet(const AppPalette& palette, const ColorF& accent);
    static QLinearGradient toQGradient(const LinearGradientSpec& spec, const QRectF& box);

    // The AppPalette for a widget: the installed theme's (the whole
    // application, dialogs included, shares one).
    static const AppPalette& of(const QWidget*) { return current().palette(); }

signals:
    void changed();

private:
    AppPalette m_palette;
    AccentSwatch m_accent;
    double m_focusGlow = 0.0;
};

}  // namespace pel
