// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/steps/AbsentCollaborators.h"

#include "pipelines/run/PipelineExecutor.h"
#include "pipelines/steps/SortbayEnrichment.h"

#include "core/fs/MoveJournal.h"
#include "core/types/Failures.h"
#include "core/fs/PathLocks.h"

#include "core/guard/PathAccessGuard.h"
#include "core/notify/NotificationSink.h"
#include "naming/analysis/MetadataQueueAnalyser.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/naming/analysis/AnalysisHarness.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/naming/sortbay/FakeMetadataLookups.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

#include <QDir>

using namespace pel;
using namespace pel::analysistest;

namespace {

// The queue needs a sink to be built. This one drops each notification and finishes at once, so no
// test depends on what is announced.
class QuietSink : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

// The Sortbay's queue and lookup against the fake metadata service, and the
// pipeline enrichment over them.
struct Enrichment : AnalysisHarness {
    test::TempDir dir;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    MemoryPreferences preferences;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups queueLookups;
    NeverInPlace placement;
    QuietSink sink;
    // Member order matters from here on: the analyser and the queue are built from the members
    // above them, so those have to be declared first. Destruction runs the other way round, which
    // takes the enrichment down before the queue its callback uses.
    MetadataQueueItemAnalyser analyser{database(), preferences, client.get()};
    SortbayQueue queue{database(), guard, analyser, noContent, queueLookups, placement, sink};
    // The harness owns the database, but the enrichment and the executor take a shared pointer.
    // The empty deleter satisfies them without deleting the database a second time, so no copy of
    // this pointer may be used after the harness is gone.
    std::shared_ptr<db::AppDatabase> shared{&database(), [](db::AppDatabase*) {}};
    // The service callbacks read this flag and the pictures options at the time of the call, so a
    // test may change them after construction.
    bool chosenReadable = true;
    QStringList presetsAsked;
    std::optional<FileNamingOptions> pictures;  // none: the enrichment's own default
    std::unique_ptr<SortbayPipelineEnrichment> enrichment;

    Enrichment()
    {
        // The one allowed root is the "in" folder, where file() puts its files. It is created and
        // handed to the guard before the guard loads its roots, since the load reads them from
        // that source.
        roots->roots = {dir.filePath(QStringLiteral("in"))};
        QDir().mkpath(roots->roots.front());
        guard.setRootsSource(roots);
        await(guard.loadAllowedRoots());
        preferences.values.insert(QStringLiteral("use_tvdb"), true);
        SortbayQueueServices qs;
        qs.preferences = &preferences;
        queue.setServices(qs);
        // The canned answers cover one series with two episodes in season 1 and one film. A test
        // that expects a match has to use one of these titles in its file name.
        service.setSearch(QStringLiteral("Show Name"), Json::array({series(100, "Show Name", "2010")}));
        service.setSeries(100, seriesRecord("Show Name"));
        service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "The Second One"}}));
        service.setSearch(QStringLiteral("Film Title"), Json::array({film(7, "Film Title", 2004)}));

        SortbayEnrichmentServices s;
        s.database = shared;
        // The callbacks capture this, so the struct must stay where it was built: a copy or a move
        // would leave them pointing at the old object. Lookups go through the real queue, which
        // makes the stored rows those the Sortbay itself would have.
        s.enrichQueueItem = [this](qint64 id) { return queue.enrichItemNow(id); };
        // Each id asked for is recorded before it is resolved. Two ids are known; any other gives
        // no preset, which lets a test check what name results then.
        s.preset = [this](QString id) -> std::optional<PresetNaming> {
            presetsAsked << id;
            if (id == QLatin1String("plex_standard"))
                return PresetNaming{QStringLiteral("Plex"), QStringLiteral("Plex")};
            if (id == QLatin1String("scene"))
                return PresetNaming{QStringLiteral("Scene"), QStringLiteral("Plex")};
            return std::nullopt;
        };
        // No value stands for choices that could not be read, which is different from an empty
        // ChosenNames, where the user simply chose nothing. The first must stop the naming, the
        // second must not.
        s.chosenNames = [this]() -> QCoro::Task<std::optional<ChosenNames>> {
            if (!chosenReadable)
                co_return std::nullopt;
            co_return ChosenNames();
        };
        // Without options the callback throws, so tests that leave pictures unset also cover the
        // enrichment carrying on after a failure to read them.
        s.pictureNamingOptions = [this]() -> QCoro::Task<FileNamingOptions> {
            if (!pictures)
                throw std::runtime_error("no options");
            co_return FileNamingOptions(*pictures);
        };
        enrichment = std::make_unique<SortbayPipelineEnrichment>(std::move(s));
    }
    QString file(const QString& relative) { return dir.write(QStringLiteral("in/") + relative, "video"); }
    // Returns just the row. Tests that check the confidence call enrichForPipeline themselves,
    // because it is dropped here.
    db::MediaItem enrich(const QString& path, const QString& preset = QStringLiteral("plex_standard"),
                         std::optional<QString> kind = std::nullopt)
    {
        return await(enrichment->enrichForPipeline(path, preset, kind)).row;
    }
    QList<db::MediaItem> rows()
    {
        return await(database().selectRecords<db::MediaItem>(QStringLiteral("ORDER BY id")));
    }
    // Counts the actions the fake service has recorded so far. Tests compare it with an earlier
    // value or with 0 and so don't depend on how many requests one lookup takes.
    int lookups() const { return int(service.actions().size()); }
};

}  // namespace

// The first call finds no row for the path, looks the file up and then names it in a second pass
// that reuses the new match. Both passes leave a note in the row's log, and the checks follow them
// by row id.
TEST(PipelineEnrichment, AFreshFileIsLookedUpThenNamedUnderThePreset)
{
    Enrichment e;
    const QString path = e.file(QStringLiteral("Show.Name.S01E01.Pilot.mkv"));
    const db::MediaItem row = e.enrich(path);
    EXPECT_EQ(row.type, QStringLiteral("TV"));
    EXPECT_EQ(row.tvdbId, 100);
    EXPECT_EQ(row.newName, QStringLiteral("Show Name - S01E01 - Pilot.mkv"));
    EXPECT_FALSE(row.manualOverride);
    const QString log = row.matchDebugLog.value_or(QString());
    const qsizetype fresh = log.indexOf(QStringLiteral("\n[pipeline] fresh enrich into row ") +
                                        QString::number(row.id) + QStringLiteral(" (cached=null, status "));
    const qsizetype reused = log.indexOf(QStringLiteral("\n[pipeline] reused row ") + QString::number(row.id) +
                                         QStringLiteral(" (cached match, confidence "));
    EXPECT_NE(fresh, -1) << log.toStdString();
    // A missing reuse note gives -1, which is not greater than the position of the fresh one, so
    // this check covers both the presence of the note and its order.
    EXPECT_GT(reused, fresh);
    EXPECT_EQ(e.rows().size(), 1);

    // The matched row is reused: no second lookup, and the answer is not stored.
    const int asked = e.lookups();
    // The unknown preset resolves to nothing, yet the name comes out in the same form as before
    // instead of the call failing.
    const db::MediaItem again = e.enrich(path, QStringLiteral("no such preset"));
    EXPECT_EQ(e.lookups(), asked);
    EXPECT_EQ(again.newName, QStringLiteral("Show Name - S01E01 - Pilot.mkv"));
    EXPECT_TRUE(e.presetsAsked.contains(QStringLiteral("plex_standard")));
    EXPECT_TRUE(again.matchDebugLog->endsWith(QStringLiteral(")")));
    EXPECT_FALSE(e.rows().front().matchDebugLog.value_or(QString()).contains(QStringLiteral("[pipeline] reused")));

    // A kind that differs from the cached one looks the file up afresh, forced.
    const db::MediaItem forced = e.enrich(path, QStringLiteral("plex_standard"), QStringLiteral("Movie"));
    // The number after "cached=" equals the row's own id: the earlier match was found but not
    // accepted, and the new lookup went into that same row rather than a second one.
    EXPECT_TRUE(forced.matchDebugLog->contains(QStringLiteral("[pipeline] fresh enrich into row ") +
                                               QString::number(row.id) + QStringLiteral(" (cached=") +
                                               QString::number(row.id)));
    // The change of kind has to reach the database as well as the returned row. The override flag
    // marks the kind as imposed on the file, where the first lookup had left it unset.
    const db::MediaItem stored = e.rows().front();
    EXPECT_EQ(stored.type, QStringLiteral("Movie"));
    EXPECT_TRUE(stored.manualOverride);
    EXPECT_EQ(forced.type, QStringLiteral("Movie"));

    // Unreadable chosen names stop the reuse of a match.
    Enrichment u;
    // A separate world is used, so the film has no row yet and the failure can't come from
    // anything the steps above stored.
    const QString film = u.file(QStringLiteral("Film.Title.2004.mkv"));
    u.chosenReadable = false;
    EXPECT_THROW(u.enrich(film), NameChoicesUnavailable);
}

// A matched file is named as the Sortbay names it, a film with its year unless the user's naming leaves the year
// out, under the step's preset.
TEST(PipelineEnrichment, AMatchIsNamedAsTheSortbayNamesIt)
{
    struct Case {
        const char* fileName;
        const char* preset;
        bool includeYear;
        const char* expected;
        bool asTheSortbay;  // the Sortbay's own row, named in the user's (Plex) naming, proposes the same
    };
    // The film appears three times with the same file name, so the differences come from the
    // preset and the year setting alone: "Film Title (2004).mkv", the same without the year, and
    // the dotted scene form. The scene case is not compared with the Sortbay's row, as that row
    // follows the user's own naming.
    const QList<Case> cases{
        {"Film.Title.2004.720p.mkv", "plex_standard", true, "Film Title (2004).mkv", true},
        {"Film.Title.2004.720p.mkv", "plex_standard", false, "Film Title.mkv", true},
        {"Film.Title.2004.720p.mkv", "scene", true, "Film.Title.2004.mkv", false},
        {"Show.Name.S01E01.Pilot.mkv", "plex_standard", true, "Show Name - S01E01 - Pilot.mkv", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fileName) + " " + c.preset + (c.includeYear ? "" : " without the year"));
        // Each case gets its own database. With a shared one, the second film case could find the
        // row of the first and would no longer test a fresh lookup.
        Enrichment e;
        e.preferences.values.insert(QStringLiteral("movies_include_year"), c.includeYear);
        const QString path = e.file(QString::fromUtf8(c.fileName));
        const db::MediaItem row = e.enrich(path, QString::fromUtf8(c.preset));
        // Which id is set depends on the kind: the fake film carries a tmdbId, the series a
        // tvdbId.
        EXPECT_TRUE(row.tmdbId || row.tvdbId);
        EXPECT_EQ(row.newName, QString::fromUtf8(c.expected));
        if (c.asTheSortbay) {
            ASSERT_EQ(e.rows().size(), 1);
            EXPECT_EQ(e.rows().front().newName, row.newName);
        }
    }
}

// Reuse needs a match. With neither id set after the lookup there is nothing to reuse, so the call
// returns the unmatched row with the fresh note alone instead of trying again.
TEST(PipelineEnrichment, AFileNobodyKnowsReturnsAfterOnePass)
{
    Enrichment e;
    const QString path = e.file(QStringLiteral("holiday clip.mkv"));
    const db::MediaItem row = e.enrich(path);
    EXPECT_FALSE(row.tvdbId || row.tmdbId);
    EXPECT_TRUE(row.matchDebugLog->contains(QStringLiteral("[pipeline] fresh enrich")));
    EXPECT_FALSE(row.matchDebugLog->contains(QStringLiteral("[pipeline] reused")));
    // The note is the caller's to store.
    EXPECT_FALSE(e.rows().front().matchDebugLog.value_or(QString()).contains(QStringLiteral("[pipeline]")));
}

TEST(PipelineEnrichment, PhonePicturesAreNamedFromTheFileNeverLookedUp)
{
    Enrichment e;
    const QString clip = e.file(QStringLiteral("VID_20240105_101112.mp4"));
    // The caller asks for TV, but the file name marks a phone video and that decides: the row
    // becomes HomeVideo, is Ready at once, and no request goes out.
    const db::MediaItem row = e.enrich(clip, QStringLiteral("plex_standard"), QStringLiteral("TV"));
    EXPECT_EQ(e.lookups(), 0);
    EXPECT_EQ(row.type, QStringLiteral("HomeVideo"));
    EXPECT_EQ(row.status, QStringLiteral("Ready"));
    EXPECT_TRUE(row.newName && row.newName->startsWith(QStringLiteral("2024-01-05"))) << row.newName->toStdString();
    EXPECT_TRUE(
        row.matchDebugLog->endsWith(QStringLiteral("[pipeline] HomeVideo: named from the file, never looked up")));
    // Skipping the lookup does not mean skipping the database: the file still gets one stored row,
    // and the returned one is that row.
    ASSERT_EQ(e.rows().size(), 1);
    EXPECT_EQ(e.rows().front().id, row.id);
}

TEST(PipelineEnrichment, PicturesAndPhoneVideosTakeTheSortbaysPictureNaming)
{
    Enrichment e;
    // The options differ from each other in visible ways: VID_20240105_101112.mp4 has to begin
    // with the ISO date 2024-01-05 and end in " Family.mp4". The part between is left open by the
    // checks.
    FileNamingOptions options;
    options.appendDimensions = false;
    options.captureDateFormat = CaptureDateFormat::iso;
    options.appendText = QStringLiteral("Family");
    e.pictures = options;
    const QString clip = e.file(QStringLiteral("VID_20240105_101112.mp4"));
    const PipelineEnrichedRow video = await(e.enrichment->enrichForPipeline(clip, QStringLiteral("plex_standard"), {}));
    // A name taken from the file itself involves no guess between candidates, so the confidence is
    // full although nothing was looked up.
    EXPECT_EQ(video.confidence, 1.0);
    ASSERT_TRUE(video.row.newName);
    EXPECT_TRUE(video.row.newName->startsWith(QStringLiteral("2024-01-05"))) << video.row.newName->toStdString();
    EXPECT_TRUE(video.row.newName->endsWith(QStringLiteral(" Family.mp4"))) << video.row.newName->toStdString();

    // The picture has no date inside: its name carries the date, the text is appended.
    const QString photo = e.file(QStringLiteral("IMG_20230704_090000.jpg"));
    const db::MediaItem picture = e.enrich(photo);
    EXPECT_EQ(picture.type, QStringLiteral("Photo"));
    ASSERT_TRUE(picture.newName);
    EXPECT_TRUE(picture.newName->startsWith(QStringLiteral("2023-07-04"))) << picture.newName->toStdString();
    EXPECT_TRUE(picture.newName->endsWith(QStringLiteral(" Family.jpg"))) << picture.newName->toStdString();
    EXPECT_EQ(e.lookups(), 0);
}

TEST(PipelineEnrichment, AReusedMatchTakesItsConfidenceFromTheTitle)
{
    struct Case {
        const char* fileName;
        const char* candidates;
        std::optional<double> confidence;
    };
    // Series candidates carry their title under "name", films under "title", and both must be
    // understood. Without candidates, or with an empty list, the confidence is unknown, which is
    // kept apart from a low value.
    const QList<Case> cases{
        {"Show.Name.S01E01.mkv", R"([{"name": "Show Name"}, {"name": "Other"}])", 1.0},
        {"Film.Title.2004.mkv", R"([{"title": "Film Title"}])", 1.0},
        {"Show.Name.S01E01.mkv", nullptr, std::nullopt},
        {"Show.Name.S01E01.mkv", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        // The row exists in memory only. The confidence is worked out from its file name and
        // stored candidates, without the database or the service.
        db::MediaItem row;
        row.fileName = QString::fromUtf8(c.fileName);
        row.originalPath = QStringLiteral("/in/") + row.fileName;
        if (c.candidates)
            row.candidatesJson = QString::fromUtf8(c.candidates);
        EXPECT_EQ(titleConfidenceOf(row), c.confidence) << c.fileName << " " << (c.candidates ? c.candidates : "-");
    }
    db::MediaItem other;
    other.fileName = QStringLiteral("Show.Name.S01E01.mkv");
    other.originalPath = QStringLiteral("/in/Show.Name.S01E01.mkv");
    // A candidate that shares nothing with "Show Name" still gives a value, just a low one. That
    // tells a poor match from the cases above where nothing could be compared.
    other.candidatesJson = QStringLiteral(R"([{"name": "Entirely Unrelated Programme"}])");
    ASSERT_TRUE(titleConfidenceOf(other));
    EXPECT_LT(*titleConfidenceOf(other), 0.8);

    // The second pass of a fresh lookup reuses the match and hands its confidence on.
    Enrichment e;
    const QString path = e.file(QStringLiteral("Show.Name.S01E02.mkv"));
    const PipelineEnrichedRow enriched =
        await(e.enrichment->enrichForPipeline(path, QStringLiteral("plex_standard"), {}));
    EXPECT_EQ(enriched.row.tvdbId, 100);
    ASSERT_TRUE(enriched.confidence);
    EXPECT_DOUBLE_EQ(*enriched.confidence, 1.0);
}

TEST(PipelineEnrichment, TheLookupStepStoresOneRowWithTheNotes)
{
    Enrichment e;
    const QString path = e.file(QStringLiteral("Show.Name.S01E02.The.Second.One.mkv"));
    // Two unmatched rows for the same path are put in first, as the state the lookup step has to
    // tidy up.
    db::MediaItem extra;
    extra.originalPath = path;
    extra.fileName = QFileInfo(path).fileName();
    extra.extension = QStringLiteral(".mkv");
    extra.type = QStringLiteral("Unknown");
    extra.status = QStringLiteral("Pending");
    await(e.database().putMediaItem(extra));
    // With the id back at 0 the second put carries no reference to the first row, so it adds a
    // duplicate instead of updating it.
    extra.id = 0;
    await(e.database().putMediaItem(extra));
    PipelineStepServices services;
    services.database = e.shared;
    LookupStepAdapter lookup(services, *e.enrichment);
    PipelineStep step;
    step.kind = QStringLiteral("lookup");
    // The null token means the step cannot be cancelled here.
    EXPECT_EQ(await(lookup.run(StepContext{path, step, nullptr})), PipelineStepResult::succeeded());
    const QList<db::MediaItem> rows = e.rows();
    // Of the duplicates a single row is left, and it holds the match and the name. Its log also
    // contains the pipeline notes: the enrichment merely returns them, and it is the lookup step
    // that writes them to the database.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].tvdbId, 100);
    EXPECT_EQ(rows[0].newName, QStringLiteral("Show Name - S01E02 - The Second One.mkv"));
    EXPECT_TRUE(rows[0].matchDebugLog->contains(QStringLiteral("[pipeline] reused row")));
}

TEST(PipelineEnrichment, LookupRenameAndMoveCarryAFileIntoTheLibrary)
{
    Enrichment e;
    PathLockRegistry locks;
    MoveJournal journal(e.dir.filePath(QStringLiteral("journal")));
    db::LibraryRoot root;
    // The library lies beside the "in" folder, so the move really changes folders. Its type is TV
    // to fit the kind the lookup finds for the file.
    root.path = e.dir.filePath(QStringLiteral("library"));
    root.type = QStringLiteral("TV");
    QDir().mkpath(root.path);
    await(e.database().upsertLibraryRoot(root));
    PipelineStepServices services;
    services.database = e.shared;
    services.locks = &locks;
    services.journal = &journal;
    services.defaultNamingPreset = [] { return QStringLiteral("plex_standard"); };
    // Adapters are built for the subtitle steps too, so a collaborator must be supplied. No step
    // of this pipeline uses it.
    pipetest::NoModelSubtitleJobs subtitleJobs;
    PipelineExecutor executor(e.shared, pipelineStepAdapters(services, *e.enrichment, subtitleJobs));
    PipelineTemplate t;
    t.id = -1;
    t.name = QStringLiteral("Tidy");
    QList<PipelineStep> steps;
    // The order carries the data: the lookup stores the match and the proposed name, the rename
    // applies that name, and the move works on the renamed file.
    for (const char* kind : {"lookup", "rename", "move_to_library"}) {
        PipelineStep s;
        s.kind = QString::fromLatin1(kind);
        steps << s;
    }
    t.setSteps(steps);
    const QString path = e.file(QStringLiteral("Show.Name.S01E01.Pilot.mkv"));
    // A subtitle with the video's base name lies next to it, to show that companions follow the
    // video through both the rename and the move.
    e.dir.write(QStringLiteral("in/Show.Name.S01E01.Pilot.en.srt"), "1");

    const db::PipelineRun run = await(executor.run(t, path, QStringLiteral("Manual run")));
    EXPECT_EQ(run.status, QStringLiteral("succeeded")) << run.stepStatusesJson.toStdString();
    const QString placed = root.path + QStringLiteral("/Show Name/Season 01/Show Name - S01E01 - Pilot.mkv");
    EXPECT_TRUE(QFileInfo::exists(placed)) << run.stepStatusesJson.toStdString();
    // Cutting the 4 characters of ".mkv" leaves the video's new base name, so the subtitle is
    // expected as "Show Name - S01E01 - Pilot.en.srt" in the same season folder.
    EXPECT_TRUE(QFileInfo::exists(placed.chopped(4) + QStringLiteral(".en.srt")));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QList<db::TrackRecordEntry> entries =
        await(e.database().selectRecords<db::TrackRecordEntry>(QStringLiteral("ORDER BY id")));
    QStringList kinds;
    for (const db::TrackRecordEntry& entry : entries) {
        kinds << entry.changeType;
        EXPECT_EQ(entry.source, QStringLiteral("pipeline"));
    }
    // Two files through two changing steps make four entries: video and subtitle are both recorded
    // for the rename before either is recorded for the move. The lookup changes no file and adds
    // none.
    EXPECT_EQ(kinds, (QStringList{"pipeline_rename", "pipeline_rename", "pipeline_move", "pipeline_move"}));
    ASSERT_EQ(e.rows().size(), 1);
    // The row follows the file to its final place, so a later lookup by path finds it there and
    // not under the old name.
    EXPECT_EQ(e.rows().front().originalPath, placed);
}
