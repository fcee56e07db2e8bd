// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingAppearancePage.h"

#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/StatusPreviews.h"
#include "views/setup/SetupAppearance.h"
#include "views/setup/SetupSteps.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::addLabelled;
using onboarding_screen::choiceBox;
using onboarding_screen::text;

// Builds the appearance step of the setup and shows each choice live by pushing it to the shared
// ThemeState. A user's pick runs refresh, which updates the page itself, and then apply, which
// hands the choice to the theme; the theme's change signal runs refresh again. fill and read carry
// the values between the controls and the setup's choices, so makePart must have created the
// controls first. The picked colour has no box of its own and lives in m_customAccent.
OnboardingAppearancePage::OnboardingAppearancePage(ThemeState* theme) : m_theme(theme) {}

// The part number is ignored because the whole page is built in one call. The descriptions, swatch
// and preview start out empty and get their content from refresh.
bool OnboardingAppearancePage::makePart(int)
{
    QVBoxLayout* col = column();
    onboarding_screen::addHead(col, QStringLiteral("settings"), setupStepHeading(SetupStep::appearance),
                               QStringLiteral("Changes apply immediately as you choose."));
    col->addSpacing(4);
    QList<std::pair<QString, QString>> palettes;
    for (const ColorPalette& palette : colorPalettes())
        palettes.append({palette.id, palette.label});
    m_palette = choiceBox(palettes, this);
    m_palette->setObjectName(QStringLiteral("setupPalette"));
    m_paletteDescription = text(QString(), 11, TextTone::Secondary);
    addLabelled(col, QStringLiteral("Color palette:"), m_palette, m_paletteDescription);
    m_mode = choiceBox(
        {{QStringLiteral("dark"), QStringLiteral("Dark")}, {QStringLiteral("light"), QStringLiteral("Light")}}, this);
    m_mode->setObjectName(QStringLiteral("setupTheme"));
    addLabelled(col, QStringLiteral("Theme:"), m_mode);

    // Accent, custom colour and accessibility share one container, so that refresh can hide them
    // together when the palette is not the default one.
    m_accentGroup = new QWidget(this);
    auto* accentCol = new QVBoxLayout(m_accentGroup);
    accentCol->setContentsMargins(0, 0, 0, 0);
    accentCol->setSpacing(0);
    QList<std::pair<QString, QString>> accents;
    for (const AccentScheme& scheme : accentSchemes())
        accents.append({scheme.id, scheme.label});
    // This entry is not in the scheme catalogue; refresh and apply recognise it by its id.
    accents.append({QStringLiteral("custom"), QStringLiteral("Custom...")});
    m_accent = choiceBox(accents, m_accentGroup);
    m_accent->setObjectName(QStringLiteral("setupAccent"));
    accentCol->addWidget(text(QStringLiteral("Accent:"), 13, TextTone::Primary, QFont::DemiBold));
    accentCol->addWidget(m_accent);
    m_customRow = new QWidget(m_accentGroup);
    auto* customCol = new QVBoxLayout(m_customRow);
    customCol->setContentsMargins(0, 8, 0, 0);
    auto* swatchRow = new QHBoxLayout;
    m_swatch = new QLabel(m_customRow);
    m_swatch->setObjectName(QStringLiteral("setupAccentSwatch"));
    m_swatch->setFixedSize(32, 32);
    auto* pick = new KitButton(QStringLiteral("Pick color"), KitButton::Kind::Standard, m_customRow);
    pick->setObjectName(QStringLiteral("setupPickColor"));
    swatchRow->addWidget(m_swatch);
    swatchRow->addSpacing(8);
    swatchRow->addWidget(pick);
    swatchRow->addStretch(1);
    customCol->addLayout(swatchRow);
    m_contrast = text(QString(), 11);
    m_contrast->setObjectName(QStringLiteral("setupContrast"));
    customCol->addSpacing(8);
    customCol->addWidget(m_contrast);
    accentCol->addWidget(m_customRow);
    accentCol->addSpacing(12);
    QList<std::pair<QString, QString>> access;
    for (const AccessibilityPalette& palette : accessibilityPalettes())
        access.append({palette.id, palette.label});
    m_accessibility = choiceBox(access, m_accentGroup);
    m_accessibility->setObjectName(QStringLiteral("setupAccessibility"));
    m_accessibilityDescription = text(QString(), 11, TextTone::Secondary);
    accentCol->addWidget(text(QStringLiteral("Accessibility:"), 13, TextTone::Primary, QFont::DemiBold));
    accentCol->addWidget(m_accessibility);
    accentCol->addSpacing(4);
    accentCol->addWidget(m_accessibilityDescription);
    col->addWidget(m_accentGroup);
    col->addSpacing(24);
    m_preview = new QFrame(this);
    m_preview->setObjectName(QStringLiteral("setupPreview"));
    // The layout installs itself on the frame. rebuildPreview reaches it through layout(), which
    // would be null without this line.
    new QVBoxLayout(m_preview);
    col->addWidget(m_preview);

    // activated is sent for a choice by the user and not for a change from code, so filling the
    // boxes does not by itself push anything to the theme.
    for (QComboBox* box : {m_palette, m_mode, m_accent, m_accessibility})
        connect(box, &QComboBox::activated, this, [this] {
            refresh();
            apply();
        });
    connect(pick, &QPushButton::clicked, this, &OnboardingAppearancePage::pickAccentColor);
    // The whole window re-colours; the page follows with its own colours.
    if (m_theme)
        connect(m_theme, &ThemeState::changed, this, [this] { refresh(); });
    col->addStretch(1);
    return true;
}

// Shows stored choices without applying them. The custom colour and all four boxes are set before
// the single refresh, which reads them all.
void OnboardingAppearancePage::fill(const FirstRunChoices& c)
{
    m_customAccent = c.customAccent;
    onboarding_screen::select(m_mode, c.theme);
    onboarding_screen::select(m_accent, c.accentScheme);
    onboarding_screen::select(m_palette, c.colorPalette);
    onboarding_screen::select(m_accessibility, c.accessibilityPalette);
    refresh();
}

// The custom colour is handed over even when another scheme is selected, so a picked colour is not
// lost by switching schemes.
void OnboardingAppearancePage::read(FirstRunChoices& c) const
{
    c.theme = onboarding_screen::value(m_mode);
    c.accentScheme = onboarding_screen::value(m_accent);
    c.colorPalette = onboarding_screen::value(m_palette);
    c.accessibilityPalette = onboarding_screen::value(m_accessibility);
    c.customAccent = m_customAccent;
}

// Derives all that the page shows from the boxes, m_customAccent and the current kit palette. It
// must not call apply or set the theme's choice, since the theme's change signal runs it and the
// two would call each other in turn.
void OnboardingAppearancePage::refresh()
{
    using onboarding_screen::value;
    const QString paletteId = value(m_palette);
    const std::optional<ColorPalette> palette = findColorPalette(paletteId);
    // An unknown id shows the default palette's description. That fallback is dereferenced
    // unchecked, so the catalogue must keep an entry with the id "default".
    m_paletteDescription->setText(palette ? palette->description
                                          : findColorPalette(QStringLiteral("default"))->description);
    const bool standard = paletteId == QLatin1String("default");
    m_accentGroup->setVisible(standard);
    const bool custom = value(m_accent) == QLatin1String("custom");
    // The row sits inside the accent group, so it is seen only when the palette is "default" and
    // the accent is "custom".
    m_customRow->setVisible(custom);
    const ColorF accent = ColorF::fromArgb32(m_customAccent.value_or(kSetupFallbackAccent));
    const AppPalette& now = KitTheme::current().palette();
    // The accent is written without its alpha, so the swatch is opaque, while the border keeps its
    // alpha.
    m_swatch->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 4px; }")
                                .arg(toQColor(accent).name(), toQColor(now.strongBorderColor()).name(QColor::HexArgb)));
    // The contrast is measured against the backgrounds of the theme now in use, so a switch
    // between dark and light can change the verdict for the same colour.
    const SetupAccentContrast contrast =
        setupAccentContrast(accent, now.panelBackgroundColor(), now.cardBackgroundColor());
    const bool dark = now.isDark();
    // A pale yellow for dark backgrounds, a dark one for light backgrounds, so the warning stays
    // legible on both.
    const QColor warn = dark ? QColor(253, 224, 71) : QColor(133, 77, 14);
    m_contrast->setText((contrast.acceptable ? QStringLiteral("✓  ") : QStringLiteral("⚠  ")) + contrast.text);
    m_contrast->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(contrast.acceptable ? toneColor(TextTone::Secondary).name(QColor::HexArgb) : warn.name()));
    // Keeps the verdict on the label as a plain bool, so it can be read without parsing the text.
    m_contrast->setProperty("acceptable", contrast.acceptable);
    const std::optional<AccessibilityPalette> accessible = findAccessibilityPalette(value(m_accessibility));
    m_accessibilityDescription->setText(accessible ? accessible->description
                                                   : findAccessibilityPalette(QStringLiteral("default"))->description);
    rebuildPreview();
}

// Replaces the whole body on each refresh, so that its widgets are created under the current
// palette. Deleting the old body also deletes its children and takes it out of the frame's layout.
void OnboardingAppearancePage::rebuildPreview()
{
    delete m_previewBody;
    m_previewBody = new QWidget(m_preview);
    m_preview->layout()->addWidget(m_previewBody);
    auto* col = new QVBoxLayout(m_previewBody);
    const AppPalette& p = KitTheme::current().palette();
    // The selector matches the object name given in makePart and keeps the border off the widgets
    // inside the frame; renaming one without the other loses the style.
    m_preview->setStyleSheet(
        QStringLiteral("#setupPreview { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(toQColor(p.controlFillColor()).name(QColor::HexArgb),
                 toQColor(p.borderColor()).name(QColor::HexArgb)));
    m_preview->layout()->setContentsMargins(16, 16, 16, 16);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(text(QStringLiteral("Preview"), 12, TextTone::Primary, QFont::DemiBold));
    col->addWidget(text(QStringLiteral("List items:"), 11, TextTone::Muted));
    const std::pair<const char*, const char*> rows[] = {
        {"Show.S01E01.mkv", "Ready"}, {"Movie.2024.mkv", "Review"}, {"Another.S02E05.mkv", "Error"}};
    // The last argument is true for the "Review" row alone. The wrapping in QLatin1String compares
    // the characters; two bare const char pointers would compare addresses.
    for (const auto& [name, status] : rows)
        col->addWidget(new QueuePreviewRow(QString::fromLatin1(name), QString::fromLatin1(status),
                                           QLatin1String(status) == QLatin1String("Review")));
    col->addSpacing(6);
    col->addWidget(text(QStringLiteral("Status badges:"), 11, TextTone::Muted));
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    for (const char* status : {"Ready", "Review", "Error"})
        badges->addWidget(new StatusBadge(QString::fromLatin1(status)));
    badges->addStretch(1);
    col->addLayout(badges);
}

void OnboardingAppearancePage::apply()
{
    if (!m_theme)
        return;
    using onboarding_screen::value;
    // Starts from the theme's present choice, so that fields not set below keep their values.
    ThemeChoice choice = m_theme->choice();
    choice.mode = ThemeState::themeModeFromStored(value(m_mode));
    choice.colorPaletteId = value(m_palette);
    // With another palette the accent group is hidden, so its boxes are not written and the theme
    // keeps its former accent and accessibility choice.
    if (choice.colorPaletteId == QLatin1String("default")) {
        choice.accentSchemeId = value(m_accent);
        // With "custom" and no colour picked yet, the same fallback goes out that the swatch
        // shows. Other schemes send no colour, though m_customAccent remembers it for a later
        // return to "custom".
        choice.customAccent = value(m_accent) == QLatin1String("custom")
                                  ? std::optional<std::uint32_t>(m_customAccent.value_or(kSetupFallbackAccent))
                                  : std::nullopt;
        choice.accessibilityPaletteId = value(m_accessibility);
    }
    m_theme->setChoice(choice);
}

// Opens the picker and returns at once; the dialog deletes itself when closed. Colours take effect
// while the user is still choosing, before OK is pressed.
void OnboardingAppearancePage::pickAccentColor()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Pick accent color"));
    dialog->setMaximumSize(368, 756);
    auto* col = new QVBoxLayout(dialog);
    auto* picker =
        new QColorDialog(toQColor(ColorF::fromArgb32(m_customAccent.value_or(kSetupFallbackAccent))), dialog);
    picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // A QColorDialog is a window by default; this flag makes it an ordinary child that can sit in
    // the layout. It also needs the non-native version, and the OK button below stands in for its
    // own buttons.
    picker->setWindowFlags(Qt::Widget);
    col->addWidget(picker);
    auto* ok = new KitButton(QStringLiteral("OK"), KitButton::Kind::Accent, dialog);
    col->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(picker, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        // rgba() packs the colour as 0xAARRGGBB, so opaque red is stored as 0xFFFF0000.
        m_customAccent = std::uint32_t(c.rgba());
        refresh();
        if (m_theme) {
            // Only the accent fields change here; mode, palette and accessibility stay as the
            // theme has them.
            ThemeChoice choice = m_theme->choice();
            choice.accentSchemeId = QStringLiteral("custom");
            choice.customAccent = m_customAccent;
            m_theme->setChoice(choice);
        }
    });
    // finished is sent however the dialog is closed, with OK or without, so the colour last shown
    // is kept in both cases.
    connect(dialog, &QDialog::finished, this, [this] {
        refresh();
        apply();
    });
    dialog->open();
}

}  // namespace pel::app
