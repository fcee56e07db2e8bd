// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include "naming/engine/MediaFileName.h"

using namespace pel;

namespace {

MediaNameRequest episodeMediaFileName(const char* title, std::optional<int> s, std::optional<int> e,
                                      const char* epTitle = nullptr)
{
    MediaNameRequest r;
    r.title = QString::fromUtf8(title);
    r.season = s;
    r.episode = e;
    if (epTitle)
        r.episodeTitle = QString::fromUtf8(epTitle);
    r.extension = QStringLiteral(".mkv");
    return r;
}

MediaNameRequest filmMediaFileName(const char* title, const char* year = nullptr, const char* edition = nullptr)
{
    MediaNameRequest r;
    r.title = QString::fromUtf8(title);
    r.kind = QStringLiteral("Movie");
    if (year)
        r.year = QString::fromUtf8(year);
    if (edition)
        r.edition = QString::fromUtf8(edition);
    r.extension = QStringLiteral(".mkv");
    return r;
}

MediaNameRequest with(MediaNameRequest r, const char* format, const char* platform)
{
    r.format = QString::fromLatin1(format);
    r.platform = QString::fromLatin1(platform);
    return r;
}

}  // namespace

TEST(MediaFileName, PresetsAndPlatforms)
{
    struct Case {
        MediaNameRequest request;
        const char* expected;
    };
    auto ranged = [](MediaNameRequest r, std::optional<int> end) {
        r.episodeEnd = end;
        return r;
    };
    auto parted = [](MediaNameRequest r, int part) {
        r.part = part;
        return r;
    };
    const Case cases[] = {
        {episodeMediaFileName("Show Name", 1, 2, "Episode Title"), "Show Name - S01E02 - Episode Title.mkv"},
        {ranged(episodeMediaFileName("Show Name", 1, 1, "Episode Title"), 2),
         "Show Name - S01E01E02 - Episode Title.mkv"},
        {filmMediaFileName("Film Title", "2010", "Director's Cut"), "Film Title (2010) {edition-Director's Cut}.mkv"},
        {with(episodeMediaFileName("Show Name", 1, 2, "Episode Title"), "Scene", "Plex"),
         "Show.Name.S01E02.Episode.Title.mkv"},
        {with(filmMediaFileName("Film Title", "2010"), "Scene", "Plex"), "Film.Title.2010.mkv"},
        {with(filmMediaFileName("Film Title", "2010", "Extended"), "Scene", "Plex"), "Film.Title.2010.Extended.mkv"},
        {with(filmMediaFileName("Film Title", "2010", "Extended"), "Plex", "Jellyfin"),
         "Film Title (2010) - Extended.mkv"},
        // Windows preset: dots between parts, blanks kept inside words.
        {with(episodeMediaFileName("Show Name", 1, 2, "The End"), "Windows", "Plex"), "Show Name.S01E02.The End.mkv"},
        {with(ranged(episodeMediaFileName("Show", 1, 1), 3), "Plex", "Jellyfin"), "Show - S01E01-E03.mkv"},
        {with(ranged(episodeMediaFileName("Show", 1, 1), 3), "Plex", "Plex"), "Show - S01E01E02E03.mkv"},
        {with(ranged(episodeMediaFileName("Show", 1, std::nullopt), 3), "Plex", "Plex"), "Show - S01E01E02E03.mkv"},
        {ranged(episodeMediaFileName("Show", 1, 7), 7), "Show - S01E07.mkv"},
        {episodeMediaFileName("Show", std::nullopt, 7), "Show - S01E07.mkv"},
        {episodeMediaFileName("Show", 1, 100), "Show - S01E100.mkv"},
        {with(parted(episodeMediaFileName("Show", 1, 1, "Title"), 2), "Plex", "Jellyfin"),
         "Show - S01E01 - Part 2 - Title.mkv"},
        {with(parted(episodeMediaFileName("Show", 1, 1, "Title"), 2), "Plex", "Plex"), "Show - S01E01-pt2 - Title.mkv"},
        {with(parted(episodeMediaFileName("Show", 1, 1, "Title"), 2), "Scene", "Plex"), "Show.S01E01.Part2.Title.mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildMediaFileName(c.request), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(MediaFileName, ShowNameCleaningAndEpisodeTitles)
{
    struct Case {
        MediaNameRequest request;
        const char* expected;
    };
    MediaNameRequest movieWithMarker = filmMediaFileName("Show Name - E05");
    const Case cases[] = {
        {episodeMediaFileName("Show Name - E05", 1, 5), "Show Name - S01E05.mkv"},
        {episodeMediaFileName("Show.Name.S01E02", 1, 2), "Show.Name - S01E02.mkv"},
        {episodeMediaFileName("S01E02", 1, 2), "S01E02 - S01E02.mkv"},
        {movieWithMarker, "Show Name - E05.mkv"},
        {episodeMediaFileName("Show", 1, 3, "Show Name - E03"), "Show - S01E03.mkv"},
        {episodeMediaFileName("Show", 1, 3, "s01e03 part two"), "Show - S01E03.mkv"},
        {episodeMediaFileName("Show", 1, 3, "1234"), "Show - S01E03.mkv"},
        {episodeMediaFileName("Show", 1, 3, "Épisode"), "Show - S01E03 - Épisode.mkv"},
        {episodeMediaFileName("Show", 1, 3, "  "), "Show - S01E03.mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildMediaFileName(c.request), QString::fromUtf8(c.expected)) << c.expected;

    MediaNameRequest other = episodeMediaFileName("Show - E05", 1, 5);
    other.kind = QStringLiteral("Other");
    EXPECT_EQ(buildMediaFileName(other), QStringLiteral("Show - E05 - S01E05.mkv"));
}

TEST(MediaFileName, FilmsExtensionYearEdition)
{
    MediaNameRequest heat = filmMediaFileName("Heat.mkv");
    heat.extension = QStringLiteral(".MKV");
    EXPECT_EQ(buildMediaFileName(heat), QStringLiteral("Heat.mkv"));
    heat.year = QStringLiteral("1995");
    EXPECT_EQ(buildMediaFileName(heat), QStringLiteral("Heat.mkv (1995).MKV"));
    EXPECT_EQ(buildMediaFileName(filmMediaFileName("Heat", "", "")), QStringLiteral("Heat.mkv"));
    EXPECT_EQ(buildMediaFileName(with(filmMediaFileName("Con"), "Scene", "Plex")), QStringLiteral("Con_.mkv"));
}

TEST(MediaFileName, Capitalization)
{
    EXPECT_EQ(titleCaseForLanguage(QStringLiteral("der herr der ringe"), QStringLiteral("de-AT")),
              QStringLiteral("Der Herr der Ringe"));
    EXPECT_EQ(titleCaseForLanguage(QStringLiteral("the lord OF the rings"), QStringLiteral("xx")),
              QStringLiteral("The Lord of the Rings"));
    EXPECT_EQ(titleCaseForLanguage(QStringLiteral("mcDONALD")), QStringLiteral("McDONALD"));
    EXPECT_EQ(titleCaseForLanguage(QStringLiteral("a  b")), QStringLiteral("A  B"));
    EXPECT_EQ(applyWordCapitalization(QStringLiteral("Show Name"), QStringLiteral("Scene")),
              QStringLiteral("Show.Name"));
    EXPECT_EQ(applyWordCapitalization(QStringLiteral("Show Name"), QStringLiteral("Plex"), QStringLiteral("upper")),
              QStringLiteral("SHOW NAME"));
    EXPECT_EQ(applyWordCapitalization(QStringLiteral("Show Name"), QStringLiteral("Plex"), QStringLiteral("lower")),
              QStringLiteral("show name"));
    EXPECT_EQ(applyWordCapitalization(QString(), QStringLiteral("Plex")), QString());

    MediaNameRequest r = with(episodeMediaFileName("show  name", 1, 2, "the end of it"), "Scene", "Plex");
    r.capitalization = QStringLiteral("title_case");
    EXPECT_EQ(buildMediaFileName(r), QStringLiteral("Show.Name.S01E02.The.End.of.It.mkv"));

    struct KeyCase {
        const char* input;
        const char* key;
    };
    const KeyCase keys[] = {{"", "en"}, {"en-US", "en"}, {"pt_BR", "pt"}, {"-x", "-x"}, {"DE", "de"}};
    for (const auto& k : keys)
        EXPECT_EQ(smallWordLanguageKey(QString::fromLatin1(k.input)), QString::fromLatin1(k.key)) << k.input;
}

TEST(MediaFileName, ReservedDeviceNames)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"con.mkv", "con_.mkv"},  {"NUL", "NUL_"},   {"COM1 .x", "COM1_.x"},
        {"COM0.mkv", "COM0.mkv"}, {"lpt9", "lpt9_"}, {"Console.mkv", "Console.mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guardReservedDeviceName(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected)) << c.input;
}

TEST(MediaFileName, FromSettings)
{
    NamingSettings s;
    MediaNameFacts f;
    f.title = QStringLiteral("Heat");
    f.year = QStringLiteral("1995");
    f.extension = QStringLiteral(".mkv");
    EXPECT_EQ(buildMediaFileNameFromSettings(s, f), QStringLiteral("Heat (1995).mkv"));
    s.moviesIncludeYear = false;
    EXPECT_EQ(buildMediaFileNameFromSettings(s, f), QStringLiteral("Heat.mkv"));

    MediaNameFacts ep;
    ep.title = QStringLiteral("the show");
    ep.season = 1;
    ep.episode = 1;
    ep.episodeEnd = 2;
    ep.episodeTitle = QStringLiteral("pilot");
    ep.extension = QStringLiteral(".mkv");
    s.wordCapitalization = QStringLiteral("title_case");
    EXPECT_EQ(buildMediaFileNameFromSettings(s, ep), QStringLiteral("The Show - S01E01E02 - Pilot.mkv"));
    s.multiEpTitleMode = QStringLiteral("none");
    EXPECT_EQ(buildMediaFileNameFromSettings(s, ep), QStringLiteral("The Show - S01E01E02.mkv"));
    s.platform = QStringLiteral("Jellyfin");
    ep.part = 1;
    EXPECT_EQ(buildMediaFileNameFromSettings(s, ep), QStringLiteral("The Show - S01E01-E02 - Part 1.mkv"));
}

TEST(MediaFileName, EveryPreset)
{
    struct Preset {
        const char* name;
        const char* format;
        const char* platform;
        const char* episode;
        const char* film;
    };
    const Preset presets[] = {
        {"plex_standard", "Plex", "Plex", "Show Name - S01E01E02-pt1 - Pilot.mkv",
         "Film Title (2010) {edition-Extended}.mkv"},
        {"plex_dots", "Scene", "Plex", "Show.Name.S01E01E02.Part1.Pilot.mkv", "Film.Title.2010.Extended.mkv"},
        {"jellyfin", "Plex", "Jellyfin", "Show Name - S01E01-E02 - Part 1 - Pilot.mkv",
         "Film Title (2010) - Extended.mkv"},
        {"jellyfin_dots", "Scene", "Jellyfin", "Show.Name.S01E01-E02.Part1.Pilot.mkv", "Film.Title.2010.Extended.mkv"},
        {"emby", "Plex", "Emby", "Show Name - S01E01-E02 - Part 1 - Pilot.mkv", "Film Title (2010) - Extended.mkv"},
        {"kodi", "Plex", "Kodi", "Show Name - S01E01-E02 - Part 1 - Pilot.mkv", "Film Title (2010) - Extended.mkv"},
        {"scene", "Scene", "Plex", "Show.Name.S01E01E02.Part1.Pilot.mkv", "Film.Title.2010.Extended.mkv"},
        {"windows", "Windows", "Plex", "Show Name.S01E01E02-pt1.Pilot.mkv", "Film Title (2010) {edition-Extended}.mkv"},
    };
    for (const auto& p : presets) {
        MediaNameRequest ep = with(episodeMediaFileName("Show Name", 1, 1, "Pilot"), p.format, p.platform);
        ep.episodeEnd = 2;
        ep.part = 1;
        EXPECT_EQ(buildMediaFileName(ep), QString::fromUtf8(p.episode)) << p.name;
        EXPECT_EQ(buildMediaFileName(with(filmMediaFileName("Film Title", "2010", "Extended"), p.format, p.platform)),
                  QString::fromUtf8(p.film))
            << p.name;
    }
}
