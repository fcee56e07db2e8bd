// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "jobs/duplicates/FileIdentity.h"
#include "library/probe/QualityAnalysis.h"
#include "library/storage/Fingerprint.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "tests/jobs/duplicates/DuplicatesTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <unistd.h>

using namespace pel;
using namespace pel::dup;

namespace duplicate_scan_test {

using namespace pel::duptest;

// Exercises the duplicate scan, its stored snapshot, deletion through the controller and the
// folding of hard links, using a fixture with files on disk and a database. A scan produces groups
// and recommendations keyed by group index, keeps them as the service's last scan and stores them
// as one row that a later service can restore. The controller tests take groups and
// recommendations from the controller's state and hand them back as delete requests. Tasks are
// driven with test::await, and several tests wait for background scans or pending work before the
// fixture goes.
TEST(DuplicateScan, FindsRecommendsStoresAndTellsWhatIsNew)
{
    Library w;
    Sink sink;
    bool reloaded = false;
    const jobs::JobBody job = duplicateScanJobBody(
        w.service.get(), [&reloaded] { reloaded = true; }, &sink);
    // The job's result counts the groups that are new since the last scan, so the first run gives
    // 2 and the identical second run gives 0.
    EXPECT_EQ(test::await(job()), std::optional<qint64>(2));
    EXPECT_TRUE(reloaded);
    ASSERT_EQ(sink.events, QStringList{"duplicateDetected"});
    EXPECT_EQ(sink.sent[0].value("duplicateGroups").toInt(), 2);
    EXPECT_EQ(sink.sent[0].value("newSinceLastScan").toInt(), 2);

    const LastDuplicateScan& last = *w.service->lastScan();
    ASSERT_EQ(last.groups.size(), 2);
    EXPECT_EQ(last.groups[0].type, dup::DuplicateGroupType::contentDuplicate);
    EXPECT_EQ(last.groups[0].copies.size(), 2);
    EXPECT_EQ(last.groups[1].type, dup::DuplicateGroupType::namingDuplicate);
    EXPECT_EQ(last.groups[1].key, "name:film|2020");
    // The best stored score is kept in both groups.
    EXPECT_EQ(last.recommendations.value(0).keep.path, w.a);
    EXPECT_EQ(last.recommendations.value(1).keep.path, w.a);
    // All three copies a, b and c are in the naming group: one is kept, which leaves two others.
    EXPECT_EQ(last.recommendations.value(1).others.size(), 2);

    // The same again: nothing new, one stored row whose count matches.
    EXPECT_EQ(test::await(job()), std::optional<qint64>(0));
    // Still one event after two runs: a scan that finds nothing new sends no notification.
    EXPECT_EQ(sink.events.size(), 1);
    const db::QueryResult rows =
        test::await(w.database->select(QStringLiteral("SELECT group_count FROM duplicate_scan_snapshots")));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0].integer(), 2);

    // A new start restores it without scanning.
    DuplicateScanService again(w.shared, w.prefs, QualityProbe());
    // This second service shares only the database and preferences with the first, so equal groups
    // and recommendations show that the stored payload carries both in full.
    EXPECT_TRUE(test::await(again.restore()));
    EXPECT_EQ(again.lastScan()->groups, last.groups);
    EXPECT_EQ(again.lastScan()->recommendations, last.recommendations);
}

// A store is made on the pool and may end after the service went, or after
// a later store began: what is kept is the newest scan, whole.
TEST(DuplicateScan, TheNewestScanIsStoredWholeEvenWhenTheServiceGoesMidStore)
{
    Library w;
    test::await(w.service->runScan());
    ASSERT_EQ(w.service->lastScan()->groups.size(), 2);
    // The key and the group are copied out, because the service that holds them loses one and is
    // then destroyed.
    const QString removed = w.service->lastScan()->groups[0].key;
    const DuplicateGroup kept = w.service->lastScan()->groups[1];

    // The task is started but not awaited, so this store, begun while the scan had two groups, can
    // overlap the one that begins after the removal.
    QCoro::Task<> older = w.service->persist();
    ASSERT_TRUE(w.service->removeGroup(removed));
    QCoro::Task<> newer = w.service->persist();
    // Both stores are still owned by the test when the service goes. They must finish from what
    // they hold themselves, without reading the service.
    w.service.reset();
    test::await(std::move(older));
    test::await(std::move(newer));
    test::drainPendingWork();

    DuplicateScanService again(w.shared, w.prefs, QualityProbe());
    ASSERT_TRUE(test::await(again.restore()));
    ASSERT_EQ(again.lastScan()->groups.size(), 1);
    EXPECT_EQ(again.lastScan()->groups[0], kept);
    // Removing a group takes its recommendation along, so one group is stored with one
    // recommendation.
    EXPECT_EQ(again.lastScan()->recommendations.size(), 1);
    const db::QueryResult rows =
        test::await(w.database->select(QStringLiteral("SELECT group_count FROM duplicate_scan_snapshots")));
    ASSERT_EQ(rows.rows.size(), 1u);
    // The older store began with two groups and the newer one with one. A count of 2 here would
    // mean that the older store had won.
    EXPECT_EQ(rows.rows[0][0].integer(), 1);
}

// The service goes while a scan runs (the program quits): the scan ends
// without touching it, wherever it was waiting.
TEST(DuplicateScan, AScanOutlivesItsServiceWhereverItWaits)
{
    Library w;
    const auto serviceOf = [&w] {
        return std::make_unique<DuplicateScanService>(w.shared, w.prefs, QualityProbe(), [&w] { return w.now; });
    };
    // Gone after one more turn of the event loop each time, until the scan
    // ends first: every await of the scan is passed through once.
    bool ended = false;
    // With turns at 0 the service goes as soon as runScan() first suspends, with 1 after one pass
    // of the event loop, and so on. The limit of 1000 stops the test if a scan never ends.
    for (int turns = 0; turns < 1000 && !ended; ++turns) {
        std::unique_ptr<DuplicateScanService> service = serviceOf();
        QCoro::Task<QList<DuplicateGroup>> scan = service->runScan();
        for (int t = 0; t < turns && !scan.isReady(); ++t)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // This must be read before the service is reset, because only a scan that ended with its
        // service alive has a result to check there.
        ended = scan.isReady();
        if (ended) {
            EXPECT_EQ(service->lastScan()->groups.size(), 2) << turns;
        }
        // The service goes first and the scan is awaited afterwards, so the rest of the coroutine
        // runs without its service.
        service.reset();
        test::await(std::move(scan));
    }
    EXPECT_TRUE(ended);
    test::drainPendingWork();

    // Gone in a slot of its own signal: as the stored scan is restored, and
    // as a new scan replaces the one it had.
    for (const bool restored : {false, true}) {
        std::unique_ptr<DuplicateScanService> service = serviceOf();
        if (restored) {
            // The restore is awaited before the slot is connected, so the signal that destroys the
            // service comes from the scan below. In this case that scan replaces an earlier
            // result.
            ASSERT_TRUE(test::await(service->restore()));
        }
        // The slot empties the unique_ptr while runScan() is running, so the call goes through a
        // plain pointer, which is not used again after that.
        DuplicateScanService* watched = service.get();
        QObject::connect(watched, &DuplicateScanService::lastScanChanged, watched, [&service] { service.reset(); });
        // The library does have duplicates, but a scan that loses its service while announcing the
        // result returns an empty list.
        EXPECT_TRUE(test::await(watched->runScan()).isEmpty()) << restored;
        EXPECT_FALSE(service) << restored;
        test::drainPendingWork();
    }
}

TEST(DuplicateScan, StoredPayloadsThatDoNotFitAreNotRestored)
{
    Library w;
    test::await(w.service->runScan());  // one stored row, whose payload each case replaces
    // Overwrites the payload of the single stored row and restores it with a fresh service, so no
    // case sees the scan kept in memory by an earlier one.
    const auto store = [&w](const QString& payload) {
        test::await(w.database->execute(QStringLiteral("UPDATE duplicate_scan_snapshots SET payload_json = ?"),
                                        {db::Value(payload)}));
        DuplicateScanService s(w.shared, w.prefs, QualityProbe());
        const bool ok = test::await(s.restore());
        return std::make_pair(ok, s.lastScan());
    };
    const QString group = R"({"t":"contentDuplicate","k":"hash:1","e":[{"p":"/x","n":"x","m":"movie","id":1}]})";
    // A payload that names version 4 is refused, while the next one, which has no version at all,
    // is accepted.
    EXPECT_FALSE(store(QStringLiteral(R"({"schema":"pel-duplicate-scan","version":4,"groups":[]})")).first);
    // The group is inserted three times so that index 2 exists. Recommendation keys are group
    // indexes in text form: "2" names the third group, while "abc" is no number and is dropped
    // without losing the rest.
    const auto noVersion =
        store(QStringLiteral(R"({"schema":"pel-duplicate-scan","groups":[%1,%1,%1],)"
                             R"("recommendations":{"abc":{"r":{"p":"/x","n":"x","m":"movie","id":1},"o":[]},)"
                             R"("2":{"r":{"p":"/x","n":"x","m":"movie","id":1},"o":[]}},)"
                             R"("seen":{"/y":"text","/z":5}})")
                  .arg(group));
    ASSERT_TRUE(noVersion.first);
    EXPECT_EQ(noVersion.second->recommendations.keys(), QList<int>{2});
    // The stored "seen" map has no "/x". It counts as seen because it is the path of a copy in the
    // stored groups.
    EXPECT_TRUE(noVersion.second->seen.contains("/x"));
    // A seen entry needs a number as its value, so "/y" with text is left out and "/z" with 5 is
    // kept.
    EXPECT_FALSE(noVersion.second->seen.contains("/y"));
    EXPECT_TRUE(noVersion.second->seen.contains("/z"));
    // Capturing starts only now, so the message checked below comes from the payload that is not
    // JSON.
    LogCapture log;
    EXPECT_FALSE(store(QStringLiteral("not json")).first);
    EXPECT_TRUE(log.contains(QStringLiteral("DuplicateScanCache.restore: ")));
}

TEST(DuplicateScan, AcknowledgementsOnlyDropReviewedResolutionVariants)
{
    Library w;
    // Acknowledgements are group keys, so a stored list of numbers reads as no acknowledgements.
    w.prefs->values.insert(QStringLiteral("duplicate_group_acks"), QStringLiteral("[1,2]"));
    EXPECT_TRUE(readDuplicateGroupAcks(*w.prefs).isEmpty());
    test::await(addDuplicateGroupAck(*w.prefs, QStringLiteral("name:film|2020")));
    // The content group is acknowledged too, to show that an acknowledgement alone does not hide a
    // group whose copies have the same content.
    test::await(addDuplicateGroupAck(*w.prefs, test::await(w.service->findDuplicates()).groups[0].key));
    const GroupingResult found = test::await(w.service->findDuplicates());
    // The naming group (1080p against 720p) leaves; the content group stays.
    ASSERT_EQ(found.groups.size(), 1);
    EXPECT_EQ(found.groups[0].type, dup::DuplicateGroupType::contentDuplicate);
}

TEST(DuplicatesController, DeletesIntoTheTrashAndTheTrashPutsTheRowBack)
{
    Library w;
    auto controller = w.controller();
    test::await(controller->scan());
    ASSERT_TRUE(controller->state().groups);
    ASSERT_EQ(controller->state().groups->size(), 2);

    // Apply the naming group's recommendation: b and c go, a stays.
    const DuplicateGroupSummary summary =
        DuplicateGroupSummary::of(controller->state().groups->at(1), controller->state().recommendations.value(1));
    const RecommendationPlan plan = RecommendationPlan::of({summary});
    ASSERT_EQ(plan.toDelete.size(), 2);
    QList<DuplicateDeleteItem> items;
    // The plan is keyed by path: for each copy to delete it gives the group the copy belongs to
    // and the copy that stays, and the delete request needs both.
    for (const DuplicateCopy& copy : plan.toDelete)
        items << DuplicateDeleteItem{copy, plan.groupFor.value(copy.path), plan.keepFor.value(copy.path), {}};
    const DuplicateDeleteResult result = test::await(controller->deleteCopies(items, QString()));
    EXPECT_EQ(result.movedToTrash, 2);
    EXPECT_EQ(result.headline(), "Moved 2 duplicates to the trash");
    // The freed bytes are the sizes of b (4096) and c (2048), 6144 in all.
    EXPECT_EQ(result.bytesFreed, 4096 + 2048);
    EXPECT_TRUE(QFileInfo::exists(w.a));
    EXPECT_FALSE(QFileInfo::exists(w.b));
    EXPECT_FALSE(QFileInfo::exists(w.c));
    // Each deletion also takes a library row away. Three rows are left here, and restoring c below
    // makes it four.
    EXPECT_EQ(w.movieRows(), 3);
    const std::optional<BackgroundJobEntry> job = w.processing.findById(QStringLiteral("duplicate_delete-1"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, ProcessingState::done);
    EXPECT_EQ(job->title, "Deleting 2 duplicates");
    const db::QueryResult audit =
        test::await(w.database->select(QStringLiteral("SELECT operation, target_path FROM audit_log_entries")));
    // One audit entry is written for each deleted copy, not one for the whole request.
    EXPECT_EQ(audit.rows.size(), 2u);

    // The trash lists both; restoring one brings its file and row back.
    const QList<TrashEntry> trashed = TrashService::listEntries({w.lib});
    ASSERT_EQ(trashed.size(), 2);
    // The order of the trash listing is not assumed: whichever of the two entries came from c is
    // taken.
    TrashEntry entry = trashed[0].originalPath == w.c ? trashed[0] : trashed[1];
    EXPECT_EQ(test::await(TrashService::restore(entry, &*w.database)), std::optional<QString>(w.c));
    EXPECT_TRUE(QFileInfo::exists(w.c));
    EXPECT_EQ(w.movieRows(), 4);
    // The rescan the delete started sees the restored copy again.
    EXPECT_TRUE(waitUntil([&] { return !controller->isScanning(); }));
}

TEST(DuplicatesController, KeepCopyChecksStopTheGroupAndChangedBytesKeepTheCopy)
{
    Library w;
    auto controller = w.controller();
    test::await(controller->scan());
    const DuplicateGroup content = controller->state().groups->at(0);
    const DuplicateCopy keep = controller->state().recommendations.value(0).keep;
    const DuplicateCopy other = controller->state().recommendations.value(0).others.at(0);

    // The kept copy changed since the scan: the other is not taken for a copy of it.
    {
        // The inner scope closes the file, which writes the appended bytes out before
        // deleteCopies() looks at the kept copy.
        QFile f(keep.path);
        f.open(QIODevice::Append);
        f.write("changed");
    }
    DuplicateDeleteResult r = test::await(controller->deleteCopies({{other, content, keep, {}}}, QString()));
    EXPECT_EQ(r.removed(), 0);
    // A changed kept copy is reported as a note on the copy that was spared, while a missing one
    // below skips the whole group.
    ASSERT_EQ(r.kept.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(other.path));
    EXPECT_EQ(r.headline(), "Nothing was deleted");
    // The job entry ends as failed when a request removes nothing.
    EXPECT_EQ(w.processing.findById(QStringLiteral("duplicate_delete-1"))->state, ProcessingState::failed);

    // The kept copy is gone: the whole group is kept with one sentence.
    QFile::remove(keep.path);
    r = test::await(controller->deleteCopies({{other, content, keep, {}}}, QString()));
    EXPECT_EQ(r.skippedGroups, 1);
    EXPECT_EQ(r.groupMessages,
              QStringList{"Kept every copy of Film (2020): the copy it would keep is no longer there."});
    // Without a copy to keep, the request is refused, since deleting could take the last one.
    r = test::await(controller->deleteCopies({{other, content, std::nullopt, {}}}, QString()));
    EXPECT_EQ(r.groupMessages, QStringList{"Kept every copy of Film (2020): there is no other copy to keep."});
    EXPECT_TRUE(QFileInfo::exists(other.path));
}

TEST(DuplicatesController, CredentialsRepeatsAndTheTrashSwitch)
{
    Library w;
    bool allow = false;
    DuplicatesControllerLinks links;
    // The flag is captured by reference and read at each check, so the same PIN can be refused
    // first and accepted later.
    links.checkPromptedPin = [&allow](QString entered) -> QCoro::Task<bool> { co_return allow&& entered == "1234"; };
    // Runs wait here until the test lets them go, so a second request meets the first in flight.
    QAction gate;
    bool held = true;
    // A delete run reaches this refresh and suspends on the gate while held is true. The flag is
    // read at each call, so later runs can pass straight through.
    links.refreshStorageHealth = [&gate, &held]() -> QCoro::Task<> {
        if (held)
            co_await qCoro(&gate, &QAction::triggered);
    };
    auto controller = w.controller(links);
    test::await(controller->scan());
    const DuplicateGroup content = controller->state().groups->at(0);
    const DuplicateRecommendation rec = controller->state().recommendations.value(0);
    const DuplicateDeleteItem item{rec.others.at(0), content, rec.keep, {}};

    // The PIN text is right but the check says no, so the request ends before the gate. Otherwise
    // this await would never return, as nothing triggers the gate yet.
    EXPECT_TRUE(test::await(controller->deleteCopies({item}, QStringLiteral("1234"))).wrongCredential);
    EXPECT_TRUE(QFileInfo::exists(item.copy.path));
    EXPECT_EQ(test::await(controller->deleteCopies({}, QString())).headline(), "Nothing was deleted");

    allow = true;
    w.prefs->values.insert(QStringLiteral("trash_enabled"), false);
    // Two requests for one copy: the second starts nothing.
    QCoro::Task<DuplicateDeleteResult> first = controller->deleteCopies({item}, QStringLiteral("1234"));
    const DuplicateDeleteResult second = test::await(controller->deleteCopies({item, item}, QStringLiteral("1234")));
    // The flag is cleared before the trigger, so a refresh that starts after it does not wait for
    // a second trigger that never comes.
    held = false;
    gate.trigger();
    const DuplicateDeleteResult done = test::await(std::move(first));
    EXPECT_TRUE(second.alreadyBeingDeleted);
    EXPECT_EQ(second.headline(), "Those copies are already being deleted");
    // The copy was requested three times across two calls and is still deleted and counted once.
    EXPECT_EQ(done.deletedPermanently, 1);
    EXPECT_EQ(done.headline(), "Deleted 1 duplicate permanently");
    EXPECT_FALSE(QFileInfo::exists(item.copy.path));
    EXPECT_TRUE(TrashService::listEntries({w.lib}).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !controller->isScanning(); }));
}

TEST(DuplicatesController, Headlines)
{
    DuplicateDeleteResult r;
    r.movedToTrash = 1;
    r.alreadyGone = 1;
    // One trashed copy and one that was already gone add up to 2, under the neutral word "Removed"
    // because the outcomes differ.
    EXPECT_EQ(r.headline(), "Removed 2 duplicates");
    r.movedToTrash = 0;
    EXPECT_EQ(r.headline(), "Removed 1 library entry");
    // A failed credential check takes precedence over the counts, although alreadyGone is still 1.
    r.credentialCheckFailed = true;
    EXPECT_EQ(r.headline(), "PEL could not check your PIN or password");
}

TEST(DuplicatesController, MarkingAsIntentionalAndUndoPutTheGroupBackInItsPlace)
{
    Library w;
    auto controller = w.controller();
    test::await(controller->scan());
    // Both are copied, because acknowledging changes the state they come from and they are
    // compared after the undo.
    const DuplicateGroup first = controller->state().groups->at(0);
    const DuplicateRecommendation rec = controller->state().recommendations.value(0);
    test::await(controller->acknowledgeGroup(first));
    ASSERT_EQ(controller->state().groups->size(), 1);
    EXPECT_TRUE(readDuplicateGroupAcks(*w.prefs).contains(first.key));
    // Recommendations are keyed by group index. When group 0 leaves, the former group 1 moves to
    // index 0 and its recommendation has to move with it.
    EXPECT_EQ(controller->state().recommendations.keys(), QList<int>{0});
    test::await(controller->undoAcknowledge(first.key));
    ASSERT_EQ(controller->state().groups->size(), 2);
    EXPECT_EQ(controller->state().groups->at(0), first);
    EXPECT_EQ(controller->state().recommendations.value(0), rec);
    EXPECT_FALSE(readDuplicateGroupAcks(*w.prefs).contains(first.key));
}

}  // namespace duplicate_scan_test

namespace duplicate_scan_test {

TEST(FileIdentity, BackfillMakesHardLinksOneCopy)
{
    Library w;
    const QString linked = w.lib + QStringLiteral("/Linked.2020.1080p.mkv");
    // A hard link gives the same file a second name, so both paths share one identity and a link
    // count of 2.
    ASSERT_EQ(::link(w.a.toUtf8().constData(), linked.toUtf8().constData()), 0);
    db::LibraryMovie row = dbtest::libraryMovie(linked);
    row.title = QStringLiteral("Film");
    row.year = QStringLiteral("2020");
    row.fileSize = 4096;
    // Same size and same content as a: going by these alone, the link would count as a third copy
    // in the content group.
    row.fileHash = fingerprintFileNow(linked);
    test::await(w.database->upsertLibraryMovie(row));

    EXPECT_EQ(statFileIdentity(w.a), statFileIdentity(linked));
    EXPECT_EQ(statFileIdentity(linked)->linkCount, 2);
    EXPECT_FALSE(statFileIdentity(w.lib + QStringLiteral("/none")));
    // Answers come back one for each path in the order asked: 2500 existing paths fill indexes 0
    // to 2499, and the missing one at 2500 gets an empty answer instead of being dropped.
    const QList<std::optional<FileStatIdentity>> many =
        test::await(statPathsInChunks(QStringList(2500, w.a) << w.lib + QStringLiteral("/none")));
    ASSERT_EQ(many.size(), 2501);
    EXPECT_TRUE(many[2499]);
    EXPECT_FALSE(many[2500]);

    int after = 0;
    FileIdentityBackfill backfill;
    backfill.database = w.shared;
    backfill.afterChanges = [&after] { ++after; };
    // The unreachable first path waits for a later run.
    backfill.keepReachable = [&w](const QStringList& paths) {
        QStringList kept = paths;
        kept.removeAll(w.a);
        return kept;
    };
    // The job returns how many rows it filled. Six rows lack an identity: five are filled while a
    // is held back, then a alone, then none.
    EXPECT_EQ(test::await(fileIdentityBackfillJobBody(backfill)()), std::optional<qint64>(5));
    backfill.keepReachable = nullptr;
    EXPECT_EQ(test::await(fileIdentityBackfillJobBody(backfill)()), std::optional<qint64>(1));
    EXPECT_EQ(test::await(fileIdentityBackfillJobBody(backfill)()), std::optional<qint64>(0));
    // Three runs but two calls: the run that changed nothing does not call afterChanges.
    EXPECT_EQ(after, 2);

    const GroupingResult found = test::await(w.service->findDuplicates());
    EXPECT_EQ(found.foldedPaths, 1);
    ASSERT_FALSE(found.groups.isEmpty());
    // The two copies are a and b. The link is folded into a and listed in its "also" paths, so it
    // is not offered for deletion as a copy of its own.
    EXPECT_EQ(found.groups[0].copies.size(), 2);
    EXPECT_EQ(found.groups[0].copies[0].also, QStringList{linked});
}

}  // namespace duplicate_scan_test
