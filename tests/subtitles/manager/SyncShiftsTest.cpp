// SPDX-License-Identifier: GPL-3.0-or-later
// The Audio sync tab's rows, groups and result lines, and the three shift
// flows over a scripted screen: what they ask, write, drop and report.

#include "subtitles/manager/SyncCheckList.h"
#include "subtitles/manager/SyncShifts.h"

#include "core/types/PelError.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the sync tab's logic without a real screen: building rows, grouping them, wording
// results, and shifting one file, a group or all that need it. The shift flows reach the outside
// through the callbacks of a SyncShiftHost, and FakeScreen supplies these from scripted answers
// while recording questions, writes and notices. Analysis results sit in one map under each row's
// key, which a test fills before it starts a flow; a flow drops an entry once its subtitle is
// shifted or found to have changed.
SyncCheckItem episodeRow(qint64 id, std::optional<QString> show, std::optional<qint64> season, const QString& sub)
{
    SyncCheckItem r;
    r.id = id;
    r.kind = QStringLiteral("episode");
    r.show = show;
    r.season = season;
    // S01 is fixed whatever season is passed, and the id serves as the episode number, so ids
    // should stay at one digit: id 1 of Show gives "Show S01E01".
    r.title = show.value_or(QString()) + QStringLiteral(" S01E0") + QString::number(id);
    r.subtitlePath = QStringLiteral("/tv/") + sub;
    r.subtitleFileName = sub;
    r.videoPath = QStringLiteral("/tv/v") + QString::number(id) + QStringLiteral(".mkv");
    return r;
}

// The title also names both files, so one word sets the whole row.
SyncCheckItem movieRow(qint64 id, const QString& title)
{
    SyncCheckItem r;
    r.id = id;
    r.kind = QStringLiteral("movie");
    r.title = title;
    r.subtitlePath = QStringLiteral("/films/") + title + QStringLiteral(".srt");
    r.subtitleFileName = title + QStringLiteral(".srt");
    r.videoPath = QStringLiteral("/films/") + title + QStringLiteral(".mkv");
    return r;
}

// Copies the row's paths as they are at analysis time. To get an outdated result, change the row's
// subtitle path after this call. The counts 12 and 40 reappear in the expected result lines.
AudioSyncResult result(const SyncCheckItem& row, double offset, double confidence)
{
    AudioSyncResult r;
    r.subtitlePath = row.subtitlePath;
    r.videoPath = row.videoPath;
    r.suggestedOffset = offset;
    r.confidence = confidence;
    r.matchedPairs = 12;
    r.totalSpeechOnsets = 40;
    return r;
}

TEST(SyncCheckList, RowsTakeOnlyLinkedSubtitlesEpisodesFirst)
{
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/a.mkv"));
    e.id = 7;
    e.showName = QStringLiteral("Harbour");
    e.season = 1;
    e.episode = 5;
    e.hasSubtitle = true;
    e.subtitlePath = QStringLiteral("/tv/sub/a.en.srt");
    db::LibraryEpisode unlinked = e;
    unlinked.id = 8;
    // The has-subtitle flag stays set, so it is the missing path alone that keeps this episode out
    // of the rows.
    unlinked.subtitlePath.reset();
    // Keeps its subtitle path but loses show, season and number, so it still gets a row.
    db::LibraryEpisode bare = e;
    bare.id = 9;
    bare.showName.reset();
    bare.season.reset();
    bare.episode.reset();
    db::LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/films/x.mkv"));
    m.id = 3;
    m.fileName = QStringLiteral("x.mkv");
    m.hasSubtitle = true;
    m.subtitlePath = QStringLiteral("/films/x.srt");
    const QList<SyncCheckItem> rows = buildSyncCheckItems({e, unlinked, bare}, {m});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, QStringLiteral("Harbour S01E05"));
    EXPECT_EQ(rows[0].subtitleFileName, QStringLiteral("a.en.srt"));
    EXPECT_EQ(rows[0].key(), QStringLiteral("episode:7"));
    // A missing show leaves its place empty, hence the leading space, and a missing season and
    // number count as zero.
    EXPECT_EQ(rows[1].title, QStringLiteral(" S00E00"));
    EXPECT_EQ(rows[2].title, QStringLiteral("x.mkv"));  // no title: the file name
    // The kind is part of the key, so an episode and a film with the same id don't share a result.
    EXPECT_EQ(rows[2].key(), QStringLiteral("movie:3"));
}

TEST(SyncCheckList, SettledLowConfidenceAndNoSpeech)
{
    const SyncCheckItem row = episodeRow(1, QStringLiteral("The Office"), 1, QStringLiteral("office.en.srt"));
    SyncResults results;
    // Without a result the row is shown, since it still has to be analyzed. The flag after the row
    // asks for settled rows as well.
    EXPECT_TRUE(syncRowVisible(results, row, false, QString()));
    // An offset of 2.0 s is large, but at 45% confidence it is not offered as a fix: the row
    // counts as settled and is hidden unless settled rows are asked for.
    results[row.key()] = result(row, 2.0, 0.45);
    EXPECT_TRUE(syncSettled(results, row));
    EXPECT_FALSE(syncNeedsSync(results, row));
    EXPECT_FALSE(syncRowVisible(results, row, false, QString()));
    EXPECT_TRUE(syncRowVisible(results, row, true, QString()));
    // Offset and confidence both zero mean the analysis found nothing to go on. The row counts as
    // not analyzed and shows again, although the map has an entry for it.
    results[row.key()] = result(row, 0, 0);
    EXPECT_FALSE(syncAnalysed(results, row));
    EXPECT_TRUE(syncRowVisible(results, row, false, QString()));
    SyncCheckGroup g{QStringLiteral("k"), QStringLiteral("l"), {row}};
    EXPECT_EQ(syncGroupSummary(results, g), QStringLiteral("1 file · 1 not analyzed"));
    // A confident offset needs a sync in either direction; here the subtitle is to come 1.2 s
    // earlier.
    results[row.key()] = result(row, -1.2, 0.8);
    EXPECT_EQ(syncGroupSummary(results, g), QStringLiteral("1 file · 1 need sync"));
    // Filter, trimmed and either case, over the title and the file name.
    EXPECT_TRUE(syncRowVisible(results, row, false, QStringLiteral("  OFFICE ")));
    SyncCheckItem byFile = row;
    // The title no longer matches, so the hit has to come from the file name office.en.srt.
    byFile.title = QStringLiteral("Other");
    EXPECT_TRUE(syncRowVisible(results, byFile, false, QStringLiteral("  OFFICE ")));
    EXPECT_FALSE(syncRowVisible(results, byFile, false, QStringLiteral("parks")));
}

TEST(SyncCheckList, GroupsSortShowsThenSeasonsThenFilms)
{
    // The order is mixed on purpose: the film comes first, the seasonless episode comes before its
    // numbered seasons and the unknown show stands ahead of Alpha, so input order can't pass for
    // sorting.
    const QList<SyncCheckItem> rows{
        movieRow(50, QStringLiteral("Film")),
        episodeRow(1, QStringLiteral("beta"), std::nullopt, QStringLiteral("b0.srt")),
        episodeRow(2, QStringLiteral("beta"), 2, QStringLiteral("b2.srt")),
        episodeRow(3, std::nullopt, 1, QStringLiteral("u.srt")),
        episodeRow(4, QStringLiteral("Alpha"), 1, QStringLiteral("a1.srt")),
        episodeRow(5, QStringLiteral("beta"), 1, QStringLiteral("b1.srt")),
        episodeRow(6, QStringLiteral("Alpha"), 1, QStringLiteral("a1b.srt")),
    };
    const QList<SyncCheckGroup> groups = groupSyncCheckItems(rows);
    QStringList labels;
    for (const SyncCheckGroup& g : groups)
        labels << g.label;
    // Within a show, numbered seasons rise and the group without a season follows them. Episodes
    // without a show come after the named shows, and films close the list.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Alpha · Season 01"), QStringLiteral("beta · Season 01"),
                                   QStringLiteral("beta · Season 02"), QStringLiteral("beta"),
                                   QStringLiteral("Unknown show · Season 01"), QStringLiteral("Movies")}));
    // The key holds the plain season number, while the label pads it to two digits. A dash stands
    // for no season, which keeps that group apart from a real season 0.
    EXPECT_EQ(groups[0].key, QStringLiteral("Alpha|1"));
    EXPECT_EQ(groups[3].key, QStringLiteral("beta|-"));
    ASSERT_EQ(groups[0].rows.size(), 2);
    EXPECT_EQ(groups[0].rows[0].id, 4);  // rows keep their order
    EXPECT_EQ(groups[0].rows[1].id, 6);
}

TEST(SyncCheckList, ResultLines)
{
    const SyncCheckItem row = movieRow(1, QStringLiteral("F"));
    struct Case {
        double offset, confidence;
        std::optional<QString> note;
        SyncResultLine::Tone tone;
        bool debug;
        QString text;
    };
    // The first two cases differ in the note alone, which turns "No data" into the longer
    // explanation. Offsets are rounded to one decimal, 1.25 to +1.3, and confidence to whole
    // percent, 0.874 to 87%. At 0.2 s the subtitle is in sync, and this is the one case that
    // offers no debug report. The last has a large offset but just 45% confidence, so it stays
    // muted and asks for a manual look.
    const QList<Case> cases{
        {0, 0, std::nullopt, SyncResultLine::Tone::Muted, true, QStringLiteral("No data")},
        {0, 0, QStringLiteral("No speech segments detected"), SyncResultLine::Tone::Muted, true,
         QStringLiteral("Could not detect speech in this video's audio — the file may be quiet, use a non-standard "
                        "codec, or contain only music. Subtitle file is fine; algorithm just has no reference "
                        "points to align against.")},
        {1.25, 0.874, std::nullopt, SyncResultLine::Tone::Amber, true,
         QStringLiteral("Offset +1.3 s (87% confident, 12 speech/cue pairs)")},
        {-0.8, 0.9, std::nullopt, SyncResultLine::Tone::Amber, true,
         QStringLiteral("Offset -0.8 s (90% confident, 12 speech/cue pairs)")},
        {0.2, 0.9, std::nullopt, SyncResultLine::Tone::Green, false, QStringLiteral("In sync (offset 0.2 s)")},
        {2.0, 0.45, std::nullopt, SyncResultLine::Tone::Muted, true,
         QStringLiteral("Low-confidence result (45%, 12/40 speech onsets matched). Manual verification recommended "
                        "— open the video to confirm alignment.")},
    };
    for (const Case& c : cases) {
        AudioSyncResult r = result(row, c.offset, c.confidence);
        r.note = c.note;
        const SyncResultLine line = syncResultLine(r);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.tone, c.tone) << c.text.toStdString();
        EXPECT_EQ(line.debugReport, c.debug) << c.text.toStdString();
    }
}

TEST(SyncCheckList, ManualAlignStart)
{
    const SyncCheckItem row = movieRow(1, QStringLiteral("F"));
    EXPECT_EQ(manualAlignStart(std::nullopt), 0);
    AudioSyncResult r = result(row, 1.5, 0.3);
    // A suggestion is a good enough starting point by hand even at a confidence too low for an
    // automatic fix.
    EXPECT_EQ(manualAlignStart(r), 1.5);
    r.suggestedOffset = 0;
    r.lowConfidenceGuess = -2.2;
    // With no suggested offset, the low-confidence guess is used instead.
    EXPECT_EQ(manualAlignStart(r), -2.2);
    r.confidence = 0;
    r.suggestedOffset = 4;
    // At zero confidence the suggestion of 4 is ignored, and the guess is used again.
    EXPECT_EQ(manualAlignStart(r), -2.2);
}

TEST(SyncShifts, ParseOffsetAndLog)
{
    // Blanks are trimmed and a decimal comma is read as a point.
    EXPECT_EQ(parseShiftOffset(QStringLiteral(" -0,8 ")), -0.8);
    EXPECT_EQ(parseShiftOffset(QStringLiteral("1.5")), 1.5);
    EXPECT_FALSE(parseShiftOffset(QString()));
    EXPECT_FALSE(parseShiftOffset(QStringLiteral("soon")));
    // Qt's number parsing accepts inf and nan, so they must be turned away separately; no cue can
    // be moved by such an amount.
    EXPECT_FALSE(parseShiftOffset(QStringLiteral("inf")));
    EXPECT_FALSE(parseShiftOffset(QStringLiteral("nan")));
    // The log line has one decimal even for whole seconds and, unlike the notices, no plus sign.
    EXPECT_EQ(groupShiftDebugLog(QStringLiteral("S · Season 01"), 2),
              QStringLiteral("[Group shift] S · Season 01 offset=2.0 s"));
    EXPECT_EQ(groupShiftDebugLog(QStringLiteral("G"), -0.8), QStringLiteral("[Group shift] G offset=-0.8 s"));
}

// A screen that answers every question as scripted and keeps what was done.
struct FakeScreen {
    SyncResults results;
    bool alive = true;
    bool confirmAnswer = true;
    // What the offset dialog returns: none when it is cancelled, an empty string when it is
    // confirmed without input.
    std::optional<QString> typed;
    QHash<QString, SubtitleOffsetOutcome> outcomes;  // by subtitle path; missing: throws
    QList<SubtitleOffsetRequest> applied;
    QList<SyncShiftNotice> notices;
    QStringList asked;
    QList<std::tuple<int, int, QString>> progress;
    // Two layers: the outer one is set once the processing entry is finished, the inner one holds
    // the error text, if there was one.
    std::optional<std::optional<QString>> finished;
    int batchIds = 0;

    // The callbacks capture this screen, so it must outlive the flow that uses them. Calling it
    // again gives another host over the same recorded state.
    SyncShiftHost host()
    {
        SyncShiftHost h;
        h.alive = [this] { return alive; };
        // Hands out a reference, so an entry the flow removes is gone from the map the test looks
        // at.
        h.results = [this]() -> SyncResults& { return results; };
        h.rebuild = [] {};
        h.confirm = [this](QString title, QString text, QString) -> QCoro::Task<bool> {
            asked << title + QLatin1Char('|') + text;
            co_return confirmAnswer;
        };
        h.askOffset = [this](QString title, QString text) -> QCoro::Task<std::optional<QString>> {
            asked << title + QLatin1Char('|') + text;
            co_return typed;
        };
        h.apply = [this](SubtitleOffsetRequest r) -> QCoro::Task<SubtitleOffsetOutcome> {
            // Recorded before the outcome is looked up, so a write that throws still counts as
            // attempted.
            applied << r;
            if (!outcomes.contains(r.result.subtitlePath))
                throw PelError(QStringLiteral("disk full"));
            co_return outcomes.value(r.result.subtitlePath);
        };
        h.notify = [this](SyncShiftNotice n) { notices << n; };
        // The counter moves when a flow asks for an id, so zero afterwards proves that no batch
        // was started.
        h.newBatchId = [this] { return QStringLiteral("batch-") + QString::number(++batchIds); };
        h.processingStart = [](QString, QString) {};
        // The entry keeps running, so no flow here is stopped halfway.
        h.processingRunning = [](QString) { return true; };
        h.processingProgress = [this](QString, int done, int total, QString detail) {
            progress << std::make_tuple(done, total, detail);
        };
        h.processingFinish = [this](QString, std::optional<QString> error) { finished = error; };
        return h;
    }
};

TEST(SyncShifts, ApplyOneFixByOutcome)
{
    const SyncCheckItem row = episodeRow(1, QStringLiteral("Show"), 1, QStringLiteral("a.srt"));
    struct Case {
        std::optional<SubtitleOffsetOutcome> outcome;
        NoticeSeverity severity;
        QString title;
        bool dropped;
    };
    // One case per outcome, and an empty one for a write that throws. Dropping the result is tied
    // to the applied outcome: after the others the file's timing is as it was, so the analysis
    // still holds.
    const QList<Case> cases{
        {SubtitleOffsetOutcome::applied, NoticeSeverity::Success, QStringLiteral("Subtitle offset applied"), true},
        {SubtitleOffsetOutcome::belowThreshold, NoticeSeverity::Info, QStringLiteral("No change — offset under 0.5 s"),
         false},
        {SubtitleOffsetOutcome::nothingToShift, NoticeSeverity::Warning, QStringLiteral("Nothing to shift"), false},
        {SubtitleOffsetOutcome::unsupportedFormat, NoticeSeverity::Warning,
         QStringLiteral("This subtitle format can't be time-shifted"), false},
        {std::nullopt, NoticeSeverity::Error, QStringLiteral("Failed to apply offset"), false},
    };
    for (const Case& c : cases) {
        FakeScreen screen;
        screen.results[row.key()] = result(row, 1.25, 0.9);
        // Without an entry for this path the screen throws, which gives the error case.
        if (c.outcome)
            screen.outcomes[row.subtitlePath] = *c.outcome;
        test::await(applySyncFix(screen.host(), row, screen.results[row.key()]));
        ASSERT_EQ(screen.asked.size(), 1);
        // The question shows the rounded, signed offset, 1.25 as +1.3 s, and warns that the file
        // is overwritten.
        EXPECT_EQ(screen.asked[0], QStringLiteral("Apply subtitle offset?|Shift \"Show S01E01\" by +1.3 s?\n\n"
                                                  "The original subtitle file will be overwritten."));
        ASSERT_EQ(screen.applied.size(), 1);
        EXPECT_EQ(screen.applied[0].source, QStringLiteral("automatic"));
        // A single fix belongs to no batch.
        EXPECT_FALSE(screen.applied[0].batchId);
        ASSERT_EQ(screen.notices.size(), 1);
        EXPECT_EQ(screen.notices[0].title, c.title);
        EXPECT_EQ(screen.notices[0].severity, c.severity);
        EXPECT_EQ(!screen.results.contains(row.key()), c.dropped) << c.title.toStdString();
    }
}

TEST(SyncShifts, ApplyOneFixRefusesAResultOfAnotherFileOrACancel)
{
    SyncCheckItem row = episodeRow(1, QStringLiteral("Show"), 1, QStringLiteral("a.srt"));
    FakeScreen screen;
    const AudioSyncResult shown = result(row, 2, 0.9);
    screen.results[row.key()] = shown;
    // The key is built from kind and id, so it still finds the old result, but that result names
    // a.srt. Shifting the new file by an offset measured on another one would spoil its timing.
    row.subtitlePath = QStringLiteral("/tv/relinked.srt");
    test::await(applySyncFix(screen.host(), row, shown));
    // The refusal comes before the question. The outdated result is dropped, so the row can be
    // analyzed afresh.
    EXPECT_TRUE(screen.applied.isEmpty());
    EXPECT_TRUE(screen.asked.isEmpty());
    EXPECT_FALSE(screen.results.contains(row.key()));
    ASSERT_EQ(screen.notices.size(), 1);
    EXPECT_EQ(screen.notices[0].title, QStringLiteral("Analyze this subtitle again"));

    FakeScreen cancelled;
    const SyncCheckItem same = episodeRow(1, QStringLiteral("Show"), 1, QStringLiteral("a.srt"));
    cancelled.results[same.key()] = result(same, 2, 0.9);
    cancelled.confirmAnswer = false;
    test::await(applySyncFix(cancelled.host(), same, cancelled.results[same.key()]));
    EXPECT_TRUE(cancelled.applied.isEmpty());
    // A cancel is the user's own choice, so it needs no notice.
    EXPECT_TRUE(cancelled.notices.isEmpty());
}

TEST(SyncShifts, GroupShiftValuesAndReport)
{
    // The first row's format can't be shifted, so even a good offset leaves one of the three files
    // out.
    SyncCheckGroup group{QStringLiteral("S|1"),
                         QStringLiteral("S · Season 01"),
                         {episodeRow(1, QStringLiteral("S"), 1, QStringLiteral("a.sub")),
                          episodeRow(2, QStringLiteral("S"), 1, QStringLiteral("b.srt")),
                          episodeRow(3, QStringLiteral("S"), 1, QStringLiteral("c.srt"))}};
    struct Case {
        std::optional<QString> typed;
        int writes;
        QString notice;  // empty: none
    };
    // A cancelled dialog, empty input and text that isn't a number end without a word. Less than
    // 0.5 s in either direction gets a notice but no write. "-0,8" is read as -0.8 and tried on
    // all three files.
    const QList<Case> cases{
        {std::nullopt, 0, QString()},
        {QString(), 0, QString()},
        {QStringLiteral("abc"), 0, QString()},
        {QStringLiteral("0.4"), 0, QStringLiteral("Offset under 0.5 s")},
        {QStringLiteral("-0.3"), 0, QStringLiteral("Offset under 0.5 s")},
        {QStringLiteral("-0,8"), 3, QStringLiteral("Group shifted")},
    };
    for (const Case& c : cases) {
        FakeScreen screen;
        screen.typed = c.typed;
        screen.outcomes[QStringLiteral("/tv/a.sub")] = SubtitleOffsetOutcome::unsupportedFormat;
        screen.outcomes[QStringLiteral("/tv/b.srt")] = SubtitleOffsetOutcome::applied;
        screen.outcomes[QStringLiteral("/tv/c.srt")] = SubtitleOffsetOutcome::applied;
        // An earlier analysis of b.srt, there to show that a group shift drops it too: after the
        // shift its offset of 3 s no longer fits the file.
        screen.results[group.rows[1].key()] = result(group.rows[1], 3, 0.9);
        test::await(shiftSyncGroup(screen.host(), group));
        // Counts attempts, so the file with the unsupported format is included.
        EXPECT_EQ(screen.applied.size(), c.writes);
        EXPECT_EQ(screen.notices.isEmpty(), c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(screen.notices[0].title, c.notice);
        }
        if (c.writes == 3) {
            EXPECT_EQ(screen.asked[0],
                      QStringLiteral("Shift S · Season 01|Every subtitle in this group — 3 files — is shifted by the "
                                     "same amount. Positive delays subtitles; negative brings them earlier."));
            // The counts add up to the group: two applied and one refused for its format. Outcomes
            // that didn't occur are left out of the text.
            EXPECT_EQ(screen.notices[0].text,
                      QStringLiteral("Shifted 2 of 3 by -0.8 s. 1 could not be shifted (format)."));
            EXPECT_EQ(screen.applied[0].source, QStringLiteral("manual-group"));
            // The typed offset travels as an analysis result, like a detected one, with full
            // confidence because the user chose it.
            EXPECT_EQ(screen.applied[0].result.suggestedOffset, -0.8);
            EXPECT_EQ(screen.applied[0].result.confidence, 1);
            EXPECT_EQ(screen.applied[0].result.debugLog, QStringLiteral("[Group shift] S · Season 01 offset=-0.8 s"));
            EXPECT_FALSE(screen.results.contains(group.rows[1].key()));
        }
    }
    // Every write failing or unchanged: "Nothing shifted", all counts told.
    FakeScreen failing;
    failing.typed = QStringLiteral("2");
    // The first row gets no outcome, so its write throws. The three files thus end in three
    // different ways, one unchanged, one without timed lines and one failed, and the failure
    // doesn't stop the rest.
    failing.outcomes[QStringLiteral("/tv/b.srt")] = SubtitleOffsetOutcome::belowThreshold;
    failing.outcomes[QStringLiteral("/tv/c.srt")] = SubtitleOffsetOutcome::nothingToShift;
    test::await(shiftSyncGroup(failing.host(), group));
    ASSERT_EQ(failing.notices.size(), 1);
    EXPECT_EQ(failing.notices[0].title, QStringLiteral("Nothing shifted"));
    EXPECT_EQ(failing.notices[0].severity, NoticeSeverity::Warning);
    EXPECT_EQ(failing.notices[0].text,
              QStringLiteral("Shifted 0 of 3 by +2.0 s. 1 had no timed lines to shift, so they were left as they "
                             "were. 1 unchanged. 1 failed."));
}

TEST(SyncShifts, ApplyAllRunsOneBatchAndSkipsChangedRows)
{
    const SyncCheckItem a = episodeRow(1, QStringLiteral("S"), 1, QStringLiteral("a.srt"));
    const SyncCheckItem b = episodeRow(2, QStringLiteral("S"), 1, QStringLiteral("b.srt"));
    SyncCheckItem c = episodeRow(3, QStringLiteral("S"), 1, QStringLiteral("c.srt"));
    const SyncCheckItem settled = episodeRow(4, QStringLiteral("S"), 1, QStringLiteral("d.srt"));
    FakeScreen screen;
    screen.results[a.key()] = result(a, 1.5, 0.9);
    screen.results[b.key()] = result(b, -2, 0.8);
    screen.results[c.key()] = result(c, 3, 0.9);
    // At a confidence of 0.4 this row is settled and no candidate, so it is missing from the
    // question's count of 3 and from the totals.
    screen.results[settled.key()] = result(settled, 3, 0.4);
    c.subtitlePath = QStringLiteral("/tv/replaced.srt");  // replaced after its analysis
    screen.outcomes[a.subtitlePath] = SubtitleOffsetOutcome::applied;
    screen.outcomes[b.subtitlePath] = SubtitleOffsetOutcome::applied;
    const ApplyAllCounts counts = test::await(applyAllSyncFixes(screen.host(), {a, b, c, settled}));
    // The replaced subtitle is still counted here, as its key leads to a result that needs a sync.
    // The mismatch shows when its turn comes, and it is skipped without a write.
    EXPECT_EQ(screen.asked[0], QStringLiteral("Apply all sync fixes?|This will adjust timing for 3 subtitle files."
                                              "\n\nOriginal subtitle files will be overwritten."));
    EXPECT_EQ(counts.applied, 2);
    EXPECT_EQ(counts.changed, 1);
    ASSERT_EQ(screen.applied.size(), 2);
    EXPECT_EQ(screen.applied[0].batchId, std::optional<QString>(QStringLiteral("batch-1")));
    // One id is shared by both writes, which ties them together as a single action.
    EXPECT_EQ(screen.applied[1].batchId, screen.applied[0].batchId);
    ASSERT_EQ(screen.notices.size(), 1);
    EXPECT_EQ(screen.notices[0].title,
              QStringLiteral("Applied 2 fixes · 1 skipped because the subtitle changed since it was analyzed "
                             "(analyze it again)"));
    EXPECT_EQ(screen.notices[0].severity, NoticeSeverity::Info);
    // Progress covers the skipped row too, so it ends at 3 of 3 although two files were written.
    EXPECT_EQ(screen.progress.last(), std::make_tuple(3, 3, QStringLiteral("done")));
    ASSERT_TRUE(screen.finished);
    // Finished, with no error inside: a skipped row is not a failure.
    EXPECT_FALSE(*screen.finished);
}

TEST(SyncShifts, ApplyAllWithOneCandidateHasNoBatchAndReportsFailures)
{
    const SyncCheckItem a = episodeRow(1, QStringLiteral("S"), 1, QStringLiteral("a.srt"));
    FakeScreen screen;
    // No outcome is scripted for this file, so its write throws.
    screen.results[a.key()] = result(a, 1.5, 0.9);
    const ApplyAllCounts counts = test::await(applyAllSyncFixes(screen.host(), {a}));
    // The exception is caught and counted; it doesn't reach the caller.
    EXPECT_EQ(counts.failed, 1);
    ASSERT_EQ(screen.applied.size(), 1);
    EXPECT_FALSE(screen.applied[0].batchId);
    // With a single candidate there is nothing to tie together, so no batch id is even asked for.
    EXPECT_EQ(screen.batchIds, 0);
    EXPECT_EQ(screen.notices[0].title, QStringLiteral("Applied 0 fixes · 1 failed"));
    EXPECT_EQ(screen.notices[0].severity, NoticeSeverity::Warning);
    ASSERT_TRUE(screen.finished && *screen.finished);
    // The error names the subtitle file as well as the reason. The first star reaches the inner
    // optional, the second its text.
    EXPECT_EQ(**screen.finished, QStringLiteral("a.srt: disk full"));
    EXPECT_TRUE(screen.results.contains(a.key()));  // not written: kept

    FakeScreen none;
    test::await(applyAllSyncFixes(none.host(), {a}));
    EXPECT_TRUE(none.asked.isEmpty());  // no candidate: nothing happens
}

}  // namespace
}  // namespace pel
