// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/ThemeCatalog.h"

#include <QObject>

namespace pel {

// The six look holders of the application and the values derived from them.
// Derived values are recomputed when a holder changes; setting a holder to the
// value it already has notifies nobody. Nothing here writes to the store: the
// settings controller stores a value and then sets the holder.
class ThemeState : public QObject {
    Q_OBJECT
public:
    explicit ThemeState(QObject* parent = nullptr);

    const ThemeChoice& choice() const { return m_choice; }

    void setThemeMode(Brightness mode);
    void setColorPaletteId(const QString& id);
    void setAccentSchemeId(const QString& id);
    void setCustomAccent(std::optional<std::uint32_t> argb);
    void setAccessibilityPaletteId(const QString& id);
    void setComplementaryAccents(bool on);
    // All six at once (start-up load, first-run setup); one notification.
    void setChoice(const ThemeChoice& choice);

    const AccentSwatch& userAccentSwatch() const { return m_userAccent; }
    const ColorPalette& dynamicPalette() const { return m_dynamic; }
    const AppPalette& darkAppPalette() const { return m_dark; }
    const AppPalette& lightAppPalette() const { return m_light; }
    const AppPalette& currentAppPalette() const { return m_choice.mode == Brightness::Dark ? m_dark : m_light; }
    const AccentSwatch& effectiveAccentSwatch() const { return m_effectiveAccent; }

    // The six stored look settings as read at start-up; an absent key gives its default.
    struct Stored {
        std::optional<QString> themeMode, colorPalette, accentScheme, accessibilityPalette;
        std::optional<qint64> customAccent;  // 0xAARRGGBB
        std::optional<bool> complementaryAccents;
    };
    static ThemeChoice choiceFromStored(const Stored& stored);

    // Text forms of the stored `theme_mode` setting ("light" gives light, anything else dark).
    static Brightness themeModeFromStored(const QString& stored);
    static QString themeModeToStored(Brightness mode);

signals:
    void changed();

private:
    void recompute();
    void update(ThemeChoice next);

    ThemeChoice m_choice;
    AccentSwatch m_userAccent;
    ColorPalette m_dynamic;
    AppPalette m_dark, m_light;
    AccentSwatch m_effectiveAccent;
};

}  // namespace pel
