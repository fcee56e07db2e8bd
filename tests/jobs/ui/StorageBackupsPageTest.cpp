// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "database/access/AppDatabase.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "jobs/ui/StorageBackupsPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace pel;

namespace {

// Checks the texts, stored settings and file effects of the storage and backups page. Two text
// helpers are tested alone against a fixed time; the other tests use a fixture that builds the
// real page on in-memory preferences, a recording backup service and fake dialogs. A test presets
// what the page copies while it is built, calls make(), then drives the page through its switches
// or its awaitable methods. Results are read back from the preferences, the recorded lists and,
// for the subtitle scans, from a temporary library on disk.
const QDateTime kNow(QDate(2025, 3, 1), QTime(12, 0));

// Ages are rounded down to whole units: 10:30 is 90 minutes before noon and shows as 1h, and 10:00
// the day before is 26 hours back and shows as 1d. Text that does not parse as a time comes back
// unchanged.
TEST(BackupScheduleTexts, AgesAndTheNextBackup)
{
    struct Age {
        const char* at;
        const char* shown;
    };
    for (const Age& a : {Age{"2025-03-01T10:30:00", "2025-03-01 10:30 (1h ago)"},
                         Age{"2025-03-01T11:01:00", "2025-03-01 11:01 (59m ago)"},
                         Age{"2025-02-28T10:00:00", "2025-02-28 10:00 (1d ago)"}, Age{"not a time", "not a time"}})
        EXPECT_EQ(formatBackupTime(QString::fromLatin1(a.at), kNow), QString::fromUtf8(a.shown)) << a.at;

    struct Next {
        const char* name;
        bool enabled;
        const char* folder;
        const char* lastRun;
        bool paused;
        QDateTime now;
        // No value means that no line is shown, which differs from an empty text.
        std::optional<QString> line;
    };
    const QString later = QStringLiteral("Next automatic backup: 2025-03-02 10:00");
    const QString soon = QStringLiteral("Next automatic backup: within 15 minutes");
    const QString resumed = QStringLiteral("Next automatic backup: when background work is resumed");
    // With the 24 hour interval passed below, a last run at 10:00 on 1 March is due at 10:00 on 2
    // March. At noon on 1 March that is still ahead, so the date is shown; at 11:00 on 2 March it
    // is an hour overdue, so the text promises a run soon, or on resume while work is paused. An
    // empty or unreadable last run counts as due. Being switched off or having no folder gives no
    // line.
    const Next cases[] = {
        {"due tomorrow", true, "/b", "2025-03-01T10:00", false, kNow, later},
        {"already due", true, "/b", "2025-03-01T10:00", false, QDateTime(QDate(2025, 3, 2), QTime(11, 0)), soon},
        {"due while paused", true, "/b", "2025-03-01T10:00", true, QDateTime(QDate(2025, 3, 2), QTime(11, 0)), resumed},
        {"never run", true, "/b", "", false, kNow, soon},
        {"unreadable last run", true, "/b", "garbage", false, kNow, soon},
        {"off", false, "/b", "2025-03-01T10:00", false, kNow, std::nullopt},
        {"no folder", true, "", "2025-03-01T10:00", false, kNow, std::nullopt},
    };
    for (const Next& c : cases)
        EXPECT_EQ(nextAutomaticBackupText(c.enabled, QString::fromLatin1(c.folder), 24, QString::fromLatin1(c.lastRun),
                                          c.paused, c.now),
                  c.line)
            << c.name;
}

// Records where each backup was asked for and answers with a path in it.
class RecordingBackups final : public db::LibraryBackupService {
public:
    // The folder is recorded when the call starts, so folders holds the requests in call order.
    // The trigger is ignored.
    QCoro::Task<QString> backUp(QString folder, BackupTrigger) override
    {
        folders << folder;
        co_return folder + QStringLiteral("/backup_1");
    }
    QStringList folders;
};

class PageTest : public ::testing::Test {
protected:
    // Builds and shows the page with each outside dependency replaced by a fake. retentions,
    // cleanup and appData are copied here, so a test must set them before the call. The answers
    // pinGiven, keyConfirmed, chosen and confirmScans are read when the page asks, so they can
    // change between steps. A second call replaces the page, and pointers into the earlier one
    // become invalid.
    StorageBackupsPage* make()
    {
        StorageBackupsLinks l;
        // The fixed clock keeps age and next-run texts independent of the day the tests run.
        l.clock = [] { return kNow; };
        l.requirePinFor = [this](QWidget*, QString action, QString, bool) -> QCoro::Task<bool> {
            pinAsked << action;
            co_return pinGiven;
        };
        l.recoveryKey = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("S0VZ"); };
        l.auditSettingChange = [this](QString setting, Json value) -> QCoro::Task<> {
            // One entry reads setting=value with the value as JSON, for example
            // backup_schedule_enabled=true.
            audited << setting + QLatin1Char('=') + QString::fromStdString(value.dump());
            co_return;
        };
        l.chooseFolder = [this](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        l.makeLanguagesPanel = [this](QSet<QString>, std::function<void(QSet<QString>)> onChange,
                                      QWidget* parent) -> QWidget* {
            // Keeps the page's own change callback, so that a test can play the part of a user
            // picking languages while the panel itself is a plain label.
            languagesChanged = std::move(onChange);
            return new QLabel(QStringLiteral("languages"), parent);
        };
        l.loadToolRetentions = retentions;
        l.cleanup = cleanup;
        l.appDataFolder = appData;
        l.makePreservedOriginalsSection = [](QWidget* parent) -> QWidget* {
            return new SettingsSection(QStringLiteral("Preserved originals"), parent);
        };
        // Questions and plain messages both come through here, and each adds one "title | text"
        // entry to asked. The tests therefore count entries to see how far a scan got.
        l.ask = [this](QWidget*, QString title, QString text, QString confirm) -> QCoro::Task<bool> {
            asked << title + QStringLiteral(" | ") + text;
            // A message without a confirm label is answered with false, whatever confirmScans
            // says.
            co_return !confirm.isEmpty() && confirmScans;
        };
        page = std::make_unique<StorageBackupsPage>(l, prefs, backups);
        // This hook is a member of the page and not one of the links, so it can be set only once
        // the page exists.
        page->askRecoveryKey = [this](QString key) -> QCoro::Task<bool> {
            keysShown << key;
            co_return keyConfirmed;
        };
        page->resize(900, 1400);
        // The page must be shown because isVisible() is false for widgets whose window is hidden,
        // and several tests check visibility.
        page->show();
        return page.get();
    }
    // Collects the titles of the notice bars that exist anywhere in the application, so a test
    // need not know which widget holds a notice.
    QStringList notices() const
    {
        QStringList out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* bar = qobject_cast<NoticeBar*>(w))
                out << bar->title();
        return out;
    }

    // The page works directly on prefs and backups. Both are declared before it and so outlive it
    // when the fixture is destroyed.
    MemoryPreferences prefs;
    RecordingBackups backups;
    std::unique_ptr<StorageBackupsPage> page;
    QStringList pinAsked, audited, keysShown;
    bool pinGiven = true;
    bool keyConfirmed = true;
    // No value stands for a folder dialog that was closed without a choice.
    std::optional<QString> chosen;
    // Empty until the page asks for its languages panel.
    std::function<void(QSet<QString>)> languagesChanged;
    // Left empty, it means there is no loader, and the page reads the stored days without waiting.
    std::function<QCoro::Task<QList<int>>()> retentions;
    std::shared_ptr<LibraryCleanupService> cleanup;
    QStringList asked;
    bool confirmScans = true;
    // Must be set before make(), like retentions and cleanup.
    QString appData;
};

// The first backup finds no stored folder and goes to the one from the dialog. For the second,
// chosen still holds a value, so the result shows that a stored folder wins; the blanks around it
// are trimmed.
TEST_F(PageTest, BackUpNowWritesIntoTheStoredFolderOrTheOneChosen)
{
    StorageBackupsPage* p = make();
    chosen = QStringLiteral("/chosen");
    test::await(p->backUpNow());
    test::await(TextPreference("vtb_backup_folder").store(prefs, QStringLiteral(" /stored ")));
    test::await(p->backUpNow());
    EXPECT_EQ(backups.folders, (QStringList{QStringLiteral("/chosen"), QStringLiteral("/stored")}));
    EXPECT_TRUE(notices().contains(QStringLiteral("Backup saved")));
}

TEST_F(PageTest, AutomaticBackupsNeedAFolderAndThePinToGoOff)
{
    StorageBackupsPage* p = make();
    EXPECT_EQ(p->folderLine()->text(), QStringLiteral("Backup folder: Not configured"));
    // Goes through the switch as a click would. Nothing here can be awaited, so the notice is
    // polled for; with chosen empty there is no folder to fall back on.
    p->automaticSwitch()->setChecked(true);
    QTRY_VERIFY(
        notices().contains(QStringLiteral("Choose a backup folder first. Automatic backups are saved there; "
                                          "uploading to a cloud destination is not available yet.")));
    // A refused switch-on must leave the preference unset, not store false, and the switch must
    // spring back to match it.
    EXPECT_FALSE(TextPreference("backup_schedule_enabled").isSet(prefs));
    EXPECT_FALSE(p->automaticSwitch()->isChecked());

    chosen = QStringLiteral("/backups");
    test::await(p->chooseBackupFolder());
    EXPECT_EQ(TextPreference("vtb_backup_folder").stored(prefs), QStringLiteral("/backups"));
    test::await(p->setAutomaticBackups(true));
    EXPECT_EQ(BoolPreference("backup_schedule_enabled").stored(prefs), true);
    EXPECT_TRUE(pinAsked.isEmpty()) << "switching on needs no PIN";
    // No run has been recorded yet, so the first backup counts as due at once.
    EXPECT_EQ(p->nextRunLine()->text(), QStringLiteral("Next automatic backup: within 15 minutes"));

    // With the PIN refused, neither the preference nor the switch may move. The same call then
    // succeeds once the PIN is given.
    pinGiven = false;
    test::await(p->setAutomaticBackups(false));
    EXPECT_EQ(pinAsked, QStringList{QStringLiteral("switch automatic backups off")});
    EXPECT_EQ(BoolPreference("backup_schedule_enabled").stored(prefs), true);
    EXPECT_TRUE(p->automaticSwitch()->isChecked());
    pinGiven = true;
    test::await(p->setAutomaticBackups(false));
    EXPECT_EQ(BoolPreference("backup_schedule_enabled").stored(prefs), false);
    // Two entries and no more: the attempt without a folder and the one with the PIN refused
    // changed nothing, so they leave no audit entry.
    EXPECT_EQ(audited, (QStringList{QStringLiteral("backup_schedule_enabled=true"),
                                    QStringLiteral("backup_schedule_enabled=false")}));
}

// The order under test is PIN, key dialog, then storing and auditing. A refusal at either of the
// first two steps leaves encryption off.
TEST_F(PageTest, EncryptionGoesOnOnlyAfterTheKeyWasShownAndConfirmed)
{
    StorageBackupsPage* p = make();
    struct Case {
        const char* name;
        bool pin;
        bool confirmed;
        bool stored;
        int keysShown;
    };
    // The confirmed case has to come last, because all cases share one page and one set of
    // preferences and it leaves the setting on. In the first case keyConfirmed is true, yet no key
    // may be shown, since the PIN comes before it.
    for (const Case& c :
         {Case{"PIN refused", false, true, false, 0}, Case{"key dialog cancelled", true, false, false, 1},
          Case{"confirmed", true, true, true, 1}}) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the counts below belong to that case alone.
        keysShown.clear();
        audited.clear();
        pinGiven = c.pin;
        keyConfirmed = c.confirmed;
        test::await(p->setBackupEncryption(true));
        // A refused case may leave the preference unset, which is read here as off.
        EXPECT_EQ(BoolPreference("backup_auto_encrypt").stored(prefs).value_or(false), c.stored);
        EXPECT_EQ(p->encryptSwitch()->isChecked(), c.stored);
        EXPECT_EQ(keysShown.size(), c.keysShown);
        EXPECT_EQ(audited.size(), c.stored ? 1 : 0);
    }
    // Holds just the key of the last case, and shows that the text from the recoveryKey link
    // reaches the dialog unchanged.
    EXPECT_EQ(keysShown, QStringList{QStringLiteral("S0VZ")});
    EXPECT_EQ(pinAsked.last(), QStringLiteral("show the backup recovery key"));
}

TEST_F(PageTest, TrashAndSubtitleSettingsAreStoredAsTheyChange)
{
    // These values are stored before make() so that the page starts from them.
    test::await(BoolPreference("trash_enabled").store(prefs, false));
    test::await(IntPreference("trash_retention_days").store(prefs, qint64(200)));
    test::await(TextPreference("duplicate_group_acks").store(prefs, QStringLiteral("[\"a\",\"b\"]")));
    StorageBackupsPage* p = make();
    EXPECT_FALSE(p->trashSlider()->isEnabled()) << "the slider is greyed while the trash is off";
    // The stored 200 days lie above the slider's range and are shown as its maximum, 90.
    EXPECT_EQ(p->trashSlider()->value(), 90);
    p->trashSwitch()->setChecked(true);
    // The switch saves in the background, so the result is polled for instead of checked at once.
    QTRY_VERIFY(p->trashSlider()->isEnabled());
    EXPECT_EQ(BoolPreference("trash_enabled").stored(prefs), true);
    // Values below the range are raised before they are stored: 3 becomes 7.
    test::await(p->setTrashRetentionDays(3));
    EXPECT_EQ(IntPreference("trash_retention_days").stored(prefs), 7);
    // The count comes from the stored JSON array, which has two entries.
    EXPECT_EQ(p->reviewsLine()->text(),
              QStringLiteral("2 duplicate group(s) marked as intentional — they're hidden from future scans."));
    EXPECT_TRUE(p->resetReviewsButton()->isEnabled());

    // The check is on the slider's parent, because the row around the slider is disabled along
    // with it.
    EXPECT_FALSE(p->bakSlider()->parentWidget()->isEnabled());
    p->bakSwitch()->setChecked(true);
    QTRY_COMPARE(BoolPreference("subtitle_cleanup_clean_bak_files").stored(prefs), std::optional<bool>(true));
    ASSERT_TRUE(languagesChanged);
    // Calls what the page handed to the panel. A QSet has no order of its own, while the
    // comparison below expects en before ja in the stored list.
    languagesChanged({QStringLiteral("en"), QStringLiteral("ja")});
    QTRY_COMPARE(TextListPreference("subtitle_cleanup_retained_languages").stored(prefs),
                 std::optional<QStringList>(QStringList{QStringLiteral("en"), QStringLiteral("ja")}));
    // Every save writes the whole set.
    for (const char* key :
         {"subtitle_cleanup_bak_retention_days", "subtitle_cleanup_clean_orphans", "subtitle_cleanup_auto_languages"})
        EXPECT_TRUE(prefs.values.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(p->bakSlider()->parentWidget()->isEnabled());
}

// Arrow keys move the slider without any mouse release, so saving must not depend on one.
TEST_F(PageTest, TrashRetentionSetWithTheKeyboardIsSaved)
{
    test::await(IntPreference("trash_retention_days").store(prefs, qint64(30)));
    StorageBackupsPage* p = make();
    QSlider* slider = p->trashSlider();
    ASSERT_EQ(slider->value(), 30);
    slider->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 35);
    // The slider has already moved to 35, but the save follows after a delay, so the stored value
    // is waited for.
    QTRY_COMPARE(IntPreference("trash_retention_days").stored(prefs), std::optional<qint64>(35));

    // A change the page closes on before its save is due is kept too.
    QTest::keyClick(slider, Qt::Key_Right);
    // Destroying the page must write the pending value itself: the next line checks for 36 at
    // once, without running the event loop. p and slider are invalid from here on.
    page.reset();
    EXPECT_EQ(IntPreference("trash_retention_days").stored(prefs), std::optional<qint64>(36));
}

TEST_F(PageTest, OnlyTheRingShowsUntilTheToolRetentionsAreKnown)
{
    // The promise holds the loader back until finish() is called, which makes the loading state
    // last as long as the test needs it.
    QPromise<void> known;
    known.start();
    const QFuture<void> answered = known.future();
    // Must be set before make(), which copies the loader into the links.
    retentions = [answered]() -> QCoro::Task<QList<int>> {
        co_await answered;
        co_return QList<int>{30, -1, 7};
    };
    StorageBackupsPage* p = make();
    EXPECT_TRUE(p->loading());
    EXPECT_TRUE(p->loadingRing()->isVisible());
    EXPECT_FALSE(p->sections()->isVisible());
    // Finishing the promise lets the waiting loader go on. The page takes up the answer through
    // the event loop, hence the polling.
    known.finish();
    QTRY_VERIFY(!p->loading());
    EXPECT_FALSE(p->loadingRing()->isVisible());
    EXPECT_TRUE(p->sections()->isVisible());
    // The loader's days arrive in their order, and -1 is passed through as it is.
    EXPECT_EQ(p->toolRetentionDays(), (QList<int>{30, -1, 7}));

    // Without a loader the stored days are read at once.
    test::await(IntPreference("preserved_originals_retention_days_transcoder").store(prefs, qint64(14)));
    // Cleared before the second make(), which replaces the first page.
    retentions = {};
    p = make();
    EXPECT_FALSE(p->loading());
    EXPECT_TRUE(p->sections()->isVisible());
    ASSERT_EQ(p->toolRetentionDays().size(), 3);
    // The transcoder's stored days take the first of the three places.
    EXPECT_EQ(p->toolRetentionDays().first(), 14);
}

TEST_F(PageTest, TheSectionsStandInTheirOrderWithPreservedOriginalsThird)
{
    test::TempDir data;
    appData = data.path();
    StorageBackupsPage* p = make();
    QStringList titles;
    auto* column = qobject_cast<QVBoxLayout*>(p->sections()->layout());
    ASSERT_NE(column, nullptr);
    // Walks the layout instead of searching the children, because the layout's order is the order
    // on screen. Widgets that are not a SettingsSection are passed over, and a section's title is
    // the first label directly inside it.
    for (int i = 0; i < column->count(); ++i)
        if (auto* section = qobject_cast<SettingsSection*>(column->itemAt(i)->widget()))
            if (QLabel* heading = section->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                titles << heading->text();
    ASSERT_GE(titles.size(), 3) << titles.join(u'|').toStdString();
    // Compares the first four titles, so sections further down can change without touching this
    // test.
    EXPECT_EQ(titles.mid(0, 4),
              (QStringList{QStringLiteral("Space used by the app"), QStringLiteral("Preserved originals"),
                           QStringLiteral("Trash (deleted files)"), QStringLiteral("Duplicate reviews")}))
        << titles.join(u'|').toStdString();
}

// In a small window the three scan buttons wrap instead of widening the
// page past the window's edge.
TEST_F(PageTest, TheScanButtonsWrapOnANarrowPage)
{
    dbtest::StartupDatabase database;
    // The service must be in place before make(), as the scan buttons are needed here.
    cleanup = std::make_shared<LibraryCleanupService>(*database, prefs);
    StorageBackupsPage* p = make();
    ASSERT_NE(p->bakScanButton(), nullptr);
    const int buttons = p->bakScanButton()->sizeHint().width() + p->orphanScanButton()->sizeHint().width() +
                        p->languageScanButton()->sizeHint().width();
    // The page can only become narrower than the three buttons side by side if their row does not
    // force its full width on it.
    EXPECT_LT(p->minimumSizeHint().width(), buttons);
    // Widths that add up to 360, say, give a page 240 wide, too narrow for one row.
    p->resize(buttons / 2 + 60, 1400);
    // Lets the resize and the new layout take effect before positions are compared.
    QApplication::processEvents();
    EXPECT_GT(p->languageScanButton()->y(), p->bakScanButton()->y());
}

TEST_F(PageTest, TheSubtitleScansAskThenCleanAndSayWhatTheyDid)
{
    test::TempDir dir;
    dbtest::StartupDatabase database;
    const QString root = dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(root);
    // Registers the temporary folder as a library root, so that its files belong to the library.
    test::await(database->execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'movies')"),
                                  {db::Value(root)}));
    const QString video = dir.write(QStringLiteral("lib/Film.mkv"), "v");
    const QString live = dir.write(QStringLiteral("lib/Film.en.srt"), "1");
    const QString oldBak = dir.write(QStringLiteral("lib/Film.en.srt.bak"), "old");
    const QString newBak = dir.write(QStringLiteral("lib/Film.en.srt.2.bak"), "new");
    QFile old(oldBak);
    // setFileTime() works only on an open file, so the backup is opened just to be aged.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // 40 days is past the 30 day window that applies while no retention is stored. The second .bak
    // file keeps its fresh time and must survive.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-40), QFileDevice::FileModificationTime));
    old.close();
    cleanup = std::make_shared<LibraryCleanupService>(*database, prefs);
    StorageBackupsPage* p = make();
    ASSERT_NE(p->bakScanButton(), nullptr);

    // Cancelled: nothing goes, and the buttons come back.
    confirmScans = false;
    test::await(p->scanSubtitleBaks());
    ASSERT_EQ(asked.size(), 1);
    // One of the two backups is old enough, and its content "old" makes up the 3 bytes.
    EXPECT_TRUE(
        asked[0].startsWith(QStringLiteral("Delete subtitle backups? | Delete 1 subtitle .bak file (3 B) "
                                           "older than 30 days?")))
        << asked[0].toStdString();
    EXPECT_TRUE(QFile::exists(oldBak));
    EXPECT_FALSE(p->subtitleScanBusy());
    EXPECT_TRUE(p->bakScanButton()->isEnabled());

    confirmScans = true;
    test::await(p->scanSubtitleBaks());
    // The confirmed scan adds two entries, its question and its closing message, to the one from
    // the cancelled scan.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2], QStringLiteral("Done | Removed 1 of 1 eligible backup file."));
    EXPECT_FALSE(QFile::exists(oldBak));
    EXPECT_TRUE(QFile::exists(newBak)) << "younger than the window";
    EXPECT_TRUE(QFile::exists(live));

    test::await(p->scanOrphanSubtitles());
    // The subtitle's video is still there, so nothing is an orphan. The scan ends after a single
    // message without asking to delete.
    ASSERT_EQ(asked.size(), 4);
    EXPECT_TRUE(asked[3].startsWith(QStringLiteral("No orphan subtitles found | ")));
    EXPECT_TRUE(QFile::exists(video));
}

TEST_F(PageTest, TheLanguageScanNeedsAKeptLanguageThenMovesTheOthersToTheTrash)
{
    test::TempDir dir;
    dbtest::StartupDatabase database;
    const QString root = dir.filePath(QStringLiteral("lib"));
    QDir().mkpath(root);
    test::await(database->execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'movies')"),
                                  {db::Value(root)}));
    dir.write(QStringLiteral("lib/Film.mkv"), "v");
    const QString english = dir.write(QStringLiteral("lib/Film.en.srt"), "1");
    const QString german = dir.write(QStringLiteral("lib/Film.de.srt"), "12");
    const QString french = dir.write(QStringLiteral("lib/Film.fre.srt"), "123");
    cleanup = std::make_shared<LibraryCleanupService>(*database, prefs);
    StorageBackupsPage* p = make();
    ASSERT_NE(p->languageScanButton(), nullptr);

    // With no kept language, every subtitle would count as unwanted. The scan stops at a message,
    // and even the German file stays.
    test::await(p->scanLanguageMismatches());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Pick at least one language to keep first | ")));
    EXPECT_TRUE(QFile::exists(german));

    // Stored after the page was built, so the scan must read the list when it starts. The codes
    // differ in form from those in the file names on purpose: eng has to match Film.en.srt, and fr
    // has to match Film.fre.srt.
    test::await(TextListPreference("subtitle_cleanup_retained_languages")
                    .store(prefs, QStringList{QStringLiteral("fr"), QStringLiteral("eng")}));
    confirmScans = true;
    test::await(p->scanLanguageMismatches());
    ASSERT_EQ(asked.size(), 3);
    // Film.de.srt alone remains, and its content "12" gives the 2 bytes. The languages are named
    // as they were stored.
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral(
        "Move subtitles in other languages to the trash? | 1 subtitle file (2 B) is in a language that is not on "
        "your list (fr, eng).")))
        << asked[1].toStdString();
    EXPECT_EQ(asked[2],
              QStringLiteral("Done | Moved 1 subtitle file to the trash. Undo in Track Record puts any of them back."));
    EXPECT_FALSE(QFile::exists(german));
    EXPECT_TRUE(QFile::exists(english));
    EXPECT_TRUE(QFile::exists(french));
    EXPECT_FALSE(p->subtitleScanBusy());
    // The arguments are files moved and files found: 1 of 3 moved leaves 2 that could not be.
    EXPECT_EQ(StorageBackupsPage::subtitleTrashSummary(1, 3),
              QStringLiteral("Moved 1 subtitle file to the trash. 2 could not be moved and were left where they are. "
                             "Undo in Track Record puts any of them back."));
}

}  // namespace
