// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ProgramStartupServices.h"
#include "app/control/AppController.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppControllerStartup.h"
#include "app/shell/StartupRepairs.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/settings/PreferenceKey.h"
#include "core/theme/ThemeState.h"
#include "core/settings/PreferencesAccess.h"
#include "database/sqlite/DbErrors.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace pel::app {
namespace controller_startup_test {

using dbtest::StartupDatabase;

// Checks the work between an opened database and a usable program: repairs of leftover rows, scans
// that were cut short, and AppControllerStartup::init with the steps that go on after it. The
// small helpers block on one database call each, so a test reads from top to bottom.
// StartupFixture owns the fakes and passes pointers to them through Links, so it has to outlive
// the startup object it makes. The controller is ready when init() returns, but some later steps
// may still be waiting for the event loop, and a test that looks at their results has to turn it
// first.
void run(db::AppDatabase& db, const QString& sql)
{
    test::await(db.runStatement(sql));
}

// Reads the first column of the first row, with -1 standing for SQL NULL. The query must return at
// least one row, since front() on an empty result is undefined.
qint64 scalar(db::AppDatabase& db, const QString& sql)
{
    const db::QueryResult r = test::await(db.select(sql));
    return r.rows.front().front().isNull() ? -1 : r.rows.front().front().integer();
}

// Like `scalar`, but for text: the marker "<null>" keeps a NULL column apart from an empty string
// in a failure message.
QString text(db::AppDatabase& db, const QString& sql)
{
    const db::QueryResult r = test::await(db.select(sql));
    return r.rows.front().front().isNull() ? QStringLiteral("<null>") : r.rows.front().front().text();
}

// A null QString becomes SQL NULL, while other names are put between single quotes and so must not
// contain one. Both values go into one arg() call, so a percent sign in a name is not taken for a
// further placeholder.
void addQueueItem(db::AppDatabase& db, const QString& status, const QString& newName)
{
    run(db,
        QStringLiteral(
            "INSERT INTO media_items (original_path, file_name, extension, type, status, new_name, "
            "manual_override, custom_name_applied) VALUES ('/in/a.mkv', 'a.mkv', 'mkv', 'TV', '%1', %2, 0, 0)")
            .arg(status, newName.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + newName + QLatin1Char('\'')));
}

// The file name is whatever follows the last slash of the path, but the show name is stored as
// given. A test can thus store a row whose show name disagrees with its file.
void addEpisode(db::AppDatabase& db, const QString& path, const QString& showName)
{
    db::LibraryEpisode row;
    row.filePath = path;
    row.showName = showName;
    row.fileName = path.section(QLatin1Char('/'), -1);
    row.extension = QStringLiteral("mkv");
    test::await(db.upsertLibraryEpisode(row));
}

// Handling one event may queue the next, so a single pass would not reach the end of a chain of
// coroutines. Nothing here waits for time to pass; a caller that needs that has to loop.
void pump()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

TEST(StartupRepairs, OrphanedProcessingItemsGoBackToPendingWithPlaceholdersCleared)
{
    StartupDatabase db;
    {
        LogCapture log;
        // The queue is still empty, so the repair reports 0 and stays silent. The inner block ends
        // this capture before the second run starts its own.
        EXPECT_EQ(test::await(recoverOrphanedProcessingItems(*db)), 0);
        EXPECT_FALSE(log.contains(QStringLiteral("[Startup] Recovered"))) << "nothing to do: no line";
    }
    addQueueItem(*db, QStringLiteral("Processing..."), QStringLiteral("Fetching details..."));
    addQueueItem(*db, QStringLiteral("Processing..."), QStringLiteral("Queued..."));
    addQueueItem(*db, QStringLiteral("Processing..."), QStringLiteral("Show - S01E01 - Pilot.mkv"));
    // Without the three dots this is a different status. The row keeps both its status and its
    // placeholder name, which is why the repair counts 3 of the 4 rows.
    addQueueItem(*db, QStringLiteral("Processing"), QStringLiteral("Queued..."));
    LogCapture log;
    EXPECT_EQ(test::await(recoverOrphanedProcessingItems(*db)), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("[Startup] Recovered 3 orphaned \"Processing\" item(s) → Pending.")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    const db::QueryResult rows =
        test::await(db->select(QStringLiteral("SELECT status, new_name FROM media_items ORDER BY id")));
    struct Expect {
        QString status;
        // An empty optional stands for SQL NULL, the value that a cleared placeholder leaves
        // behind. The real name in the third row has to survive, because it is the result of
        // finished work.
        std::optional<QString> name;
    };
    const QList<Expect> expected = {{QStringLiteral("Pending"), std::nullopt},
                                    {QStringLiteral("Pending"), std::nullopt},
                                    {QStringLiteral("Pending"), QStringLiteral("Show - S01E01 - Pilot.mkv")},
                                    {QStringLiteral("Processing"), QStringLiteral("Queued...")}};
    // An assertion and not an expectation, because the loop below indexes the rows by the length
    // of the expected list.
    ASSERT_EQ(rows.rows.size(), size_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows.rows[i][0].text(), expected[i].status) << i;
        EXPECT_EQ(rows.rows[i][1].isNull() ? std::nullopt : std::optional<QString>(rows.rows[i][1].text()),
                  expected[i].name)
            << i;
    }
}

TEST(StartupRepairs, NumericShowNamesComeFromTheFileName)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // An empty result means that the path gives no numeric name. The four digits of 1923 are
    // accepted, the five of 12345 are not, and Dark is no number at all.
    const Case cases[] = {
        {"/tv/1923/Season 1/1923 - S01E01 - 1923.mkv", "1923"},
        {"/tv/1923/Season 1/1923.S01E02.1080p.WEB.mkv", "1923"},
        {"/tv/Dark/Season 1/Dark.S01E01.mkv", ""},
        {"/tv/12345/Season 1/12345.S01E01.mkv", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numericShowNameOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST(StartupRepairs, ShowNameRepairCorrectsRowsListsFiveExamplesAndRunsOnce)
{
    StartupDatabase db;
    // Seven wrong rows against a limit of five examples: the log line has to count 7 but list 5.
    // The 1883 row is correct already and the Dark row has no numeric name, so neither of them
    // adds to the count.
    for (int i = 1; i <= 7; ++i)
        addEpisode(*db, QStringLiteral("/tv/1923/Season 1/1923.S01E0%1.mkv").arg(i), QStringLiteral("Nineteen"));
    addEpisode(*db, QStringLiteral("/tv/1883/Season 1/1883.S01E01.mkv"), QStringLiteral("1883"));
    addEpisode(*db, QStringLiteral("/tv/Dark/Season 1/Dark.S01E01.mkv"), QStringLiteral("Dark Show"));
    MemoryPreferences prefs;
    {
        LogCapture log;
        test::await(runLibraryNameRepairOnce(*db, prefs));
        // The seven corrections read alike, so the expected text is the same example five times,
        // joined by commas.
        const QString five = QStringList(5, QStringLiteral("Nineteen → 1923")).join(QStringLiteral(", "));
        EXPECT_TRUE(
            log.contains(QStringLiteral("LibraryNameRepair: corrected 7 show name(s) (") + five + QLatin1Char(')')))
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM library_episodes WHERE show_name = '1923'")), 7);
    EXPECT_EQ(text(*db, QStringLiteral("SELECT show_name FROM library_episodes WHERE file_path LIKE '%Dark%'")),
              QStringLiteral("Dark Show"));
    EXPECT_EQ(BoolPreference("pel_show_name_repair_v1").stored(prefs), std::optional<bool>(true));

    // The flag holds: a row that would be corrected now is left alone.
    run(*db, QStringLiteral("UPDATE library_episodes SET show_name = 'Other' WHERE id = 1"));
    // A fresh capture, since the first run has logged the same prefix. The changed row still has
    // 1923 in its path, so a second repair would both rename it and write a line.
    LogCapture log;
    test::await(runLibraryNameRepairOnce(*db, prefs));
    EXPECT_EQ(text(*db, QStringLiteral("SELECT show_name FROM library_episodes WHERE id = 1")),
              QStringLiteral("Other"));
    EXPECT_FALSE(log.contains(QStringLiteral("LibraryNameRepair")));
}

TEST(StartupRepairs, AFailedRepairLeavesTheFlagUnset)
{
    StartupDatabase db;
    addEpisode(*db, QStringLiteral("/tv/1923/1923.S01E01.mkv"), QStringLiteral("x"));
    // The trigger is created after the insert and aborts updates of the table, so the repair can
    // read the row but fails when it writes the correction.
    run(*db, QStringLiteral(
                 "CREATE TRIGGER refuse BEFORE UPDATE ON library_episodes BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    MemoryPreferences prefs;
    EXPECT_ANY_THROW(test::await(runLibraryNameRepairOnce(*db, prefs)));
    // The flag is stored after the corrections, not before them. Set too early, it would keep
    // later starts from trying the repair again.
    EXPECT_FALSE(BoolPreference("pel_show_name_repair_v1").stored(prefs).has_value());
}

TEST(StartupRepairs, RootsNeverScannedToTheEndAreScannedOneAfterTheOther)
{
    StartupDatabase db;
    // An empty time means that no scan of the root has reached its end. Root b has one and is left
    // out; the other three are due.
    const QList<std::pair<QString, std::optional<QDateTime>>> roots = {
        {QStringLiteral("/media/a"), std::nullopt},
        {QStringLiteral("/media/b"), QDateTime::currentDateTime()},
        {QStringLiteral("/media/c"), std::nullopt},
        {QStringLiteral("/media/d"), std::nullopt},
    };
    for (const auto& [path, last] : roots) {
        db::LibraryRoot root;
        root.path = path;
        root.type = QStringLiteral("tv");
        root.lastScan = last;
        test::await(db->upsertLibraryRoot(root));
    }
    QStringList scanned;
    // Fails for root c in the middle of the list, so the test can see that d is still scanned
    // afterwards. Being a coroutine, it reports the failure when it is awaited.
    RootScan scan = [&scanned](db::LibraryRoot root) -> QCoro::Task<int> {
        scanned.append(root.path);
        if (root.path.endsWith(QLatin1Char('c')))
            throw PelError(QStringLiteral("disk gone"));
        co_return 1;
    };
    LogCapture log;
    test::await(resumeIncompleteIndexing(*db, scan));
    // The failed root is listed too, because the path is noted before the throw. The order follows
    // that of the stored roots.
    EXPECT_EQ(scanned,
              (QStringList{QStringLiteral("/media/a"), QStringLiteral("/media/c"), QStringLiteral("/media/d")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Startup: resuming incomplete index for /media/a")));
    EXPECT_TRUE(log.contains(QStringLiteral("Startup index resume failed for /media/c: disk gone")));
}

// --- the whole start-up sequence -------------------------------------------

class RecordingSink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        // Event and details are kept as a pair, so a test can check both the number of
        // notifications and their wording.
        events.append({event, details});
        co_return;
    }
    QList<std::pair<QString, QVariantMap>> events;
};

class FakeLanguage final : public MetadataLanguageSink {
public:
    void setLookupLanguage(const QString& code) override { language = code; }
    void setOriginalLanguageTitles(bool on) override { original = on; }
    QString language;
    // Empty until the setter is called, so "not passed on" differs from "passed on as false".
    std::optional<bool> original;
};

class FakeWatcher final : public FolderWatcher {
public:
    void setCallbacks(WatchfolderCallbacks c) override { callbacks = std::move(c); }
    QCoro::Task<> startWatcher(db::WatchfolderConfig row) override
    {
        started.append(row.sourcePath);
        co_return;
    }
    // Derived from the rows started, so there is no second counter to keep in step. Starting the
    // same folder twice would count as two.
    int watcherCount() const override { return int(started.size()); }
    WatchfolderCallbacks callbacks;
    QStringList started;
};

class FakePipelines final : public PipelineRunner {
public:
    // Template 7 is the one that exists here; other ids answer with an empty optional, as a
    // deleted template would.
    QCoro::Task<std::optional<QString>> findTemplate(qint64 id) override
    {
        if (id == 7)
            co_return QStringLiteral("Tidy");
        co_return std::nullopt;
    }
    QCoro::Task<> run(qint64 id, QString path, QString startedBy) override
    {
        // The path and the starter are filled in by one two-argument call, so a percent sign
        // inside the path is not read as a placeholder.
        runs.append(QStringLiteral("%1 %2 %3").arg(id).arg(path, startedBy));
        co_return;
    }
    QStringList runs;
};

// A scan whose read of the library roots fails, as the real one does on a
// locked database.
class FailingOriginalsScanner final : public OriginalsScanner {
public:
    QCoro::Task<int> scanOriginalsFolders() override
    {
        // The co_return after the throw is not reached, but it makes the function a coroutine. The
        // error therefore arrives where the scan is awaited, as it would from a failing query.
        throw db::DbError(5 /* SQLITE_BUSY */, QStringLiteral("database is locked"));
        co_return 0;
    }
};

// A rename queue with nothing to enrich; no file arrives in these tests.
class IdleQueueEnrichment final : public QueueEnrichment {
public:
    QCoro::Task<> enrichQueue() override { co_return; }
    QCoro::Task<int> processPaths(QStringList) override
    {
        // ADD_FAILURE works in a function that returns a value, where the ASSERT macros, which
        // return void, would not compile.
        ADD_FAILURE() << "a file reached the rename queue";
        co_return 0;
    }
};

// Telemetry that builds and sends nothing.
class SilentUsageTelemetry final : public UsageTelemetry {
public:
    QCoro::Task<> checkWeeklySnapshot(QString) override { co_return; }
};

// Members are destroyed in reverse order of declaration, so the controller goes before the
// preferences and the database it may still use. Keep `db` first and `controller` after `shared`.
struct StartupFixture {
    StartupDatabase db;
    // The empty deleter makes this a non-owning handle: StartupDatabase keeps the ownership, and
    // dropping the last copy of the handle must not delete the database a second time.
    std::shared_ptr<db::AppDatabase> shared{db.database.get(), [](db::AppDatabase*) {}};
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    test::InMemorySecureStore secure;
    ThemeState theme;
    FakeLanguage language;
    FakeWatcher watcher;
    FakePipelines pipelines;
    RecordingSink sink;
    IdleQueueEnrichment enrichment;
    FailingOriginalsScanner originals;
    SilentUsageTelemetry telemetry;
    AppController controller{shared, nullptr};
    QStringList scanned;

    // Each call builds a new startup object over the same stores and fakes, which lets a test play
    // a second program start that finds the flags of the first.
    std::unique_ptr<AppControllerStartup> make()
    {
        AppControllerStartup::Links l;
        l.controller = &controller;
        l.database = shared;
        auto prefsCopy = prefs;
        // Captures its own shared pointer, so the preferences stay alive for as long as the
        // startup object keeps this link.
        l.preferences = [prefsCopy]() -> QCoro::Task<std::shared_ptr<PreferencesAccess>> { co_return prefsCopy; };
        l.theme = &theme;
        l.secure = &secure;
        l.metadata = &language;
        l.scanRoot = [this](db::LibraryRoot root) -> QCoro::Task<int> {
            scanned.append(root.path);
            co_return 0;
        };
        l.enrichment = &enrichment;
        l.watcher = &watcher;
        l.pipelines = &pipelines;
        l.notifications = &sink;
        l.originals = &originals;
        l.telemetry = &telemetry;
        return std::make_unique<AppControllerStartup>(std::move(l));
    }
};

TEST(ControllerStartup, InitSetsTheControllerUpAndGuardsEachOneTimeStep)
{
    StartupFixture f;
    // The values are put in as raw keys, the way an earlier run would have left them, so init has
    // to read them and pass them on to the theme and the lookup language.
    f.prefs->values.insert(QStringLiteral("theme_mode"), QStringLiteral("light"));
    f.prefs->values.insert(QStringLiteral("accent_scheme"), QStringLiteral("forest"));
    f.prefs->values.insert(QStringLiteral("language"), QStringLiteral("de-DE"));
    f.prefs->values.insert(QStringLiteral("title_original_language"), true);
    f.prefs->values.insert(QStringLiteral("api_key"), QStringLiteral("old"));
    test::await(f.secure.write(QStringLiteral("tmdb_api_key"), QStringLiteral("secret")));
    // One enabled and one disabled folder: the watcher must be started for the first alone, which
    // gives the "started 1 watchers" line.
    db::WatchfolderConfig on, off;
    on.sourcePath = QStringLiteral("/in/on");
    on.enabled = true;
    off.sourcePath = QStringLiteral("/in/off");
    off.enabled = false;
    test::await(f.db->upsertWatchfolderConfig(on));
    test::await(f.db->upsertWatchfolderConfig(off));
    db::LibraryRoot root;
    root.path = QStringLiteral("/media/never");
    root.type = QStringLiteral("tv");
    test::await(f.db->upsertLibraryRoot(root));

    LogCapture log;
    auto startup = f.make();
    EXPECT_FALSE(f.controller.isReady());
    test::await(startup->init());
    EXPECT_TRUE(f.controller.isReady());
    // Compares addresses: the controller has to hold the very store that the link returned, so
    // that later changes are seen on both sides.
    EXPECT_EQ(f.controller.preferences().get(), f.prefs.get());
    EXPECT_EQ(f.theme.choice().mode, Brightness::Light);
    EXPECT_EQ(f.theme.choice().accentSchemeId, QStringLiteral("forest"));
    // The stored tag "de-DE" loses its region and becomes the three-letter code that the metadata
    // side is given.
    EXPECT_EQ(f.language.language, QStringLiteral("deu"));
    EXPECT_EQ(f.language.original, std::optional<bool>(true));
    EXPECT_FALSE(f.secure.entries().contains(QStringLiteral("tmdb_api_key")));
    EXPECT_FALSE(TextPreference("api_key").isSet(*f.prefs));
    EXPECT_EQ(BoolPreference("legacy_tmdb_key_removed").stored(*f.prefs), std::optional<bool>(true));

    // Turns the event loop until three background steps have left their mark, or five seconds have
    // passed. On a timeout the expectations below fail and name the step that is missing, so the
    // loop itself asserts nothing.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && !(log.contains(QStringLiteral("PreservedOriginals:")) &&
                                   log.contains(QStringLiteral("WatchfolderService: started")) &&
                                   TextPreference("pel_show_name_repair_v1").isSet(*f.prefs)))
        pump();
    EXPECT_EQ(f.scanned, QStringList{QStringLiteral("/media/never")}) << "a never-finished root is rescanned";
    EXPECT_EQ(f.watcher.started, QStringList{QStringLiteral("/in/on")});
    EXPECT_TRUE(log.contains(QStringLiteral("WatchfolderService: started 1 watchers")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("PreservedOriginals: retroactive scan failed: database is locked")));
    // The scan failed, so its done flag must stay unset. The name repair below succeeded and has
    // its flag, which shows that the steps do not depend on each other.
    EXPECT_FALSE(TextPreference("preserved_originals_retroactive_scan_v1_done").isSet(*f.prefs));
    EXPECT_EQ(BoolPreference("pel_show_name_repair_v1").stored(*f.prefs), std::optional<bool>(true));
}

TEST(ControllerStartup, AFailedLegacyPurgeStoresNoFlagAndTheStartGoesOn)
{
    StartupFixture f;
    // The secure store now reports an error for this one key. init has to log that and carry on,
    // because an old key that cannot be removed is no reason to refuse the start.
    f.secure.failWith(QStringLiteral("tmdb_api_key"), SecureResult::Status::Error);
    LogCapture log;
    auto startup = f.make();
    test::await(startup->init());
    EXPECT_TRUE(f.controller.isReady());
    EXPECT_FALSE(TextPreference("legacy_tmdb_key_removed").isSet(*f.prefs));
    bool found = false;
    // Compares the beginning of the line only, since the text inside the parentheses comes from
    // the error.
    for (const QString& line : log.lines())
        found = found || line.startsWith(QStringLiteral("AppController.init: legacy TMDB key purge failed ("));
    EXPECT_TRUE(found) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.language.language, QStringLiteral("eng")) << "the steps after the purge still ran";

    // Already purged: the keyring is not asked again.
    f.secure.clearFailures();
    f.prefs->values.insert(QStringLiteral("legacy_tmdb_key_removed"), true);
    // The number of calls is taken before the second start. An equal number afterwards shows that
    // a stored flag spares the keyring altogether, reads included.
    const int calls = f.secure.calls();
    auto again = f.make();
    test::await(again->init());
    EXPECT_EQ(f.secure.calls(), calls);
}

TEST(ControllerStartup, AMissingPipelineTemplateIsReportedOncePerTemplate)
{
    StartupFixture f;
    auto startup = f.make();
    db::WatchfolderConfig row;
    // The slash at the end is deliberate: the messages still have to find the folder name
    // "incoming" and not an empty last part.
    row.sourcePath = QStringLiteral("/downloads/incoming/");
    LogCapture log;
    // Template 3 is missing for two files and template 7 exists for the third. One notification is
    // expected for the first two, and one pipeline run for c.mkv.
    test::await(startup->kickOffWatchFolderPipeline(QStringLiteral("/downloads/incoming/a.mkv"), row, 3));
    test::await(startup->kickOffWatchFolderPipeline(QStringLiteral("/downloads/incoming/b.mkv"), row, 3));
    test::await(startup->kickOffWatchFolderPipeline(QStringLiteral("/downloads/incoming/c.mkv"), row, 7));
    ASSERT_EQ(f.sink.events.size(), 1);
    EXPECT_EQ(f.sink.events[0].first, QStringLiteral("backgroundJobFinished"));
    const QVariantMap d = f.sink.events[0].second;
    EXPECT_EQ(d.value(QStringLiteral("title")).toString(), QStringLiteral("Watch folder could not run its pipeline"));
    EXPECT_EQ(d.value(QStringLiteral("summary")).toString(),
              QStringLiteral("The pipeline the watch folder incoming uses no longer exists, so a.mkv was left where it "
                             "is, and so will the next files. Choose another pipeline in Settings → Library → "
                             "Watchfolders."));
    EXPECT_EQ(d.value(QStringLiteral("error")), d.value(QStringLiteral("summary")));
    // The log is not limited the way the notification is: b.mkv, the second file with the missing
    // template, still gets its own line.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[AppController] pipeline kickoff aborted: template 3 not found for /downloads/incoming/b.mkv")));
    EXPECT_EQ(f.pipelines.runs, QStringList{QStringLiteral("7 /downloads/incoming/c.mkv Watch folder incoming")});
}

TEST(ControllerStartup, AFileThatNeedsALookIsOneNotification)
{
    StartupFixture f;
    auto startup = f.make();
    // The message names the file without its folder, and the same text is sent as summary and as
    // error.
    test::await(startup->notifyNeedsLook(QStringLiteral("/in/x/Show.mkv"), QStringLiteral("no match")));
    ASSERT_EQ(f.sink.events.size(), 1);
    const QVariantMap d = f.sink.events[0].second;
    EXPECT_EQ(d.value(QStringLiteral("title")).toString(), QStringLiteral("A watch folder file needs a look"));
    EXPECT_EQ(d.value(QStringLiteral("summary")).toString(), QStringLiteral("Show.mkv: no match"));
    EXPECT_EQ(d.value(QStringLiteral("error")).toString(), QStringLiteral("Show.mkv: no match"));
}

TEST(ControllerStartup, WithoutPreferencesTheControllerStaysNotReady)
{
    StartupFixture f;
    AppControllerStartup::Links l;
    l.controller = &f.controller;
    l.database = f.shared;
    // Without a readable store there is nothing to start from, so this failure is passed to the
    // caller, unlike that of the key purge, which is logged.
    l.preferences = []() -> QCoro::Task<std::shared_ptr<PreferencesAccess>> {
        throw PelError(QStringLiteral("unreadable"));
        co_return std::shared_ptr<PreferencesAccess>();
    };
    AppControllerStartup startup(std::move(l));
    EXPECT_THROW(test::await(startup.init()), PelError);
    EXPECT_FALSE(f.controller.isReady());
}

}  // namespace controller_startup_test
}  // namespace pel::app
