// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/ui/KitControls.h"
#include "core/work/PoolRun.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"
#include "views/track_record/ui/TrackRecordListView.h"
#include "core/ui/CoachTipAnchor.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThreadPool>

using namespace pel;
using namespace pel::track_record_view;
using pel::trtest::StoreFixture;
using pel::trtest::waitUntil;

namespace {

// A screen over a real store, in a window with a notice overlay; dialogs are
// answered by `answer` (title -> result), defaulting to the confirming button.
struct ScreenFixture {
    // The links are filled with lambdas that capture `this`, so the fixture has to stay where it
    // is for as long as the screen lives. The two arguments become the filter the screen opens
    // with; left empty, it opens without a preset source or type.
    explicit ScreenFixture(QString initialSource = {}, QString initialType = {})
    {
        store = f.makeStore({}, std::chrono::milliseconds(0));
        TrackRecordScreenLinks links;
        links.store = store.get();
        links.preferences = &f.preferences;
        links.initialSource = std::move(initialSource);
        links.initialChangeType = std::move(initialType);
        // The title is noted before an answer is worked out, so `asked` also lists the dialogs a
        // test refuses. The coroutine awaits nothing, so the answer is ready as soon as the call
        // returns, and `onDialog` runs while the dialog and its child widgets still exist.
        links.ask = [this](ContentDialog* dialog) -> QCoro::Task<ContentDialog::Result> {
            asked << dialog->title();
            ContentDialog::Result result = ContentDialog::Result::Primary;
            // An empty std::function tests false and would throw if called, so this check is what
            // lets a test leave `onDialog` unset or reset it to `{}`.
            if (onDialog)
                result = onDialog(dialog);
            co_return result;
        };
        // The returned optional holds a value even when `savePath` is unset, so this link cannot
        // play a cancelled file choice. The suggested name is kept for the export test.
        links.chooseSaveFile = [this](QWidget*, QString, QString suggested) -> QCoro::Task<std::optional<QString>> {
            suggestedName = suggested;
            co_return std::optional<QString>(savePath);
        };
        // Each audit becomes one string of mode and row count: clearing two selected entries gives
        // "selection:2".
        links.auditClear = [this](QString mode, int rows) -> QCoro::Task<> {
            audits << mode + u':' + QString::number(rows);
            co_return;
        };
        // The action is noted before the verdict, so a refused PIN leaves a trace too and a test
        // can tell a refusal from a PIN that was not asked for.
        links.requirePinFor = [this](QWidget*, QString action, QString) -> QCoro::Task<bool> {
            pinAsks << action;
            co_return pinAllows;
        };
        window.resize(1280, 720);
        // The window is the parent and deletes the screen, so the member is a plain pointer that
        // must not be deleted here.
        screen = new TrackRecordScreen(std::move(links), &window);
        screen->setGeometry(0, 0, 1280, 720);
        NoticeOverlay::install(&window);
        window.show();
    }

    // Entries saved straight through the fixture reach the screen by way of this reload. The event
    // pass afterwards runs work queued by it; a long list is rebuilt on another thread and needs a
    // further wait by the caller.
    void load()
    {
        test::await(store->reload());
        QCoreApplication::processEvents();
    }

    // Gives an empty list both when there is no overlay and when it has no bars, so an empty
    // result alone does not prove that the overlay was installed.
    QStringList noticeTitles() const
    {
        QStringList out;
        if (NoticeOverlay* overlay = NoticeOverlay::of(screen))
            for (NoticeBar* bar : overlay->bars())
                out << bar->title();
        return out;
    }

    // Members are destroyed in reverse order: `window`, and the screen with it, goes before
    // `store` and `f`, to which the screen holds raw pointers. Keep `window` declared after both.
    StoreFixture f;
    std::unique_ptr<TrackRecord> store;
    QWidget window;
    TrackRecordScreen* screen = nullptr;
    QStringList asked;
    std::function<ContentDialog::Result(ContentDialog*)> onDialog;
    QString savePath;
    QString suggestedName;
    QStringList audits;
    QStringList pinAsks;
    bool pinAllows = true;
};

// Saves an entry for a change from dir/name to dir/new-name, so "/m" and "a.srt" give "/m/a.srt"
// and "/m/new-a.srt". The paths are only text here and no file is made for them, so undo tests use
// `f.file` and `f.record` instead. The result serves as the entry's id.
qint64 recordAt(StoreFixture& f, const QString& dir, const QString& name, const QString& type, const QString& source,
                int minutesAgo, std::optional<QString> batch = std::nullopt)
{
    TrackRecordEntry e = makeTrackRecordEntry(dir + u'/' + name, dir + QStringLiteral("/new-") + name, type, source,
                                              std::nullopt, std::move(batch));
    // The entry is backdated, so a larger number means older: 3 puts it 180 seconds before now.
    // Tests that depend on age order rely on this.
    e.changedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return f.save(e);
}

}  // namespace

TEST(TrackRecordScreen, OpensWithTheSubtitleManagersFiltersAndCountsWhatItShows)
{
    ScreenFixture s(QStringLiteral("Subtitle Manager"), QStringLiteral("subtitle_offset"));
    recordAt(s.f, "/m", "a.srt", "subtitle_offset", "Subtitle Manager", 3);
    recordAt(s.f, "/m", "b.srt", "subtitle_replace", "Subtitle Manager", 2);
    recordAt(s.f, "/m", "c.mkv", "rename", "Sortbay", 1);
    s.load();
    // b.srt is expected to count as well, although its type is subtitle_replace and the screen was
    // opened with subtitle_offset. Only the rename from another source drops out, hence 2 of 3.
    EXPECT_EQ(s.screen->shown().size(), 2);
    EXPECT_EQ(s.screen->showingLabel()->text(), "Showing 2 of 3");

    // The current filter is copied and changed in one field, so the source and type it was opened
    // with stay in force. The total in the label remains 3 because it counts the store's entries,
    // not the matches.
    TrackRecordListFilter f = s.screen->filter();
    f.query = QStringLiteral("nothing like this");
    s.screen->setFilter(f);
    EXPECT_EQ(s.screen->showingLabel()->text(), "Showing 0 of 3");
    // Select all and export work on the shown entries, so both are expected to be off when none
    // are shown.
    EXPECT_FALSE(s.screen->selectAllButton()->isEnabled());
    EXPECT_FALSE(s.screen->exportButton()->isEnabled());
    EXPECT_TRUE(s.screen->emptyLabel()->isVisible());
    EXPECT_EQ(s.screen->emptyLabel()->text(),
              "No entries match the current filters. Adjust the filters above to see more entries.");
}

TEST(TrackRecordScreen, FilterEditsEmptyTheSelectionAndSortingKeepsIt)
{
    ScreenFixture s;
    for (int i = 0; i < 4; ++i)
        recordAt(s.f, "/m", QStringLiteral("f%1.mkv").arg(i), "rename", "Sortbay", 10 - i);
    s.load();
    ASSERT_EQ(s.screen->rows().size(), 4);
    // Nothing selected: the selection's controls and Delete do nothing.
    EXPECT_FALSE(s.screen->undoButton()->isEnabled());
    EXPECT_FALSE(s.screen->removeButton()->isEnabled());
    EXPECT_FALSE(s.screen->clearButton()->isEnabled());
    s.screen->setFocus();
    // Removal asks for the PIN before anything else, so an empty `pinAsks` shows that the key
    // press did not even start it.
    QTest::keyClick(s.screen, Qt::Key_Delete);
    EXPECT_TRUE(s.pinAsks.isEmpty());

    s.screen->clickRow(0, Qt::NoModifier);
    // A plain click on row 0 followed by Shift on row 2 selects the whole range 0 to 2, which
    // makes three entries.
    s.screen->clickRow(2, Qt::ShiftModifier);
    EXPECT_EQ(s.screen->selection().size(), 3);
    EXPECT_EQ(s.screen->selectedLabel()->text(), "3 selected");
    EXPECT_EQ(s.screen->undoButton()->text(), "Undo 3 renames");
    s.screen->sortBy(QStringLiteral("original"));
    EXPECT_EQ(s.screen->selection().size(), 3);
    // The anchor reads 2, the index of the Shift-clicked row rather than of the first click, and
    // sorting leaves it there.
    EXPECT_EQ(s.screen->anchor(), 2);
    // The starting direction depends on the column: switching to the original name sorts
    // ascending, switching to the date sorts descending.
    EXPECT_TRUE(s.screen->filter().ascending);
    s.screen->sortBy(QStringLiteral("date"));
    EXPECT_FALSE(s.screen->filter().ascending);

    // One typed letter is enough to change the filter. Selection and anchor must go with it, or
    // undo and remove could act on rows that the new filter hides.
    QTest::keyClicks(s.screen->searchBox(), QStringLiteral("f"));
    EXPECT_TRUE(s.screen->selection().isEmpty());
    EXPECT_FALSE(s.screen->anchor());
    EXPECT_EQ(s.screen->filter().query, "f");
}

TEST(TrackRecordScreen, GroupRowsOpenAndShowAMixedCheckbox)
{
    ScreenFixture s;
    const QString batch = QStringLiteral("batch-1");
    const qint64 a = recordAt(s.f, "/m", "a.mkv", "rename", "Sortbay", 5, batch);
    recordAt(s.f, "/m", "b.mkv", "rename", "Sortbay", 5, batch);
    recordAt(s.f, "/m", "c.mkv", "rename", "Sortbay", 5, batch);
    s.load();
    // The shared batch id folds the three entries into one closed row, so row counts and entry
    // counts differ from here on.
    ASSERT_EQ(s.screen->rows().size(), 1);
    EXPECT_TRUE(s.screen->rows()[0].isGroup);
    EXPECT_EQ(s.screen->rowMenuTexts(0), (QStringList{"Show the 3 files", "Undo 3 renames"}));
    // Checking the group row selects all three members, although none of them has a row of its own
    // yet.
    s.screen->toggleRowCheck(0);
    EXPECT_EQ(s.screen->selection().size(), 3);
    s.screen->toggleGroup(batch);
    // Opening the group keeps its own row at index 0 and adds the members below it: 1 + 3 = 4.
    ASSERT_EQ(s.screen->rows().size(), 4);
    // The three entries have almost the same time, so their order is not assumed and the row is
    // looked up by id. The search starts at 1 to pass over the group row.
    qsizetype rowOfA = -1;
    for (qsizetype i = 1; i < 4; ++i)
        if (s.screen->rows()[i].entry->id == a)
            rowOfA = i;
    // This unchecks one member that the group check had selected. Two of three ids remain, which
    // is neither all nor none, so the group row reads Mixed.
    s.screen->toggleRowCheck(rowOfA);
    EXPECT_EQ(checkStateOf(s.screen->selection(), s.screen->rows()[0].ids()), CheckState::Mixed);
    EXPECT_EQ(s.screen->rowMenuTexts(rowOfA),
              (QStringList{"Undo this change…", "", "Copy", "Copy/Original filename", "Copy/New filename",
                           "Copy/Source path", "Copy/Target path", "Copy/Source directory"}));
    // Ctrl+A selects the members of closed groups too.
    s.screen->toggleGroup(batch);
    s.screen->setFocus();
    // Two entries were selected before this key and the group is closed again, so reaching 3 means
    // the hidden third member was added back.
    QTest::keyClick(s.screen, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.screen->selectedLabel()->text(), "3 selected");
    QTest::keyClick(s.screen, Qt::Key_Escape);
    EXPECT_TRUE(s.screen->selection().isEmpty());
}

TEST(TrackRecordScreen, UndoingASelectionPutsTheFilesBackAndMarksTheEntries)
{
    ScreenFixture s;
    StoreFixture& f = s.f;
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i) {
        // The file is created under its new name and recorded as renamed from the old one, so undo
        // has a real file to move back on disk.
        const QString now = f.file(QStringLiteral("new-%1.mkv").arg(i), "bytes");
        const QString was = f.library + QStringLiteral("/old-%1.mkv").arg(i);
        ids << f.record(was, now, change_type::rename, 5 - i);
    }
    // One whose file is gone: its failure does not stop the others.
    ids << f.record(f.library + QStringLiteral("/old-x.mkv"), f.library + QStringLiteral("/gone.mkv"),
                    change_type::rename, 1);
    s.load();
    s.screen->selectAllShown();
    EXPECT_EQ(s.screen->undoButton()->text(), "Undo 4 renames");
    QTest::mouseClick(s.screen->undoButton(), Qt::LeftButton);
    // The click only starts the undo, which goes on after mouseClick returns. The notice is the
    // sign that the whole selection has been worked through, so the disk and the entries are
    // checked after it.
    ASSERT_TRUE(waitUntil([&] { return !s.noticeTitles().isEmpty(); }, 5000));
    EXPECT_EQ(s.noticeTitles(), QStringList{"Undid 3 of 4"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(QFile::exists(f.library + QStringLiteral("/old-%1.mkv").arg(i)));
        EXPECT_TRUE(f.entry(ids[i]).revertedAt);
    }
    // A failed undo must leave the entry unmarked; with a mark it would count as undone and leave
    // the list although its file was not put back.
    EXPECT_FALSE(f.entry(ids[3]).revertedAt);
    EXPECT_TRUE(s.screen->selection().isEmpty());
    // Under "Not undone yet" only the failed one is left once the store reloads.
    ASSERT_TRUE(waitUntil([&] { return s.screen->shown().size() == 1; }));
}

TEST(TrackRecordScreen, KeyboardUndoTakesTheNewestShownRename)
{
    ScreenFixture s;
    StoreFixture& f = s.f;
    // Both files exist, so either rename could be undone and only the ages, 10 and 5 minutes,
    // decide which one is taken.
    const QString older = f.file(QStringLiteral("new-a.mkv"), "a");
    const QString newer = f.file(QStringLiteral("new-b.mkv"), "b");
    const qint64 first = f.record(f.library + "/a.mkv", older, change_type::rename, 10);
    const qint64 second = f.record(f.library + "/b.mkv", newer, change_type::rename, 5);
    s.load();
    s.onDialog = [](ContentDialog* d) {
        EXPECT_EQ(d->title(), "Undo last rename?");
        return ContentDialog::Result::None;  // said no
    };
    s.screen->setFocus();
    QTest::keyClick(s.screen, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.asked, QStringList{"Undo last rename?"});
    EXPECT_FALSE(f.entry(second).revertedAt);
    // Without a handler the fixture confirms again. Calling the coroutine directly lets the test
    // wait for its end, which a key press would not allow.
    s.onDialog = {};
    test::await(s.screen->undoLastRename());
    EXPECT_TRUE(f.entry(second).revertedAt);
    EXPECT_FALSE(f.entry(first).revertedAt);
    // The list is compared as a whole, so this also shows that the refused attempt posted no
    // notice.
    EXPECT_EQ(s.noticeTitles(), QStringList{"Put \"new-b.mkv\" back to \"b.mkv\""});
}

TEST(TrackRecordScreen, RemovingAsksThePinThenDeletesOnlyTheRecords)
{
    ScreenFixture s;
    const QString file = s.f.file(QStringLiteral("kept.mkv"), "x");
    s.f.record(s.f.library + "/old.mkv", file, change_type::rename, 3);
    // No file is created for this second entry, so removal is shown to work whether or not the
    // recorded file exists.
    s.f.record(s.f.library + "/old2.mkv", s.f.library + "/other.mkv", change_type::rename, 2);
    s.load();
    s.screen->selectAllShown();
    // A refused PIN has to end the removal before its dialog opens: `asked` stays empty and both
    // entries remain.
    s.pinAllows = false;
    test::await(s.screen->removeSelectedEntries());
    EXPECT_EQ(s.pinAsks, QStringList{"remove entries from Track Record"});
    EXPECT_TRUE(s.asked.isEmpty());
    EXPECT_EQ(s.store->entries().size(), 2);

    s.pinAllows = true;
    s.onDialog = [](ContentDialog* d) {
        EXPECT_TRUE(d->findChild<QLabel*>() != nullptr);
        return ContentDialog::Result::Primary;
    };
    test::await(s.screen->removeSelectedEntries());
    EXPECT_EQ(s.asked, QStringList{"Remove from history?"});
    // No reload is made here, so the store's own list must already be up to date when the awaited
    // removal finishes.
    EXPECT_TRUE(s.store->entries().isEmpty());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(s.audits, QStringList{"selection:2"});
    EXPECT_TRUE(s.screen->selection().isEmpty());
    EXPECT_TRUE(s.noticeTitles().contains("Removed from history"));
}

TEST(TrackRecordScreen, ExportWritesTheShownEntriesInTheChosenFormat)
{
    ScreenFixture s;
    recordAt(s.f, "/m", "a.mkv", "rename", "Sortbay", 3);
    recordAt(s.f, "/m", "b.mkv", "move", "Vestibra", 2);
    s.load();
    TrackRecordListFilter f = s.screen->filter();
    f.source = QStringLiteral("Vestibra");
    // The export follows the filter: of the two entries only b.mkv is left, so the file must hold
    // one element.
    s.screen->setFilter(f);
    s.savePath = s.f.files.filePath(QStringLiteral("out.json"));
    s.onDialog = [](ContentDialog* d) {
        EXPECT_EQ(d->title(), "Export Track Record");
        const QList<QRadioButton*> radios = d->findChildren<QRadioButton*>();
        // The format is picked by its visible text. The .json ending expected on the suggested
        // name depends on this choice, so the format dialog has to come before the file choice.
        for (QRadioButton* r : radios)
            if (r->text() == QLatin1String("JSON"))
                r->setChecked(true);
        return ContentDialog::Result::Primary;
    };
    test::await(s.screen->exportShown());
    EXPECT_TRUE(s.suggestedName.startsWith("pel-track-record-"));
    EXPECT_TRUE(s.suggestedName.endsWith(".json"));
    QFile out(s.savePath);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const Json json = Json::parse(out.readAll().toStdString());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["originalFileName"], "b.mkv");
    EXPECT_TRUE(s.noticeTitles().contains("Exported 1 entry"));
}

TEST(TrackRecordScreen, AutoClearSavesItsSettingsAndClearNowRemovesOldEntries)
{
    ScreenFixture s;
    TrackRecordEntry old = makeTrackRecordEntry("/m/a.mkv", "/m/b.mkv", change_type::rename, "Sortbay");
    // At 40 days this entry lies between the two limits used below: 90 days would keep it, 30 days
    // clears it.
    old.changedAt = QDateTime::currentDateTime().addDays(-40);
    s.f.save(old);
    recordAt(s.f, "/m", "fresh.mkv", "rename", "Sortbay", 1);
    s.load();

    // Save with a box that is not a number: 90 days, not ticked, nothing cleared.
    s.onDialog = [](ContentDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("autoClearDays"))->setText(QString());
        return ContentDialog::Result::Primary;
    };
    test::await(s.screen->openAutoClear());
    // An emptied days box falls back to 90 and is stored as such, instead of failing the save or
    // storing zero.
    EXPECT_EQ(IntPreference("track_record_auto_clear_days").stored(s.f.preferences), 90);
    EXPECT_EQ(BoolPreference("track_record_auto_clear_enabled").stored(s.f.preferences), false);
    EXPECT_EQ(s.store->entries().size(), 2);

    // Clear now with 30 days: the PIN first, then the old entry goes and clearing stays on.
    bool clicked = false;
    s.onDialog = [&](ContentDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("autoClearDays"))->setText(QStringLiteral("30"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("clearNow")), Qt::LeftButton);
        clicked = true;
        // The click starts the clearing and returns, so the handler waits here for the audit.
        // Returning earlier would let the dialog finish while the clearing it started is still
        // running.
        EXPECT_TRUE(waitUntil([&] { return !s.audits.isEmpty(); }));
        // The dialog ends without its confirming button, so the 30 days and the switched-on
        // setting checked below can only come from Clear now itself.
        return ContentDialog::Result::None;
    };
    test::await(s.screen->openAutoClear());
    ASSERT_TRUE(clicked);
    // One PIN request over both openings: saving the settings asked for none, only the clearing
    // did.
    EXPECT_EQ(s.pinAsks, QStringList{"clear Track Record entries"});
    EXPECT_EQ(s.audits, QStringList{"auto:1"});
    EXPECT_EQ(s.store->entries().size(), 1);
    EXPECT_EQ(BoolPreference("track_record_auto_clear_enabled").stored(s.f.preferences), true);
    EXPECT_EQ(IntPreference("track_record_auto_clear_days").stored(s.f.preferences), 30);
    EXPECT_TRUE(s.noticeTitles().contains("Auto-clear run"));
}

TEST(TrackRecordScreen, OffersItsCoachTipsOnceAfterTheFirstFrame)
{
    // Built without ScreenFixture because this test needs the coach tip link. The store is
    // declared before the screen and so outlives it.
    StoreFixture f;
    auto store = f.makeStore({}, std::chrono::milliseconds(0));
    QStringList anchors;
    int offers = 0;
    TrackRecordScreenLinks links;
    links.store = store.get();
    links.preferences = &f.preferences;
    links.offerCoachTips = [&](QWidget* screen) {
        ++offers;
        // The search field and Undo carry their tips' marks by then.
        for (const char* id : {"track-record.search", "track-record.revert"})
            if (CoachTipAnchor* mark = CoachTipAnchor::registered(QString::fromLatin1(id));
                mark && mark->control() == screen->findChild<QWidget*>(QString::fromLatin1(id)))
                anchors << QString::fromLatin1(id);
    };
    TrackRecordScreen screen(std::move(links));
    screen.resize(800, 500);
    screen.show();
    EXPECT_EQ(offers, 0) << "not before the first frame";
    // The offer arrives through the event loop after show() has returned, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(offers, 1, 5000);
    EXPECT_EQ(anchors, (QStringList{"track-record.search", "track-record.revert"}));
    screen.hide();
    screen.show();
    QCoreApplication::processEvents();
    // Hiding and showing again must not repeat the offer, even after pending events have run.
    EXPECT_EQ(offers, 1);
}

namespace {

// A long store list is indexed, filtered and grouped off the interface thread
// after a change; the rows already shown stay readable meanwhile, and a filter
// chosen while that runs is not overwritten by its late answer.
TEST(TrackRecordScreen, ALongListIsRebuiltOffTheInterfaceThreadAfterAChange)
{
    ScreenFixture s;
    // All 2500 entries go straight into the database within one transaction, past the store, which
    // learns of them through the reload that follows. The lambda captures nothing, so the
    // coroutine depends on no closure state while suspended.
    std::function<QCoro::Task<int>(db::AppDatabase&)> fill = [](db::AppDatabase& tx) -> QCoro::Task<int> {
        for (int i = 0; i < 2500; ++i) {
            TrackRecordEntry e =
                makeTrackRecordEntry(QStringLiteral("/lib/old-%1.mkv").arg(i), QStringLiteral("/lib/new-%1.mkv").arg(i),
                                     change_type::rename, QStringLiteral("Sortbay"));
            co_await tx.upsertTrackRecordEntry(e);
        }
        co_return 0;
    };
    syncWait(s.f.database->transaction(std::move(fill)));
    s.load();
    QTRY_COMPARE_WITH_TIMEOUT(s.screen->shown().size(), 2500, 10000);

    // Right after the change the old rows are still shown, and readable.
    qsizetype shownAtChange = -1;
    QString firstNameAtChange;
    // The store's own watch may reload it before the test's reload does; the
    // second change can then find the first rebuild already shown.
    QObject::connect(s.store.get(), &TrackRecord::entriesChanged, s.screen, [&] {
        if (shownAtChange != -1)
            return;
        shownAtChange = s.screen->shown().size();
        // Reading a name through the first row checks that the entry behind it is still alive
        // while the change is being announced, not merely that the count is right.
        firstNameAtChange = s.screen->shown().value(0)->originalFileName;
    });
    recordAt(s.f, QStringLiteral("/lib"), QStringLiteral("extra.mkv"), change_type::rename, QStringLiteral("Sortbay"),
             0);
    s.load();
    // The old rows, or already the new ones when the store's own reload was
    // rebuilt first; never an emptied list.
    EXPECT_TRUE(shownAtChange == 2500 || shownAtChange == 2501) << shownAtChange;
    EXPECT_FALSE(firstNameAtChange.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(s.screen->shown().size(), 2501, 10000);
    EXPECT_EQ(s.screen->showingText(), QStringLiteral("Showing 2501 of 2501"));

    // A search typed while a rebuild runs holds once that rebuild answers.
    QObject::disconnect(s.store.get(), &TrackRecord::entriesChanged, s.screen, nullptr);
    QObject::connect(s.store.get(), &TrackRecord::entriesChanged, s.screen, [&] {
        // The filter is changed from inside the change signal. Among the 2502 entries only
        // extra.mkv matches "extra", so one row is the right answer and a larger count would mean
        // the search was overwritten.
        TrackRecordListFilter f = s.screen->filter();
        f.query = QStringLiteral("extra");
        s.screen->setFilter(f);
    });
    recordAt(s.f, QStringLiteral("/lib"), QStringLiteral("later.mkv"), change_type::rename, QStringLiteral("Sortbay"),
             0);
    s.load();
    // The order matters: first the workers finish, then the answers they queued for this thread
    // are delivered. Polling for one row instead could succeed before a late answer arrives and
    // miss the overwrite this guards against.
    workPool()->waitForDone(10000);
    test::drainPendingWork();
    ASSERT_EQ(s.screen->shown().size(), 1);
    EXPECT_EQ(s.screen->shown()[0]->originalFileName, QStringLiteral("extra.mkv"));
}

}  // namespace
