// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/SetupSteps.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using S = SetupStep;

TEST(SetupSteps, OfflineLeavesOutTheOnlinePages)
{
    EXPECT_EQ(setupVisibleSteps(true).size(), 11);
    EXPECT_EQ(setupVisibleSteps(false), (QList<S>{S::welcome, S::installPlace, S::searchMode, S::platformNaming,
                                                  S::appearance, S::diagnostics, S::deleting, S::updates, S::finish}));
}

TEST(SetupSteps, NextBackAndCounter)
{
    struct Case {
        S step;
        bool online;
        std::optional<S> next;
        std::optional<S> back;
        const char* counter;
    };
    const Case cases[] = {
        {S::welcome, true, S::installPlace, std::nullopt, "Step 1 of 11"},
        {S::welcome, false, S::installPlace, std::nullopt, "Step 1 of 9"},
        {S::searchMode, true, S::onlineOptions, S::installPlace, "Step 3 of 11"},
        {S::searchMode, false, S::platformNaming, S::installPlace, "Step 3 of 9"},
        {S::platformNaming, false, S::appearance, S::searchMode, "Step 4 of 9"},
        {S::platformNaming, true, S::appearance, S::mediaServer, "Step 6 of 11"},
        {S::finish, true, std::nullopt, S::updates, "Step 11 of 11"},
        {S::finish, false, std::nullopt, S::updates, "Step 9 of 9"},
        // A page left out while shown (the mode changed behind it) leads on from
        // the visible page before it.
        {S::onlineOptions, false, S::platformNaming, S::searchMode, "Step 3 of 9"},
    };
    for (const Case& c : cases) {
        const QString label = setupStepHeading(c.step) + (c.online ? " online" : " offline");
        EXPECT_EQ(setupStepAfter(c.step, c.online), c.next) << label.toStdString();
        EXPECT_EQ(setupStepBefore(c.step, c.online), c.back) << label.toStdString();
        EXPECT_EQ(setupStepCounter(c.step, c.online), QString::fromUtf8(c.counter)) << label.toStdString();
    }
}

TEST(SetupSteps, NamingExamplesAndHintsFollowTheFormat)
{
    struct Case {
        QString actual;
        const char* expected;
    };
    const QString films = QStringLiteral(
        "\nFilms stay in their folder; Settings → Naming sets a layout for films, such as genre folders.");
    const Case cases[] = {
        {setupExampleEpisode("Windows"), "Example Show S01E02 Episode Title.mkv"},
        {setupExampleEpisode("Scene"), "example.show.S01E02.episode.title.mkv"},
        {setupExampleEpisode("Plex"), "Example Show - S01E02 - Episode Title.mkv"},
        {setupExampleMovie("Windows"), "Example Movie (2024).mkv"},
        {setupExampleMovie("Scene"), "example.movie.2024.mkv"},
        {setupFolderHint("Plex", "Show"), "e.g. Show Name/Show Name - S01E01.mkv"},
        {setupFolderHint("Scene", "Season"), "e.g. Show.Name/Season 01/Show.Name.S01E01.mkv"},
        {setupFolderHint("Windows", "Season"), "e.g. Show Name/Season 01/Show Name - S01E01.mkv"},
        {setupFolderHint("Plex", "None"), "Files stay in their current folder."},
        {setupCapitalizationHint("Plex", "title_case"), "e.g. The Grand Adventure (smart title case)"},
        {setupCapitalizationHint("Scene", "title_case"), "e.g. The.Grand.Adventure (smart title case)"},
        {setupCapitalizationHint("Plex", "upper"), "e.g. THE GRAND ADVENTURE (all uppercase)"},
        {setupCapitalizationHint("Plex", "lower"), "e.g. the grand adventure (all lowercase)"},
        {setupCapitalizationHint("Plex", "as_matched"), "e.g. The Grand Adventure (keeps API casing)"},
        {setupMultiEpisodeHint("Plex", "first"), "e.g. Show - S03E10-E11 - Storm Rising.mp4"},
        {setupMultiEpisodeHint("Plex", "all"), "e.g. Show - S03E10-E11 - Storm Rising & Calm Before.mp4"},
        {setupMultiEpisodeHint("Plex", "none"), "e.g. Show - S03E10-E11.mp4"},
        {setupMultiEpisodeHint("Windows", "first"), "e.g. Show - S03E10-E11 - Storm Rising.mp4"},
        {setupMultiEpisodeHint("Scene", "all"), "e.g. Show.S03E10-E11.Storm.Rising.&.Calm.Before.mp4"},
    };
    for (const Case& c : cases) {
        QString actual = c.actual;
        if (actual.endsWith(films))
            actual.chop(films.size());
        EXPECT_EQ(actual, QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(setupFolderHint("Plex", "None").endsWith(films));
}

}  // namespace
}  // namespace pel

#include "views/setup/SetupAppearance.h"

namespace pel {
namespace {

TEST(SetupAppearance, CustomAccentContrastAgainstBothBackgrounds)
{
    const ColorF fallback = ColorF::fromArgb32(kSetupFallbackAccent);
    const SetupAccentContrast dark = setupAccentContrast(fallback, ColorF::fromHex(QStringLiteral("#1F1F21")),
                                                         ColorF::fromHex(QStringLiteral("#252528")));
    EXPECT_TRUE(dark.acceptable);
    EXPECT_EQ(dark.text, QStringLiteral("Contrast OK — 3.4:1."));
    const SetupAccentContrast white =
        setupAccentContrast(ColorF::fromHex(QStringLiteral("#FFFFFF")), ColorF::fromHex(QStringLiteral("#F3F3F3")),
                            ColorF::fromHex(QStringLiteral("#FBFBFB")));
    EXPECT_FALSE(white.acceptable);
    EXPECT_TRUE(white.text.startsWith(QStringLiteral("Low contrast — ")));
    EXPECT_TRUE(white.text.endsWith(QStringLiteral(":1. Accent UI may be hard to see.")));
    // Passing against one background but not the other is low, with the lower ratio.
    const ColorF grey = ColorF::fromHex(QStringLiteral("#777777"));
    const SetupAccentContrast mixed = setupAccentContrast(grey, ColorF::fromHex(QStringLiteral("#000000")),
                                                          ColorF::fromHex(QStringLiteral("#555555")));
    EXPECT_FALSE(mixed.acceptable);
    EXPECT_NEAR(mixed.ratio, setupContrastRatio(grey, ColorF::fromHex(QStringLiteral("#555555"))), 1e-9);
}

}  // namespace
}  // namespace pel
