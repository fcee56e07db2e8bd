// SPDX-License-Identifier: GPL-3.0-or-later
// The Tracks tab's state: plans for every file, what can be ticked, what
// shows and in which order, the texts over the list, and the library read.
#include "database/access/AppDatabase.h"
#include "media/transcode/TrackSurgeon.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace pel;

namespace {

// A null language and a bitrate of 0 leave their fields unset, which is how a test says a value is
// unknown. Rates are in bits per second: 640000 is 640 kb/s.
MediaTrack trackTrackSurgeonState(int index, const char* kind, const char* language, bool isDefault = false,
                                  qint64 bitrate = 0, const char* codec = "ac3")
{
    MediaTrack t;
    t.index = index;
    t.kind = QString::fromLatin1(kind);
    t.codec = QString::fromLatin1(codec);
    if (language)
        t.language = QString::fromLatin1(language);
    t.isDefault = isDefault;
    if (bitrate)
        t.bitrate = bitrate;
    return t;
}

// Mind the units: size is in bytes and kbps in thousands of bits per second, while the tracks
// carry plain bits per second.
TrackSurgeryCandidate candidate(const char* path, QList<MediaTrack> tracks, qint64 size = 0,
                                std::optional<int> kbps = std::nullopt)
{
    TrackSurgeryCandidate c;
    c.path = QString::fromLatin1(path);
    c.fileName = QFileInfo(c.path).fileName();
    c.size = size;
    c.bitrateKbps = kbps;
    c.inventory.tracks = std::move(tracks);
    return c;
}

constexpr qint64 kGb = 1073741824;

// A: drops 640 kb/s French audio of 2560 kb/s (a quarter of 1 GB);
// B: drops a PGS subtitle of unknown rate; C: refused; D: a flag-only fix;
// E: nothing to change.
TrackSurgeonState library()
{
    TrackSurgeonState s;
    // Bravo is given before Alpha so that a sorted list differs from the stored one. A test
    // reaches Charlie as candidates[2], so keep this order when adding files.
    s.setCandidates({
        candidate("/films/b/Bravo.mkv",
                  {trackTrackSurgeonState(1, "audio", "eng"),
                   trackTrackSurgeonState(2, "subtitle", "fre", false, 0, "hdmv_pgs_subtitle")},
                  kGb, 2000),
        candidate("/films/a/Alpha.mkv",
                  {trackTrackSurgeonState(1, "audio", "eng"), trackTrackSurgeonState(2, "audio", "fre", false, 640000)},
                  kGb, 2560),
        candidate("/films/c/Charlie.mkv",
                  {trackTrackSurgeonState(1, "audio", "ger"), trackTrackSurgeonState(2, "audio", "ger")}, kGb, 2000),
        candidate("/films/d/Delta.mkv",
                  {trackTrackSurgeonState(1, "audio", "eng"), trackTrackSurgeonState(2, "subtitle", "eng", true)}, kGb,
                  2000),
        candidate("/films/e/Echo.mkv", {trackTrackSurgeonState(1, "audio", "eng")}, kGb, 2000),
    });
    return s;
}

QStringList shownNames(const TrackSurgeonState& s)
{
    QStringList out;
    for (int i : s.visibleCandidates())
        out << s.candidates[i].shownName();
    return out;
}

TEST(TrackSurgeonState, KindsCountsAndWhatCanBeTicked)
{
    TrackSurgeonState s = library();
    // Charlie is refused and falls in none of the three counts, so they add up to 4 of the 5
    // files.
    EXPECT_EQ(s.withRemovalsCount(), 2);
    EXPECT_EQ(s.flagOnlyCount(), 1);
    EXPECT_EQ(s.nothingToChangeCount(), 1);
    const auto& refused = s.candidates[2];  // stored order is the order given
    ASSERT_TRUE(refused.plan && refused.plan->refusedReason);
    EXPECT_FALSE(s.isTrackCandidateSelectable(refused));
    // Alpha's 640 of 2560 kb/s gives 256 MB. Bravo's subtitle has no rate, so the total is a lower
    // bound with one file not known.
    EXPECT_EQ(s.summaryLine(),
              QStringLiteral("2 of 5 files have tracks to remove · at least 256 MB freed (1 not known)"));

    // Hidden by the filter, still ticked; flag-only fixes never.
    s.filterText = QStringLiteral("  ALPHA ");
    // The filter ignores case and surrounding blanks.
    EXPECT_EQ(shownNames(s), (QStringList{QStringLiteral("Alpha.mkv")}));
    EXPECT_FALSE(s.allThatChangeSelected());
    s.toggleSelectAllThatChange();
    EXPECT_EQ(s.selection, (QSet<QString>{QStringLiteral("/films/a/Alpha.mkv"), QStringLiteral("/films/b/Bravo.mkv")}));
    EXPECT_TRUE(s.allThatChangeSelected());
    EXPECT_EQ(s.summaryLine(),
              QStringLiteral("2 of 5 files have tracks to remove · at least 256 MB freed (1 not known) "
                             "· selected: frees at least 256 MB"));

    s.setShowFlagOnlyFixes(true);
    s.selection.insert(QStringLiteral("/films/d/Delta.mkv"));
    // Alpha, Bravo and Delta: the filter still shows Alpha alone, yet it does not narrow what
    // runs.
    EXPECT_EQ(s.runTargets().size(), 3);
    // Unlike the text filter, hiding the flag-only fixes also unticks them, so Delta leaves the
    // selection.
    s.setShowFlagOnlyFixes(false);
    EXPECT_FALSE(s.selection.contains(QStringLiteral("/films/d/Delta.mkv")));
    s.toggleSelectAllThatChange();
    EXPECT_TRUE(s.selection.isEmpty());

    // A rule change that leaves Bravo with nothing to drop unticks it.
    s.toggleSelectAllThatChange();
    s.keepSubtitleLanguages << QStringLiteral("fre");
    // Appending to a keep list changes no plan until this call, which also prunes the selection.
    // Bravo's French subtitle is now kept, while Alpha still drops its French audio: audio has a
    // list of its own.
    s.recomputeTrackPlans();
    EXPECT_EQ(s.selection, (QSet<QString>{QStringLiteral("/films/a/Alpha.mkv")}));
}

TEST(TrackSurgeonState, VisibleListAndItsOrder)
{
    TrackSurgeonState s = library();
    // Unknown estimates come after every known one; ties by name.
    EXPECT_EQ(shownNames(s),
              (QStringList{QStringLiteral("Alpha.mkv"), QStringLiteral("Charlie.mkv"), QStringLiteral("Bravo.mkv")}));
    s.sort = TrackSurgeonSort::name;
    s.showNothingToChange = true;
    // This switch goes through a setter, unlike the plain field above, because turning it off has
    // to untick files as well.
    s.setShowFlagOnlyFixes(true);
    EXPECT_EQ(shownNames(s),
              (QStringList{QStringLiteral("Alpha.mkv"), QStringLiteral("Bravo.mkv"), QStringLiteral("Charlie.mkv"),
                           QStringLiteral("Delta.mkv"), QStringLiteral("Echo.mkv")}));
    s.sort = TrackSurgeonSort::dropped;
    EXPECT_EQ(shownNames(s).mid(0, 2), (QStringList{QStringLiteral("Alpha.mkv"), QStringLiteral("Bravo.mkv")}));
}

TEST(TrackSurgeonState, LowSavingWarningAndLanguageOptions)
{
    TrackSurgeonState s;
    // 500 KB freed of 10 GB: a text-heavy selection.
    const qint64 size = 10 * kGb;
    // The dropped Japanese track takes 477 of the file's 10,000,000 bits per second. Of 10 GB that
    // is 10737418240 × 477 / 10000000, about 512175 bytes or 500 KB.
    s.setCandidates(
        {candidate("/tv/Show.mkv",
                   {trackTrackSurgeonState(1, "audio", "eng"), trackTrackSurgeonState(2, "audio", "jpn", false, 477)},
                   size, 10000)});
    s.toggleSelectAllThatChange();
    const std::optional<QString> warning = s.lowSavingWarning();
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(warning->startsWith(QStringLiteral("The selection frees under 1 MB of 10.00 GB.")));

    // Here 256 MB of 2 GB is known to go, with Bravo's unknown share on top, so no warning is due.
    TrackSurgeonState unknown = library();
    unknown.toggleSelectAllThatChange();
    EXPECT_FALSE(unknown.lowSavingWarning().has_value());

    TrackSurgeonState langs;
    langs.keepAudioLanguages = {QStringLiteral("kor")};
    langs.setCandidates({candidate(
        "/x.mkv", {trackTrackSurgeonState(1, "audio", "jpn"), trackTrackSurgeonState(2, "audio", "fre"),
                   trackTrackSurgeonState(3, "audio", "jpn"), trackTrackSurgeonState(4, "subtitle", "spa")})});
    // Languages on more tracks come first: jpn is on two, fre on one. No audio track has eng or
    // kor; kor is offered because it is in the keep list, and English sorts before Korean.
    EXPECT_EQ(langs.trackLanguageOptions(QStringLiteral("audio")),
              (QStringList{"jpn", "fre", "eng", "kor"}));  // then by English name
    EXPECT_EQ(langs.trackLanguageOptions(QStringLiteral("subtitle")), (QStringList{"spa", "eng"}));
}

TEST(TrackSurgeonState, NoticeTexts)
{
    EXPECT_EQ(trackSurgeryQueuedTitle(1), QStringLiteral("Queued 1 file for Dazev Avezizi"));
    EXPECT_EQ(trackSurgeryQueuedTitle(0), QStringLiteral("Queued 0 files for Dazev Avezizi"));
    // An empty list gives no text at all rather than an empty one, so a caller can tell that there
    // is nothing to show.
    EXPECT_FALSE(trackSurgeryFailuresText({}).has_value());
    EXPECT_EQ(trackSurgeryFailuresText({QStringLiteral("A.mkv"), QStringLiteral("B.mkv")}),
              QStringLiteral("Could not queue: A.mkv, B.mkv."));
}

TEST(TrackSurgeonState, ReadsEpisodesAndFilmsWithReadableInventories)
{
    dbtest::StartupDatabase database;
    TrackInventory inv;
    inv.tracks = {trackTrackSurgeonState(1, "audio", "eng")};
    // Waits for each write, so the rows are in place before the read below. Only episodes get a
    // size and a rate, and their stored name is upper-cased to differ from the path.
    auto add = [&](const QString& path, std::optional<QString> tracks, bool episode) {
        if (episode) {
            db::LibraryEpisode e;
            e.filePath = path;
            e.fileName = QFileInfo(path).fileName().toUpper();
            e.extension = QStringLiteral("mkv");
            e.tracksJson = tracks;
            e.fileSize = 1234;
            e.bitrateKbps = 900;
            test::await(database->upsertLibraryEpisode(e));
        } else {
            db::LibraryMovie m;
            m.filePath = path;
            m.fileName = QFileInfo(path).fileName();
            m.extension = QStringLiteral("mkv");
            m.tracksJson = tracks;
            test::await(database->upsertLibraryMovie(m));
        }
    };
    add(QStringLiteral("/tv/b.mkv"), inv.toJson(), true);
    // Three of the five rows must be left out: one without an inventory, one whose text is not
    // JSON, and one whose inventory has no tracks.
    add(QStringLiteral("/tv/none.mkv"), std::nullopt, true);
    add(QStringLiteral("/films/A.mkv"), inv.toJson(), false);
    add(QStringLiteral("/films/broken.mkv"), QStringLiteral("{not json"), false);
    add(QStringLiteral("/films/empty.mkv"), TrackInventory{}.toJson(), false);
    const QList<TrackSurgeryCandidate> got = test::await(readTrackSurgeryCandidates(*database));
    ASSERT_EQ(got.size(), 2);
    // The film leads although the episode was written first. Its row was given no size or rate,
    // which read as 0 and as unknown.
    EXPECT_EQ(got[0].path, QStringLiteral("/films/A.mkv"));
    EXPECT_EQ(got[0].size, 0);
    EXPECT_FALSE(got[0].bitrateKbps.has_value());
    EXPECT_EQ(got[1].path, QStringLiteral("/tv/b.mkv"));
    EXPECT_EQ(got[1].size, 1234);
    EXPECT_EQ(got[1].bitrateKbps, 900);
    // The stored name is shown, not one cut from the path, which would be b.mkv.
    EXPECT_EQ(got[1].shownName(), QStringLiteral("B.MKV"));
}

}  // namespace
