// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ThemeState.h"

namespace pel {

namespace theme_state_detail {
bool sameChoice(const ThemeChoice& a, const ThemeChoice& b)
{
    return a.mode == b.mode && a.colorPaletteId == b.colorPaletteId && a.accentSchemeId == b.accentSchemeId &&
           a.customAccent == b.customAccent && a.accessibilityPaletteId == b.accessibilityPaletteId &&
           a.complementaryAccents == b.complementaryAccents;
}
}  // namespace theme_state_detail

ThemeState::ThemeState(QObject* parent) : QObject(parent)
{
    recompute();
}

void ThemeState::recompute()
{
    m_userAccent = pel::userAccentSwatch(m_choice);
    m_dynamic = pel::dynamicPalette(m_userAccent, m_choice.complementaryAccents);
    m_dark = buildAppPalette(m_choice, Brightness::Dark);
    m_light = buildAppPalette(m_choice, Brightness::Light);
    m_effectiveAccent = pel::effectiveAccentSwatch(m_choice);
}

void ThemeState::update(ThemeChoice next)
{
    if (theme_state_detail::sameChoice(next, m_choice))
        return;
    m_choice = std::move(next);
    recompute();
    emit changed();
}

void ThemeState::setThemeMode(Brightness mode)
{
    ThemeChoice c = m_choice;
    c.mode = mode;
    update(c);
}

void ThemeState::setColorPaletteId(const QString& id)
{
    ThemeChoice c = m_choice;
    c.colorPaletteId = id;
    update(c);
}

void ThemeState::setAccentSchemeId(const QString& id)
{
    ThemeChoice c = m_choice;
    c.accentSchemeId = id;
    update(c);
}

void ThemeState::setCustomAccent(std::optional<std::uint32_t> argb)
{
    ThemeChoice c = m_choice;
    c.customAccent = argb;
    update(c);
}

void ThemeState::setAccessibilityPaletteId(const QString& id)
{
    ThemeChoice c = m_choice;
    c.accessibilityPaletteId = id;
    update(c);
}

void ThemeState::setComplementaryAccents(bool on)
{
    ThemeChoice c = m_choice;
    c.complementaryAccents = on;
    update(c);
}

void ThemeState::setChoice(const ThemeChoice& choice)
{
    update(choice);
}

// An absent setting keeps ThemeChoice's own default.
ThemeChoice ThemeState::choiceFromStored(const Stored& stored)
{
    ThemeChoice c;
    if (stored.themeMode)
        c.mode = themeModeFromStored(*stored.themeMode);
    if (stored.colorPalette)
        c.colorPaletteId = *stored.colorPalette;
    if (stored.accentScheme)
        c.accentSchemeId = *stored.accentScheme;
    if (stored.customAccent)
        c.customAccent = std::uint32_t(*stored.customAccent & 0xFFFFFFFF);
    if (stored.accessibilityPalette)
        c.accessibilityPaletteId = *stored.accessibilityPalette;
    if (stored.complementaryAccents)
        c.complementaryAccents = *stored.complementaryAccents;
    return c;
}

Brightness ThemeState::themeModeFromStored(const QString& stored)
{
    return stored == QLatin1String("light") ? Brightness::Light : Brightness::Dark;
}

QString ThemeState::themeModeToStored(Brightness mode)
{
    return mode == Brightness::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

}  // namespace pel
