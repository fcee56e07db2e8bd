// SPDX-License-Identifier: GPL-3.0-or-later
// What the Sortbay list shows and how the pointer ticks its rows.
#include "naming/engine/NamingSettings.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayDragSelection.h"
#include "naming/sortbay/SortbayView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;

namespace {

MediaItem itemSortbayView(qint64 id, const QString& file, const QString& status = QStringLiteral("Pending"),
                          std::optional<QString> newName = std::nullopt, const QString& type = QStringLiteral("Movie"))
{
    MediaItem m;
    m.id = id;
    m.fileName = file;
    m.originalPath = QStringLiteral("/lib/") + file;
    m.status = status;
    m.newName = std::move(newName);
    m.type = type;
    return m;
}

QList<qint64> ids(const QList<MediaItem>& items)
{
    QList<qint64> out;
    for (const MediaItem& m : items)
        out.append(m.id);
    return out;
}

QSet<qint64> idSet(std::initializer_list<qint64> list)
{
    return QSet<qint64>(list);
}

}  // namespace

TEST(SortbayView, StatusFilterKeepsByContainment)
{
    const QList<MediaItem> rows = {
        itemSortbayView(1, "a", "Error"),
        itemSortbayView(2, "b", "Conflict"),
        itemSortbayView(3, "c", "Version Conflict"),
        itemSortbayView(4, "d", "Duplicate"),
        itemSortbayView(5, "e", "Ready"),
        itemSortbayView(6, "f", "Local Ready"),
        itemSortbayView(7, "g", "Review"),
        itemSortbayView(8, "h", "Ambiguous"),
        itemSortbayView(9, "i", "No Action"),
        itemSortbayView(10, "j", "Pending"),
    };
    const struct {
        const char* status;
        QList<qint64> kept;
    } cases[] = {
        {"Error", {1, 2, 3}}, {"Duplicate", {3, 4}}, {"Ready", {5, 6}},
        {"Review", {7, 8}},   {"No Action", {9}},    {"All", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SortbayFilter f;
        f.status = QString::fromLatin1(c.status);
        f.sortColumn = QStringLiteral("oldname");
        EXPECT_EQ(ids(filterAndSortQueue(rows, f)), c.kept) << c.status;
    }
}

TEST(SortbayView, KindAndSearchFilters)
{
    QList<MediaItem> rows = {itemSortbayView(1, "Show.S01E02.mkv", "Ready", std::nullopt, "TV"),
                             itemSortbayView(2, "film.mkv", "Ready", QStringLiteral("Show s01 title.mkv")),
                             itemSortbayView(3, "other.mkv")};
    SortbayFilter f;
    f.search = QStringLiteral("s01");
    EXPECT_EQ(ids(filterAndSortQueue(rows, f)), (QList<qint64>{2, 1}));  // by file name: film < show
    f.kind = QStringLiteral("TV");
    EXPECT_EQ(ids(filterAndSortQueue(rows, f)), (QList<qint64>{1}));
    EXPECT_EQ(f.reset().search, QString());
    EXPECT_EQ(f.reset().kind, QStringLiteral("All"));
    EXPECT_EQ(f.reset().sortColumn, f.sortColumn);
}

TEST(SortbayView, StatusSortPutsProblemsFirst)
{
    const QStringList order = {"Error",  "Duplicate", "Version Conflict", "Ambiguous",
                               "Review", "Ready",     "No Action",        "Pending"};
    QList<MediaItem> rows;
    for (int i = order.size() - 1; i >= 0; --i)
        rows.append(itemSortbayView(i, QStringLiteral("f%1").arg(i), order[i]));
    SortbayFilter f;
    f.sortColumn = QStringLiteral("status");
    EXPECT_EQ(ids(filterAndSortQueue(rows, f)), (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
    f.ascending = false;
    EXPECT_EQ(ids(filterAndSortQueue(rows, f)), (QList<qint64>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(queueStatusSortRank(QStringLiteral("Conflict")), 0);
    EXPECT_EQ(queueStatusSortRank(QStringLiteral("Local Ready")), 5);
    EXPECT_EQ(queueStatusSortRank(QStringLiteral("Unsure")), 7);
}

TEST(SortbayView, SortByNamesCaseBlind)
{
    QList<MediaItem> rows = {itemSortbayView(1, "b.mkv", "Ready", QStringLiteral("Zeta")), itemSortbayView(2, "A.mkv"),
                             itemSortbayView(3, "c.mkv", "Ready", QStringLiteral("alpha"))};
    SortbayFilter f;
    EXPECT_EQ(ids(filterAndSortQueue(rows, f)), (QList<qint64>{2, 1, 3}));
    f.sortColumn = QStringLiteral("newname");
    EXPECT_EQ(ids(filterAndSortQueue(rows, f)), (QList<qint64>{2, 3, 1}));  // no name sorts as empty
}

TEST(SortbayView, StateSortClicksAndTickPruning)
{
    SortbayState s;
    s.setQueueRows(
        {itemSortbayView(1, "a"), itemSortbayView(2, "b"), itemSortbayView(3, "c"), itemSortbayView(4, "d")});
    s.sortBy(QStringLiteral("status"));
    EXPECT_EQ(s.filter().sortColumn, QStringLiteral("status"));
    EXPECT_TRUE(s.filter().ascending);
    s.sortBy(QStringLiteral("status"));
    EXPECT_FALSE(s.filter().ascending);
    s.sortBy(QStringLiteral("oldname"));
    EXPECT_TRUE(s.filter().ascending);

    s.setCheckedIds(idSet({1, 2, 3, 4}));
    EXPECT_EQ(s.selection(), s.checkedIds());  // the very set while every tick is shown
    SortbayFilter f = s.filter();
    f.search = QStringLiteral("a");
    s.setFilter(f);
    EXPECT_EQ(*s.selection(), idSet({1}));
    EXPECT_EQ(s.checkedIds()->size(), 4);
    s.pruneHiddenTicks();
    EXPECT_EQ(*s.checkedIds(), idSet({1}));
    s.resetFilter();
    EXPECT_EQ(*s.checkedIds(), idSet({1}));  // ticks do not come back

    const IdSet before = s.selection();
    s.setQueueRows(s.queueItems());  // a reload with the same rows
    EXPECT_EQ(s.selection(), before);
}

TEST(SortbayView, PoolSortShowsOnlyTheNewestReloadAndFilter)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    SortbayState s;
    s.setSortPool(&pool);
    int rowsSignals = 0, visibleSignals = 0;
    QObject::connect(&s, &SortbayState::rowsChanged, [&] { ++rowsSignals; });
    QObject::connect(&s, &SortbayState::visibleChanged, [&] { ++visibleSignals; });
    s.setCheckedIds(idSet({2, 3}));

    // The pool's one thread is held so that every request below queues up.
    QSemaphore hold;
    pool.start([&hold] { hold.acquire(); });
    s.setQueueRows({itemSortbayView(1, "a"), itemSortbayView(2, "b")});
    SortbayFilter f = s.filter();
    f.search = QStringLiteral("b");
    s.setFilter(f);
    const QList<MediaItem> newest = {itemSortbayView(2, "b"), itemSortbayView(3, "bb"), itemSortbayView(4, "c"),
                                     itemSortbayView(5, "ab")};
    s.setQueueRows(newest);
    EXPECT_FALSE(s.rowsLoaded());
    EXPECT_TRUE(s.visibleItems().isEmpty());
    EXPECT_EQ(s.filter().search, QStringLiteral("b"));  // the filter itself is there at once

    hold.release();
    const QDeadlineTimer deadline(10000);
    while (visibleSignals == 0 && !deadline.hasExpired()) {
        pool.waitForDone(50);
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(visibleSignals, 1);
    EXPECT_EQ(rowsSignals, 1);
    EXPECT_TRUE(s.rowsLoaded());
    EXPECT_EQ(ids(s.queueItems()), ids(newest));
    EXPECT_EQ(ids(s.visibleItems()), ids(filterAndSortQueue(newest, f)));
    EXPECT_EQ(*s.selection(), idSet({2, 3}));

    // A state that goes while its sort runs is not called back.
    auto* gone = new SortbayState;
    gone->setSortPool(&pool);
    pool.start([&hold] { hold.acquire(); });
    gone->setQueueRows(newest);
    delete gone;
    hold.release();
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
}

TEST(SortbayView, ToggleAllAndCheckOne)
{
    SortbayState s;
    s.setQueueRows({itemSortbayView(1, "a"), itemSortbayView(2, "b"), itemSortbayView(3, "c")});
    s.toggleCheckAllVisible();
    EXPECT_EQ(*s.checkedIds(), idSet({1, 2, 3}));
    s.toggleCheckAllVisible();
    EXPECT_TRUE(s.checkedIds()->isEmpty());
    s.checkOneId(2, false);
    s.checkOneId(3, true);
    EXPECT_EQ(*s.checkedIds(), idSet({2, 3}));
    s.checkOneId(2, true);
    EXPECT_EQ(*s.checkedIds(), idSet({3}));
    s.openInspectorOn(1, InspectorTab::match);
    EXPECT_EQ(*s.checkedIds(), idSet({1}));
    ASSERT_TRUE(s.inspectorTabRequest());
    EXPECT_EQ(s.inspectorTabRequest()->id, 1);
}

TEST(SortbayView, PendingPositionsCountWaitingRows)
{
    const QList<MediaItem> shown = {itemSortbayView(1, "a", "Pending"), itemSortbayView(2, "b", "Pending"),
                                    itemSortbayView(3, "c", "Ready"), itemSortbayView(4, "d", "Processing...")};
    const QHash<qint64, int> p = pendingPositions(shown);
    EXPECT_EQ(p.size(), 3);
    EXPECT_EQ(p.value(1), 1);
    EXPECT_EQ(p.value(2), 2);
    EXPECT_FALSE(p.contains(3));
    EXPECT_EQ(p.value(4), 3);
}

TEST(SortbayView, ApprovalCountsAndHints)
{
    const struct {
        const char* status;
        const char* name;
        bool approvable, ready;
    } cases[] = {{"Pending", "x", true, false},   {"Unsure", "x", true, false}, {"Local Ready", "x", true, false},
                 {"Review", "x", true, false},    {"Review", "", false, false}, {"Review", nullptr, false, false},
                 {"Ready", "x", false, true},     {"Ready", "", false, false},  {"Error", "x", false, false},
                 {"No Action", "x", false, false}};
    for (const auto& c : cases) {
        const MediaItem m =
            itemSortbayView(1, "f", QString::fromLatin1(c.status),
                            c.name ? std::optional<QString>(QString::fromLatin1(c.name)) : std::nullopt);
        EXPECT_EQ(isApprovable(m), c.approvable) << c.status << c.name;
        EXPECT_EQ(isReadyToRename(m), c.ready) << c.status << c.name;
    }
    const QString askSelection =
        QStringLiteral("Approve selected needs a selection - tick the files you want to approve.");
    const QString nothing = QStringLiteral(
        "Nothing to approve - every file in the list is already approved, still "
        "needs a match, or clashes with a file that is already there.");
    EXPECT_EQ(approvalHints(0, 0, 0, 0), QStringList());
    EXPECT_EQ(approvalHints(2, 0, 0, 0), (QStringList{askSelection, nothing}));
    EXPECT_TRUE(
        approvalHints(2, 1, 0, 1).first().startsWith(QStringLiteral("Nothing in the selection can be approved")));
    EXPECT_EQ(approvalHints(2, 1, 1, 1), QStringList());
    const QList<MediaItem> shown = {itemSortbayView(1, "a", "Ready", QStringLiteral("A")),
                                    itemSortbayView(2, "b", "Review", QStringLiteral("B")),
                                    itemSortbayView(3, "c", "Error")};
    EXPECT_EQ(countRenamableSelected(shown, idSet({1, 2, 3})), 2);
    EXPECT_EQ(countApprovableSelected(shown, idSet({1})), 0);
    EXPECT_EQ(countApprovableSelected(shown, {}), 0);
    EXPECT_EQ(countedLabel(QStringLiteral("Approve all"), 0), QStringLiteral("Approve all"));
    EXPECT_EQ(countedLabel(QStringLiteral("Approve all"), 3), QStringLiteral("Approve all (3)"));
    EXPECT_EQ(renameFilesToolTip(false, 2), QStringLiteral("Rename all Ready items. 2 file(s) will be renamed."));
    EXPECT_EQ(renameFilesToolTip(true, 2), QStringLiteral("Renaming in progress…"));
}

TEST(SortbayView, SelectAllBoxStates)
{
    EXPECT_EQ(selectAllState(3, 3), 2);
    EXPECT_EQ(selectAllToolTip(3, 3), QStringLiteral("Clear the selection"));
    EXPECT_EQ(selectAllState(3, 2), 1);
    EXPECT_EQ(selectAllToolTip(3, 2), QStringLiteral("Select all 3 items shown (Ctrl+A)"));
    EXPECT_EQ(selectAllToolTip(1, 0), QStringLiteral("Select all 1 item shown (Ctrl+A)"));
    EXPECT_EQ(selectAllState(0, 4), 0);
}

TEST(SortbayView, ColumnTexts)
{
    QHash<qint64, int> five;
    for (int i = 1; i <= 5; ++i)
        five.insert(i, i);
    auto with = [](MediaItem m, std::optional<QString> log) {
        m.errorLog = std::move(log);
        return m;
    };
    const struct {
        MediaItem item;
        QHash<qint64, int> positions;
        QString text;
    } cases[] = {
        {itemSortbayView(2, "f", "Pending"), five, QStringLiteral("Waiting in queue… 2 of 5")},
        {itemSortbayView(1, "f", "Pending"), {{1, 1}}, QStringLiteral("Waiting in queue…")},
        {itemSortbayView(2, "f", "Pending", QStringLiteral("Name.mkv")), five, QStringLiteral("Name.mkv")},
        {itemSortbayView(3, "f", "Processing..."), five, QStringLiteral("Processing… 3 of 5")},
        {itemSortbayView(1, "f", "Review"), {}, QStringLiteral("No name proposed — open to review")},
        {itemSortbayView(1, "f", "Ambiguous", QStringLiteral("x")), {}, QStringLiteral("Select Version →")},
        {with(itemSortbayView(1, "f", "Conflict"), kBatchClashText),
         {},
         QStringLiteral("Another file in this batch wants this name")},
        {with(itemSortbayView(1, "f", "Conflict"), QStringLiteral("other")),
         {},
         QStringLiteral("A file with this name is already there")},
        {with(itemSortbayView(1, "f", "Error"), QStringLiteral("disk full")), {}, QStringLiteral("disk full")},
        {itemSortbayView(1, "f", "Error"), {}, QStringLiteral("Error")},
        {with(itemSortbayView(1, "f", "Error"), QString()), {}, QString()},
        {itemSortbayView(1, "f", "Unsure"), {}, QStringLiteral("—")},
        {itemSortbayView(1, "f", "No Action", QStringLiteral("x")), {}, QStringLiteral("Name matches!")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queueColumnText(c.item, c.positions), c.text) << c.item.status.toStdString();
    EXPECT_EQ(queueStatusLabel(QStringLiteral("Ambiguous")), QStringLiteral("Needs Version"));
    EXPECT_EQ(queueStatusDescription(QStringLiteral("Conflict")), QStringLiteral("Conflict"));
    EXPECT_EQ(queueStatusDescription(QStringLiteral("Ready")),
              QStringLiteral("Verified Match: Show and Episode found in API."));
    EXPECT_EQ(columnToolTip(QStringLiteral("x"), QStringLiteral("note")),
              QStringLiteral("x\n\nnote\n\nFor a rule that runs on every file like this one, build a pipeline: "
                             "Sortbay → Pipelines."));
}

TEST(SortbayView, CountFormsOfNoticesAndDialogs)
{
    EXPECT_EQ(removeQuestionText(1),
              QStringLiteral("Remove 1 item from The Sortbay?\n\nFiles on disk are not affected."));
    EXPECT_EQ(removeQuestionText(3).left(15), QStringLiteral("Remove 3 items "));
    EXPECT_EQ(renameStartedTitle(1), QStringLiteral("Renaming 1 file"));
    EXPECT_EQ(renameStartedTitle(2), QStringLiteral("Renaming 2 files"));
    EXPECT_EQ(alsoRemoveLabel(3), QStringLiteral("Also remove 3 item(s) already named correctly"));
    EXPECT_EQ(subtitlesLeftTitle(1), QStringLiteral("1 subtitle file was left as it is"));
    EXPECT_EQ(subtitlesLeftTitle(3), QStringLiteral("3 subtitle files were left as they are"));
    const QString lang = QStringLiteral("its language is not in the file name, so PEL will not guess one");
    const QString same = QStringLiteral("another subtitle in this batch takes the same name");
    EXPECT_EQ(subtitlesLeftText({{"/a/x.srt", lang}, {"/a/y.srt", same}, {"/a/z.srt", same}}),
              QStringLiteral("x.srt, y.srt, z.srt: ") + lang + QStringLiteral("; ") + same +
                  QStringLiteral(". Add a language tag such as .en before the extension and PEL will pick it up next "
                                 "time."));
    EXPECT_EQ(subtitlesLeftText({{"1.srt", "r"}, {"2.srt", "r"}, {"3.srt", "r"}, {"4.srt", "r"}, {"5.srt", "r"}}),
              QStringLiteral("1.srt, 2.srt, 3.srt and 2 more: r."));
    EXPECT_EQ(renamesNotRecordedTitle(1), QStringLiteral("1 rename cannot be undone"));
    EXPECT_EQ(renamesNotRecordedText({"a"}), QStringLiteral("a was renamed, but the change could not be saved to "
                                                            "Track Record, so Undo will not find it."));
    EXPECT_EQ(renamesNotRecordedText({"a", "b"}), QStringLiteral("a, b were renamed, but the change could not be saved "
                                                                 "to Track Record, so Undo will not find them."));
    EXPECT_EQ(renameIssuesTitle(1), QStringLiteral("Rename complete — 1 issue"));
    EXPECT_EQ(renameIssuesFirstLine(5, 2), QStringLiteral("3 file(s) renamed successfully. 2 file(s) had issues:"));
    // Errors and conflicts left by earlier runs are not this run's: two of a
    // three-item run failed, beside four old failures.
    const QList<MediaItem> queue{itemSortbayView(1, "old1", "Error"),    itemSortbayView(2, "old2", "Conflict"),
                                 itemSortbayView(3, "run1", "Error"),    itemSortbayView(4, "old3", "Error"),
                                 itemSortbayView(5, "run2", "Conflict"), itemSortbayView(6, "old4", "Error"),
                                 itemSortbayView(7, "other", "Ready")};
    const QList<MediaItem> issues = renameRunIssues(queue, {3, 5, 8});
    ASSERT_EQ(issues.size(), 2);
    EXPECT_EQ(issues[0].id, 3);
    EXPECT_EQ(issues[1].id, 5);
    EXPECT_EQ(renameIssuesFirstLine(3, int(issues.size())),
              QStringLiteral("1 file(s) renamed successfully. 2 file(s) had issues:"));
    EXPECT_EQ(issueReason(itemSortbayView(1, "f", "Conflict")), QStringLiteral("Conflict"));
    EXPECT_EQ(addingItemsTitle(1), QStringLiteral("Adding 1 item"));
    EXPECT_EQ(addingItemsTitle(12), QStringLiteral("Adding 12 items"));
    EXPECT_EQ(addingPathText(QString(80, u'a')), QString(80, u'a'));
    EXPECT_EQ(addingPathText(QString(81, u'a')), QString(77, u'a') + QStringLiteral("…"));
}

TEST(SortbayView, DropNotices)
{
    EXPECT_EQ(dropNotice(3, 3, {})->title, QStringLiteral("Added 3 files to The Sortbay"));
    EXPECT_EQ(dropNotice(1, 1, {})->title, QStringLiteral("Added 1 file to The Sortbay"));
    const auto partial = dropNotice(2, 3, QStringLiteral("1 is not a video file."));
    EXPECT_FALSE(partial->success);
    EXPECT_EQ(partial->title, QStringLiteral("Files processed"));
    EXPECT_EQ(partial->text, QStringLiteral("Added 2. Left out: 1 is not a video file."));
    EXPECT_EQ(dropNotice(0, 1, {})->text, QStringLiteral("Added 0. Left out 1."));
    EXPECT_FALSE(dropNotice(30, 1, {}));
}

TEST(SortbayView, ComparisonKeys)
{
    EXPECT_EQ(comparisonKey(itemSortbayView(1, "Some.Film.2019.1080p.BluRay.x264.mkv")), QStringLiteral("some film"));
    EXPECT_EQ(comparisonKey(itemSortbayView(2, "Some Film (2019).mp4")), QStringLiteral("some film"));
    EXPECT_EQ(comparisonKey(itemSortbayView(3, "x.mkv", "Ready", QStringLiteral("Other Title (2001).mkv"))),
              QStringLiteral("other title"));
    EXPECT_EQ(comparisonKey(itemSortbayView(4, "1080p.x264.mkv")), QString());
    const QString a = comparisonKey(itemSortbayView(5, "The.Show.S01E02.720p.mkv", "Ready", std::nullopt, "TV"));
    const QString b = comparisonKey(itemSortbayView(6, "The Show - S03E09 - Title.mkv", "Ready", std::nullopt, "TV"));
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, b);
}

TEST(SortbayView, CandidateSplit)
{
    MediaItem a = itemSortbayView(1, "The.Show.S01E01.mkv", "Ready", std::nullopt, "TV");
    a.season = 1;
    a.episode = 1;
    MediaItem sameShowOtherEpisode = itemSortbayView(2, "The.Show.S01E02.mkv", "Ready", std::nullopt, "TV");
    sameShowOtherEpisode.season = 1;
    sameShowOtherEpisode.episode = 2;
    MediaItem sameContent = sameShowOtherEpisode;
    sameContent.id = 3;
    a.fileHash = QStringLiteral("h");
    sameContent.fileHash = QStringLiteral("h");
    MediaItem film = itemSortbayView(4, "The.Show.S01E01.mkv");
    CompareCandidates split = splitCompareCandidates(a, {a, sameShowOtherEpisode, sameContent, film});
    EXPECT_EQ(ids(split.related), (QList<qint64>{3}));
    EXPECT_EQ(ids(split.other), (QList<qint64>{2}));

    const MediaItem f1 = itemSortbayView(10, "Some.Film.2019.mkv");
    const MediaItem f2 = itemSortbayView(11, "Some Film (2019) 720p.mp4");
    const MediaItem f3 = itemSortbayView(12, "Another.mkv");
    split = splitCompareCandidates(f1, {f1, f2, f3});
    EXPECT_EQ(ids(split.related), (QList<qint64>{11}));
    EXPECT_EQ(ids(split.other), (QList<qint64>{12}));
    EXPECT_EQ(ids(pickerMatches({f2, f3}, QStringLiteral("  ANOTH "))), (QList<qint64>{12}));
    MediaItem named = f3;
    named.newName = QStringLiteral("Wanted Name.mkv");
    EXPECT_EQ(ids(pickerMatches({f2, named}, QStringLiteral("wanted"))), (QList<qint64>{12}));
}

TEST(SortbayView, TargetPathAndClashTexts)
{
    MediaItem m = itemSortbayView(1, "a.mkv", "Conflict", QStringLiteral("B.mkv"), "TV");
    m.originalPath = QStringLiteral("/lib/in/a.mkv");
    m.destinationPath = QStringLiteral("Show/Season 01");
    EXPECT_EQ(targetPath(m, FolderLayouts()), QStringLiteral("/lib/in/B.mkv"));
    FolderLayouts moving;
    moving.tv = TvFolderLayout::showSeason;
    EXPECT_EQ(targetPath(m, moving), QStringLiteral("/lib/in/Show/Season 01/B.mkv"));
    m.type = QStringLiteral("Movie");
    EXPECT_EQ(targetPath(m, moving), QStringLiteral("/lib/in/B.mkv"));  // films stay in place
    m.type = QStringLiteral("TV");
    m.newName.reset();
    EXPECT_FALSE(targetPath(m, moving));
    m.errorLog = kBatchClashText;
    EXPECT_EQ(clashNoticeTitle(m), QStringLiteral("No file to compare with"));
    EXPECT_EQ(clashNoticeText(m, QStringLiteral("/x/B.mkv")),
              QStringLiteral("No file has the name B.mkv yet: another file in this batch wants it too. Change one of "
                             "the names and rename again."));
    m.errorLog.reset();
    EXPECT_EQ(clashNoticeTitle(m), QStringLiteral("File not found"));
}

// --- the pointer -------------------------------------------------------------------

namespace {

class ManualTimer final : public AutoScrollTimer {
public:
    void start(int, std::function<void()> tick) override { m_tick = std::move(tick); }
    void stop() override { m_tick = nullptr; }
    bool isActive() const override { return bool(m_tick); }
    void fire()
    {
        if (m_tick) {
            auto t = m_tick;
            t();
        }
    }

private:
    std::function<void()> m_tick;
};

struct Pointer {
    static constexpr double kRow = 72;
    SortbayState state;
    double offset = 0;
    double maxOffset = 0;
    ManualTimer* timer = nullptr;
    std::unique_ptr<SortbayDragSelection> drag;

    explicit Pointer(int rows, double height = 720)
    {
        QList<MediaItem> items;
        for (int i = 0; i < rows; ++i)
            items.append(itemSortbayView(100 + i, QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))));
        state.setQueueRows(items);
        maxOffset = std::max(0.0, rows * kRow - height);
        DragListGeometry g;
        g.scrollOffset = [this] { return offset; };
        g.maximumOffset = [this] { return maxOffset; };
        g.setScrollOffset = [this](double v) { offset = v; };
        g.width = [] { return 800.0; };
        g.height = [height] { return height; };
        g.rowHeight = [] { return kRow; };
        auto t = std::make_unique<ManualTimer>();
        timer = t.get();
        drag = std::make_unique<SortbayDragSelection>(state, g, std::move(t));
    }
    QPointF at(int row, double x = 200) const { return {x, row * kRow + 10 - offset}; }
    void click(int row, Qt::KeyboardModifiers m = Qt::NoModifier, double x = 200)
    {
        drag->pointerDown(at(row, x), true, m);
        drag->pointerUp();
    }
    QSet<qint64> ticked() const
    {
        QSet<qint64> rows;
        for (qint64 id : *state.checkedIds())
            rows.insert(id - 100);
        return rows;
    }
};

}  // namespace

TEST(SortbayPointer, ClicksShiftAndCtrl)
{
    Pointer p(10);
    p.click(5, Qt::ShiftModifier);  // no anchor yet: only the row
    EXPECT_EQ(p.ticked(), idSet({5}));
    p.click(2);
    p.click(5, Qt::ShiftModifier);
    EXPECT_EQ(p.ticked(), idSet({2, 3, 4, 5}));
    p.click(0, Qt::ShiftModifier);
    EXPECT_EQ(p.ticked(), idSet({0, 1, 2, 3, 4, 5}));
    p.click(7, Qt::ControlModifier);
    EXPECT_EQ(p.ticked(), idSet({0, 1, 2, 3, 4, 5, 7}));
    p.click(7, Qt::ControlModifier);
    EXPECT_EQ(p.ticked(), idSet({0, 1, 2, 3, 4, 5}));
    p.click(9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.ticked(), idSet({7, 8, 9}));  // the range only, from the anchor at 7
    p.click(3, Qt::NoModifier, 20);           // the tick zone toggles
    EXPECT_EQ(p.ticked(), idSet({3, 7, 8, 9}));
    p.click(4);
    EXPECT_EQ(p.ticked(), idSet({4}));
}

TEST(SortbayPointer, PressBelowRowsAndOnScrollbar)
{
    Pointer p(3);
    p.click(1);
    p.drag->pointerDown(QPointF(790, 10), true, Qt::NoModifier);  // the scrollbar
    EXPECT_EQ(p.ticked(), idSet({1}));
    p.drag->pointerDown(QPointF(200, 500), true, Qt::NoModifier);  // below the last row
    EXPECT_TRUE(p.ticked().isEmpty());
}

TEST(SortbayPointer, DragTicksRangeAndKeepsBaseWithCtrl)
{
    Pointer p(12);
    p.click(0);
    p.drag->pointerDown(p.at(3), true, Qt::NoModifier);
    p.drag->pointerMove(p.at(3) + QPointF(5, 0), true, Qt::NoModifier);
    EXPECT_FALSE(p.drag->dragging());
    EXPECT_EQ(p.ticked(), idSet({3}));
    p.drag->pointerMove(p.at(7), true, Qt::NoModifier);
    EXPECT_TRUE(p.drag->dragging());
    EXPECT_EQ(p.ticked(), idSet({3, 4, 5, 6, 7}));
    p.drag->pointerUp();

    p.click(10);
    p.drag->pointerDown(p.at(3), true, Qt::ControlModifier);
    p.drag->pointerMove(p.at(5), true, Qt::ControlModifier);
    EXPECT_EQ(p.ticked(), idSet({3, 4, 5, 10}));
    p.drag->pointerUp();
    EXPECT_EQ(p.drag->anchorRow(), std::optional<int>(3));
}

TEST(SortbayPointer, AutoScrollRunsToTheEndWhileThePointerRests)
{
    Pointer p(40, 400);
    p.drag->pointerDown(p.at(1), true, Qt::NoModifier);
    p.drag->pointerMove(QPointF(200, 390), true, Qt::NoModifier);  // near the bottom edge
    ASSERT_TRUE(p.timer->isActive());
    for (int i = 0; i < 4; ++i)
        p.timer->fire();
    EXPECT_EQ(p.offset, 60);
    for (int i = 0; i < 1000; ++i)
        p.timer->fire();
    EXPECT_EQ(p.offset, p.maxOffset);
    p.drag->pointerUp();
    EXPECT_FALSE(p.timer->isActive());
}

TEST(SortbayPointer, RowIndexAtClampsOnlyWhenAsked)
{
    Pointer p(3);
    EXPECT_EQ(p.drag->rowIndexAt(-5, 3, false), std::nullopt);
    EXPECT_EQ(p.drag->rowIndexAt(-5, 3, true), std::optional<int>(0));
    EXPECT_EQ(p.drag->rowIndexAt(1000, 3, true), std::optional<int>(2));
    EXPECT_EQ(p.drag->rowIndexAt(1000, 0, true), std::optional<int>(0));
    EXPECT_EQ(p.drag->rowIndexAt(150, 3, false), std::optional<int>(2));
}
