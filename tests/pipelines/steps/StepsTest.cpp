// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/steps/AbsentCollaborators.h"
#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/run/PipelineExecutor.h"
#include "pipelines/steps/AutoAccept.h"
#include "pipelines/steps/StepKinds.h"
#include "pipelines/steps/SubtitleStep.h"

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/types/Failures.h"
#include "database/schema/Records.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/rules/RenameProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

// The extension is the part after the last dot, with its dot: "Show.S01E01.mkv" gives ".mkv".
// Tests that hand the row to PreparedEnrichment may pass an empty path, since path and name are
// filled in there.
db::MediaItem queueRow(const QString& path, const QString& type, const QString& status)
{
    db::MediaItem r;
    r.originalPath = path;
    r.fileName = QFileInfo(path).fileName();
    r.extension = QLatin1Char('.') + QFileInfo(path).suffix();
    r.type = type;
    r.status = status;
    return r;
}

// A library in a temporary folder with the services the steps use.
struct Steps {
    // Declared first because the journal's folder lies inside its temporary directory, and
    // destroyed last, after everything that uses the database.
    PipelineDb db;
    PathLockRegistry locks;
    MoveJournal journal{db.dir.filePath(QStringLiteral("journal"))};
    PipelineStepServices services;
    pipetest::UnaskedEnrichment noLookup;
    pipetest::NoModelSubtitleJobs subtitleJobs;
    QList<db::ServerConnectionRow> asked;
    QSet<QString> answering;  // server names that answer a rescan

    // The services keep pointers to this object's locks and journal, and the rescan lambda
    // captures this, so a Steps must stay where it was built.
    Steps()
    {
        services.database = db.database;
        services.locks = &locks;
        services.journal = &journal;
        services.defaultNamingPreset = [] { return QStringLiteral("plex_standard"); };
        // Stands in for the network: it notes who was asked and answers from the set of names. The
        // row is taken by value, so the coroutine holds its own copy.
        services.refreshSingleServer = [this](db::ServerConnectionRow row) -> QCoro::Task<bool> {
            asked << row;
            co_return answering.contains(row.name);
        };
    }
    QString file(const QString& relative) { return db.dir.write(relative, "video"); }
    // Only builds the path and creates nothing, so it also serves for targets and for files that
    // must not exist.
    QString path(const QString& relative) { return db.dir.filePath(relative); }
    // Makes the folder on disk as well as the database row, and returns the row's id for use in a
    // step's settings.
    qint64 root(const QString& relative, const QString& type)
    {
        db::LibraryRoot r;
        r.path = path(relative);
        r.type = type;
        QDir().mkpath(r.path);
        return db.wait(db.database->upsertLibraryRoot(r));
    }
    qint64 queue(db::MediaItem row) { return db.wait(db.database->putMediaItem(row)); }
    qint64 server(const QString& name)
    {
        db::ServerConnectionRow s;
        s.serverType = QStringLiteral("jellyfin");
        s.name = name;
        s.url = QStringLiteral("http://127.0.0.1:1");
        s.tokenKey = QStringLiteral("k-") + name;
        return db.wait(db.database->upsertServerConnection(s));
    }
    // Stores a profile with a single rule and returns its id, which is what a regex_rename step
    // refers to.
    qint64 profile(const QString& pattern, const QString& replacement)
    {
        RenameProfile p;
        p.name = QStringLiteral("Clean");
        RenameRule rule;
        rule.pattern = pattern;
        rule.replacement = replacement;
        p.setRules({rule});
        DatabaseRenameProfileRepository repo(*db.database);
        return db.wait(repo.upsert(p));
    }
    // Builds the adapters afresh for each run, so changes to the services between two runs take
    // effect. It waits for the result before returning, because the adapters and the step are
    // locals that the running step still needs.
    PipelineStepResult run(const QString& kind, const QString& file, Json settings = Json::object(),
                           PipelineEnrichment* enrichment = nullptr)
    {
        const StepAdapterRegistry adapters =
            pipelineStepAdapters(services, enrichment ? *enrichment : noLookup, subtitleJobs);
        PipelineStep step;
        step.kind = kind;
        step.settings = std::move(settings);
        return db.wait(adapters.at(kind)->run(StepContext{file, step, nullptr}));
    }
    // Oldest first, so a test can tell by position which file was recorded before which.
    QList<db::TrackRecordEntry> entries(const QString& type)
    {
        return db.wait(db.database->selectRecords<db::TrackRecordEntry>(
            QStringLiteral("WHERE change_type = ? ORDER BY id"), {db::Value(type)}));
    }
};

// An enrichment that answers with a prepared row.
class PreparedEnrichment final : public PipelineEnrichment {
public:
    db::MediaItem row;
    // When set, this is the confidence the rename step compares with the floor. When empty, the
    // confidence is worked out from the row itself, such as 0.30 for a pending one.
    std::optional<double> confidence;
    bool namesUnreadable = false;
    int calls = 0;
    QCoro::Task<PipelineEnrichedRow> enrichForPipeline(QString path, QString, std::optional<QString>) override
    {
        ++calls;
        // Comes before the answer is built, so the caller gets the exception in place of a row.
        if (namesUnreadable)
            throw NameChoicesUnavailable();
        // Path and name come from the file that was asked about, so a test can prepare one row
        // without knowing either.
        PipelineEnrichedRow out{row, confidence};
        out.row.originalPath = path;
        out.row.fileName = QFileInfo(path).fileName();
        co_return out;
    }
};

}  // namespace

TEST(AutoAccept, SettingsConfidenceRoutesAndTexts)
{
    const AutoAcceptPolicy defaults = AutoAcceptPolicy::fromSettings(Json());
    EXPECT_EQ(defaults, AutoAcceptPolicy{});
    struct Read {
        Json settings;
        double min;
        QString single;
        std::optional<QString> type;
    };
    // Numbers outside 0 to 1 are pulled to the nearest end, so 1.7 reads as 1.0 and -0.2 as 0.0. A
    // number given as text is not accepted and leaves the default of 0.8. An empty choice reads as
    // "accept", and a type counts only in its exact spelling: "tv" is dropped, "TV" is kept.
    for (const Read& r : QList<Read>{
             {Json{{"minConfidence", 1.7}}, 1.0, "accept", {}},
             {Json{{"minConfidence", -0.2}}, 0.0, "accept", {}},
             {Json{{"minConfidence", "0.9"}}, 0.8, "accept", {}},
             {Json{{"onSingleCandidate", ""}, {"requireType", "tv"}}, 0.8, "accept", {}},
             {Json{{"onSingleCandidate", "skip"}, {"requireType", "TV"}}, 0.8, "skip", QStringLiteral("TV")},
         }) {
        const AutoAcceptPolicy p = AutoAcceptPolicy::fromSettings(r.settings);
        EXPECT_EQ(p.minConfidence, r.min) << r.settings.dump();
        EXPECT_EQ(p.onSingleCandidate, r.single);
        EXPECT_EQ(p.requireType, r.type);
    }

    // The confidence field is what the row alone is worth, before any settings; the route is what
    // the policy then makes of the row and that number.
    struct Case {
        const char* name;
        QString type;
        QString status;
        bool matched;
        QString candidates;
        Json settings;
        double confidence;
        RenameRoute route;
    };
    // The number is not the only test. Three candidates give 0.75, which is below 0.8 and goes to
    // review. A row without a match is worth 0.6 and still goes to review with the floor at 0.5. A
    // row of type Unknown fails even at 1.0, unless onNoMatch is "manual", and a matched row at
    // 1.0 is held back when requireType names another type.
    const QList<Case> cases{
        {"approved, one candidate", "TV", "Ready", true, "[\"A\"]", Json::object(), 1.0, RenameRoute::accept},
        {"approved, three candidates", "TV", "Ready", true, "[\"A\",\"B\",\"C\"]", Json::object(), 0.75,
         RenameRoute::review},
        {"approved without ids", "Movie", "Ready", false, "", Json::object(), 0.6, RenameRoute::review},
        {"no match with a low floor", "Movie", "Ready", false, "", Json{{"minConfidence", 0.5}}, 0.6,
         RenameRoute::review},
        {"waiting for review", "TV", "Review", true, "", Json::object(), 0.3, RenameRoute::review},
        {"error row", "TV", "Error", true, "", Json::object(), 0.0, RenameRoute::fail},
        {"unknown with review on no match", "Unknown", "Ready", true, "", Json{{"onNoMatch", "review"}}, 1.0,
         RenameRoute::fail},
        {"unknown with manual", "Unknown", "Pending", false, "", Json{{"onNoMatch", "manual"}}, 0.3,
         RenameRoute::manual},
        {"wrong type", "TV", "Ready", true, "", Json{{"requireType", "Movie"}}, 1.0, RenameRoute::review},
        {"single candidate skipped", "Movie", "Ready", true, "[\"A\"]", Json{{"onSingleCandidate", "skip"}}, 1.0,
         RenameRoute::skip},
        {"ambiguous fails", "Movie", "Pending", true, "", Json{{"onAmbiguous", "fail"}}, 0.3, RenameRoute::fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::MediaItem row = queueRow(QStringLiteral("/in/a.mkv"), c.type, c.status);
        // Any id serves as the sign of a found match, so the same field is set for the Movie rows
        // too.
        if (c.matched)
            row.tvdbId = 7;
        // Without candidates the field stays unset, which is not the same as holding an empty
        // text.
        if (!c.candidates.isEmpty())
            row.candidatesJson = c.candidates;
        const double confidence = AutoAcceptPolicy::confidenceOf(row);
        EXPECT_DOUBLE_EQ(confidence, c.confidence);
        EXPECT_EQ(AutoAcceptPolicy::fromSettings(c.settings).route(row, confidence), c.route);
    }

    db::MediaItem ready = queueRow(QStringLiteral("/in/a.mkv"), QStringLiteral("TV"), QStringLiteral("Ready"));
    // The wording follows the number of candidates: with one the low confidence is the reason,
    // with three the ambiguity is. The confidence is printed with two decimals, so 0.6 becomes
    // 0.60.
    EXPECT_EQ(AutoAcceptPolicy::skipText(ready, 1, 0.6),
              QStringLiteral("Confidence 0.60 below floor — file left unrenamed"));
    EXPECT_EQ(AutoAcceptPolicy::skipText(ready, 3, 0.6),
              QStringLiteral("Ambiguous (3 candidates) — file left unrenamed"));
    db::MediaItem pending = queueRow(QStringLiteral("/in/a.mkv"), QStringLiteral("TV"), QStringLiteral("Pending"));
    EXPECT_EQ(AutoAcceptPolicy::failText(pending, 2, 0.3),
              QStringLiteral("Rename failed: confidence 0.30, 2 candidates (Pending)"));
    db::MediaItem unknown = queueRow(QStringLiteral("/in/x.mkv"), QStringLiteral("Unknown"), QStringLiteral("Pending"));
    // With the file name emptied, the text has to take "x.mkv" from the end of the path.
    unknown.fileName.clear();
    EXPECT_EQ(AutoAcceptPolicy::failText(unknown, 0, 0), QStringLiteral("Could not classify \"x.mkv\" as TV or Movie"));
}

// A regex rename takes the video's subtitles and .nfo along, records every
// file, journals nothing left open, and the queue row follows the file.
TEST(RegexRenameStep, RenamesWithSidecarsAndRecords)
{
    Steps s;
    const QString video = s.file(QStringLiteral("in/Show.S01E01.mkv"));
    // The first three belong to the video and move with it. The other three stay: a .jpg is not a
    // kind that is taken along, "S01E01x" does not continue with a dot after the video's name, and
    // "show.s01e01" differs in case. Two of the names differ only in case, so the test needs a
    // file system that keeps them apart.
    for (const char* side : {"in/Show.S01E01.en.srt", "in/Show.S01E01.EN.SRT", "in/Show.S01E01.nfo",
                             "in/Show.S01E01.jpg", "in/Show.S01E01x.srt", "in/show.s01e01.srt"})
        s.file(QString::fromLatin1(side));
    s.queue(queueRow(video, QStringLiteral("TV"), QStringLiteral("Pending")));
    // The rule turns ".S01E01" into " - S01E01 - Pilot", so the base name "Show.S01E01" becomes
    // "Show - S01E01 - Pilot".
    const qint64 id = s.profile(QStringLiteral("\\.S01E01"), QStringLiteral(" - S01E01 - Pilot"));

    const PipelineStepResult r = s.run(QStringLiteral("regex_rename"), video, Json{{"renameProfileId", id}});
    const QString target = s.path(QStringLiteral("in/Show - S01E01 - Pilot.mkv"));
    ASSERT_EQ(r, PipelineStepResult::succeeded(target));
    // Sorted by name with capitals first, so "EN.SRT" stands before "en.srt". All seven files are
    // listed, which also shows that none was lost or overwritten.
    QStringList left = QDir(s.path(QStringLiteral("in"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left,
              (QStringList{"Show - S01E01 - Pilot.EN.SRT", "Show - S01E01 - Pilot.en.srt", "Show - S01E01 - Pilot.mkv",
                           "Show - S01E01 - Pilot.nfo", "Show.S01E01.jpg", "Show.S01E01x.srt", "show.s01e01.srt"}));
    const QList<db::TrackRecordEntry> entries = s.entries(QStringLiteral("pipeline_rename"));
    // One entry for the video and one for each of the three sidecars. The video's entry comes
    // first, and the checks below rely on that.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].sourcePath, video);
    EXPECT_EQ(entries[0].targetPath, target);
    EXPECT_EQ(entries[0].source, QStringLiteral("pipeline"));
    // A sidecar's entry names the file it belongs to in its details. Missing details read as an
    // empty text, in which the search gives -1, so they fail this check too.
    EXPECT_NE(entries[1].details.value_or(QString()).indexOf(QStringLiteral("sidecarOf")), -1);
    EXPECT_TRUE(s.journal.pending().isEmpty());
    // Looked up by the new path, so a row is found only if it followed the rename.
    const auto row = s.db.wait(s.db.database->latestMediaItemForPath(target));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->fileName, QStringLiteral("Show - S01E01 - Pilot.mkv"));
}

TEST(RegexRenameStep, RefusalsLeaveTheFile)
{
    Steps s;
    const QString video = s.file(QStringLiteral("in/a.mkv"));
    s.file(QStringLiteral("in/b.mkv"));
    struct Case {
        const char* name;
        Json settings;
        PipelineStepResult result;
    };
    // The profiles are stored while this list is built, before the first run. "zzz" matches
    // nothing in "a.mkv", so the name stays the same and the step skips. "^a" with "b" gives
    // "b.mkv", which is already there, and "^a" with "../a" would land one folder up. The id "3"
    // is text, not a number, so it counts as missing.
    const QList<Case> cases{
        {"id as text", Json{{"renameProfileId", "3"}},
         PipelineStepResult::failed(QStringLiteral(
             "Regex Rename step is missing its rename profile. Open Settings → Pipelines, edit this step, and pick "
             "a rename profile from the dropdown. Save the pipeline and run again."))},
        {"no such profile", Json{{"renameProfileId", 99}},
         PipelineStepResult::failed(QStringLiteral("Rename profile 99 was not found (deleted?)"))},
        {"same name", Json{{"renameProfileId", s.profile(QStringLiteral("zzz"), QStringLiteral("y"))}},
         PipelineStepResult::skipped(QStringLiteral("Profile produced the same filename"))},
        {"taken", Json{{"renameProfileId", s.profile(QStringLiteral("^a"), QStringLiteral("b"))}},
         PipelineStepResult::failed(QStringLiteral("Target file already exists: ") +
                                    s.path(QStringLiteral("in/b.mkv")))},
        {"climbs out", Json{{"renameProfileId", s.profile(QStringLiteral("^a"), QStringLiteral("../a"))}},
         PipelineStepResult::failed(QStringLiteral("Proposed name would escape source directory"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.run(QStringLiteral("regex_rename"), video, c.settings), c.result);
        // The cases share one video, so each refusal must leave it in place for the next.
        EXPECT_TRUE(QFile::exists(video));
    }
    // Checked once after all the cases: neither a refusal nor a skip may leave a rename entry.
    EXPECT_TRUE(s.entries(QStringLiteral("pipeline_rename")).isEmpty());
}

TEST(RenameStep, AppliesAnApprovedNameAndNeedsTheLookupOtherwise)
{
    Steps s;
    const QString approved = s.file(QStringLiteral("in/show.s01e01.mkv"));
    db::MediaItem row = queueRow(approved, QStringLiteral("TV"), QStringLiteral("Ready"));
    // A new name on a row with status Ready is what the step takes as an approved name. No lookup
    // is prepared for this run.
    row.newName = QStringLiteral("Show - S01E01.mkv");
    s.queue(row);
    // A name a person approved goes ahead whatever the floor.
    const PipelineStepResult r =
        s.run(QStringLiteral("rename"), approved, Json{{"autoAccept", Json{{"minConfidence", 1.0}}}});
    EXPECT_EQ(r, PipelineStepResult::succeeded(s.path(QStringLiteral("in/Show - S01E01.mkv"))));
    EXPECT_EQ(s.entries(QStringLiteral("pipeline_rename")).size(), 1);

    const QString fresh = s.file(QStringLiteral("in/other.mkv"));
    // With a lookup, the policy decides: an unmatched row goes to review and is stored for the Sortbay.
    PreparedEnrichment lookup;
    // Pending and without an id, so the row is worth 0.30, well below the default floor of 0.8.
    lookup.row = queueRow(QString(), QStringLiteral("TV"), QStringLiteral("Pending"));
    lookup.row.candidatesJson = QStringLiteral("[\"A\",\"B\"]");
    const PipelineStepResult review = s.run(QStringLiteral("rename"), fresh, Json::object(), &lookup);
    EXPECT_EQ(review, PipelineStepResult::review(
                          QStringLiteral("Routed to Sortbay for manual review (confidence 0.30, 2 candidates)")));
    // The file had no queue row before this run, so the row found here was stored by the step.
    const auto stored = s.db.wait(s.db.database->latestMediaItemForPath(fresh));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, QStringLiteral("Pending"));

    // The same file again, now with a matched row that is ready. Its confidence is worked out from
    // the row and reaches the floor, so the earlier review does not stand in the way.
    lookup.row = queueRow(QString(), QStringLiteral("Movie"), QStringLiteral("Ready"));
    lookup.row.tmdbId = 5;
    lookup.row.newName = QStringLiteral("Other (2020).mkv");
    EXPECT_EQ(s.run(QStringLiteral("rename"), fresh, Json::object(), &lookup),
              PipelineStepResult::succeeded(s.path(QStringLiteral("in/Other (2020).mkv"))));

    EXPECT_EQ(s.run(QStringLiteral("rename"), s.path(QStringLiteral("in/gone.mkv"))),
              PipelineStepResult::failed(QStringLiteral("Source file no longer exists: ") +
                                         s.path(QStringLiteral("in/gone.mkv"))));
}

TEST(RenameStep, TheLookupsConfidenceDecidesAgainstTheFloor)
{
    Steps s;
    const QString video = s.file(QStringLiteral("in/show.s01e02.mkv"));
    PreparedEnrichment lookup;
    lookup.row = queueRow(QString(), QStringLiteral("TV"), QStringLiteral("Ready"));
    lookup.row.tvdbId = 7;
    lookup.row.newName = QStringLiteral("Show - S01E02.mkv");
    // A single matched candidate alone would read 1.0; the lookup's own 0.55 is below the 0.8 floor.
    lookup.confidence = 0.55;
    // Zero candidates are reported because the prepared row has no candidate list. The file keeps
    // its name, so the run below can use it again.
    EXPECT_EQ(s.run(QStringLiteral("rename"), video, Json::object(), &lookup),
              PipelineStepResult::review(
                  QStringLiteral("Routed to Sortbay for manual review (confidence 0.55, 0 candidates)")));
    // Only the confidence changes: 0.9 is above 0.8, and the same row now leads to a rename.
    lookup.confidence = 0.9;
    EXPECT_EQ(s.run(QStringLiteral("rename"), video, Json::object(), &lookup),
              PipelineStepResult::succeeded(s.path(QStringLiteral("in/Show - S01E02.mkv"))));
}

// A sure guess of the kind without a found match never renames: the file waits for review and the run says so.
TEST(RenameStep, WithoutAMatchTheFileStaysForReview)
{
    Steps s;
    const QString video = s.file(QStringLiteral("in/Inception.2010.720p.mkv"));
    PreparedEnrichment lookup;
    // The row is ready, has a new name and gets 0.9 against a floor of 0.8, but it carries no id.
    // The missing match alone must be enough to stop the rename.
    lookup.row = queueRow(video, QStringLiteral("Movie"), QStringLiteral("Ready"));
    lookup.row.newName = QStringLiteral("Inception.mkv");
    lookup.confidence = 0.9;
    EXPECT_EQ(s.run(QStringLiteral("rename"), video, Json{{"autoAccept", Json{{"minConfidence", 0.8}}}}, &lookup),
              PipelineStepResult::review(QString::fromUtf8(kNoMatchForReview)));
    EXPECT_TRUE(QFileInfo::exists(video)) << "the file keeps its name";
    const auto rows = s.db.wait(
        s.db.database->selectRecords<db::MediaItem>(QStringLiteral("WHERE original_path = ?"), {db::Value(video)}));
    ASSERT_EQ(rows.size(), 1);
    // The lookup answered with Ready, but the stored row is Pending, so a later run does not take
    // the guessed name for an approved one.
    EXPECT_EQ(rows[0].status, QStringLiteral("Pending"));
}

// Without the user's chosen names the file is not renamed with the service's names: the step fails saying so.
TEST(RenameStep, UnreadableChosenNamesFailTheStep)
{
    Steps s;
    const QString video = s.file(QStringLiteral("in/show.s01e03.mkv"));
    PreparedEnrichment lookup;
    lookup.namesUnreadable = true;
    // The expected text is the exception's own, so the step has to pass its words on unchanged.
    EXPECT_EQ(s.run(QStringLiteral("rename"), video, Json::object(), &lookup),
              PipelineStepResult::failed(NameChoicesUnavailable().toString()));
    EXPECT_TRUE(QFileInfo::exists(video));
}

TEST(LookupStep, SkipsAndStoresTheRow)
{
    Steps s;
    const QString subtitle = s.file(QStringLiteral("in/a.srt"));
    // The kind of file is judged before anything is looked up, so no prepared lookup is needed
    // here.
    EXPECT_EQ(s.run(QStringLiteral("lookup"), subtitle),
              PipelineStepResult::skipped(QStringLiteral("Not a video file — lookup skipped per §9.2")));
    const QString approved = s.file(QStringLiteral("in/b.mkv"));
    db::MediaItem row = queueRow(approved, QStringLiteral("TV"), QStringLiteral("Ready"));
    row.newName = QStringLiteral("B.mkv");
    s.queue(row);
    EXPECT_EQ(s.run(QStringLiteral("lookup"), approved),
              PipelineStepResult::skipped(QStringLiteral("Using the name you approved in the Smart tab")));

    const QString video = s.file(QStringLiteral("in/c.mkv"));
    // Two rows for one path, stored on purpose: the checks at the end show that a successful
    // lookup leaves a single row for the file.
    s.queue(queueRow(video, QStringLiteral("Movie"), QStringLiteral("Pending")));
    s.queue(queueRow(video, QStringLiteral("Movie"), QStringLiteral("Pending")));
    PreparedEnrichment lookup;
    lookup.row = queueRow(QString(), QStringLiteral("Unknown"), QStringLiteral("Pending"));
    // A row of type Unknown is a failure only when the fallback is switched off. The next run has
    // the same lookup and default settings, and it succeeds.
    EXPECT_EQ(s.run(QStringLiteral("lookup"), video, Json{{"fallbackToFilename", false}}, &lookup),
              PipelineStepResult::failed(
                  QStringLiteral("Lookup could not classify \"c.mkv\" and fallbackToFilename is disabled")));
    EXPECT_EQ(s.run(QStringLiteral("lookup"), video, Json::object(), &lookup), PipelineStepResult::succeeded());
    const auto rows = s.db.wait(
        s.db.database->selectRecords<db::MediaItem>(QStringLiteral("WHERE original_path = ?"), {db::Value(video)}));
    ASSERT_EQ(rows.size(), 1);
    // The lookup's answer has replaced the type Movie of the earlier rows, even though it could
    // not classify the file.
    EXPECT_EQ(rows[0].type, QStringLiteral("Unknown"));
}

TEST(MoveToLibraryStep, ChoosesTheRootAndFolder)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> roots;  // folder, type
        std::optional<QString> rowType;
        QString expected;  // relative target, or the result's error text
        QString status;
    };
    // A root for TV wins over a mixed one, and in a mixed root the file goes under an extra "TV
    // Shows" folder. "S01E02" gives "Season 01". With two TV roots the step does not pick one
    // itself, and without a queue row the type is unknown, so no root fits; both end as skipped
    // with a text that tells the user what to set.
    const QList<Case> cases{
        {"TV root first",
         {{"tv", "TV"}, {"mixed", "Media"}},
         QStringLiteral("TV"),
         "tv/Show/Season 01/Show.S01E02.mkv",
         "succeeded"},
        {"mixed root takes TV",
         {{"mixed", "Media"}},
         QStringLiteral("TV"),
         "mixed/TV Shows/Show/Season 01/Show.S01E02.mkv",
         "succeeded"},
        {"two TV roots",
         {{"tv1", "TV"}, {"tv2", "TV"}},
         QStringLiteral("TV"),
         "No library root is set on this step and 2 of your roots could take a TV file — edit the step in the "
         "Sortbay Pipelines mode and pick one.",
         "skipped"},
        {"no queue row",
         {{"tv", "TV"}},
         std::nullopt,
         "No library root is set on this step and none of your library roots takes a file of this type — edit the "
         "step in the Sortbay Pipelines mode and pick the destination.",
         "skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh library for each case, since the choice depends on how many roots there are and
        // one left from an earlier case would change it.
        Steps s;
        for (const auto& [folder, type] : c.roots)
            s.root(folder, type);
        const QString video = s.file(QStringLiteral("in/Show.S01E02.mkv"));
        if (c.rowType)
            s.queue(queueRow(video, *c.rowType, QStringLiteral("Ready")));
        const PipelineStepResult r = s.run(QStringLiteral("move_to_library"), video);
        EXPECT_EQ(r.status, c.status) << r.error.value_or("-").toStdString();
        // The expected field has two uses: for a skipped step it is the whole error text, and for
        // a successful one it is the target relative to the temporary folder.
        if (c.status != QLatin1String("succeeded")) {
            EXPECT_EQ(r.error, c.expected);
            continue;
        }
        const QString target = s.path(c.expected);
        EXPECT_EQ(r.newPath, target);
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(video));
        const QList<db::TrackRecordEntry> moves = s.entries(QStringLiteral("pipeline_move"));
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].targetPath, target);
        // The queue row must have moved along: it was stored under the old path and is looked up
        // here under the new one.
        const auto row = s.db.wait(s.db.database->latestMediaItemForPath(target));
        EXPECT_TRUE(row.has_value());
    }
}

TEST(MoveToLibraryStep, FolderAndHomeMedia)
{
    Steps s;
    const QString video = s.file(QStringLiteral("in/a.mkv"));
    // A relative folder is refused and the file stays, so the next run can move the same video.
    EXPECT_EQ(s.run(QStringLiteral("move_to_library"), video, Json{{"destinationDir", "media/in"}}),
              PipelineStepResult::failed(QStringLiteral("The destination folder must be a full path: media/in")));
    // This folder does not exist yet, at either level, so the step has to create it before moving
    // the file.
    const QString dest = s.path(QStringLiteral("chosen/deeper"));
    EXPECT_EQ(s.run(QStringLiteral("move_to_library"), video, Json{{"destinationDir", dest}}),
              PipelineStepResult::succeeded(dest + QStringLiteral("/a.mkv")));

    s.root(QStringLiteral("home"), QStringLiteral("Home"));
    const qint64 tv = s.root(QStringLiteral("tv"), QStringLiteral("TV"));
    // Noon on the fifth is far from the edge of a month, so a shift of time zone cannot change the
    // folder "2024-03".
    const QDateTime march(QDate(2024, 3, 5), QTime(12, 0));
    QStringList targets;
    // Both photos have the same name and date but come from different folders, so they meet at one
    // target. The second must become "IMG_1 (2).jpg" and not replace the first.
    for (const char* folder : {"one", "two"}) {
        const QString photo = s.file(QString::fromLatin1(folder) + QStringLiteral("/IMG_1.jpg"));
        // The file has to be open for its time to be set, and ReadWrite opens it without emptying
        // it. The content holds no date, so the modification time decides the year and month
        // folders.
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(march, QFileDevice::FileModificationTime);
        f.close();
        // Named for a TV root, a photo still goes to the Home media root.
        const PipelineStepResult r = s.run(QStringLiteral("move_to_library"), photo, Json{{"libraryRootId", tv}});
        ASSERT_EQ(r.status, QStringLiteral("succeeded")) << r.error.value_or("-").toStdString();
        targets << *r.newPath;
    }
    EXPECT_EQ(targets, (QStringList{s.path(QStringLiteral("home/2024/2024-03/IMG_1.jpg")),
                                    s.path(QStringLiteral("home/2024/2024-03/IMG_1 (2).jpg"))}));
}

TEST(NotifyServersStep, CountsTheAnswers)
{
    struct Case {
        const char* name;
        QStringList servers;
        QSet<QString> answering;
        Json ids;
        PipelineStepResult result;
        int asked;
    };
    // One answer is enough for success, even if the other two servers stay silent; the step fails
    // only when all the calls do. A filter without a match is a skip, like having no servers, and
    // nobody is asked in either case.
    const QList<Case> cases{
        {"none configured",
         {},
         {},
         Json(),
         PipelineStepResult::skipped(QStringLiteral("No media servers configured")),
         0},
        {"only one, silent",
         {"a"},
         {},
         Json(),
         PipelineStepResult::failed(QStringLiteral("All 1 rescan calls failed")),
         1},
        {"one of three answers", {"a", "b", "c"}, {"b"}, Json(), PipelineStepResult::succeeded(), 3},
        {"filter matches none",
         {"a"},
         {"a"},
         Json::array({7}),
         PipelineStepResult::skipped(QStringLiteral("serverIds filter matched no configured servers")),
         0},
        {"filter picks one", {"a", "b"}, {"b"}, Json::array({2}), PipelineStepResult::succeeded(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a new database, so the servers get their ids from 1 in the order they are
        // stored. That is why the filter 2 picks "b" in the last case.
        Steps s;
        for (const QString& name : c.servers)
            s.server(name);
        s.answering = c.answering;
        Json settings = Json::object();
        // Without ids the key is left out of the settings altogether, which means that every
        // server is asked.
        if (!c.ids.is_null())
            settings["serverIds"] = c.ids;
        // No file exists at this path: the step deals with servers only and does not need one.
        EXPECT_EQ(s.run(QStringLiteral("notify_servers"), QStringLiteral("/in/a.mkv"), settings), c.result);
        EXPECT_EQ(s.asked.size(), c.asked);
    }
}

TEST(StepRegistry, KindsWithoutTheirServiceFailPlainly)
{
    Steps s;
    const StepAdapterRegistry registry = pipelineStepAdapters(s.services, s.noLookup, s.subtitleJobs);
    // A step kind added to the registry changes this number, so it has to be raised along with it.
    ASSERT_EQ(registry.size(), 8u);
    // The loop names a kind that is absent or has no adapter. The count is checked first because
    // at() would throw for an absent kind.
    for (const QString& kind : pipelineStepKinds())
        EXPECT_TRUE(registry.count(kind) && registry.at(kind)) << kind.toStdString();
    // Before the conversion queue runs a transcode step fails and says so.
    const Json keepVersion{{"profileId", -1}, {"originalAfter", "version"}, {"versionTag", "1080p"}};
    EXPECT_EQ(s.run(QStringLiteral("transcode"), s.file(QStringLiteral("in/a.mkv")), keepVersion),
              PipelineStepResult::failed(QStringLiteral(
                  "Converting from a pipeline needs the conversion queue, which is not running yet. Run the pipeline "
                  "again in a moment.")));
    // Without generation jobs a subtitle step cannot start one, and says why.
    Json languages = Json::object();
    // One language is requested, and the failure text below must name it along with the reason the
    // jobs gave.
    languages["languages"] = Json::array({"en"});
    EXPECT_EQ(s.run(QStringLiteral("subtitle_generate"), s.file(QStringLiteral("in/a.mkv")), languages),
              PipelineStepResult::failed(QStringLiteral("Could not start subtitle generation for \"en\": ") +
                                         QString::fromUtf8(kNoSpeechModelProfile)));
    // The result is a skip and not a failure, so a pipeline that contains this step is not
    // reported as broken by it.
    EXPECT_EQ(s.run(QStringLiteral("subtitle_translate"), QStringLiteral("/in/a.mkv")),
              PipelineStepResult::skipped(QString::fromLatin1(kSubtitleTranslationSkipped)));
}
