// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/types/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/loaders/ScreenLoaders.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"
#include "library/probe/ScanExclusions.h"
#include "tests/support/TestSupport.h"

#include <stdexcept>

using namespace pel;
using namespace pel::loaders;

namespace screen_loaders_test {

// Runs a loader with the screen shown or gone, giving what reached the sink.
template <class T, class Start>
std::optional<T> load(bool shown, Start start)
{
    // Stays empty unless the loader calls the sink, so an empty result means that nothing was
    // delivered. The sink writes through a reference to this local, which is valid because the
    // load is awaited before the function returns.
    std::optional<T> got;
    test::await(start([shown] { return shown; }, [&got](T v) { got = std::move(v); }));
    return got;
}

// Captures the path by value, because the returned function is called after the reference
// parameter may have ended.
AppDataFolder folder(const QString& path)
{
    return [path] { return path; };
}

// Stands for a system where the folder cannot be found. The return type is spelled out because a
// body that only throws would be deduced as void.
AppDataFolder noFolder()
{
    return []() -> QString { throw std::runtime_error("Unable to get application support directory"); };
}

// Only the value and the time of adding vary; the kind is the same for each entry, so the order
// test depends on time alone.
ScanExclusionEntry exclusion(const char* value, qint64 addedAt)
{
    ScanExclusionEntry e;
    e.value = QString::fromUtf8(value);
    e.kind = ScanExclusionKind::pattern;
    e.addedAt = addedAt;
    return e;
}

// Loads the values three times against the same preferences: with nothing stored but exclusions,
// without an application data folder, and with each field stored. A last load checks that a closed
// screen gets nothing.
TEST(ScreenLoaders, LibrarySettingsValues)
{
    MemoryPreferences prefs;
    // The entries are stored out of time order, with the two equal times split by a newer one, so
    // both the sorting and the handling of ties show in the result.
    test::await(prefs.setString(QString::fromLatin1(kScanExclusionEntriesKey),
                                encodeScanExclusionEntries({exclusion("old", 100), exclusion("tie-a", 300),
                                                            exclusion("new", 500), exclusion("tie-b", 300)})));
    // Taken after the test's own write, so that any later rise comes from the loader.
    const int writes = prefs.writes;
    // Takes a folder source and returns a starter that fits load. The preferences are captured by
    // reference, so values stored later in the test are seen by the next load, while the folder
    // source is copied into the inner function.
    const auto start = [&prefs](AppDataFolder appData) {
        return [&prefs, appData](StillShown shown, pel::loaders::Sink<LibrarySettingsValues> sink) {
            return loadLibrarySettingsValues(prefs, appData, shown, sink);
        };
    };
    LogCapture log;
    const std::optional<LibrarySettingsValues> values =
        load<LibrarySettingsValues>(true, start(folder(QStringLiteral("/home/u/.local/share/pelorin"))));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->backupFolder, "/home/u/.local/share/pelorin/backup");
    EXPECT_EQ(prefs.writes, writes) << "the default folder is shown, not stored";
    EXPECT_EQ(values->subtitleLanguage, "en");
    EXPECT_EQ(values->targetServer, "plex");
    // The backup switch was never stored, so no interval is shown.
    EXPECT_EQ(values->backupIntervalHours, std::nullopt);
    EXPECT_TRUE(values->loaded);
    QStringList order;
    for (const ScanExclusionEntry& e : values->exclusions)
        order << e.value;
    // Newest first, by times 500, 300, 300, 100. The entries with equal times keep their stored
    // order, so tie-a stays before tie-b.
    EXPECT_EQ(order, QStringList({"new", "tie-a", "tie-b", "old"}));

    // Without the application data folder: logged, and the field stays empty.
    const std::optional<LibrarySettingsValues> without = load<LibrarySettingsValues>(true, start(noFolder()));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->backupFolder, "");
    EXPECT_TRUE(log.contains(
        QStringLiteral("[VestibraScreen] app support dir unavailable: Unable to get application support directory")));

    test::await(prefs.setString(QStringLiteral("vtb_backup_folder"), QStringLiteral("/mnt/backups")));
    test::await(prefs.setString(QStringLiteral("vtb_subtitle_language"), QStringLiteral("de")));
    test::await(prefs.setString(QStringLiteral("vtb_target_server"), QStringLiteral("jellyfin")));
    test::await(prefs.setBool(QStringLiteral("backup_schedule_enabled"), true));
    // The folder source still throws, but the stored backup folder is used, so the load does not
    // depend on it.
    const std::optional<LibrarySettingsValues> stored = load<LibrarySettingsValues>(true, start(noFolder()));
    EXPECT_EQ(stored->backupFolder, "/mnt/backups");
    EXPECT_EQ(stored->subtitleLanguage, "de");
    EXPECT_EQ(stored->targetServer, "jellyfin");
    // The switch is on and no hours are stored, which gives the default of 168 hours, one week.
    EXPECT_EQ(stored->backupIntervalHours, 168);

    // With the screen gone the sink is not called, even though values are stored.
    EXPECT_FALSE(load<LibrarySettingsValues>(false, start(noFolder())));
}

// Checks the interval rule directly and again through the setup loader, so both have to agree on
// each case.
TEST(ScreenLoaders, ScheduledBackupIntervalAsShown)
{
    struct Case {
        std::optional<bool> enabled;
        std::optional<qint64> hours;
        std::optional<int> shown;
    };
    // With the switch unset or off no interval is shown, even with 24 hours stored. With it on,
    // missing, zero and negative hours fall back to 168, and 24 is shown as it is.
    for (const Case& c : {Case{std::nullopt, 24, std::nullopt}, Case{false, 24, std::nullopt},
                          Case{true, std::nullopt, 168}, Case{true, 0, 168}, Case{true, -5, 168}, Case{true, 24, 24}}) {
        MemoryPreferences prefs;
        // An empty optional leaves the key unwritten, because a missing value is a case of its own
        // and differs from a stored false.
        if (c.enabled)
            test::await(prefs.setBool(QStringLiteral("backup_schedule_enabled"), *c.enabled));
        if (c.hours)
            test::await(prefs.set(QStringLiteral("backup_schedule_interval_hours"), PreferenceValue(*c.hours)));
        EXPECT_EQ(scheduledBackupIntervalHours(prefs), c.shown);

        // The setup wizard reads it only when the switch was ever stored, and never logs.
        LogCapture log;
        const auto setup =
            load<SetupLibraryValues>(true, [&prefs](StillShown shown, pel::loaders::Sink<SetupLibraryValues> sink) {
                return loadSetupLibraryValues(prefs, noFolder(), shown, sink);
            });
        ASSERT_TRUE(setup);
        // A stored false counts as read although its interval is empty. That lets the wizard tell
        // a switch turned off from one that was never set.
        EXPECT_EQ(setup->intervalRead, c.enabled.has_value());
        EXPECT_EQ(setup->backupIntervalHours, c.shown);
        // The folder source throws here too, but unlike the settings loader this one leaves the
        // field empty without a log line.
        EXPECT_EQ(setup->backupFolder, "");
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

// Each group below checks the default, then a stored value, then a closed screen, on loaders that
// share the same pattern.
TEST(ScreenLoaders, SettingsLoadersAndTheirDefaults)
{
    MemoryPreferences prefs;
    // Loads both stamps at once, compliance first and integrity second, so a mix-up of their keys
    // would show as swapped values.
    const auto stamps = [&prefs](bool shown) {
        return std::pair{load<ScanStamp>(shown,
                                         [&prefs](StillShown s, pel::loaders::Sink<ScanStamp> sink) {
                                             return loadComplianceScanStamp(prefs, s, sink);
                                         }),
                         load<ScanStamp>(shown, [&prefs](StillShown s, pel::loaders::Sink<ScanStamp> sink) {
                             return loadIntegrityScanStamp(prefs, s, sink);
                         })};
    };
    // With nothing stored the sink still receives a stamp with empty fields. This differs from the
    // closed screen further down, where no stamp arrives at all.
    EXPECT_EQ(stamps(true), std::pair(std::optional(ScanStamp{}), std::optional(ScanStamp{})));
    // The two stamps are filled unevenly: integrity gets a count with a time of 0, compliance a
    // time without a count. This shows that a missing time does not hide the count, nor the
    // reverse.
    test::await(prefs.set(QStringLiteral("vtb_last_integrity_scan_ms"), PreferenceValue(qint64(0))));
    test::await(prefs.set(QStringLiteral("vtb_last_integrity_scan_file_count"), PreferenceValue(qint64(12))));
    test::await(prefs.set(QStringLiteral("vtb_last_compliance_scan_ms"), PreferenceValue(qint64(1700000000000))));
    const auto [compliance, integrity] = stamps(true);
    EXPECT_EQ(compliance->at, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    EXPECT_EQ(compliance->fileCount, std::nullopt);
    EXPECT_EQ(integrity->at, std::nullopt) << "a stored 0 shows no time";
    EXPECT_EQ(integrity->fileCount, 12);
    EXPECT_EQ(stamps(false), std::pair(std::optional<ScanStamp>(), std::optional<ScanStamp>()));

    // The optional keeps three results apart: true, false, and nothing delivered. Online mode is
    // true until a value is stored.
    const auto online = [&prefs](bool shown) {
        return load<bool>(
            shown, [&prefs](StillShown s, pel::loaders::Sink<bool> sink) { return loadOnlineMode(prefs, s, sink); });
    };
    EXPECT_EQ(online(true), true);
    test::await(prefs.setBool(QStringLiteral("use_online_mode"), false));
    EXPECT_EQ(online(true), false);
    EXPECT_EQ(online(false), std::nullopt);

    // The sections are stored as a list and delivered as a set, so their stored order has no
    // meaning.
    const auto sections = [&prefs](bool shown) {
        return load<QSet<QString>>(shown, [&prefs](StillShown s, pel::loaders::Sink<QSet<QString>> sink) {
            return loadCollapsedDashboardSections(prefs, s, sink);
        });
    };
    EXPECT_EQ(sections(true), QSet<QString>());
    test::await(prefs.setStringList(QStringLiteral("dashboard_collapsed_sections"), {"storage", "activity"}));
    EXPECT_EQ(sections(true), QSet<QString>({"storage", "activity"}));
    EXPECT_EQ(sections(false), std::nullopt);

    // The Match Checker's line on the daily audit.
    auto shared = std::make_shared<MemoryPreferences>();
    // The scheduler's environment holds the address of this gate, so the gate is declared first
    // and outlives the scheduler.
    BackgroundJobGate gate;
    jobs::SchedulerEnv env;
    env.preferences = shared;
    env.gate = &gate;
    jobs::BackgroundMaintenanceScheduler scheduler(env);
    // Asks the scheduler rather than the preferences. Both share one store, so the values written
    // below are seen without building a new scheduler.
    const auto audit = [&scheduler](bool shown) {
        return load<ServerAuditJobStatus>(shown,
                                          [&scheduler](StillShown s, pel::loaders::Sink<ServerAuditJobStatus> sink) {
                                              return loadServerAuditJobStatus(scheduler, s, sink);
                                          });
    };
    // With nothing stored the audit counts as enabled and has no last run.
    EXPECT_EQ(audit(true), (ServerAuditJobStatus{true, std::nullopt}));
    test::await(shared->setBool(QStringLiteral("pel_bg_job_server_audit_enabled"), false));
    test::await(
        shared->set(QStringLiteral("pel_bg_job_server_audit_last_run_ms"), PreferenceValue(qint64(1700000000000))));
    EXPECT_EQ(audit(true), (ServerAuditJobStatus{false, QDateTime::fromMSecsSinceEpoch(1700000000000)}));
    EXPECT_EQ(audit(false), std::nullopt);
}

// Uses small stand-alone sources in place of real stores, so only the delivery rules are under
// test.
TEST(ScreenLoaders, SourcesOfOtherScreensThroughTheCommonPattern)
{
    // A store read that arrives after the screen went is dropped.
    const auto views = [](bool shown) {
        return load<QStringList>(shown, [](StillShown s, pel::loaders::Sink<QStringList> sink) {
            return loadInto<QStringList>([]() -> QCoro::Task<QStringList> { co_return QStringList{"Recent"}; }, s,
                                         sink);
        });
    };
    EXPECT_EQ(views(true), QStringList({"Recent"}));
    EXPECT_EQ(views(false), std::nullopt);

    // The compliance summary is read only while the dashboard holds none.
    int reads = 0;
    std::optional<int> summary;
    // Counts its calls, so the test can tell a read that was skipped from one whose result was
    // dropped.
    const auto read = [&reads]() -> QCoro::Task<std::optional<int>> {
        ++reads;
        co_return 7;
    };
    // The first function says that a summary is already held, so the store is not read at all.
    test::await(loadComplianceSummaryIfMissing<int>([] { return true; }, read, {}, [&](int v) { summary = v; }));
    EXPECT_EQ(reads, 0);
    // Here the read does take place, and its result is dropped afterwards because the screen has
    // gone. The counter rises to 1 while summary stays empty.
    test::await(loadComplianceSummaryIfMissing<int>([] { return false; }, read, [] { return false; },
                                                    [&](int v) { summary = v; }));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(summary, std::nullopt);
    // The empty screen check counts as still shown, so the 7 is delivered.
    test::await(loadComplianceSummaryIfMissing<int>([] { return false; }, read, {}, [&](int v) { summary = v; }));
    EXPECT_EQ(summary, 7);
}

// Steps a clock by hand around the limit. The refresh object reads it by reference, so moving the
// variable moves its time.
TEST(ScreenLoaders, ReconciliationComparesOnceInFifteenMinutes)
{
    QDateTime clock(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    ReconciliationRefresh refresh([&clock] { return clock; });
    int compared = 0;
    const auto compare = [&compared] { ++compared; };
    // Nothing was compared before, so the first call runs at once.
    EXPECT_TRUE(refresh.refreshIfStale(false, compare));
    // Exactly 900 seconds later the result still counts as fresh; one second more, at 901, makes
    // it stale.
    clock = clock.addSecs(15 * 60);
    EXPECT_FALSE(refresh.refreshIfStale(false, compare));
    clock = clock.addSecs(1);
    // A call refused because a comparison is running does not restart the fifteen minutes, as the
    // next call at the same time goes through.
    EXPECT_FALSE(refresh.refreshIfStale(true, compare)) << "already comparing";
    EXPECT_TRUE(refresh.refreshIfStale(false, compare));
    EXPECT_EQ(compared, 2);
}

// Runs the request through each way it can end: absent, of another kind, acted on with or without
// the introduction, and taken after the screen has gone.
TEST(ScreenLoaders, PendingSubtitleRequestIsTakenAndOnlyGenerateActs)
{
    struct Case {
        std::optional<QString> pending;
        bool seen;
        bool shown;
        std::optional<bool> introduction;  // none: nothing reaches the page
    };
    // Only generate reaches the page. The introduction is shown while the onboarding flag is
    // unset, so the third case gives true and the fourth false. The last case would act, but its
    // screen is closed.
    for (const Case& c :
         {Case{std::nullopt, false, true, std::nullopt}, Case{QStringLiteral("sync"), false, true, std::nullopt},
          Case{QStringLiteral("generate"), false, true, true}, Case{QStringLiteral("generate"), true, true, false},
          Case{QStringLiteral("generate"), true, false, std::nullopt}}) {
        MemoryPreferences prefs;
        if (c.seen)
            test::await(prefs.setBool(QStringLiteral("subtitle_onboarding_seen"), true));
        std::optional<QString> pending = c.pending;
        // Returns the request and empties the variable in one step, so a second call would find
        // nothing.
        const auto take = [&pending] { return std::exchange(pending, std::nullopt); };
        const auto got =
            load<SubtitleManagerRequest>(c.shown, [&](StillShown s, pel::loaders::Sink<SubtitleManagerRequest> sink) {
                return takePendingSubtitleRequest(take, prefs, s, sink);
            });
        // Holds for each case, also for sync and for the closed screen: a request that is not
        // acted on is used up and does not come back later.
        EXPECT_EQ(pending, std::nullopt) << "the request is cleared";
        EXPECT_EQ(got.has_value(), c.introduction.has_value());
        if (got) {
            EXPECT_TRUE(got->generate);
            EXPECT_EQ(got->section, 1);
            EXPECT_EQ(got->showIntroduction, *c.introduction);
        }
    }
}

TEST(ScreenLoaders, GenerationDialogPathAndDefaultModel)
{
    // The path the dialog shows at the start; the loader reads it through a function, so it
    // compares with the current value.
    QString shownPath = QStringLiteral("/v/a.mkv");
    const auto path = [&shownPath](const QString& given, bool shown) {
        return load<QString>(shown, [&](StillShown s, pel::loaders::Sink<QString> sink) {
            return loadDialogPath(
                given, [&shownPath] { return shownPath; }, s, sink);
        });
    };
    // The given path is the one already shown, so nothing is delivered. A different path is,
    // provided the dialog is still open.
    EXPECT_EQ(path(QStringLiteral("/v/a.mkv"), true), std::nullopt);
    EXPECT_EQ(path(QStringLiteral("/v/b.mkv"), true), QStringLiteral("/v/b.mkv"));
    EXPECT_EQ(path(QStringLiteral("/v/b.mkv"), false), std::nullopt);

    struct Case {
        QString defaultModel;
        bool chosen;
        std::optional<QString> picked;
    };
    // A default model is picked only if it is among the offered ones and the user has not chosen
    // yet. The first case meets both conditions, retired is not offered, and in the third a choice
    // was already made.
    for (const Case& c :
         {Case{QStringLiteral("base"), false, QStringLiteral("base")},
          Case{QStringLiteral("retired"), false, std::nullopt}, Case{QStringLiteral("base"), true, std::nullopt}}) {
        std::optional<DialogSettings<QString>> settings;
        std::optional<QString> picked;
        int rebuilds = 0;
        // Settings and picked model arrive through separate callbacks. Both raise the same
        // counter, which shows how often the dialog would be rebuilt.
        test::await(loadDialogSettings<QString>([&c]() -> QCoro::Task<QString> { co_return c.defaultModel; },
                                                [] {
                                                    return QStringList{"tiny", "base"};
                                                },
                                                [](const QString& s) { return std::optional<QString>(s); },
                                                [&c] { return c.chosen; }, {},
                                                [&](DialogSettings<QString> v) {
                                                    settings = v;
                                                    ++rebuilds;
                                                },
                                                [&](QString m) {
                                                    picked = m;
                                                    ++rebuilds;
                                                }));
        ASSERT_TRUE(settings);
        // The ids come from the offered list, turned into text by the function passed above, so
        // they do not depend on the default model.
        EXPECT_EQ(settings->profileIds, QSet<QString>({"tiny", "base"}));
        EXPECT_EQ(picked, c.picked);
        // The settings cause one rebuild in each case, and a second follows only when a model is
        // picked.
        EXPECT_EQ(rebuilds, c.picked ? 2 : 1);
    }
}

}  // namespace screen_loaders_test
