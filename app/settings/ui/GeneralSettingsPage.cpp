// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/GeneralSettingsPage.h"

#include "app/settings/AppSettings.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/FeatureTipsPanel.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/UiScale.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds the general settings page from its sections and keeps the controls in step with the
// stored settings. A click or choice starts a write on AppSettings through apply; the
// changeTickChanged signal then runs sync, which reads the stored values back into the controls,
// notes and swatches. The UI scale takes its own path between the slider, UiScaleController and
// showScale. The sections must be built before sync and showScale run, because both use widgets
// made there. The settings, the scale controller and the reset actions may each be absent; the
// page is still built and shows its defaults.
QLabel* generalNote(const QString& text, QWidget* parent, TextTone tone = TextTone::Secondary)
{
    return settingsNote(text, tone, parent);
}

QString onlineText(bool online)
{
    return online ? QStringLiteral("Online mode \u2014 metadata lookups, downloads, and sync are allowed")
                  : QStringLiteral("Offline mode \u2014 PEL makes no network calls except its update checks");
}

const QList<std::pair<QString, QString>>& metadataLanguages()
{
    // The first of each pair is the tag that is stored and that sync selects by; the second is the
    // label shown, written in the language itself.
    static const QList<std::pair<QString, QString>> languages = {
        {QStringLiteral("en-US"), QStringLiteral("English (US)")},
        {QStringLiteral("en-GB"), QStringLiteral("English (UK)")},
        {QStringLiteral("es-ES"), QStringLiteral("Español")},
        {QStringLiteral("fr-FR"), QStringLiteral("Français")},
        {QStringLiteral("de-DE"), QStringLiteral("Deutsch")},
        {QStringLiteral("pt-BR"), QStringLiteral("Português (BR)")},
        {QStringLiteral("it-IT"), QStringLiteral("Italiano")},
        {QStringLiteral("ja-JP"), QStringLiteral("日本語")},
        {QStringLiteral("zh-CN"), QStringLiteral("中文 (简体)")},
        {QStringLiteral("ko-KR"), QStringLiteral("한국어")},
        {QStringLiteral("ru-RU"), QStringLiteral("Русский")},
        {QStringLiteral("ar-SA"), QStringLiteral("العربية")},
    };
    return languages;
}

}  // namespace

QWidget* settingsSwitchRow(ToggleSwitch* toggle, QLabel* label, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The row becomes the parent of both widgets, so callers can make them without one and they
    // are deleted along with the row.
    toggle->setParent(row);
    label->setParent(row);
    label->setWordWrap(true);
    // Top alignment keeps the switch beside the first line when a long label wraps.
    layout->addWidget(toggle, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

QString GeneralSettingsPage::scaleText(double value)
{
    // Rounded, not cut off: 1.15 * 100 comes out just below 115 in floating point and would
    // otherwise show as 114%.
    return QString::number(qRound(value * 100)) + QLatin1Char('%');
}

void GeneralSettingsPage::apply(QCoro::Task<> write)
{
    // A QCoro task can be moved but not copied, so it is handed on with std::move and must not be
    // used here afterwards.
    runSettingWrite(this, std::move(write));
}

GeneralSettingsPage::GeneralSettingsPage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("generalSettingsPage"));
    // Read from m_deps because the deps parameter has been moved from. It may be null, which the
    // handlers and sync test for.
    AppSettings* s = m_deps.settings;
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::general);
    auto* page =
        new SettingsPageColumn(new SettingsPageHeader(heading.title, heading.description,
                                                      settingsCategoryInfo(SettingsCategory::general).iconName),
                               16, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // The order of these calls is the order of the sections on the page.
    page->addSection(buildConnectivity());
    page->addSection(buildAppearance());
    page->addSection(buildLanguage());
    page->addSection(buildFeatureTips());
    page->addSection(buildRecovery());

    if (s)
        connect(s, &AppSettings::changeTickChanged, this, &GeneralSettingsPage::sync);
    sync();
    // sync does not cover the scale, so it gets its first value here. Without a controller it
    // shows 100%, which is slider step 8: (1.0 - 0.6) / 0.05.
    showScale(m_deps.uiScale ? m_deps.uiScale->value() : 1.0);
}

// Online mode and the TheTVDB lookups warning.
SettingsSection* GeneralSettingsPage::buildConnectivity()
{
    AppSettings* s = m_deps.settings;
    auto* connectivity = new SettingsSection(QStringLiteral("Connectivity"));
    m_online = new ToggleSwitch;
    m_online->setObjectName(QStringLiteral("onlineModeSwitch"));
    m_onlineLabel = new QLabel;
    styleLabel(m_onlineLabel, 12, TextTone::Primary);
    connectivity->addWidget(settingsSwitchRow(m_online, m_onlineLabel));
    // clicked follows the user's action and not setChecked, so when sync sets the switch no new
    // write starts. The same holds for the other switches on this page.
    connect(m_online, &QAbstractButton::clicked, this, [this, s](bool on) {
        if (s)
            apply(s->setUseOnlineMode(on));
    });
    // Kept as a member so that sync can show or hide the text and button together: visible while
    // online mode is on and the TheTVDB lookups are off.
    m_tvdbWarning = new QWidget;
    auto* warnCol = new QVBoxLayout(m_tvdbWarning);
    warnCol->setContentsMargins(0, 4, 0, 4);
    warnCol->setSpacing(6);
    warnCol->addWidget(
        generalNote(QStringLiteral("Online, but TheTVDB lookups are OFF \u2014 episode names and show search "
                                   "will find nothing until you turn them back on."),
                    m_tvdbWarning, TextTone::Warning));
    m_tvdbButton = new KitButton(QStringLiteral("Turn TheTVDB lookups back on"));
    // Nothing is hidden here. The warning goes away when the write has changed the setting and
    // sync runs again.
    connect(m_tvdbButton, &QPushButton::clicked, this, [this, s] {
        if (s)
            apply(s->turnOnTvdbLookups());
    });
    warnCol->addWidget(m_tvdbButton, 0, Qt::AlignLeft);
    connectivity->addWidget(m_tvdbWarning);
    connectivity->addWidget(new SettingsHint(
        QStringLiteral("Switching offline turns off TVDB lookups. Switching back online leaves them off until you "
                       "re-enable them \u2014 nothing turns itself back on.")));

    return connectivity;
}

// Theme, palettes, accents and the UI scale.
SettingsSection* GeneralSettingsPage::buildAppearance()
{
    AppSettings* s = m_deps.settings;
    auto* appearance = new SettingsSection(QStringLiteral("Appearance"));
    // The value given here is what the box starts with; sync replaces it with the stored one when
    // there are settings.
    m_theme = new ChoiceBox(
        {choiceItem(QStringLiteral("dark"), QStringLiteral("Dark")),
         choiceItem(QStringLiteral("light"), QStringLiteral("Light"))},
        QStringLiteral("dark"), [this, s](QVariant v) {
            // Whatever is not "light" is stored as Dark, and sync reads it back the same way.
            if (s)
                apply(s->setThemeMode(v.toString() == QLatin1String("light") ? Brightness::Light : Brightness::Dark));
        });
    appearance->addWidget(new ResponsiveLabeledRow(QStringLiteral("Theme"), m_theme));
    // "seed" is not part of colorPalettes() and takes index 0, so palette n of the catalog sits at
    // index n + 1. showSwatches counts on this shift when it looks up the colours.
    QList<ChoiceItem> palettes{choiceItem(QStringLiteral("seed"), QStringLiteral("Dynamic (from accent)"))};
    for (const ColorPalette& p : colorPalettes())
        palettes.append(choiceItem(p.id, p.label, p.description));
    m_palette = new ChoiceBox(
        palettes, QStringLiteral("default"),
        [this, s](QVariant v) {
            if (s)
                apply(s->setColorPalette(v.toString()));
        },
        PelComboWidth::wide);
    appearance->addWidget(new ResponsiveLabeledRow(QStringLiteral("Color palette"), m_palette));
    // Added in catalog order with nothing in front, so a box index is also an index into
    // accentSchemes(). showSwatches uses it that way; an extra entry would have to be allowed for
    // there.
    QList<ChoiceItem> accents;
    for (const AccentScheme& a : accentSchemes())
        accents.append(choiceItem(a.id, a.label));
    m_accent = new ChoiceBox(
        accents, QStringLiteral("ocean"),
        [this, s](QVariant v) {
            if (s)
                apply(s->setAccentScheme(v.toString()));
        },
        PelComboWidth::wide);
    appearance->addWidget(new ResponsiveLabeledRow(QStringLiteral("Accent scheme"), m_accent));
    // Explains why the accent box is disabled; sync shows it in exactly that case.
    m_accentNote =
        generalNote(QStringLiteral("This palette defines its own accent. Switch the palette to Default or Dynamic "
                                   "to choose an accent scheme."),
                    nullptr);
    appearance->addWidget(m_accentNote);
    // As with the accents, box index and catalog index must stay equal for showSwatches.
    QList<ChoiceItem> accessibility;
    for (const AccessibilityPalette& a : accessibilityPalettes())
        accessibility.append(choiceItem(a.id, a.label, a.description));
    m_accessibility = new ChoiceBox(
        accessibility, QStringLiteral("default"),
        [this, s](QVariant v) {
            if (s)
                apply(s->setAccessibilityPalette(v.toString()));
        },
        PelComboWidth::wide);
    appearance->addWidget(new ResponsiveLabeledRow(QStringLiteral("Accessibility palette"), m_accessibility));
    // The switch and its note share one widget so that sync can hide both unless the palette is
    // "seed".
    m_varyRow = new QWidget;
    auto* varyCol = new QVBoxLayout(m_varyRow);
    varyCol->setContentsMargins(0, 0, 0, 0);
    m_vary = new ToggleSwitch;
    auto* varyLabel = new QLabel(QStringLiteral("Vary accent hues (experimental)"));
    styleLabel(varyLabel, 12, TextTone::Primary);
    varyCol->addWidget(settingsSwitchRow(m_vary, varyLabel));
    varyCol->addWidget(
        generalNote(QStringLiteral("Gives hovered rows and cards a hue of their own instead of another shade of "
                                   "the accent. Text and status colors are untouched."),
                    m_varyRow));
    connect(m_vary, &QAbstractButton::clicked, this, [this, s](bool on) {
        if (s)
            apply(s->setComplementaryAccents(on));
    });
    appearance->addWidget(m_varyRow);
    appearance->addWidget(generalNote(QStringLiteral("Color palette swaps the entire surface set; the accent and "
                                                     "accessibility palettes only retint accent + status colors. High "
                                                     "Contrast is the strongest accessibility option."),
                                      nullptr));
    appearance->addWidget(buildScaleRow());
    appearance->addWidget(
        generalNote(QStringLiteral("Lower values fit more content on a large monitor; higher values make "
                                   "text and controls easier to read on a small one. Ctrl + scroll wheel "
                                   "anywhere in the app does the same thing live; Ctrl + 0 resets."),
                    nullptr));

    return appearance;
}

// The UI scale slider with its value and reset button.
QWidget* GeneralSettingsPage::buildScaleRow()
{
    auto* scaleRow = new QWidget;
    auto* scale = new QHBoxLayout(scaleRow);
    scale->setContentsMargins(0, 4, 0, 4);
    scale->setSpacing(8);
    auto* scaleName = new QLabel(QStringLiteral("UI scale"));
    styleLabel(scaleName, 12, TextTone::Secondary);
    scaleName->setFixedWidth(140);
    scale->addWidget(scaleName);
    m_scaleSlider = new QSlider(Qt::Horizontal);
    m_scaleSlider->setObjectName(QStringLiteral("uiScaleSlider"));
    // Steps of 0.05 from 0.6 to 2.0.
    m_scaleSlider->setRange(0, 28);
    scale->addWidget(m_scaleSlider, 1);
    m_scaleLabel = new QLabel;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_scaleLabel->setFont(mono);
    // A fixed width keeps the slider from changing length when the text grows from "95%" to
    // "100%".
    m_scaleLabel->setFixedWidth(56);
    m_scaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scale->addWidget(m_scaleLabel);
    auto* reset = new IconButton(QStringLiteral("refresh"), QStringLiteral("Reset to 100%"));
    m_scaleReset = reset;
    scale->addWidget(reset);
    UiScaleController* ui = m_deps.uiScale;
    // Turns a step into a scale: step 0 is 0.6, step 8 is 1.0 and step 28 is 2.0. The clamp stops
    // floating-point rounding from carrying an end step past the limits.
    connect(m_scaleSlider, &QSlider::valueChanged, this, [this, ui](int step) {
        const double value = std::clamp(UiScaleController::kMin + step * UiScaleController::kStep,
                                        UiScaleController::kMin, UiScaleController::kMax);
        showScale(value);
        // Compared with a small tolerance, as two doubles for the same step may differ in their
        // last digits; a value the controller already has is not set again.
        if (ui && std::abs(ui->value() - value) > 1e-6)
            ui->set(value);
    });
    connect(reset, &QToolButton::clicked, this, [this, ui] {
        if (ui)
            ui->reset();
        // Shown directly as well, so the button also works on the display when there is no
        // controller.
        showScale(1.0);
    });
    // Brings in changes made outside this row, so the slider and label follow them while the page
    // is open.
    if (ui)
        connect(ui, &UiScaleController::valueChanged, this, [this](double v) { showScale(v); });
    return scaleRow;
}

// The metadata language and original-language titles.
SettingsSection* GeneralSettingsPage::buildLanguage()
{
    AppSettings* s = m_deps.settings;
    auto* language = new SettingsSection(QStringLiteral("Language"));
    QList<ChoiceItem> languages;
    for (const auto& [tag, label] : metadataLanguages())
        languages.append(choiceItem(tag, label));
    // Box values are the language tags, so what reaches setLanguage is "ja-JP" and not the label.
    m_language = new ChoiceBox(languages, QStringLiteral("en-US"), [this, s](QVariant v) {
        if (s)
            apply(s->setLanguage(v.toString()));
    });
    language->addWidget(new ResponsiveLabeledRow(QStringLiteral("Metadata language"), m_language));
    language->addWidget(generalNote(
        QStringLiteral("The language PEL names shows and films in, and shows their descriptions in, so a show can be "
                       "filed under its Japanese or Spanish title. Searches find a show by any of its titles, in any "
                       "language, so you can look one up by its original title. It does not change the app's own text "
                       "\u2014 PEL is English-only for now, and UI translation is a post-1.0 item."),
        nullptr));
    m_originalTitles = new ToggleSwitch;
    auto* originalLabel = new QLabel(QStringLiteral("Show titles in each show's own language"));
    styleLabel(originalLabel, 12, TextTone::Primary);
    connect(m_originalTitles, &QAbstractButton::clicked, this, [this, s](bool on) {
        if (s)
            apply(s->setTitleOriginalLanguage(on));
    });
    language->addWidget(settingsSwitchRow(m_originalTitles, originalLabel));
    language->addWidget(generalNote(
        QStringLiteral("Off: shows and films are named in the metadata language above, English included. On: a show "
                       "is named by its own title, in the language it was made in: a Japanese series by its Japanese "
                       "title, a Korean one by its Korean title, whatever the metadata language is. It applies to "
                       "shows matched from now on, in the library and in new names."),
        nullptr));

    return language;
}

// The coach tips' section.
SettingsSection* GeneralSettingsPage::buildFeatureTips()
{
    AppSettings* s = m_deps.settings;
    auto* tips = new SettingsSection(QStringLiteral("Feature tips"));
    // Hooks supplied by the caller win. The fallback needs settings, because the state holder
    // belongs to them; with neither, the section is given the unset hooks as they are.
    if (!m_deps.tips.isSet() && s) {
        // The run's coach-tip state lives with the settings until its own controller takes it over.
        CoachTipStateHolder* holder = &s->coachTips();
        // Captures a plain pointer into the settings object, so the settings must outlive this
        // hook.
        m_deps.tips.controller = [holder] { return holder->ready(); };
        // The hook receives a plain QObject. qobject_cast gives null if it is no
        // CoachTipStateHolder, and FeatureTipsPanel accepts null by disabling its switch.
        m_deps.tips.panel = [](QObject* controller) -> QWidget* {
            return new FeatureTipsPanel(qobject_cast<CoachTipStateHolder*>(controller));
        };
    }
    tips->addWidget(new FeatureTipsSection(m_deps.tips));

    return tips;
}

// Reset preferences and factory reset.
SettingsSection* GeneralSettingsPage::buildRecovery()
{
    auto* recovery = new SettingsSection(QStringLiteral("Reset & recovery"));
    recovery->addWidget(
        generalNote(QStringLiteral("Reset Preferences clears settings and re-runs onboarding; your library and "
                                   "media files are not touched. Factory Reset additionally wipes the "
                                   "database, stored credentials, and PIN \u2014 irreversible."),
                    nullptr));
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons);
    flow->setContentsMargins(0, 4, 0, 0);
    auto* resetPrefs = new KitButton(QStringLiteral("Reset all preferences"));
    // A missing action leaves its button visible but disabled. The handler tests it again because
    // calling an empty std::function throws.
    resetPrefs->setEnabled(bool(m_deps.resetPreferences));
    connect(resetPrefs, &QPushButton::clicked, this, [this] {
        if (m_deps.resetPreferences)
            m_deps.resetPreferences(this);
    });
    flow->addWidget(resetPrefs);
    // Takes its action as a constructor argument, so there is no connect for it as there is for
    // the button before.
    auto* factory = new DangerButton(QStringLiteral("Factory reset (clear app data)"), [this] {
        if (m_deps.factoryReset)
            m_deps.factoryReset(this);
    });
    factory->setEnabled(bool(m_deps.factoryReset));
    flow->addWidget(factory);
    recovery->addWidget(buttons);

    return recovery;
}

void GeneralSettingsPage::showScale(double value)
{
    m_scaleLabel->setText(scaleText(value));
    // The slider goes to the nearest step while the label keeps the exact value: 0.83 shows "83%"
    // with the slider at step 5, since 0.23 / 0.05 is 4.6.
    const int step = qRound((value - UiScaleController::kMin) / UiScaleController::kStep);
    if (m_scaleSlider->value() != step) {
        // Without the blocker, moving the slider would run its valueChanged handler, and that
        // would set the controller to the step's value, turning 0.83 into 0.85.
        const QSignalBlocker quiet(m_scaleSlider);
        m_scaleSlider->setValue(step);
    }
}

QIcon GeneralSettingsPage::swatchIcon(const QList<QColor>& colours, int width)
{
    if (colours.isEmpty())
        return {};
    // 12-unit circles with a thin border, 4 apart, from the left of `width` places.
    const int d = 12, gap = 4;
    // A width smaller than the number of colours is raised to it, so no circle is cut off.
    const int places = std::max(width, int(colours.size()));
    // Two places give 16 * 2 - 4 + 2 = 30 by 14 pixels: the last gap is left out and a pixel is
    // added on each side for the border.
    QPixmap pix((d + gap) * places - gap + 2, d + 2);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = KitTheme::current().isDark();
    // A half-transparent light edge on a dark theme and a dark one on a light theme, so a swatch
    // close to the background colour can still be made out.
    p.setPen(QPen(dark ? QColor(255, 255, 255, 90) : QColor(0, 0, 0, 70), 1));
    for (int i = 0; i < colours.size(); ++i) {
        p.setBrush(colours[i]);
        // Circles start 16 apart, at 1, 17 and so on. The 11-pixel shape plus its 1-pixel pen
        // makes up the 12.
        p.drawEllipse(QRectF(1 + i * (d + gap), 1, d - 1, d - 1));
    }
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pix);
}

// Redraws the icons of the three colour boxes. dark picks which variant of a palette is shown and
// comes from the stored theme mode, while the accent used as a fallback comes from the current
// KitTheme.
void GeneralSettingsPage::showSwatches(bool dark)
{
    const ColorF themeAccent = KitTheme::current().kitAccent();
    auto setIcons = [](ChoiceBox* box, const std::function<QList<QColor>(int)>& colours) {
        // Two passes: the widest entry must be known before the first icon is drawn. Entries with
        // fewer colours get empty places on the right, so the texts in the list line up.
        QList<QList<QColor>> all;
        int widest = 0;
        for (int i = 0; i < box->count(); ++i) {
            all.append(colours(i));
            widest = std::max(widest, int(all.last().size()));
        }
        for (int i = 0; i < box->count(); ++i)
            box->setItemIcon(i, swatchIcon(all[i], widest));
        // The same width that swatchIcon draws, 30 for two places, so the icons are not scaled
        // down. Skipped if no entry has a colour.
        if (widest > 0)
            box->setIconSize(QSize(16 * widest - 2, 14));
    };
    setIcons(m_palette, [&](int i) -> QList<QColor> {
        // The dynamic palette has no colours of its own here and shows the theme's accent.
        if (i == 0)
            return {toQColor(themeAccent)};
        const ColorPalette& palette = colorPalettes().at(i - 1);
        // Both the set and each colour in it are optional. A palette without a variant for this
        // mode shows just the theme accent; one that has a panel background gets it as a second
        // circle.
        const std::optional<PaletteColorSet>& set = dark ? palette.dark : palette.light;
        QList<QColor> c;
        c.append(toQColor(set && (*set)[Accent] ? *(*set)[Accent] : themeAccent));
        if (set && (*set)[PanelBackground])
            c.append(toQColor(*(*set)[PanelBackground]));
        return c;
    });
    setIcons(m_accent,
             [&](int i) -> QList<QColor> { return {toQColor(accentSchemes().at(i).swatch[AccentSwatch::Normal])}; });
    setIcons(m_accessibility, [&](int i) -> QList<QColor> {
        const AccessibilityPalette& a = accessibilityPalettes().at(i);
        // The dark accent is used when dark is set and the palette has one; otherwise the light
        // accent stands in.
        return {toQColor(dark && a.darkAccent ? *a.darkAccent : a.lightAccent)};
    });
}

// Reads the settings afresh on each change signal, whichever control or other part of the app
// caused it, and works out what is visible or enabled from those values alone.
void GeneralSettingsPage::sync()
{
    AppSettings* s = m_deps.settings;
    // Without settings the controls keep the values they were built with.
    if (!s)
        return;
    const bool online = s->useOnlineMode();
    m_online->setChecked(online);
    m_onlineLabel->setText(onlineText(online));
    m_tvdbWarning->setVisible(online && !s->useTvdb());
    m_theme->setSelectedValue(s->themeMode() == Brightness::Light ? QStringLiteral("light") : QStringLiteral("dark"));
    const QString palette = s->colorPalette();
    m_palette->setSelectedValue(palette);
    m_accent->setSelectedValue(s->accentScheme());
    // The accent box and its note are opposites: either the scheme can be chosen, or the note says
    // why not.
    const bool accentFree = accentSchemeChoiceEnabled(palette);
    m_accent->setEnabled(accentFree);
    m_accentNote->setVisible(!accentFree);
    m_accessibility->setSelectedValue(s->accessibilityPalette());
    m_varyRow->setVisible(palette == QLatin1String("seed"));
    m_vary->setChecked(s->complementaryAccents());
    m_language->setSelectedValue(s->language());
    m_originalTitles->setChecked(s->titleOriginalLanguage());
    // Comes after the rest on each run, since a change of mode, palette or accent can change the
    // colours the swatches show.
    showSwatches(s->themeMode() != Brightness::Light);
}

}  // namespace pel
