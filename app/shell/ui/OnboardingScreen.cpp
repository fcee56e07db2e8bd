// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingScreen.h"

#include "app/shell/ui/OnboardingPageParts.h"

#include "core/settings/SetupSettings.h"
#include "core/theme/ServiceErrorText.h"

#include "core/ui/NoticeBar.h"

#include "app/settings/AppSettings.h"
#include "app/work/StartedWork.h"
#include "app/shell/ui/ShellIcons.h"
#include "core/diag/VersionNumbers.h"
#include "core/log/Log.h"
#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/StatusPreviews.h"
#include "core/ui/ToggleSwitch.h"
#include "views/setup/ui/ServerConnectForm.h"
#include "views/setup/SetupAppearance.h"
#include "views/setup/ui/SetupChoiceCard.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::addCardPair;
using onboarding_screen::addHead;
using onboarding_screen::addLabelled;
using onboarding_screen::choiceBox;
using onboarding_screen::followTheme;
using onboarding_screen::infoBox;
using onboarding_screen::pageColumn;
using onboarding_screen::text;

OnboardingScreen::OnboardingScreen(AppSettings& settings, Links links, Peers peers, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_links(std::move(links)), m_peers(std::move(peers))
{
    setObjectName(QStringLiteral("onboardingScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    outer->addStretch(1);
    m_column = new QWidget(this);
    outer->addWidget(m_column);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* erase = m_links.eraseNotice ? m_links.eraseNotice() : nullptr;
    const std::optional<QString> erasedAt =
        m_links.preferences ? SetupSettings::erasedAfterWrongAttempts.stored(*m_links.preferences) : std::nullopt;
    if (!erase && erasedAt && !erasedAt->isEmpty()) {
        auto* bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("PEL erased its data on this computer"),
                                  QStringLiteral("Too many wrong PINs or passwords were entered in a row, and the "
                                                 "erase was turned on in Security & Privacy. Your media files were "
                                                 "not touched. Set PEL up again to carry on."),
                                  nullptr, true, m_column);
        bar->setObjectName(QStringLiteral("setupEraseNotice"));
        bar->setClosable(true);
        connect(bar, &NoticeBar::closeRequested, this, [this] { dismissEraseNotice(); });
        m_eraseNotice = bar;
        erase = bar;
    }
    if (erase) {
        layout->addWidget(erase);
        layout->addSpacing(12);
    }
    auto* dots = new onboarding_screen::StepDots(m_column);
    m_dots = dots;
    layout->addWidget(dots);
    layout->addSpacing(12);
    m_counter = text(QString(), 11, TextTone::Secondary);
    m_counter->setObjectName(QStringLiteral("setupCounter"));
    m_counter->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_counter);
    layout->addSpacing(24);

    // Each page is built when it is first shown: building all eleven at once
    // held the first frame of the program back by a tenth of a second.
    m_pages = new QStackedWidget(m_column);
    for (int i = 0; i < kSetupStepCount; ++i)
        m_pages->addWidget(new QWidget);
    layout->addWidget(m_pages, 1);
    layout->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    m_back = new KitButton(QStringLiteral("Skip"), KitButton::Kind::Standard, m_column);
    m_back->setObjectName(QStringLiteral("setupBack"));
    m_next = new KitButton(QStringLiteral("Next"), KitButton::Kind::Accent, m_column);
    m_next->setObjectName(QStringLiteral("setupNext"));
    m_next->setMinimumWidth(120);
    auto* ring = new ProgressRing(16, 2, m_next);
    ring->hide();
    m_ring = ring;
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    layout->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_step == SetupStep::welcome)
            goNext();
        else
            goBack();
    });
    connect(m_next, &QPushButton::clicked, this, &OnboardingScreen::goNext);

    showChoices(FirstRunChoices());
    loadUpdateChannel();
    // The welcome is made on the turns after this one, in parts, and shown
    // whole: the turn that makes and shows the screen holds the frame only.
    m_step = SetupStep::welcome;
    m_pages->setCurrentIndex(int(SetupStep::welcome));
    refreshFrame();
    makeAhead();
}

QWidget* OnboardingScreen::buildPage(SetupStep step)
{
    switch (step) {
        case SetupStep::welcome: return welcomePage();
        case SetupStep::installPlace: return installPlacePage();
        case SetupStep::searchMode: return searchModePage();
        case SetupStep::onlineOptions: return onlineOptionsPage();
        case SetupStep::mediaServer: return mediaServerPage();
        case SetupStep::platformNaming: return namingPage();
        case SetupStep::appearance: return appearancePage();
        case SetupStep::diagnostics: return diagnosticsPage();
        case SetupStep::deleting: return deletingPage();
        case SetupStep::updates: return updatesPage();
        case SetupStep::finish: return finishPage();
    }
    return new QWidget;
}

QWidget* OnboardingScreen::welcomePage()
{
    // Another page may be in the making (its widget kept for its placing).
    QWidget* const otherPage = m_madePage;
    QVBoxLayout* const otherColumn = m_madeColumn;
    for (int part = 0; !welcomePart(part); ++part) {
    }
    QWidget* page = m_madePage;
    m_madePage = otherPage;
    m_madeColumn = otherColumn;
    return page;
}

// The welcome in three parts (the top, the card, the line under it), each
// small enough for a turn of its own; the page is built into m_madePage.
bool OnboardingScreen::welcomePart(int part)
{
    if (part == 0) {
        auto* page = new QWidget;
        m_madePage = page;
        QVBoxLayout* col = pageColumn(page);
        m_madeColumn = col;
        auto* logo = new AppLogo(productMarkPixmap(128), 64, false, page);
        col->addWidget(logo, 0, Qt::AlignHCenter);
        col->addSpacing(12);
        QLabel* title = text(setupStepHeading(SetupStep::welcome), 28, TextTone::Primary, QFont::Bold);
        title->setObjectName(QStringLiteral("onboardingTitle"));
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        col->addSpacing(8);
        QLabel* intro = text(QStringLiteral("Your all-in-one media library manager. This setup walks you through the "
                                            "key options — everything can be changed later from Settings."),
                             13);
        intro->setAlignment(Qt::AlignHCenter);
        col->addWidget(intro);
        col->addSpacing(16);
        return false;
    }
    QWidget* page = m_madePage;
    QVBoxLayout* col = m_madeColumn;
    if (part == 1) {
        auto* card = new SettingsSection(QStringLiteral("What PEL does:"));
        for (const char* line :
             {"Smart rename — AI-assisted pattern matching to clean up filenames for Plex, Jellyfin, and more",
              "Library management — track, tag, and organize your media collection",
              "Content matching — identify episodes and movies using TheTVDB, or offline analysis",
              "Server integration — connect to Plex/Jellyfin to fix wrong matches automatically",
              "Privacy-first — works fully offline, encrypted database, no tracking by default"})
            card->addWidget(new BulletRow(QString::fromUtf8(line)));
        col->addWidget(card);
        col->addSpacing(12);
        return false;
    }
    auto* next = new QHBoxLayout;
    auto* symbol = new QLabel(page);
    followTheme(symbol, [symbol] {
        symbol->setPixmap(kitIconPixmap(QStringLiteral("info"), toneColor(TextTone::Secondary), 16));
    });
    next->addWidget(symbol, 0, Qt::AlignTop);
    next->addWidget(text(QStringLiteral("Next: choose online or offline mode. Online gives the best results but "
                                        "offline works great too."),
                         12, TextTone::Secondary),
                    1);
    col->addLayout(next);
    col->addStretch(1);
    return true;
}

QWidget* OnboardingScreen::installPlacePage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    addHead(col, QStringLiteral("folder"), setupStepHeading(SetupStep::installPlace),
            QStringLiteral("PEL reads your media files directly. The closer the install is to where your media "
                           "lives, the faster scans and transcodes run. You can change this later."));
    m_singleMachine = new SetupChoiceCard(
        QStringLiteral("home"), QStringLiteral("On the machine that hosts my media"),
        QStringLiteral("Best performance — scans, hashes, and transcodes run against local disk. Recommended if your "
                       "home server / NAS runs Windows or desktop Linux."),
        page);
    m_separateDesktop = new SetupChoiceCard(
        QStringLiteral("folder"), QStringLiteral("On a desktop, with media on a network share"),
        QStringLiteral("Works fine but slower — every file's metadata travels over the network. Wired gigabit: fine. "
                       "Wi-Fi: noticeably slow on big libraries."),
        page);
    connect(m_singleMachine, &QAbstractButton::clicked, this,
            [this] { setInstallPlace(QStringLiteral("single_machine")); });
    connect(m_separateDesktop, &QAbstractButton::clicked, this,
            [this] { setInstallPlace(QStringLiteral("separate_desktop")); });
    addCardPair(col, m_singleMachine, m_separateDesktop);
    m_shareNote = infoBox(QStringLiteral(
        "Make sure your network share is mounted and the credentials persist across reboots. A future build will let "
        "you install a worker on the media-host machine to offload heavy compute."));
    col->addWidget(m_shareNote);
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::searchModePage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    addHead(col, QStringLiteral("search"), setupStepHeading(SetupStep::searchMode),
            QStringLiteral("This controls whether PEL makes any network calls. You can switch anytime."));
    m_onlineCard = new SetupChoiceCard(
        QStringLiteral("refresh"), QStringLiteral("Online"),
        QStringLiteral("TheTVDB matching, optional LLM for pattern assist, media server integration."), page);
    m_offlineCard = new SetupChoiceCard(
        QStringLiteral("success"), QStringLiteral("Offline"),
        QStringLiteral("Filename parsing, built-in AI prediction engine, EXIF/metadata extraction, local tagging. No "
                       "network calls except submitting bug reports/feedback."),
        page);
    connect(m_onlineCard, &QAbstractButton::clicked, this, [this] { setOnlineMode(true); });
    connect(m_offlineCard, &QAbstractButton::clicked, this, [this] { setOnlineMode(false); });
    addCardPair(col, m_onlineCard, m_offlineCard);
    m_offlineNote =
        infoBox(QStringLiteral("Offline mode skips the API and media server setup steps. The AI pattern "
                               "assist will use the built-in offline prediction engine instead of LLM."));
    col->addWidget(m_offlineNote);
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::onlineOptionsPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    addHead(col, QStringLiteral("refresh"), setupStepHeading(SetupStep::onlineOptions),
            QStringLiteral("PEL handles metadata lookups for you out of the box — TheTVDB is the primary source and "
                           "our managed proxy handles authentication. Most users don't need to change anything here."));
    m_tvdb = new ToggleSwitch(QStringLiteral("TheTVDB (recommended — primary source)"), page);
    m_tvdb->setObjectName(QStringLiteral("setupTvdb"));
    col->addWidget(m_tvdb);
    col->addSpacing(4);
    col->addWidget(text(QStringLiteral("TheTVDB is community-maintained and is now PEL's primary metadata source. "
                                       "Leave this on unless you have a specific reason to disable it."),
                        11, TextTone::Muted));
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::mediaServerPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    addHead(col, QStringLiteral("settings"), setupStepHeading(SetupStep::mediaServer),
            QStringLiteral("PEL works fully without a media server. If you DO use Plex, Jellyfin, Emby, or Tautulli, "
                           "connecting lets PEL fix wrong metadata matches and keep your library aligned with what "
                           "your server already knows."));
    col->addSpacing(4);
    QPointer<OnboardingScreen> self(this);
    m_serverForm = new servers::ServerConnectForm(
        [self](servers::ServerConnectEntry entry) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            const bool added = co_await self->connectServer(entry.typeId, entry.label, entry.url, entry.token);
            co_return added;
        },
        page);
    m_serverForm->setObjectName(QStringLiteral("setupServerForm"));
    col->addWidget(m_serverForm);
    col->addSpacing(16);
    QLabel* skip = text(QStringLiteral("Skip this step — you can configure server connections anytime from Settings → "
                                       "Server Integrations."),
                        11, TextTone::Muted);
    QFont italic = skip->font();
    italic.setItalic(true);
    skip->setFont(italic);
    skip->setAlignment(Qt::AlignHCenter);
    col->addWidget(skip);
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::namingPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    addHead(col, QStringLiteral("copy"), setupStepHeading(SetupStep::platformNaming),
            QStringLiteral("Choose your media server and how you want files renamed."));
    QList<std::pair<QString, QString>> presets;
    for (const NamingPreset& preset : namingPresetCatalogue())
        presets.append({preset.id, preset.label});
    m_preset = choiceBox(presets, page);
    m_presetDescription = text(QString(), 11, TextTone::Secondary);
    col->addWidget(text(QStringLiteral("Platform & naming preset:"), 13, TextTone::Primary, QFont::DemiBold));
    col->addWidget(m_preset);
    col->addWidget(m_presetDescription);
    col->addSpacing(6);
    auto* examples = new QFrame(page);
    examples->setObjectName(QStringLiteral("setupExamples"));
    examples->setFrameShape(QFrame::StyledPanel);
    auto* exampleCol = new QVBoxLayout(examples);
    exampleCol->setContentsMargins(10, 10, 10, 10);
    m_exampleEpisode = text(QString(), 12);
    m_exampleMovie = text(QString(), 12);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_exampleEpisode->setFont(mono);
    m_exampleMovie->setFont(mono);
    exampleCol->addWidget(text(QStringLiteral("Example episode:"), 11, TextTone::Secondary));
    exampleCol->addWidget(m_exampleEpisode);
    exampleCol->addWidget(text(QStringLiteral("Example movie:"), 11, TextTone::Secondary));
    exampleCol->addWidget(m_exampleMovie);
    col->addWidget(examples);
    col->addSpacing(12);

    m_folders = choiceBox({{QStringLiteral("None"), QStringLiteral("Rename only (keep in same folder)")},
                           {QStringLiteral("Show"), QStringLiteral("Organize by show folder")},
                           {QStringLiteral("Season"), QStringLiteral("Organize by show + season folders")}},
                          page);
    m_capitalization = choiceBox({{QStringLiteral("as_matched"), QStringLiteral("As matched (from API)")},
                                  {QStringLiteral("title_case"), QStringLiteral("Title Case")},
                                  {QStringLiteral("upper"), QStringLiteral("ALL UPPERCASE")},
                                  {QStringLiteral("lower"), QStringLiteral("all lowercase")}},
                                 page);
    m_titleMode = choiceBox({{QStringLiteral("first"), QStringLiteral("First episode title only")},
                             {QStringLiteral("all"), QStringLiteral("All episode titles")},
                             {QStringLiteral("none"), QStringLiteral("No episode title")}},
                            page);
    m_folderHint = text(QString(), 11, TextTone::Muted);
    m_capitalizationHint = text(QString(), 11, TextTone::Muted);
    m_titleModeHint = text(QString(), 11, TextTone::Muted);
    addLabelled(col, QStringLiteral("Folder organization:"), m_folders, m_folderHint);
    addLabelled(col, QStringLiteral("Word capitalization:"), m_capitalization, m_capitalizationHint);
    addLabelled(col, QStringLiteral("Multi-episode title in filename:"), m_titleMode, m_titleModeHint);
    for (QComboBox* box : {m_preset, m_folders, m_capitalization, m_titleMode})
        connect(box, &QComboBox::currentIndexChanged, this, &OnboardingScreen::refreshNamingHints);
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::appearancePage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    addHead(col, QStringLiteral("settings"), setupStepHeading(SetupStep::appearance),
            QStringLiteral("Changes apply immediately as you choose."));
    col->addSpacing(4);
    QList<std::pair<QString, QString>> palettes;
    for (const ColorPalette& palette : colorPalettes())
        palettes.append({palette.id, palette.label});
    m_palette = choiceBox(palettes, page);
    m_palette->setObjectName(QStringLiteral("setupPalette"));
    m_paletteDescription = text(QString(), 11, TextTone::Secondary);
    addLabelled(col, QStringLiteral("Color palette:"), m_palette, m_paletteDescription);
    m_theme = choiceBox(
        {{QStringLiteral("dark"), QStringLiteral("Dark")}, {QStringLiteral("light"), QStringLiteral("Light")}}, page);
    m_theme->setObjectName(QStringLiteral("setupTheme"));
    addLabelled(col, QStringLiteral("Theme:"), m_theme);

    m_accentGroup = new QWidget(page);
    auto* accentCol = new QVBoxLayout(m_accentGroup);
    accentCol->setContentsMargins(0, 0, 0, 0);
    accentCol->setSpacing(0);
    QList<std::pair<QString, QString>> accents;
    for (const AccentScheme& scheme : accentSchemes())
        accents.append({scheme.id, scheme.label});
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
    m_preview = new QFrame(page);
    m_preview->setObjectName(QStringLiteral("setupPreview"));
    new QVBoxLayout(m_preview);
    col->addWidget(m_preview);

    for (QComboBox* box : {m_palette, m_theme, m_accent, m_accessibility})
        connect(box, &QComboBox::activated, this, [this] {
            refreshAppearance();
            applyAppearance();
        });
    connect(pick, &QPushButton::clicked, this, &OnboardingScreen::pickAccentColor);
    // The whole window re-colours; the page follows with its own colours.
    if (ThemeState* theme = m_links.firstRun.theme)
        connect(theme, &ThemeState::changed, this, [this] { refreshAppearance(); });
    col->addStretch(1);
    return page;
}

void OnboardingScreen::refreshAppearance()
{
    using onboarding_screen::value;
    const QString paletteId = value(m_palette);
    const std::optional<ColorPalette> palette = findColorPalette(paletteId);
    m_paletteDescription->setText(palette ? palette->description
                                          : findColorPalette(QStringLiteral("default"))->description);
    const bool standard = paletteId == QLatin1String("default");
    m_accentGroup->setVisible(standard);
    const bool custom = value(m_accent) == QLatin1String("custom");
    m_customRow->setVisible(custom);
    const ColorF accent = ColorF::fromArgb32(m_hidden.customAccent.value_or(kSetupFallbackAccent));
    const AppPalette& now = KitTheme::current().palette();
    m_swatch->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 4px; }")
                                .arg(toQColor(accent).name(), toQColor(now.strongBorderColor()).name(QColor::HexArgb)));
    const SetupAccentContrast contrast =
        setupAccentContrast(accent, now.panelBackgroundColor(), now.cardBackgroundColor());
    const bool dark = now.isDark();
    const QColor good = dark ? QColor(134, 239, 172) : QColor(22, 101, 52);
    const QColor warn = dark ? QColor(253, 224, 71) : QColor(133, 77, 14);
    m_contrast->setText((contrast.acceptable ? QStringLiteral("✓  ") : QStringLiteral("⚠  ")) + contrast.text);
    m_contrast->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(contrast.acceptable ? toneColor(TextTone::Secondary).name(QColor::HexArgb) : warn.name()));
    m_contrast->setProperty("acceptable", contrast.acceptable);
    Q_UNUSED(good);
    const std::optional<AccessibilityPalette> accessible = findAccessibilityPalette(value(m_accessibility));
    m_accessibilityDescription->setText(accessible ? accessible->description
                                                   : findAccessibilityPalette(QStringLiteral("default"))->description);
    rebuildPreview();
}

void OnboardingScreen::rebuildPreview()
{
    delete m_previewBody;
    m_previewBody = new QWidget(m_preview);
    m_preview->layout()->addWidget(m_previewBody);
    auto* col = new QVBoxLayout(m_previewBody);
    const AppPalette& p = KitTheme::current().palette();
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

void OnboardingScreen::applyAppearance()
{
    ThemeState* theme = m_links.firstRun.theme;
    if (!theme)
        return;
    using onboarding_screen::value;
    ThemeChoice choice = theme->choice();
    choice.mode = ThemeState::themeModeFromStored(value(m_theme));
    choice.colorPaletteId = value(m_palette);
    if (choice.colorPaletteId == QLatin1String("default")) {
        choice.accentSchemeId = value(m_accent);
        choice.customAccent = value(m_accent) == QLatin1String("custom")
                                  ? std::optional<std::uint32_t>(m_hidden.customAccent.value_or(kSetupFallbackAccent))
                                  : std::nullopt;
        choice.accessibilityPaletteId = value(m_accessibility);
    }
    theme->setChoice(choice);
}

void OnboardingScreen::pickAccentColor()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Pick accent color"));
    dialog->setMaximumSize(368, 756);
    auto* col = new QVBoxLayout(dialog);
    auto* picker =
        new QColorDialog(toQColor(ColorF::fromArgb32(m_hidden.customAccent.value_or(kSetupFallbackAccent))), dialog);
    picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    picker->setWindowFlags(Qt::Widget);
    col->addWidget(picker);
    auto* ok = new KitButton(QStringLiteral("OK"), KitButton::Kind::Accent, dialog);
    col->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(picker, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        m_hidden.customAccent = std::uint32_t(c.rgba());
        refreshAppearance();
        if (ThemeState* theme = m_links.firstRun.theme) {
            ThemeChoice choice = theme->choice();
            choice.accentSchemeId = QStringLiteral("custom");
            choice.customAccent = m_hidden.customAccent;
            theme->setChoice(choice);
        }
    });
    connect(dialog, &QDialog::finished, this, [this] {
        refreshAppearance();
        applyAppearance();
    });
    dialog->open();
}

// A box with a label that toggles it too, the label wrapping beside the box.
QCheckBox* OnboardingScreen::labelledBox(QVBoxLayout* col, const QString& label, const QString& name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* box = new QCheckBox;
    box->setObjectName(name);
    auto* text = onboarding_screen::text(label, 14);
    text->setObjectName(name + QStringLiteral("Label"));
    text->setCursor(Qt::PointingHandCursor);
    text->installEventFilter(this);
    text->setProperty("toggles", QVariant::fromValue<QObject*>(box));
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    col->addLayout(row);
    return box;
}

bool OnboardingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* box = qobject_cast<QCheckBox*>(watched->property("toggles").value<QObject*>())) {
            if (box->isEnabled())
                box->toggle();
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

QWidget* OnboardingScreen::diagnosticsPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    QLabel* title = text(setupStepHeading(SetupStep::diagnostics), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(12);
    auto* intro = new QLabel(page);
    intro->setObjectName(QStringLiteral("setupPrivacyText"));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::RichText);
    styleLabel(intro, 14 * 0.75, TextTone::Secondary);
    const QString accent = toQColor(KitTheme::current().kitAccent()).name();
    intro->setText(QStringLiteral("Help make PEL better by sharing anonymous usage data. This is entirely optional and "
                                  "off by default.<br><br>We never collect: file names, folder paths, show names, "
                                  "media content, or any personally identifying information.<br><br>You can change "
                                  "these settings at any time in <a href=\"settings:privacy\" style=\"color:%1; "
                                  "text-decoration: underline;\">Settings → Privacy</a>.")
                       .arg(accent));
    connect(intro, &QLabel::linkActivated, this, [this] {
        if (m_links.openPrivacySettings)
            m_links.openPrivacySettings(this);
    });
    col->addWidget(intro);
    col->addSpacing(24);
    m_crash = labelledBox(col,
                          QStringLiteral("Crash reports — sends anonymous error reports when the app crashes so we "
                                         "can fix bugs faster"),
                          QStringLiteral("setupCrashReports"));
    col->addSpacing(12);
    m_usage = labelledBox(col,
                          QStringLiteral("Usage analytics — sends anonymous feature usage data (e.g. \"user opened "
                                         "comparison tool\") with no content details"),
                          QStringLiteral("setupUsageAnalytics"));
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::deletingPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    QLabel* title = text(setupStepHeading(SetupStep::deleting), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(12);
    col->addWidget(
        text(QStringLiteral("When you delete a file in PEL, it isn't erased right away. It moves to a hidden "
                            "\".pel-trash\" folder inside the same library folder — so the move is instant "
                            "even on network drives — and you can restore it from Track Record. After the "
                            "period below, PEL permanently removes it."),
             14, TextTone::Secondary));
    col->addSpacing(24);
    m_trash = labelledBox(
        col, QStringLiteral("Move deleted files to trash instead of deleting them immediately (recommended)"),
        QStringLiteral("setupTrash"));
    col->addSpacing(20);
    m_retentionBlock = new QWidget(page);
    m_retentionBlock->setObjectName(QStringLiteral("setupRetentionBlock"));
    auto* block = new QVBoxLayout(m_retentionBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(4);
    m_retentionTitle = text(QString(), 14, TextTone::Primary, QFont::DemiBold);
    block->addWidget(m_retentionTitle);
    auto* sliderRow = new QHBoxLayout;
    m_retention = new QSlider(Qt::Horizontal, m_retentionBlock);
    m_retention->setObjectName(QStringLiteral("setupRetention"));
    m_retention->setRange(7, 90);
    m_retention->setSingleStep(1);
    m_retentionLabel = new QLabel(m_retentionBlock);
    m_retentionLabel->setMinimumWidth(64);
    sliderRow->addWidget(m_retention, 1);
    sliderRow->addWidget(m_retentionLabel);
    block->addLayout(sliderRow);
    auto* fade = new QGraphicsOpacityEffect(m_retentionBlock);
    m_retentionBlock->setGraphicsEffect(fade);
    col->addWidget(m_retentionBlock);
    m_trashOffHint =
        text(QStringLiteral("Turn on \"Move deleted files to trash\" above to set how long they are kept."), 12);
    m_trashOffHint->setObjectName(QStringLiteral("setupTrashOffHint"));
    col->addSpacing(4);
    col->addWidget(m_trashOffHint);
    col->addSpacing(12);
    col->addWidget(
        text(QStringLiteral("You can change this any time in Settings → Storage & Backups."), 12, TextTone::Muted));
    connect(m_retention, &QSlider::valueChanged, this, [this] { refreshTrash(); });
    connect(m_trash, &QAbstractButton::toggled, this, [this] { refreshTrash(); });
    col->addStretch(1);
    return page;
}

void OnboardingScreen::refreshTrash()
{
    const int days = m_retention->value();
    m_retentionLabel->setText(QStringLiteral("%1 days").arg(days));
    m_retentionTitle->setText(QStringLiteral("Keep trashed files for %1 days").arg(days));
    const bool on = m_trash->isChecked();
    m_retention->setEnabled(on);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_retentionBlock->graphicsEffect()))
        fade->setOpacity(on ? 1.0 : 0.4);
    m_trashOffHint->setVisible(!on);
}

QCoro::Task<> OnboardingScreen::dismissEraseNotice()
{
    if (m_eraseNotice)
        m_eraseNotice->hide();
    PreferencesAccess* preferences = m_links.preferences;
    if (!preferences)
        co_return;
    try {
        co_await SetupSettings::erasedAfterWrongAttempts.remove(*preferences);
    } catch (const std::exception& e) {
        logTagged(QStringLiteral("OnboardingScreen"),
                  QStringLiteral("erase notice marker not removed: ") + errorText(e));
    }
}

QWidget* OnboardingScreen::updatesPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    QLabel* title = text(setupStepHeading(SetupStep::updates), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(8);
    m_updatesIntro = text(QString(), 13);
    col->addWidget(m_updatesIntro);
    col->addSpacing(16);
    col->addWidget(text(QStringLiteral("Which versions to get"), 14, TextTone::Primary, QFont::DemiBold));
    col->addSpacing(8);
    m_releaseCard = new SetupChoiceCard(QStringLiteral("success"), QStringLiteral("Release (recommended)"),
                                        QStringLiteral("Tested versions. Most people stay here."), page);
    m_betaCard = new SetupChoiceCard(QStringLiteral("refresh"), QStringLiteral("Beta"),
                                     QStringLiteral("New features earlier. They may have rough edges."), page);
    for (auto [card, channel] : {std::pair{m_releaseCard, UpdateChannel::stable}, {m_betaCard, UpdateChannel::beta}}) {
        const UpdateChannel picked = channel;
        connect(card, &QAbstractButton::clicked, this, [this, picked] {
            QPointer<OnboardingScreen> self(this);
            startWork([self, picked]() -> QCoro::Task<> {
                if (self)
                    co_await self->switchUpdateChannel(picked);
            });
        });
    }
    addCardPair(col, m_releaseCard, m_betaCard);
    auto* beta = text(QStringLiteral("If a beta version gives you trouble, switch back to Release in Settings → About. "
                                     "You keep the beta version until the next Release update, and About can also "
                                     "reinstall the version before it."),
                      12, TextTone::Secondary);
    m_betaNote = beta;
    col->addWidget(beta);
    col->addSpacing(10);
    col->addWidget(text(QStringLiteral("You can change this any time in Settings → About."), 12, TextTone::Muted));
    col->addStretch(1);
    return page;
}

QWidget* OnboardingScreen::finishPage()
{
    auto* page = new QWidget;
    QVBoxLayout* col = pageColumn(page);
    QLabel* title = text(setupStepHeading(SetupStep::finish), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(8);
    col->addWidget(text(QStringLiteral("The dashboard you land on next has three doors."), 13));
    col->addSpacing(16);
    struct Door {
        const char* icon;
        const char* title;
        const char* description;
        bool start;
    };
    const Door doors[] = {
        {"folder", "Vestibra Storage",
         "Your collection. Add the folders your shows and movies live in and PEL indexes them: posters, episodes, "
         "matches, subtitles, media-server sync, storage and cleanup all live here.",
         true},
        {"add", "The Sortbay",
         "New files, before they join the collection. Drop downloads in, see the name PEL proposes for each one, and "
         "apply.",
         false},
        {"refresh", "The Track Record",
         "Every change PEL made, with one-click undo. Nothing is renamed, moved or deleted without a line here.",
         false},
    };
    for (const Door& door : doors) {
        auto* card = new QFrame(page);
        card->setObjectName(QStringLiteral("setupDoor"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* symbol = new QLabel(card);
        const bool start = door.start;
        const QString icon = QString::fromUtf8(door.icon);
        followTheme(card, [card, symbol, start, icon] {
            const QColor accent = toQColor(KitTheme::current().kitAccent());
            const QColor border = start ? accent : toQColor(KitTheme::current().palette().borderColor());
            card->setStyleSheet(
                QStringLiteral("#setupDoor { background: %1; border: %2px solid %3; border-radius: 8px; }")
                    .arg(toQColor(KitTheme::current().palette().controlFillColor()).name(QColor::HexArgb))
                    .arg(start ? 2 : 1)
                    .arg(border.name(QColor::HexArgb)));
            symbol->setPixmap(kitIconPixmap(icon, accent, 22));
        });
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* textCol = new QVBoxLayout;
        textCol->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->addWidget(text(QString::fromUtf8(door.title), 14, TextTone::Primary, QFont::DemiBold));
        if (door.start) {
            QLabel* badge = text(QStringLiteral("Start here"), 10, TextTone::Accent, QFont::DemiBold);
            followTheme(badge, [badge] {
                QColor tint = toQColor(KitTheme::current().kitAccent());
                tint.setAlphaF(0.15);
                badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 1px 6px;")
                                         .arg(tint.name(QColor::HexArgb)));
            });
            head->addWidget(badge);
        }
        head->addStretch(1);
        textCol->addLayout(head);
        textCol->addWidget(text(QString::fromUtf8(door.description), 13, TextTone::Secondary));
        row->addLayout(textCol, 1);
        col->addWidget(card);
        col->addSpacing(10);
    }
    col->addSpacing(6);
    col->addWidget(text(QStringLiteral("Everything you chose in this setup can be changed in Settings. Settings → "
                                       "Documentation explains every screen in the app."),
                        12, TextTone::Muted));
    col->addStretch(1);
    return page;
}

void OnboardingScreen::showChoices(const FirstRunChoices& c)
{
    m_hidden = c;
    m_onlineMode = c.onlineMode;
    m_installPlace = c.installationContext;
    for (int i = 0; i < kSetupStepCount; ++i)
        if (m_built[std::size_t(i)])
            fillPage(SetupStep(i));
    refreshFrame();
}

// A page's controls take the choices shown: the start values for what the
// user has not changed, the screen's own state for the cards.
void OnboardingScreen::fillPage(SetupStep step)
{
    const FirstRunChoices& c = m_hidden;
    switch (step) {
        case SetupStep::welcome:
        case SetupStep::mediaServer:
        case SetupStep::finish: break;
        case SetupStep::installPlace: setInstallPlace(m_installPlace); break;
        case SetupStep::searchMode:
        case SetupStep::updates: setOnlineMode(m_onlineMode); break;
        case SetupStep::onlineOptions: m_tvdb->setChecked(c.useTvdb); break;
        case SetupStep::platformNaming:
            onboarding_screen::select(m_preset, c.namingPresetId);
            onboarding_screen::select(m_folders, c.tvFolderOrganisation);
            onboarding_screen::select(m_capitalization, c.capitalization);
            onboarding_screen::select(m_titleMode, c.multiEpTitleMode);
            refreshNamingHints();
            break;
        case SetupStep::appearance:
            onboarding_screen::select(m_theme, c.theme);
            onboarding_screen::select(m_accent, c.accentScheme);
            onboarding_screen::select(m_palette, c.colorPalette);
            onboarding_screen::select(m_accessibility, c.accessibilityPalette);
            refreshAppearance();
            break;
        case SetupStep::diagnostics:
            m_crash->setChecked(c.crashReports);
            m_usage->setChecked(c.usageTelemetry);
            break;
        case SetupStep::deleting:
            m_trash->setChecked(c.trash);
            m_retention->setValue(clampTrashRetentionDays(c.trashRetentionDays));
            refreshTrash();
            break;
    }
}

void OnboardingScreen::ensurePage(SetupStep step)
{
    const auto i = std::size_t(step);
    if (m_placed[i])
        return;
    if (m_making == step) {
        // Shown before it was whole: the rest is made now.
        while (!m_madeWhole)
            m_madeWhole = makePart(step, m_madeParts++);
        QWidget* page = m_madePage;
        m_making.reset();
        m_madePage = nullptr;
        m_madeColumn = nullptr;
        if (!m_built[i]) {
            m_built[i] = true;
            fillPage(step);
        }
        placePage(step, page);
        return;
    }
    QWidget* page = buildPage(step);
    m_built[i] = true;
    fillPage(step);
    placePage(step, page);
}

bool OnboardingScreen::makePart(SetupStep step, int part)
{
    if (step == SetupStep::welcome)
        return welcomePart(part);
    m_madePage = buildPage(step);
    return true;
}

void OnboardingScreen::placePage(SetupStep step, QWidget* page)
{
    const int i = int(step);
    m_placed[std::size_t(i)] = true;
    QWidget* stand = m_pages->widget(i);
    const bool current = m_pages->currentIndex() == i;
    QScrollArea* scroll = onboarding_screen::scrolling();
    // In before the stand-in leaves, so that its leaving shows no other page.
    m_pages->insertWidget(i, scroll);
    scroll->setWidget(page);
    if (current || m_step == step)
        m_pages->setCurrentIndex(i);
    m_pages->removeWidget(stand);
    delete stand;
}

void OnboardingScreen::makeAhead()
{
    if (m_partQueued)
        return;
    m_partQueued = true;
    QTimer::singleShot(0, this, [this] { makeNextPart(); });
}

void OnboardingScreen::makeNextPart()
{
    m_partQueued = false;
    if (!m_making) {
        const auto wanted = [this]() -> std::optional<SetupStep> {
            if (!m_built[std::size_t(m_step)])
                return m_step;
            const std::optional<SetupStep> next = setupStepAfter(m_step, m_onlineMode);
            if (next && !m_built[std::size_t(*next)])
                return next;
            return std::nullopt;
        }();
        if (!wanted)
            return;
        m_making = wanted;
        m_madeParts = 0;
        m_madeWhole = false;
    }
    const SetupStep step = *m_making;
    if (!m_madeWhole) {
        // One part a turn; the page takes the shown choices as soon as it is
        // whole, so choices() reads what it will show.
        m_madeWhole = makePart(step, m_madeParts++);
        // Owned by the screen until it is placed, so that a screen closed
        // meanwhile takes it along.
        if (m_madePage && !m_madePage->parent())
            m_madePage->setParent(this);
        if (m_madeWhole) {
            m_built[std::size_t(step)] = true;
            fillPage(step);
        }
        makeAhead();
        return;
    }
    // Placed whole on a turn of its own.
    QWidget* page = m_madePage;
    m_making.reset();
    m_madePage = nullptr;
    m_madeColumn = nullptr;
    placePage(step, page);
    makeAhead();
}

FirstRunChoices OnboardingScreen::choices() const
{
    // A page not built yet was never seen: its choices are the start values.
    FirstRunChoices c = m_hidden;
    c.onlineMode = m_onlineMode;
    c.installationContext = m_installPlace;
    if (m_tvdb)
        c.useTvdb = m_tvdb->isChecked();
    if (m_theme) {
        c.theme = onboarding_screen::value(m_theme);
        c.accentScheme = onboarding_screen::value(m_accent);
        c.colorPalette = onboarding_screen::value(m_palette);
        c.accessibilityPalette = onboarding_screen::value(m_accessibility);
    }
    if (m_preset) {
        c.namingPresetId = onboarding_screen::value(m_preset);
        c.tvFolderOrganisation = onboarding_screen::value(m_folders);
        c.capitalization = onboarding_screen::value(m_capitalization);
        c.multiEpTitleMode = onboarding_screen::value(m_titleMode);
    }
    if (m_crash) {
        c.crashReports = m_crash->isChecked();
        c.usageTelemetry = m_usage->isChecked();
    }
    if (m_trash) {
        c.trash = m_trash->isChecked();
        c.trashRetentionDays = m_retention->value();
    }
    return c;
}

void OnboardingScreen::setInstallPlace(const QString& place)
{
    m_installPlace = place;
    if (!m_singleMachine)
        return;
    m_singleMachine->setSelected(place == QLatin1String("single_machine"));
    m_separateDesktop->setSelected(place == QLatin1String("separate_desktop"));
    m_shareNote->setVisible(place == QLatin1String("separate_desktop"));
}

void OnboardingScreen::setOnlineMode(bool online)
{
    m_onlineMode = online;
    if (m_onlineCard) {
        m_onlineCard->setSelected(online);
        m_offlineCard->setSelected(!online);
        m_offlineNote->setVisible(!online);
    }
    if (m_updatesIntro)
        m_updatesIntro->setText(
            online
                ? QStringLiteral("Pelorin updates itself. It checks for a new version each time it starts and tells "
                                 "you when one is ready; you choose when to install it.")
                : QStringLiteral("Pelorin updates itself even in offline mode: it checks for a new version each time "
                                 "it starts and tells you when one is ready; you choose when to install it. Offline "
                                 "mode stops lookups and sync, not updates."));
    refreshFrame();
}

void OnboardingScreen::refreshNamingHints()
{
    const QString id = onboarding_screen::value(m_preset);
    const NamingPreset preset = namingPresetById(id).value_or(*namingPresetById(QStringLiteral("plex_standard")));
    m_presetDescription->setText(preset.description);
    m_exampleEpisode->setText(setupExampleEpisode(preset.format));
    m_exampleMovie->setText(setupExampleMovie(preset.format));
    m_folderHint->setText(setupFolderHint(preset.format, onboarding_screen::value(m_folders)));
    m_capitalizationHint->setText(setupCapitalizationHint(preset.format, onboarding_screen::value(m_capitalization)));
    m_titleModeHint->setText(setupMultiEpisodeHint(preset.format, onboarding_screen::value(m_titleMode)));
}

QString OnboardingScreen::counterText() const
{
    return m_counter->text();
}

void OnboardingScreen::goNext()
{
    if (m_busy)
        return;
    if (const std::optional<SetupStep> next = setupStepAfter(m_step, m_onlineMode)) {
        showStep(*next);
        return;
    }
    QPointer<OnboardingScreen> self(this);
    startWork([self]() -> QCoro::Task<> {
        if (self)
            co_await self->finish();
    });
}

void OnboardingScreen::goBack()
{
    if (m_busy)
        return;
    if (const std::optional<SetupStep> back = setupStepBefore(m_step, m_onlineMode))
        showStep(*back);
}

void OnboardingScreen::showStep(SetupStep step)
{
    m_step = step;
    ensurePage(step);
    m_pages->setCurrentIndex(int(step));
    refreshFrame();
    // The page "Next" leads to is made on the turns while this one is read,
    // so that the press only shows it.
    makeAhead();
}

void OnboardingScreen::refreshFrame()
{
    if (!m_pages || !m_next)
        return;
    const QList<SetupStep> steps = setupVisibleSteps(m_onlineMode);
    const bool last = !setupStepAfter(m_step, m_onlineMode);
    m_counter->setText(setupStepCounter(m_step, m_onlineMode));
    static_cast<onboarding_screen::StepDots*>(m_dots)->set(int(steps.size()), setupStepPosition(m_step, m_onlineMode));
    m_back->setText(m_step == SetupStep::welcome ? QStringLiteral("Skip") : QStringLiteral("Back"));
    m_next->setText(m_busy ? QString() : last ? QStringLiteral("Get started") : QStringLiteral("Next"));
    m_back->setEnabled(!m_busy);
    m_next->setEnabled(!m_busy);
    m_ring->setVisible(m_busy);
    m_ring->move((m_next->width() - m_ring->width()) / 2, (m_next->height() - m_ring->height()) / 2);
    if (m_releaseCard) {
        m_releaseCard->setSelected(m_channel == UpdateChannel::stable);
        m_betaCard->setSelected(m_channel == UpdateChannel::beta);
        m_betaNote->setVisible(m_channel == UpdateChannel::beta);
    }
}

void OnboardingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int available = width() - 32;
    m_column->setFixedWidth(std::min(available, std::clamp(int(available * 0.6), 560, 820)));
}

void OnboardingScreen::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    refreshFrame();
    emit busyChanged(busy);
}

QCoro::Task<> OnboardingScreen::finish()
{
    if (m_busy)
        co_return;
    setBusy(true);
    QPointer<OnboardingScreen> self(this);
    const FirstRunChoices picked = choices();
    AppSettings* settings = &m_settings;
    FirstRunLinks links = m_links.firstRun;
    PreferencesAccess* preferences = m_links.preferences;
    QString failure;
    try {
        co_await applyFirstRunChoices(*settings, links, picked);
        if (preferences)
            co_await SetupSettings::erasedAfterWrongAttempts.remove(*preferences);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure.isEmpty()) {
        if (self)
            self->setBusy(false);
        co_return;
    }
    // The error text only: a stack trace says nothing to the user or the log's reader.
    logTagged(QStringLiteral("OnboardingScreen"), QStringLiteral("finish failed: ") + failure);
    if (!self)
        co_return;
    self->setBusy(false);
    postAppNotice(self, QStringLiteral("Setup could not be completed"),
                  QStringLiteral("Try Finish again. If it keeps failing, restart PEL."), failure);
}

QCoro::Task<bool> OnboardingScreen::connectServer(QString kind, QString name, QString url, QString token)
{
    QPointer<OnboardingScreen> self(this);
    const auto addServer = m_peers.addServer;
    std::optional<QString> failure;
    try {
        co_await addServer(kind, name, url, token);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure)
        logLine(QStringLiteral("onboarding"), QStringLiteral("server connect failed: ") + *failure);
    if (!self)
        co_return !failure;
    auto* dismiss = new KitButton(QStringLiteral("Dismiss"));
    auto* bar = failure ? new NoticeBar(NoticeSeverity::Error, QStringLiteral("Could not connect"),
                                        withFriendlyErrorReason(QStringLiteral("Connection failed"), failure), dismiss)
                        : new NoticeBar(NoticeSeverity::Success, QStringLiteral("Server connected"),
                                        name + QStringLiteral(" (") + kind +
                                            QStringLiteral(") is ready. You can add more later from Settings."),
                                        dismiss);
    bar->setObjectName(QStringLiteral("serverConnectNotice"));
    NoticeOverlay* overlay = ScreenNotices(self, ScreenNotices::Host::Own).overlay();
    QPointer<NoticeBar> shown(bar);
    connect(dismiss, &QPushButton::clicked, bar, [overlay, shown] {
        if (shown)
            overlay->removeBar(shown);
    });
    overlay->showBar(bar, 8000);
    co_return !failure;
}

QCoro::Task<> OnboardingScreen::loadUpdateChannel()
{
    PreferencesAccess* preferences = m_links.preferences;
    if (!preferences)
        co_return;
    QPointer<OnboardingScreen> self(this);
    const UpdateChannel stored = co_await readUpdateChannel(*preferences);
    // A press on a card before the answer came wins.
    if (self && !m_channelTouched) {
        m_channel = stored;
        refreshFrame();
    }
}

QCoro::Task<> OnboardingScreen::switchUpdateChannel(UpdateChannel channel)
{
    m_channelTouched = true;
    if (channel == m_channel)
        co_return;
    m_channel = channel;
    refreshFrame();
    PreferencesAccess* preferences = m_links.preferences;
    std::function<QCoro::Task<>(UpdateChannel)> setChannel = m_peers.setChannel;
    try {
        if (preferences)
            co_await writeUpdateChannel(*preferences, channel);
        co_await setChannel(channel);
    } catch (...) {
        logLine(QStringLiteral("OnboardingScreen"),
                QStringLiteral("channel switch failed — ") + errorText(std::current_exception()));
    }
}

}  // namespace pel::app
