// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing a queued file with the version at its destination: the HDR words
// of stored rows, the verdict and the facts' texts, the stored fallback.
#include "naming/sortbay/VersionQuality.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pel;
using namespace pel::sortbay;

namespace {

// Builds measurement results by hand, starting from a bare result and setting just the facts a
// test needs, so that scoring, texts and fallback run without a real media file. Two results go
// into compareQualityScores, and the lead it returns is turned into the sentence for the user. The
// last test joins the parts: measureVersionQuality receives its probe and its library lookup as
// callables, here a fake probe and a real lookup on a test database. Library rows must be stored
// before that lookup runs.
QualityAnalysisResult qualityFacts(std::optional<int> height, std::optional<QString> codec)
{
    QualityAnalysisResult r = QualityAnalysisResult::bare(QStringLiteral("/x.mkv"));
    r.height = height;
    r.videoCodec = std::move(codec);
    return r;
}

}  // namespace

TEST(VersionQuality, HdrWordsOfStoredRows)
{
    struct Case {
        std::optional<QString> text;
        HdrFormat kind;
    };
    // Letter case does not matter, Dolby Vision is accepted with or without the underscore, and
    // HDR10+ may be written with the sign or as "plus". The whole text has to match: a trailing
    // space is not trimmed.
    const Case cases[] = {
        {std::nullopt, HdrFormat::none},
        {QStringLiteral("HDR10"), HdrFormat::hdr10},
        {QStringLiteral("hdr10plus"), HdrFormat::hdr10Plus},
        {QStringLiteral("HDR10+"), HdrFormat::hdr10Plus},
        {QStringLiteral("Dolby_Vision"), HdrFormat::dolbyVision},
        {QStringLiteral("DolbyVision"), HdrFormat::dolbyVision},
        {QStringLiteral("HLG"), HdrFormat::hlg},
        // No short form and no partial words.
        {QStringLiteral("DV"), HdrFormat::none},
        {QStringLiteral("hdr10 "), HdrFormat::none},
        {QString(), HdrFormat::none},
    };
    // The message uses a placeholder for a row without text, as there is no string to print.
    for (const Case& c : cases)
        EXPECT_EQ(hdrKindFromText(c.text), c.kind) << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(VersionQuality, VerdictFollowsTheScores)
{
    struct Case {
        QualityAnalysisResult mine, existing;
        QualityLead lead;
        const char* text;
    };
    // NaN compares false with every number, so a lead taken from it could fall to either side by
    // accident. With NaN on both sides the answer must be similar.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QualityAnalysisResult unreadable = qualityFacts(std::nullopt, std::nullopt);
    unreadable.bitsPerPixel = nan;
    // The rows cover a lead for each side and two ties. At 1080 lines, h264 and avc1 must come out
    // level, so the spelling of the codec name does not decide the verdict.
    const Case cases[] = {
        {qualityFacts(2160, QStringLiteral("hevc")), qualityFacts(1080, QStringLiteral("h264")), QualityLead::thisFile,
         "This file is better quality"},
        {qualityFacts(720, QStringLiteral("h264")), qualityFacts(1080, QStringLiteral("h264")), QualityLead::existing,
         "Existing file is better quality"},
        {qualityFacts(1080, QStringLiteral("h264")), qualityFacts(1080, QStringLiteral("avc1")), QualityLead::similar,
         "Files are similar quality"},
        {unreadable, unreadable, QualityLead::similar, "Files are similar quality"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareQualityScores(c.mine, c.existing), c.lead) << c.text;
        EXPECT_EQ(qualityLeadText(c.lead), QString::fromLatin1(c.text));
    }
}

TEST(VersionQuality, FactTextsShowQuestionMarksForTheUnknown)
{
    QualityAnalysisResult full = qualityFacts(2160, QStringLiteral("hevc"));
    // The shown resolution comes from this text, not from the height of 2160.
    full.resolution = QStringLiteral("4K");
    full.bitrateKbps = 2500;
    full.audioCodec = QStringLiteral("eac3");
    full.audioChannels = 6;
    // 3 * 1024 * 1024 is 3145728 bytes and must read "3.0 MB", so a megabyte is counted as 1024 *
    // 1024 bytes.
    full.sizeBytes = 3 * 1024 * 1024;
    const QualityFactTexts f = qualityFactTexts(full);
    EXPECT_EQ(f.resolution, QStringLiteral("4K"));
    EXPECT_EQ(f.codec, QStringLiteral("HEVC"));
    EXPECT_EQ(f.bitrate, QStringLiteral("2500 kbps"));
    EXPECT_EQ(f.audio, QStringLiteral("EAC3 6ch"));
    EXPECT_EQ(f.size, QStringLiteral("3.0 MB"));
    // The score is shown with one decimal. It pins the result for this set of facts, so a change
    // to the scoring can move it.
    EXPECT_EQ(f.score, QStringLiteral("41.6"));

    struct Case {
        std::optional<QString> codec;
        std::optional<int> channels;
        const char* audio;
    };
    // A missing half of the audio text is dropped together with the space between them: codec
    // alone gives "AAC", channels alone "2ch". The question mark appears when both are missing.
    for (const Case& c : {Case{QStringLiteral("aac"), std::nullopt, "AAC"}, Case{std::nullopt, 2, "2ch"},
                          Case{std::nullopt, std::nullopt, "?"}}) {
        QualityAnalysisResult r = QualityAnalysisResult::bare(QStringLiteral("/y.mkv"));
        r.audioCodec = c.codec;
        r.audioChannels = c.channels;
        EXPECT_EQ(qualityFactTexts(r).audio, QString::fromLatin1(c.audio));
    }
    const QualityFactTexts none = qualityFactTexts(QualityAnalysisResult::bare(QStringLiteral("/z.mkv")));
    for (const QString& t : {none.resolution, none.codec, none.bitrate, none.size})
        EXPECT_EQ(t, QStringLiteral("?"));
    // The score is the exception among the unknown facts: a bare result still gets a number, zero.
    EXPECT_EQ(none.score, QStringLiteral("0.0"));
}

TEST(VersionQuality, UnreadableDestinationIsJudgedFromItsLibraryRow)
{
    dbtest::StartupDatabase db;
    db::LibraryEpisode episode = dbtest::libraryEpisode(QStringLiteral("/tv/Show/S01E01.mkv"));
    episode.videoCodec = QStringLiteral("hevc");
    episode.resolution = QStringLiteral("3840x2160");
    episode.hdrFormat = QStringLiteral("Dolby_Vision");
    episode.audioChannels = 6;
    episode.fileSize = 1000;
    pel::test::await(db->upsertLibraryEpisode(episode));
    // A film row with a codec and little else shows that the lookup covers films as well as
    // episodes, and that a codec is enough for an answer.
    db::LibraryMovie film = dbtest::libraryMovie(QStringLiteral("/films/F.mkv"));
    film.videoCodec = QStringLiteral("av1");
    pel::test::await(db->upsertLibraryMovie(film));
    db::LibraryEpisode bare = dbtest::libraryEpisode(QStringLiteral("/tv/Show/S01E02.mkv"));
    pel::test::await(db->upsertLibraryEpisode(bare));

    const auto stored = pel::test::await(storedQualityForPath(*db, QStringLiteral("/tv/Show/S01E01.mkv")));
    // Stops the test when nothing was found, because the lines below dereference the optional.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->videoCodec, QStringLiteral("hevc"));
    // The stored text is handed on as it is and not shortened to a form such as "4K".
    EXPECT_EQ(stored->resolution, QStringLiteral("3840x2160"));
    EXPECT_EQ(stored->hdrFormat, HdrFormat::dolbyVision);
    EXPECT_EQ(stored->audioChannels, 6);
    EXPECT_EQ(stored->sizeBytes, 1000);
    // The row fills in the facts but yields no verdict of its own.
    EXPECT_EQ(stored->verdict, QualityVerdict::unknown);
    const auto fromFilm = pel::test::await(storedQualityForPath(*db, QStringLiteral("/films/F.mkv")));
    ASSERT_TRUE(fromFilm);
    EXPECT_EQ(fromFilm->videoCodec, QStringLiteral("av1"));
    // A row without a codec holds nothing to judge by.
    EXPECT_FALSE(pel::test::await(storedQualityForPath(*db, QStringLiteral("/tv/Show/S01E02.mkv"))));
    EXPECT_FALSE(pel::test::await(storedQualityForPath(*db, QStringLiteral("/nowhere.mkv"))));

    // The probe reads the queued file and nothing at the destination.
    QStringList measured;
    // The captures live in the lambda object and not in the coroutine frame, so the callable must
    // outlive each task it starts; as a named local it does. The path is taken by value, which
    // gives the coroutine its own copy.
    const QualityMeasure measure = [&measured](QString path) -> QCoro::Task<QualityAnalysisResult> {
        measured << path;
        QualityAnalysisResult r = QualityAnalysisResult::bare(path);
        // Paths outside /in/ come back without a codec, which is what sends the destination to its
        // library row.
        if (path.startsWith(QLatin1String("/in/")))
            r.videoCodec = QStringLiteral("h264");
        co_return r;
    };
    pel::db::AppDatabase* raw = db.database.get();
    // Captures a plain pointer, so db keeps ownership and has to outlive the lookup. The lambda is
    // no coroutine itself; it passes on the task it gets.
    const StoredQuality lookup = [raw](QString path) { return storedQualityForPath(*raw, std::move(path)); };
    const VersionQualityPair pair = pel::test::await(measureVersionQuality(
        measure, lookup, QStringLiteral("/in/S01E01.mkv"), QStringLiteral("/tv/Show/S01E01.mkv")));
    // Both files are measured, the queued one first. The library row is a fallback and does not
    // replace the attempt to read the destination.
    EXPECT_EQ(measured, (QStringList{QStringLiteral("/in/S01E01.mkv"), QStringLiteral("/tv/Show/S01E01.mkv")}));
    EXPECT_EQ(pair.mine.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(pair.existing.videoCodec, QStringLiteral("hevc"));
    // The existing side wins on stored facts: hevc at 3840x2160 against a queued file of which
    // just the h264 codec is known.
    EXPECT_EQ(compareQualityScores(pair.mine, pair.existing), QualityLead::existing);
    // Not in the library either: the empty measurement stays.
    const VersionQualityPair unknown = pel::test::await(
        measureVersionQuality(measure, lookup, QStringLiteral("/in/a.mkv"), QStringLiteral("/gone/a.mkv")));
    EXPECT_FALSE(unknown.existing.videoCodec);
    // The path shows that the probe's own result was kept, rather than a blank one put in its
    // place.
    EXPECT_EQ(unknown.existing.path, QStringLiteral("/gone/a.mkv"));
}
