// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/QualityAnalysis.h"
#include "library/probe/TrackInventoryLookup.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

using namespace pel;

namespace {

// Answers every probe with a fixed track text and counts the probes.
class ScriptedProbe final : public QualityAnalysisService {
public:
    // While this is unset, a probe returns a result without any track text.
    std::optional<QString> tracks;
    // Mutable because scoreFile is const and still has to count.
    mutable int probes = 0;
    QCoro::Task<QualityAnalysisResult> scoreFile(QString) const override
    {
        ++probes;
        QualityAnalysisResult r;
        r.tracksJson = tracks;
        co_return r;
    }
};

// The codec name serves as a marker: each source in the test gets its own, so the answer tells
// where an inventory came from.
TrackInventory oneAudioTrack(const char* codec)
{
    MediaTrack t;
    t.kind = QStringLiteral("audio");
    t.codec = QString::fromLatin1(codec);
    TrackInventory inv;
    inv.tracks << t;
    return inv;
}

}  // namespace

TEST(TrackInventoryLookup, StoredEpisodeThenFilmThenProbe)
{
    dbtest::StartupDatabase db;
    db::LibraryEpisode episode = dbtest::libraryEpisode(QStringLiteral("/lib/e.mkv"));
    episode.tracksJson = oneAudioTrack("aac").toJson();
    pel::test::await(db->upsertLibraryEpisode(episode));
    db::LibraryMovie film = dbtest::libraryMovie(QStringLiteral("/lib/f.mkv"));
    film.tracksJson = oneAudioTrack("dts").toJson();
    pel::test::await(db->upsertLibraryMovie(film));
    db::LibraryEpisode broken = dbtest::libraryEpisode(QStringLiteral("/lib/broken.mkv"));
    // The row exists but its text cannot be parsed, which is a different case from a path with no
    // row.
    broken.tracksJson = QStringLiteral("{not json");
    pel::test::await(db->upsertLibraryEpisode(broken));

    ScriptedProbe probe;
    probe.tracks = oneAudioTrack("opus").toJson();
    // Folds a missing and an empty inventory into the one answer none.
    auto codecOf = [&](const char* path) {
        const auto inv = pel::test::await(loadTrackInventoryForPath(*db, probe, QString::fromLatin1(path)));
        return inv && !inv->isEmpty() ? inv->tracks.front().codec : QStringLiteral("none");
    };
    EXPECT_EQ(codecOf("/lib/e.mkv"), QStringLiteral("aac"));
    EXPECT_EQ(codecOf("/lib/f.mkv"), QStringLiteral("dts"));
    // Both answers came from stored rows, so the probe must not have been asked.
    EXPECT_EQ(probe.probes, 0);
    EXPECT_EQ(codecOf("/lib/broken.mkv"), QStringLiteral("opus")) << "an unreadable stored inventory is probed";
    EXPECT_EQ(codecOf("/elsewhere.mkv"), QStringLiteral("opus"));
    // The same path now gives none, so the answer of the earlier probe was not kept for it.
    probe.tracks.reset();
    EXPECT_EQ(codecOf("/elsewhere.mkv"), QStringLiteral("none"));
}
