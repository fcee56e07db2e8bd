// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingNamingPage.h"

#include "views/setup/SetupAppearance.h"
#include "views/setup/SetupSteps.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::addLabelled;
using onboarding_screen::choiceBox;
using onboarding_screen::text;

// Lets the user pick a naming preset and three renaming options, and shows what they lead to.
// makePart() builds four combo boxes and the labels below them in one call; fill() and read() then
// move the chosen values between the boxes and the choices. A change in one of the boxes runs
// refreshHints(), which works out the description, examples and hints afresh from what the boxes
// show. No text is cached, so the boxes are the only state to keep right.
bool OnboardingNamingPage::makePart(int)
{
    QVBoxLayout* col = column();
    onboarding_screen::addHead(col, QStringLiteral("copy"), setupStepHeading(SetupStep::platformNaming),
                               QStringLiteral("Choose your media server and how you want files renamed."));
    QList<std::pair<QString, QString>> presets;
    // The pairs hold the stored value first and the shown label second, as in the fixed lists
    // further down. The label can be reworded freely, but the id is what read() saves.
    for (const NamingPreset& preset : namingPresetCatalogue())
        presets.append({preset.id, preset.label});
    m_preset = choiceBox(presets, this);
    m_presetDescription = text(QString(), 11, TextTone::Secondary);
    col->addWidget(text(QStringLiteral("Platform & naming preset:"), 13, TextTone::Primary, QFont::DemiBold));
    col->addWidget(m_preset);
    col->addWidget(m_presetDescription);
    col->addSpacing(6);
    auto* examples = new QFrame(this);
    examples->setObjectName(QStringLiteral("setupExamples"));
    examples->setFrameShape(QFrame::StyledPanel);
    auto* exampleCol = new QVBoxLayout(examples);
    exampleCol->setContentsMargins(10, 10, 10, 10);
    m_exampleEpisode = text(QString(), 12);
    m_exampleMovie = text(QString(), 12);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size, so the 12 pixels have to be set again before it
    // replaces the font from text().
    mono.setPixelSize(12);
    m_exampleEpisode->setFont(mono);
    m_exampleMovie->setFont(mono);
    exampleCol->addWidget(text(QStringLiteral("Example episode:"), 11, TextTone::Secondary));
    exampleCol->addWidget(m_exampleEpisode);
    exampleCol->addWidget(text(QStringLiteral("Example movie:"), 11, TextTone::Secondary));
    exampleCol->addWidget(m_exampleMovie);
    col->addWidget(examples);
    col->addSpacing(12);

    // The first strings are saved in the choices and handed to setupFolderHint(), so changing one
    // affects stored settings as well as this page.
    m_folders = choiceBox({{QStringLiteral("None"), QStringLiteral("Rename only (keep in same folder)")},
                           {QStringLiteral("Show"), QStringLiteral("Organize by show folder")},
                           {QStringLiteral("Season"), QStringLiteral("Organize by show + season folders")}},
                          this);
    m_capitalization = choiceBox({{QStringLiteral("as_matched"), QStringLiteral("As matched (from API)")},
                                  {QStringLiteral("title_case"), QStringLiteral("Title Case")},
                                  {QStringLiteral("upper"), QStringLiteral("ALL UPPERCASE")},
                                  {QStringLiteral("lower"), QStringLiteral("all lowercase")}},
                                 this);
    m_titleMode = choiceBox({{QStringLiteral("first"), QStringLiteral("First episode title only")},
                             {QStringLiteral("all"), QStringLiteral("All episode titles")},
                             {QStringLiteral("none"), QStringLiteral("No episode title")}},
                            this);
    m_folderHint = text(QString(), 11, TextTone::Muted);
    m_capitalizationHint = text(QString(), 11, TextTone::Muted);
    m_titleModeHint = text(QString(), 11, TextTone::Muted);
    addLabelled(col, QStringLiteral("Folder organization:"), m_folders, m_folderHint);
    addLabelled(col, QStringLiteral("Word capitalization:"), m_capitalization, m_capitalizationHint);
    addLabelled(col, QStringLiteral("Multi-episode title in filename:"), m_titleMode, m_titleModeHint);
    // Connected only once all boxes and hint labels exist, because refreshHints() reads and writes
    // them all whichever box changed. Adding the items earlier therefore can't set it off. The
    // slot takes no argument, so Qt drops the new index.
    for (QComboBox* box : {m_preset, m_folders, m_capitalization, m_titleMode})
        connect(box, &QComboBox::currentIndexChanged, this, &OnboardingNamingPage::refreshHints);
    col->addStretch(1);
    return true;
}

// Each selection that changes a box runs refreshHints() while later boxes still show old values.
void OnboardingNamingPage::fill(const FirstRunChoices& c)
{
    onboarding_screen::select(m_preset, c.namingPresetId);
    onboarding_screen::select(m_folders, c.tvFolderOrganisation);
    onboarding_screen::select(m_capitalization, c.capitalization);
    onboarding_screen::select(m_titleMode, c.multiEpTitleMode);
    // Settles the hints once all four boxes are set, and fills them when no index changed and so
    // no signal came.
    refreshHints();
}

// Replaces the four naming fields with the boxes' stored values, not their labels; the other
// choices stay untouched.
void OnboardingNamingPage::read(FirstRunChoices& c) const
{
    c.namingPresetId = onboarding_screen::value(m_preset);
    c.tvFolderOrganisation = onboarding_screen::value(m_folders);
    c.capitalization = onboarding_screen::value(m_capitalization);
    c.multiEpTitleMode = onboarding_screen::value(m_titleMode);
}

void OnboardingNamingPage::refreshHints()
{
    const QString id = onboarding_screen::value(m_preset);
    // An id that isn't in the catalogue falls back to "plex_standard" for the texts, while the box
    // keeps its value. The argument of value_or() is evaluated on every call, even when the id is
    // found, so "plex_standard" must stay in the catalogue: dereferencing an empty optional is
    // undefined.
    const NamingPreset preset = namingPresetById(id).value_or(*namingPresetById(QStringLiteral("plex_standard")));
    m_presetDescription->setText(preset.description);
    m_exampleEpisode->setText(setupExampleEpisode(preset.format));
    m_exampleMovie->setText(setupExampleMovie(preset.format));
    // Each hint combines the preset's format with its own box, so a new preset changes all three
    // even if the other boxes stay put. The examples above depend on the format alone.
    m_folderHint->setText(setupFolderHint(preset.format, onboarding_screen::value(m_folders)));
    m_capitalizationHint->setText(setupCapitalizationHint(preset.format, onboarding_screen::value(m_capitalization)));
    m_titleModeHint->setText(setupMultiEpisodeHint(preset.format, onboarding_screen::value(m_titleMode)));
}

}  // namespace pel::app
