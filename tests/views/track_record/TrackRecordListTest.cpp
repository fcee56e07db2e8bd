// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/track_record/TrackRecordActionTexts.h"
#include "views/track_record/TrackRecordList.h"
#include "views/track_record/TrackRecordSelection.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::track_record_view;

namespace {

// Builds an entry in memory, without a store. The new name is the old one with "new-" in front,
// and both paths stay in the same folder. Entries made without a time all share one fixed noon, so
// their order then rests on the id alone.
TrackRecordEntry entryTrackRecordList(qint64 id, QString dir, QString original,
                                      QString changeType = QStringLiteral("rename"),
                                      QDateTime at = QDateTime(QDate(2026, 8, 4), QTime(12, 0)),
                                      QString source = "Sortbay")
{
    TrackRecordEntry e;
    e.id = id;
    e.sourceDirectory = dir;
    e.originalFileName = original;
    e.newFileName = QStringLiteral("new-") + original;
    e.sourcePath = dir + u'/' + original;
    e.targetPath = dir + u'/' + e.newFileName;
    e.changeType = changeType;
    e.changedAt = at;
    e.source = source;
    return e;
}

// Keeps the order of the references, so comparing the result checks the sorting along with the
// choice of entries.
QList<qint64> ids(const EntryRefs& refs)
{
    QList<qint64> out;
    for (const TrackRecordEntry* e : refs)
        out << e->id;
    return out;
}

// The default filter leaves out undone entries, so tests that want every entry start from this
// one.
TrackRecordListFilter allView()
{
    TrackRecordListFilter f;
    f.view = kAll;
    return f;
}

}  // namespace

TEST(TrackRecordFilter, KeepsWhatEachFieldAllows)
{
    // Entries 2 and 3 lie two minutes apart, on either side of midnight, so the date limits can be
    // checked to the day. From newest to oldest the order is 3, 2, 1, 4.
    QList<TrackRecordEntry> all{
        entryTrackRecordList(1, "/m/A", "one.mkv"),
        entryTrackRecordList(2, "/m/B", "two.mkv", "subtitle_replace", QDateTime(QDate(2026, 8, 4), QTime(23, 59)),
                             "Subtitle Manager"),
        entryTrackRecordList(3, "/m/C", "three.mkv", "subtitle_offset", QDateTime(QDate(2026, 8, 5), QTime(0, 1)),
                             "Subtitle Manager"),
        entryTrackRecordList(4, "/m/D", "Four.MKV", "move", QDateTime(QDate(2026, 8, 3), QTime(9, 0))),
    };
    // Entry 4 is the one undone entry, which the default view hides.
    all[3].revertedAt = QDateTime(QDate(2026, 8, 6), QTime(1, 0));
    // Puts a letter outside ASCII into a new name, to be found by its capital form.
    all[0].newFileName = QStringLiteral("new-one-\u00fcber.mkv");
    // U+212A is the Kelvin sign, which looks like a K and folds to a plain k. A search that
    // compared ASCII letters alone would miss it.
    all[1].sourceDirectory = QStringLiteral("/m/B/\u212Aelvin");
    struct Case {
        const char* name;
        // Changes a fresh default filter, so whatever a case does not set keeps its default, the
        // hiding of undone entries included.
        std::function<void(TrackRecordListFilter&)> set;
        QList<qint64> expected;  // newest first
    };
    const QList<Case> cases{
        {"active by default", [](TrackRecordListFilter&) {}, {3, 2, 1}},
        {"all", [](TrackRecordListFilter& f) { f.view = kAll; }, {3, 2, 1, 4}},
        {"undone only", [](TrackRecordListFilter& f) { f.view = kViewUndone; }, {4}},
        {"source exact", [](TrackRecordListFilter& f) { f.source = "Subtitle Manager"; }, {3, 2}},
        {"subtitle widens to replace", [](TrackRecordListFilter& f) { f.changeType = "subtitle_offset"; }, {3, 2}},
        {"replace does not widen", [](TrackRecordListFilter& f) { f.changeType = "subtitle_replace"; }, {2}},
        {"to includes the whole day", [](TrackRecordListFilter& f) { f.to = QDate(2026, 8, 4); }, {2, 1}},
        {"from starts at midnight", [](TrackRecordListFilter& f) { f.from = QDate(2026, 8, 5); }, {3}},
        {"query ignores case",
         [](TrackRecordListFilter& f) {
             // Entry 4 is undone, so without the wider view this query would find nothing.
             f.view = kAll;
             f.query = "four";
         },
         {4}},
        {"query searches the folder", [](TrackRecordListFilter& f) { f.query = "/m/c"; }, {3}},
        {"query is not trimmed", [](TrackRecordListFilter& f) { f.query = " one"; }, {}},
        {"query searches the new name", [](TrackRecordListFilter& f) { f.query = "new-two"; }, {2}},
        {"query folds letters outside ASCII", [](TrackRecordListFilter& f) { f.query = "Ü"; }, {1}},
        {"an ASCII query meets a Kelvin sign", [](TrackRecordListFilter& f) { f.query = "kel"; }, {2}},
        {"query longer than every field", [](TrackRecordListFilter& f) { f.query = QString(80, u'o'); }, {}},
    };
    // The screen's index gives the same answers as working each value out.
    const TrackRecordListIndex index(all);
    for (const Case& c : cases) {
        TrackRecordListFilter f;
        c.set(f);
        // Runs every case twice, with and without the index, because the index is there for speed
        // and must not change an answer.
        EXPECT_EQ(ids(filterTrackRecord(all, f)), c.expected) << c.name;
        EXPECT_EQ(ids(filterTrackRecord(all, f, &index)), c.expected) << c.name << " (indexed)";
    }
    // An index of another list is not used.
    const QList<TrackRecordEntry> other{entryTrackRecordList(9, "/x", "x.mkv")};
    // An index made from another list would give values for the wrong entries. The filter has to
    // notice this and work the values out itself.
    const TrackRecordListIndex stale(other);
    EXPECT_FALSE(stale.covers(all));
    EXPECT_EQ(ids(filterTrackRecord(all, allView(), &stale)), (QList<qint64>{3, 2, 1, 4}));
}

TEST(TrackRecordFilter, SortsByEachColumnWithIdTieBreak)
{
    const QDateTime t(QDate(2026, 8, 4), QTime(12, 0));
    // Entries 1 and 3 share a time, and 2 and 3 have names that differ only in case, so the date
    // and name columns both run into ties that the id has to settle.
    QList<TrackRecordEntry> all{
        entryTrackRecordList(1, "/m/alpha", "b.mkv", "rename", t),
        entryTrackRecordList(2, "/m/Zeta", "apple.mkv", "move", t.addSecs(60)),
        entryTrackRecordList(3, "/m/beta", "Apple.mkv", "trash", t),
    };
    struct Case {
        QString column;
        bool ascending;
        QList<qint64> expected;
    };
    // The tie-break follows the direction: rising ids when ascending, falling ids when descending.
    // In the last case the new names sort b first, then the two apples tie and 3 comes before 2.
    // Types sort by their stored text: move, rename, trash.
    const QList<Case> cases{
        {"date", false, {2, 3, 1}},      // newest first, higher id first among equal times
        {"date", true, {1, 3, 2}},       // oldest first, rising ids
        {"original", true, {2, 3, 1}},   // apple and Apple side by side, by id
        {"directory", true, {2, 1, 3}},  // Zeta sorts before alpha by character code
        {"type", true, {2, 1, 3}},      {"new", false, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        TrackRecordListFilter f = allView();
        f.sortColumn = c.column;
        f.ascending = c.ascending;
        EXPECT_EQ(ids(filterTrackRecord(all, f)), c.expected) << c.column.toStdString() << c.ascending;
    }
}

TEST(TrackRecordRows, BatchesFoldIntoGroupsThatFollowTheFilter)
{
    const QDateTime t(QDate(2026, 8, 4), QTime(12, 0));
    // The three batch entries share one time and the solo entry is a minute older, so the group
    // comes first and the solo row last.
    QList<TrackRecordEntry> all{entryTrackRecordList(1, "/m", "a.mkv", "rename", t),
                                entryTrackRecordList(2, "/m", "b.mkv", "rename", t),
                                entryTrackRecordList(3, "/m", "c.mkv", "rename", t),
                                entryTrackRecordList(4, "/m", "solo.mkv", "rename", t.addSecs(-60))};
    for (int i = 0; i < 3; ++i)
        all[i].batchId = QStringLiteral("batch");
    TrackRecordListFilter f;
    // Filtered after the batch ids are set. The result holds pointers to entries, so the list must
    // not be changed or resized while the rows are in use.
    EntryRefs visible = filterTrackRecord(all, f);
    // No batch is named as open, so the three members fold into one row: two rows for four
    // entries.
    QList<TrackRecordRow> rows = buildTrackRecordRows(visible, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].isGroup);
    EXPECT_FALSE(rows[0].expanded);
    // A folded group still answers with the ids of all its members, which is what selecting the
    // row relies on.
    EXPECT_EQ(rows[0].ids(), (QSet<qint64>{1, 2, 3}));
    EXPECT_EQ(trackRecordGroupTitle(rows[0].entries), "Renamed 3 files");
    EXPECT_EQ(rows[1].entry->id, 4);

    // Opening the batch keeps the group row and adds its members below it: 1 + 3 + 1 = 5 rows. Id
    // 3 comes first among the members, because equal times put the higher id first.
    rows = buildTrackRecordRows(visible, {QStringLiteral("batch")});
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].expanded);
    EXPECT_EQ(rows[1].entry->id, 3);
    EXPECT_TRUE(rows[1].inGroup);
    EXPECT_FALSE(rows[4].inGroup);

    // Grouped by the index's batch numbers: the same rows.
    const TrackRecordListIndex index(all);
    // Compares both ways of building for the folded and the open state, since member rows appear
    // in the second one alone.
    for (const QSet<QString>& opened : {QSet<QString>{}, QSet<QString>{QStringLiteral("batch")}}) {
        const QList<TrackRecordRow> plain = buildTrackRecordRows(visible, opened);
        const QList<TrackRecordRow> indexed = buildTrackRecordRows(visible, opened, &index);
        ASSERT_EQ(indexed.size(), plain.size());
        for (qsizetype i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(indexed[i].isGroup, plain[i].isGroup) << i;
            EXPECT_EQ(indexed[i].ids(), plain[i].ids()) << i;
            EXPECT_EQ(indexed[i].batchId, plain[i].batchId) << i;
            EXPECT_EQ(indexed[i].expanded, plain[i].expanded) << i;
            EXPECT_EQ(indexed[i].inGroup, plain[i].inGroup) << i;
        }
    }

    // A search that leaves one member shows it as a plain row.
    f.query = QStringLiteral("b.mkv");
    // The cast gives both values in the braces the same pointer type. A bare nullptr next to
    // &index would not let the compiler settle on one type for the list.
    for (const TrackRecordListIndex* with : {static_cast<const TrackRecordListIndex*>(nullptr), &index}) {
        // The group is formed from what passed the filter and not from the whole batch, so one
        // remaining member does not get a group row of its own.
        rows = buildTrackRecordRows(filterTrackRecord(all, f, with), {}, with);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows[0].isGroup);
        EXPECT_EQ(rows[0].entry->id, 2);
    }
}

TEST(TrackRecordRows, GroupTitlesFoldersAndUndoneLines)
{
    TrackRecordEntry a = entryTrackRecordList(1, "/media/TV/Show A", "a.mkv");
    TrackRecordEntry b = entryTrackRecordList(2, "/media/tv/Show B", "b.mkv");
    // The shared folder is found without regard to case and spelled as in the first entry: TV and
    // tv match, Show A and Show B do not.
    EXPECT_EQ(trackRecordGroupFolder({&a, &b}), "/media/TV");
    TrackRecordEntry c = entryTrackRecordList(3, "/other", "c.mkv");
    // Nothing in common leaves the root, not an empty text.
    EXPECT_EQ(trackRecordGroupFolder({&a, &c}), "/");
    EXPECT_EQ(trackRecordGroupFolder({&a, &a}), "/media/TV/Show A");

    TrackRecordEntry r1 = entryTrackRecordList(4, "/m", "x", "library_remove"),
                     r2 = entryTrackRecordList(5, "/m", "y", "library_remove");
    EXPECT_EQ(trackRecordGroupTitle({&r1, &r2}), "Removed 2 items from the library");
    // Both entries keep the type library_remove. The title changes because the new name carries
    // the outcome for this type.
    r1.newFileName = r2.newFileName = QStringLiteral("Removed and ignored");
    EXPECT_EQ(trackRecordGroupTitle({&r1, &r2}), "Removed and ignored 2 items");
    // One removal and one rename have no common verb, so the title falls back to a plain count.
    EXPECT_EQ(trackRecordGroupTitle({&r1, &a}), "2 changes");
    TrackRecordEntry w = entryTrackRecordList(6, "/m", "w", "watchfolder_move");
    // A move made by the watch folder is worded like any other move.
    EXPECT_EQ(trackRecordGroupTitle({&w, &w}), "Moved 2 files");

    EXPECT_FALSE(trackRecordGroupUndoneLine({&a, &b}).allUndone);
    EXPECT_TRUE(trackRecordGroupUndoneLine({&a, &b}).text.isEmpty());
    a.revertedAt = QDateTime::currentDateTime();
    // The line appears as soon as one member is undone and counts against the whole group. Once
    // all of them are, allUndone is set and the wording moves to the tooltip.
    EXPECT_EQ(trackRecordGroupUndoneLine({&a, &b}).text, "1 of 2 undone");
    b.revertedAt = QDateTime::currentDateTime();
    EXPECT_TRUE(trackRecordGroupUndoneLine({&a, &b}).allUndone);
    EXPECT_EQ(trackRecordGroupUndoneLine({&a, &b}).tooltip, "All 2 undone");
}

TEST(TrackRecordTexts, UndoLabelsAndTooltipsOfSelections)
{
    TrackRecordEntry lib = entryTrackRecordList(1, "/m", "a", "library_remove");
    TrackRecordEntry trash = entryTrackRecordList(2, "/m", "b", "trash");
    TrackRecordEntry r1 = entryTrackRecordList(3, "/m", "c", "rename"),
                     r2 = entryTrackRecordList(4, "/m", "d", "pipeline_rename");
    TrackRecordEntry match = entryTrackRecordList(5, "/m", "e", "server_match");
    TrackRecordEntry other = entryTrackRecordList(6, "/m", "f", "title_override");
    TrackRecordEntry done = entryTrackRecordList(7, "/m", "g", "rename");
    done.revertedAt = QDateTime::currentDateTime();
    // One entry for each wording, with two types of rename, and one that is already undone and so
    // must not be counted.
    const EntryRefs visible{&lib, &trash, &r1, &r2, &match, &other, &done};
    struct Case {
        QSet<qint64> selected;
        QString label;
        QString tooltip;
    };
    // A selection of one kind gets the wording of that kind, and a mixed one gets a count of
    // changes. For 1 and 2 the tooltip names the trash before the library, although the library
    // entry has the lower id. For 3 and 4 a pipeline_rename counts as a rename.
    const QList<Case> cases{
        {{}, "Undo", "Select rows to undo them"},
        {{1, 2}, "Undo 2 changes", "Will put 1 back from the trash, put 1 back in the library"},
        {{3, 4}, "Undo 2 renames", "Will undo 2 renames"},
        {{3}, "Undo rename", "Will undo 1 rename"},
        {{5}, "Put the match back", "Will put 1 match back on your server"},
        {{6}, "Undo 1 change", "Will revert 1 other change"},
        {{7}, "Undo", "Nothing selected can be undone"},
        {{99}, "Undo", "Nothing selected can be undone"},  // not shown: not counted
        {{2}, "Restore from trash", "Will put 1 back from the trash"},
    };
    // The label and the tooltip are worked out from the same selection and have to agree, so both
    // are checked in every case.
    for (const Case& c : cases) {
        EXPECT_EQ(undoActionLabel(visible, c.selected), c.label);
        EXPECT_EQ(undoActionTooltip(visible, c.selected), c.tooltip);
    }
}

TEST(TrackRecordTexts, CellsBadgesAndTimes)
{
    TrackRecordEntry moved = entryTrackRecordList(1, "/in", "x.mkv", "move");
    // The file moved without a new name, so repeating the name would say nothing. The cell shows
    // where it went instead.
    moved.newFileName = moved.originalFileName;
    moved.targetPath = QStringLiteral("/media/TV/Example Show/Season 01/x.mkv");
    // The cell keeps the last two folders of the target, and the tooltip has the full path for the
    // rest.
    EXPECT_EQ(newNameCellText(moved), "to Example Show/Season 01");
    EXPECT_EQ(newNameCellTooltip(moved), moved.targetPath);
    moved.targetPath = QStringLiteral("/x.mkv");
    // A target directly under the root has no folder name to show, so a slash stands in. With a
    // single folder, as in the next case, that one is shown alone.
    EXPECT_EQ(newNameCellText(moved), "to /");
    moved.targetPath = QStringLiteral("/media/x.mkv");
    EXPECT_EQ(newNameCellText(moved), "to media");
    TrackRecordEntry renamed = entryTrackRecordList(2, "/in", "y.mkv", "rename");
    EXPECT_EQ(newNameCellText(renamed), "new-y.mkv");
    EXPECT_EQ(newNameCellTooltip(renamed), "new-y.mkv");

    // Known types get a short readable badge. The last pair has no wording of its own and is shown
    // just as it is stored, so a new type still gets a badge.
    const QList<std::pair<QString, QString>> badges{
        {"watchfolder_move", "watchfolder"}, {"trash_restore", "restored"},
        {"pipeline_move", "pipeline"},       {"subtitle_replace", "subtitle replaced"},
        {"title_override", "name"},          {"transcode-create", "transcode-create"}};
    for (const auto& [type, badge] : badges)
        EXPECT_EQ(changeTypeBadgeText(type), badge);
    EXPECT_EQ(formatTrackRecordTime(QDateTime(QDate(2026, 8, 4), QTime(18, 30))), "2026-08-04 18:30");
}

TEST(TrackRecordTexts, EmptyListMessages)
{
    TrackRecordListFilter f;
    const QString none = QStringLiteral(
        "No revision history yet. Renames and moves from The Sortbay (or Vestibra Storage) will appear here.");
    const QString noMatch =
        QStringLiteral("No entries match the current filters. Adjust the filters above to see more entries.");
    EXPECT_EQ(trackRecordEmptyMessage(f, {}), none);
    // Looking at undone entries is a choice of view and not a filter that hides something, so an
    // empty history keeps its first message.
    f.view = kViewUndone;
    EXPECT_EQ(trackRecordEmptyMessage(f, {}), none);
    f.view = kViewActive;
    // The active view is empty here because everything in it was undone, which calls for a
    // different message than an empty history.
    QList<TrackRecordEntry> undone{entryTrackRecordList(1, "/m", "a")};
    undone[0].revertedAt = QDateTime::currentDateTime();
    EXPECT_TRUE(trackRecordEmptyMessage(f, undone).startsWith("Nothing left to undo. One change has been"));
    // Adds the same entry again, as the message needs just the count. One change is written as a
    // word, two as a number, and the verb changes with it.
    undone << undone[0];
    EXPECT_TRUE(trackRecordEmptyMessage(f, undone).startsWith("Nothing left to undo. 2 changes have been"));
    // Any chosen source counts as a filter, so the message now points at the filters, even though
    // the history itself is empty.
    f.source = QStringLiteral("Sortbay");
    EXPECT_EQ(trackRecordEmptyMessage(f, {}), noMatch);
}

TEST(TrackRecordSelectionRules, ClicksRangesAndCheckboxes)
{
    const QDateTime t(QDate(2026, 8, 4), QTime(12, 0));
    QList<TrackRecordEntry> all;
    for (int i = 0; i < 8; ++i)
        all << entryTrackRecordList(i + 1, "/m", QStringLiteral("f%1").arg(i), "rename", t.addSecs(-60 * i));
    const EntryRefs visible = filterTrackRecord(all, {});
    const QList<TrackRecordRow> rows = buildTrackRecordRows(visible, {});
    // Rows 0..7 hold ids 1..8.
    ClickOutcome c = applyRowClick(rows, {}, std::nullopt, 2, rows[2].ids(), ClickModifier::None);
    EXPECT_EQ(c.selection, (EntryIdSet{3}));
    // Reaches from the anchor at row 2 to row 5, both included: ids 3 to 6.
    c = applyRowClick(rows, c.selection, c.anchor, 5, rows[5].ids(), ClickModifier::Shift);
    EXPECT_EQ(c.selection, (EntryIdSet{3, 4, 5, 6}));
    // A second Shift click further down extends the selection to row 7 and loses none of the rows
    // picked before.
    c = applyRowClick(rows, c.selection, c.anchor, 7, rows[7].ids(), ClickModifier::Shift);
    EXPECT_EQ(c.selection, (EntryIdSet{3, 4, 5, 6, 7, 8}));
    // Shift without an anchor is a plain click.
    c = applyRowClick(rows, {1}, std::nullopt, 4, rows[4].ids(), ClickModifier::Shift);
    EXPECT_EQ(c.selection, (EntryIdSet{5}));
    // Control flips the one row and leaves the others alone: id 5 was selected, so it goes and 1
    // stays. The anchor moves to the clicked row even though that row is no longer selected.
    c = applyRowClick(rows, {1, 5}, 0, 4, rows[4].ids(), ClickModifier::Control);
    EXPECT_EQ(c.selection, (EntryIdSet{1}));
    EXPECT_EQ(c.anchor, 4);
    // The end lies beyond the last row and is cut back to it, so rows 6 and 7 give ids 7 and 8.
    EXPECT_EQ(rowRangeIds(rows, 6, 20), (EntryIdSet{7, 8}));

    // A group row stands for all its members.
    const EntryIdSet group{1, 2, 3};
    // When every member is selected the click removes them all, and id 9, which is not in the
    // group, stays.
    EXPECT_EQ(toggleIds({1, 2, 3, 9}, group), (EntryIdSet{9}));
    // A partly selected group is completed first, so a group that shows Mixed goes to Ticked and
    // not to Clear.
    EXPECT_EQ(toggleIds({1}, group), (EntryIdSet{1, 2, 3}));
    EXPECT_EQ(checkStateOf({}, group), CheckState::Clear);
    EXPECT_EQ(checkStateOf({2}, group), CheckState::Mixed);
    EXPECT_EQ(checkStateOf({1, 2, 3}, group), CheckState::Ticked);
    EXPECT_EQ(allShownIds(visible).size(), 8);
}

TEST(TrackRecordSelectionRules, DragThresholdAndAutoScroll)
{
    // Six pixels still count as a click with an unsteady hand, eight start a drag.
    EXPECT_FALSE(DragRules::passedThreshold({10, 10}, {16, 10}));
    EXPECT_TRUE(DragRules::passedThreshold({10, 10}, {18, 10}));
    // The sign gives the direction: negative scrolls up, positive down. At -5 the pointer is above
    // the top edge, at 360 of 400 it is near the bottom one, and in the middle nothing scrolls.
    EXPECT_EQ(DragRules::scrollSpeed(-5, 400), -15);
    EXPECT_EQ(DragRules::scrollSpeed(200, 400), 0);
    EXPECT_EQ(DragRules::scrollSpeed(360, 400), 15);
}

TEST(TrackRecordActions, UndoKindsMenusAndNotices)
{
    TrackRecordEntry e = entryTrackRecordList(1, "/m", "old.mkv", "rename");
    e.newFileName = QStringLiteral("new.mkv");
    // A plain rename has no kind of its own and falls under Other, whose dialog names both file
    // names.
    EXPECT_EQ(undoKindOf(e, {e}), UndoKind::Other);
    UndoDialogText d = undoDialogText(e, UndoKind::Other);
    EXPECT_EQ(d.menuItem, "Undo this change…");
    EXPECT_EQ(d.body, "Put \"new.mkv\" back to \"old.mkv\"?");

    TrackRecordEntry match = entryTrackRecordList(2, "/m", "Old", "server_match");
    EXPECT_EQ(undoKindOf(match, {match}), UndoKind::ServerMatch);
    // The entry was made without details, so there is no earlier match to go back to, and the
    // dialog says so up front.
    EXPECT_EQ(undoDialogText(match, UndoKind::ServerMatch).body,
              "This entry did not record what the server had before, so the match cannot be put back.");

    TrackRecordEntry sub = entryTrackRecordList(3, "/m", "x.srt", "subtitle_replace");
    EXPECT_EQ(undoKindOf(sub, {sub}), UndoKind::SubtitleChange);
    EXPECT_TRUE(undoDialogText(sub, UndoKind::SubtitleChange).historyIcon);

    TrackRecordEntry name = entryTrackRecordList(4, "/m", "A", "title_override");
    // The details mention a rematch, yet the change type decides and the kind stays NameOverride.
    name.details = QStringLiteral(R"({"schemaVersion":1,"reason":"rematch"})");
    EXPECT_EQ(undoKindOf(name, {name}), UndoKind::NameOverride);
    TrackRecordEntry undone = e;
    undone.revertedAt = QDateTime::currentDateTime();
    EXPECT_TRUE(canUndoFromMenu(e));
    EXPECT_FALSE(canUndoFromMenu(undone));

    // An outcome is the list of problems followed by the number of changes undone. A problem with
    // a count of 0 gives the failure title.
    EXPECT_EQ(oneEntryUndoNotice(e, UndoKind::Other, {{"gone"}, 0}).title, "Could not put it back");
    EXPECT_EQ(oneEntryUndoNotice(name, UndoKind::NameOverride, {{}, 1}).title, "Called \"A\" again");
    // The entry is a rename but the kind passed in is LibraryRemoval: the wording follows the
    // kind, so callers have to pass the right one.
    EXPECT_EQ(oneEntryUndoNotice(e, UndoKind::LibraryRemoval, {{}, 1}).body,
              "It is off Scan exclusions, so scans include it again.");

    struct BatchCase {
        UndoOutcome outcome;
        NoticeSeverity level;
        QString title;
        QString body;
    };
    // The total in the title is undone plus failed: 3 + 2 = 5. Problems with nothing undone make
    // an error, and no problems with nothing undone just a note. A single success needs no body.
    // Of seven problems the body lists the first six, which keeps the notice short.
    const QList<BatchCase> batches{
        {{{"a", "b"}, 3}, NoticeSeverity::Warning, "Undid 3 of 5", "a\nb"},
        {{{"a"}, 0}, NoticeSeverity::Error, "Nothing was undone", "a"},
        {{{}, 0}, NoticeSeverity::Info, "Nothing was undone", "Nothing selected was waiting to be undone."},
        {{{}, 1}, NoticeSeverity::Success, "Undone", ""},
        {{{}, 4}, NoticeSeverity::Success, "Undone", "All 4 changes were undone."},
        {{{"1", "2", "3", "4", "5", "6", "7"}, 0}, NoticeSeverity::Error, "Nothing was undone", "1\n2\n3\n4\n5\n6"},
    };
    for (const BatchCase& c : batches) {
        const NoticeText n = batchUndoNotice(c.outcome);
        EXPECT_EQ(n.level, c.level);
        EXPECT_EQ(n.title, c.title);
        EXPECT_EQ(n.body, c.body);
    }
    EXPECT_EQ(undoLastRenameNotice(e, {{}, 1}).title, "Put \"new.mkv\" back to \"old.mkv\"");
    // Several problems are joined on one line in the title here, unlike the batch notice, which
    // puts them on separate lines in the body.
    EXPECT_EQ(undoLastRenameNotice(e, {{"x", "y"}, 0}).title, "Undo failed: x, y");
}

TEST(TrackRecordActions, NewestRenameRemovalExportAndDays)
{
    const QDateTime t(QDate(2026, 8, 4), QTime(12, 0));
    TrackRecordEntry older = entryTrackRecordList(1, "/m", "a", "rename", t);
    TrackRecordEntry newer = entryTrackRecordList(2, "/m", "b", "rename", t.addSecs(60));
    TrackRecordEntry move = entryTrackRecordList(3, "/m", "c", "move", t.addSecs(120));
    TrackRecordEntry pipeline = entryTrackRecordList(4, "/m", "d", "pipeline_rename", t.addSecs(180));
    // The move and the pipeline_rename are both later, but just the plain rename type counts here,
    // so the answer is the entry at one minute past.
    EXPECT_EQ(newestShownRename({&older, &newer, &move, &pipeline}), &newer);
    // The function is given pointers, so this change is seen by the next call. An undone rename is
    // passed over and the older one becomes the newest.
    newer.revertedAt = t;
    EXPECT_EQ(newestShownRename({&older, &newer, &move}), &older);
    // With no rename among the entries the result is null, so callers have to check it before use.
    EXPECT_EQ(newestShownRename({&move}), nullptr);

    EXPECT_TRUE(removeFromHistoryBody(1).startsWith("Permanently remove 1 entry from The Track Record?"));
    EXPECT_TRUE(removeFromHistoryBody(3).startsWith("Permanently remove 3 entries from"));
    EXPECT_EQ(exportDialogText(1), "1 entry will be exported (current filter applied).");
    // The date is written year first with two-digit months and days, so exported files sort by
    // name in order of time.
    EXPECT_EQ(exportFileName(QDate(2026, 8, 4), "csv"), "pel-track-record-2026-08-04.csv");
    // Text that is empty, not a number, zero or negative falls back to 90 days. 1 is the smallest
    // number taken as it is.
    const QList<std::pair<QString, int>> days{{"", 90}, {"abc", 90}, {"0", 90}, {"-3", 90}, {"30", 30}, {"1", 1}};
    for (const auto& [text, expected] : days)
        EXPECT_EQ(autoClearDaysFrom(text), expected) << text.toStdString();
}
