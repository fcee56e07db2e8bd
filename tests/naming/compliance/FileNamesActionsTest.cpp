// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/compliance/FileNamesActions.h"
#include "tests/naming/run/RunWorld.h"

using namespace pel;
using namespace pel::runtest;

namespace file_names_actions_test {

ComplianceDeviation deviation(const QString& path, const QString& expected,
                              const QString& mediaType = QStringLiteral("movie"))
{
    ComplianceDeviation d;
    d.filePath = path;
    d.currentFileName = QFileInfo(path).fileName();
    d.expectedFileName = expected;
    d.mediaType = mediaType;
    return d;
}

// The list's actions over a real rename run, database and folders.
struct ActionsWorld : World {
    IgnoredFileNames ignored{appData};
    FileNamesActions actions{[this] {
                                 FileNamesServices s;
                                 s.database = database.get();
                                 s.renameRun = service.get();
                                 s.ignored = &ignored;
                                 s.report = &compliance;
                                 s.appDataFolder = appData;
                                 return s;
                             }(),
                             [](QStringList) -> QCoro::Task<int> {
                                 ADD_FAILURE() << "nothing here sends files to the Sortbay";
                                 co_return 0;
                             }};
};

TEST(FileNameConflicts, SharedTargetsAndTakenNames)
{
    test::TempDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    writeAll(a + QStringLiteral("/Taken (2001).mkv"), "x");
    QList<ComplianceDeviation> list = {
        deviation(a + QStringLiteral("/one.mkv"), QStringLiteral("Same (2000).mkv")),
        deviation(a + QStringLiteral("/two.mkv"), QStringLiteral("Same (2000).mkv")),
        deviation(b + QStringLiteral("/three.mkv"), QStringLiteral("Same (2000).mkv")),  // another folder
        deviation(a + QStringLiteral("/four.mkv"), QStringLiteral("Taken (2001).mkv")),
        deviation(a + QStringLiteral("/five.mkv"), QStringLiteral("  ")),                      // no expected name
        deviation(a + QStringLiteral("/Free (2002).mkv"), QStringLiteral("Free (2002).mkv")),  // its own name
    };
    // Enough names that the existence checks take several batches.
    for (int i = 0; i < 70; ++i) {
        const QString name = QStringLiteral("Film %1 (1999).mkv").arg(i);
        if (i % 7 == 0)
            writeAll(b + u'/' + name, "x");
        list << deviation(b + QStringLiteral("/f%1.mkv").arg(i), name);
    }
    const QHash<QString, QString> conflicts = test::await(fileNameConflicts(list));
    EXPECT_EQ(conflicts.value(a + QStringLiteral("/one.mkv")), kSameTargetConflict);
    EXPECT_EQ(conflicts.value(a + QStringLiteral("/two.mkv")), kSameTargetConflict);
    EXPECT_EQ(conflicts.value(a + QStringLiteral("/four.mkv")), kTargetTakenConflict);
    EXPECT_FALSE(conflicts.contains(b + QStringLiteral("/three.mkv")));
    EXPECT_FALSE(conflicts.contains(a + QStringLiteral("/five.mkv")));
    EXPECT_FALSE(conflicts.contains(a + QStringLiteral("/Free (2002).mkv")));
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(conflicts.contains(b + QStringLiteral("/f%1.mkv").arg(i)), i % 7 == 0) << i;
    EXPECT_EQ(conflicts.size(), 3 + 10);
    EXPECT_TRUE(test::await(fileNameConflicts({})).isEmpty());
}

TEST(FileRenameNotice, TextsOfTheOutcomes)
{
    struct Case {
        const char* name;
        FileRenameOutcome outcome;
        FileRenameNotice expected;
    };
    const QString undo = QStringLiteral("Undo it from Track Record if it was not what you wanted.");
    const QList<Case> cases = {
        {"all renamed", {3, {}, {}, std::nullopt}, {QStringLiteral("Renamed 3 files"), undo, false, true}},
        {"one renamed", {1, {}, {}, std::nullopt}, {QStringLiteral("Renamed 1 file"), undo, false, true}},
        {"all already queued",
         {0, {}, {{QStringLiteral("already in the Sortbay"), 3}}, std::nullopt},
         {QStringLiteral("Renamed 0 files"), QStringLiteral("Not renamed: 3 already in the Sortbay."), true, false}},
        {"one had its name",
         {2, {}, {{QStringLiteral("already had that name"), 1}}, std::nullopt},
         {QStringLiteral("Renamed 2 files"), QStringLiteral("Not renamed: 1 already had that name."), true, true}},
        {"two reasons and subtitles",
         {1,
          {QStringLiteral("a.srt: no language"), QStringLiteral("b.srt: left as it is")},
          {{QStringLiteral("are no longer on disk"), 2}, {QStringLiteral("could not be renamed"), 1}},
          std::nullopt},
         {QStringLiteral("Renamed 1 file"),
          QStringLiteral("Not renamed: 2 are no longer on disk; 1 could not be renamed. 2 subtitles kept their "
                         "names, for example a.srt: no language."),
          true, true}},
        {"one subtitle kept its name",
         {1, {QStringLiteral("a.srt: no language")}, {}, std::nullopt},
         {QStringLiteral("Renamed 1 file"), QStringLiteral("One subtitle kept its name. a.srt: no language. ") + undo,
          true, true}},
        {"busy",
         {0, {}, {}, QStringLiteral("Another rename is running. Try again when it finishes.")},
         {QStringLiteral("Nothing was renamed"),
          QStringLiteral("Another rename is running. Try again when it finishes."), true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRenameNotice n = fileRenameNotice(c.outcome);
        EXPECT_EQ(n.title, c.expected.title);
        EXPECT_EQ(n.text, c.expected.text);
        EXPECT_EQ(n.warning, c.expected.warning);
        EXPECT_EQ(n.offersView, c.expected.offersView);
    }
}

TEST(FileRenameOutcome, ReasonsOfItemsLeftInTheQueue)
{
    EXPECT_EQ(renameOutcomeReason(queue_status::noAction, {}), QStringLiteral("already had that name"));
    EXPECT_EQ(renameOutcomeReason(queue_status::conflict, kRenameBatchClash),
              QStringLiteral("would get the same name as another file"));
    EXPECT_EQ(renameOutcomeReason(queue_status::conflict, QStringLiteral("A file with this name is already there")),
              QStringLiteral("a file with that name already exists"));
    EXPECT_EQ(renameOutcomeReason(queue_status::error, QStringLiteral("File not found on disk — gone")),
              QStringLiteral("are no longer on disk"));
    EXPECT_EQ(renameOutcomeReason(queue_status::error, QStringLiteral("Permission denied")),
              QStringLiteral("could not be renamed"));
}

TEST(FileNamesActions, RenameToRulesRunsOneBatchAndLeavesNoQueueItems)
{
    ActionsWorld w;
    const QString heat = w.file(QStringLiteral("Films/heat.1995.mkv"), "heat");
    w.file(QStringLiteral("Films/heat.1995.en.srt"), "subtitle");
    const QString queued = w.file(QStringLiteral("Films/queued.mkv"), "queued");
    const qint64 queuedId = w.addItem(QStringLiteral("Films/queued.mkv"), QStringLiteral("Queued (2000).mkv"),
                                      QStringLiteral("Movie"), queue_status::review);
    const QString taken = w.file(QStringLiteral("Films/alien.mkv"), "alien");
    w.file(QStringLiteral("Films/Alien (1979).mkv"), "someone else");
    const QString gone = w.library + QStringLiteral("/Films/gone.mkv");
    const QString x = w.file(QStringLiteral("Films/x.mkv"), "x");
    const QString y = w.file(QStringLiteral("Films/y.mkv"), "y");
    const QString same = w.file(QStringLiteral("Films/Same (2001).mkv"), "same");

    const FileRenameOutcome o = test::await(w.actions.renameToRules({
        deviation(heat, QStringLiteral("Heat (1995).mkv")),
        deviation(queued, QStringLiteral("Queued (2000).mkv")),
        deviation(taken, QStringLiteral("Alien (1979).mkv")),
        deviation(gone, QStringLiteral("Gone (2003).mkv")),
        deviation(x, QStringLiteral("Twin (2004).mkv")),
        deviation(y, QStringLiteral("Twin (2004).mkv")),
        deviation(same, QStringLiteral("Same (2001).mkv")),
    }));
    EXPECT_EQ(o.renamed, 1);
    EXPECT_FALSE(o.message);
    const QList<QPair<QString, int>> counts = {
        {QStringLiteral("already in the Sortbay"), 1}, {QStringLiteral("a file with that name already exists"), 1},
        {QStringLiteral("are no longer on disk"), 1},  {QStringLiteral("would get the same name as another file"), 2},
        {QStringLiteral("already had that name"), 1},
    };
    EXPECT_EQ(o.notRenamed, counts);
    EXPECT_EQ(w.disk(),
              (QStringList{QStringLiteral("Films/Alien (1979).mkv"), QStringLiteral("Films/Heat (1995).en.srt"),
                           QStringLiteral("Films/Heat (1995).mkv"), QStringLiteral("Films/Same (2001).mkv"),
                           QStringLiteral("Films/alien.mkv"), QStringLiteral("Films/queued.mkv"),
                           QStringLiteral("Films/x.mkv"), QStringLiteral("Films/y.mkv")}));
    EXPECT_EQ(readAll(w.library + QStringLiteral("/Films/Alien (1979).mkv")), "someone else");

    // Only the item that was queued before stays in the queue.
    const QList<db::MediaItem> items = syncWait(w.database->selectRecords<db::MediaItem>());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, queuedId);
    EXPECT_EQ(items[0].status, queue_status::review);

    // One batch in the Track Record: the film and its subtitle.
    const QList<TrackRecordEntry> entries = w.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].sourcePath, heat);
    EXPECT_EQ(entries[0].targetPath, w.library + QStringLiteral("/Films/Heat (1995).mkv"));
    EXPECT_EQ(entries[0].batchId, entries[1].batchId);
}

TEST(FileNamesActions, NothingRenamedWhenTheSortbayRunsOrEveryFileIsQueued)
{
    ActionsWorld w;
    const QString heat = w.file(QStringLiteral("heat.mkv"));
    w.service->state().setRenameRunning(true);
    FileRenameOutcome o = test::await(w.actions.renameToRules({deviation(heat, QStringLiteral("Heat.mkv"))}));
    EXPECT_EQ(o.message, QStringLiteral("Another rename is running. Try again when it finishes."));
    EXPECT_EQ(o.renamed, 0);
    EXPECT_TRUE(syncWait(w.database->selectRecords<db::MediaItem>()).isEmpty());
    w.service->state().setRenameRunning(false);

    w.addItem(QStringLiteral("heat.mkv"), std::nullopt, QStringLiteral("Movie"), queue_status::pending);
    o = test::await(w.actions.renameToRules({deviation(heat, QStringLiteral("Heat.mkv"))}));
    EXPECT_FALSE(o.message);
    EXPECT_EQ(o.renamed, 0);
    EXPECT_EQ(o.notRenamed, (QList<QPair<QString, int>>{{QStringLiteral("already in the Sortbay"), 1}}));
    EXPECT_EQ(w.disk(), QStringList{QStringLiteral("heat.mkv")});
    EXPECT_TRUE(w.entries().isEmpty());

    // The run's own failure message stands in for the summary when nothing moved.
    const QString up = w.file(QStringLiteral("up.mkv"));
    w.chosenReadable = false;
    o = test::await(w.actions.renameToRules({deviation(up, QStringLiteral("Up (2009).mkv"))}));
    EXPECT_EQ(o.renamed, 0);
    ASSERT_TRUE(o.message);
    EXPECT_TRUE(o.message->startsWith(QStringLiteral("PEL could not read the names you chose")));
    EXPECT_EQ(syncWait(w.database->selectRecords<db::MediaItem>()).size(), 1);  // the earlier queued one
}

TEST(FileNamesActions, IgnoresAndTheCachedReport)
{
    ActionsWorld w;
    const QString a = w.library + QStringLiteral("/a.mkv");
    const QString b = w.library + QStringLiteral("/sub/../b.mkv");
    int changes = 0;
    QObject::connect(&w.ignored, &IgnoredFileNames::changed, [&] { ++changes; });
    test::await(w.actions.ignore({a, b}));
    EXPECT_EQ(w.ignored.paths(), (QSet<QString>{a, w.library + QStringLiteral("/b.mkv")}));
    test::await(w.actions.stopIgnoring({a}));
    EXPECT_EQ(w.ignored.paths(), QSet<QString>{w.library + QStringLiteral("/b.mkv")});
    EXPECT_EQ(changes, 2);
    IgnoredFileNames again(w.appData);  // the next start reads the same set
    test::await(again.refresh());
    EXPECT_EQ(again.paths(), w.ignored.paths());

    // An empty holder takes the cached report; a held one stays.
    test::await(w.actions.loadCachedReport());
    EXPECT_FALSE(w.compliance.value());
    ComplianceReport cached;
    cached.deviations = {deviation(a, QStringLiteral("A.mkv"))};
    cached.checkedAt = QDateTime::currentDateTime().addSecs(-60);
    test::await(ComplianceCacheService::write(w.appData, cached));
    test::await(w.actions.loadCachedReport());
    ASSERT_TRUE(w.compliance.value());
    EXPECT_EQ(w.compliance.value()->deviations.size(), 1);
    ComplianceReport held;
    w.compliance.set(held);
    test::await(w.actions.loadCachedReport());
    EXPECT_TRUE(w.compliance.value()->deviations.isEmpty());
}

}  // namespace file_names_actions_test
