// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/ShellServices.h"
#include "app/settings/ConnectivityChecks.h"
#include "app/settings/ui/AboutPieces.h"
#include "app/settings/ui/AboutSettingsPage.h"
#include "app/settings/ui/BundledToolsPanel.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "tests/support/GTestWaits.h"
#include "core/log/Log.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QLabel>
#include <QPromise>

#include <stdexcept>

using namespace pel;

namespace {

// The updater as the panel sees it, with its calls counted.
class RecordingUpdates final : public app::UpdateService {
public:
    UpdateState now;
    int checks = 0;
    QList<UpdateChannel> channels;
    QStringList downloads;
    // Stays idle whatever the detailed state holds, so a panel that reacts to reach() must be
    // reading state().
    Status status() const override { return Status::idle; }
    QString version() const override { return {}; }
    UpdateState state() const override { return now; }
    QCoro::Task<> checkForUpdates() override
    {
        ++checks;
        co_return;
    }
    QCoro::Task<> installUpdate() override { co_return; }
    QCoro::Task<> switchChannel(UpdateChannel channel) override
    {
        // Every call is kept, so telling the updater twice would show up as a second entry.
        channels.append(channel);
        co_return;
    }
    QCoro::Task<> downloadAndVerify(QString url, std::optional<QString>, QString version) override
    {
        downloads.append(version + u' ' + url);
        co_return;
    }
    void reach(UpdateState state)
    {
        // The new state is stored before the signal, because listeners ask for state() while it is
        // being emitted.
        now = std::move(state);
        emit statusChanged();
    }
};

// Values left out stay empty optionals, which lets a case tell a missing message or progress from
// a blank or zero one.
UpdateState stateOf(UpdateStatus status, std::optional<QString> version = {}, std::optional<double> progress = {},
                    std::optional<QString> message = {})
{
    UpdateState s;
    s.status = status;
    s.version = std::move(version);
    s.progress = progress;
    s.message = std::move(message);
    return s;
}

TEST(AboutPieces, UpdateStatusLineForEachState)
{
    const QString fallback =
        QStringLiteral("Update check failed. Try again later, or use the download page on the website.");
    // Progress is a fraction: 0.456 becomes 45.6 and rounds to 46%, while 1.7 and -0.2 are held at
    // 100% and 0%, and missing progress also reads 0%. Error messages lose their outer whitespace,
    // and one made only of spaces gives the same fallback as none at all.
    const std::pair<UpdateState, QString> cases[] = {
        {stateOf(UpdateStatus::unknown), QString()},
        {stateOf(UpdateStatus::checking), QStringLiteral("Checking…")},
        {stateOf(UpdateStatus::upToDate), QStringLiteral("You're up to date.")},
        {stateOf(UpdateStatus::downloading), QStringLiteral("Downloading update… 0%")},
        {stateOf(UpdateStatus::downloading, {}, 0.456), QStringLiteral("Downloading update… 46%")},
        {stateOf(UpdateStatus::downloading, {}, 1.7), QStringLiteral("Downloading update… 100%")},
        {stateOf(UpdateStatus::downloading, {}, -0.2), QStringLiteral("Downloading update… 0%")},
        {stateOf(UpdateStatus::readyToInstall, QStringLiteral("1.4.0")), QStringLiteral("Version 1.4.0 is ready.")},
        {stateOf(UpdateStatus::readyToInstall), QStringLiteral("An update is ready.")},
        {stateOf(UpdateStatus::error, {}, {}, QStringLiteral("  Empty appcast response \n")),
         QStringLiteral("Empty appcast response")},
        {stateOf(UpdateStatus::error, {}, {}, QStringLiteral("   ")), fallback},
        {stateOf(UpdateStatus::error), fallback},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(updateStatusText(state), text) << text.toStdString();
}

TEST(AboutPieces, LatencyLinesCountCallsAndRoundTheAverage)
{
    // The minimum and maximum are fixed, so only the count, the average and the last status differ
    // between the lines.
    const auto stat = [](qint64 count, qint64 sum, std::optional<qint64> last) {
        ApiLatencyStat s;
        s.count = count;
        s.sumMs = sum;
        s.minMs = 100;
        s.maxMs = 150;
        s.lastStatus = last;
        return s;
    };
    // The average is 370 / 3 = 123.3, shown as 123ms.
    EXPECT_EQ(formatApiLatencyLine(stat(3, 370, 200)),
              QStringLiteral("3 calls · avg 123ms · min 100ms · max 150ms · last 200"));
    // A single call takes the singular, and without a last status the final part is left out
    // together with its separator.
    EXPECT_EQ(formatApiLatencyLine(stat(1, 120, std::nullopt)),
              QStringLiteral("1 call · avg 120ms · min 100ms · max 150ms"));
    // Zero calls must not lead to a division by zero: the average reads 0ms. The negative status
    // is printed as it is.
    EXPECT_EQ(formatApiLatencyLine(stat(0, 0, -1)),
              QStringLiteral("0 calls · avg 0ms · min 100ms · max 150ms · last -1"));
    // Section 1 is the text between the first and second dots, with its spaces, which is why the
    // expected text is padded.
    EXPECT_EQ(formatApiLatencyLine(stat(2, 245, std::nullopt)).section(u'·', 1, 1),
              QStringLiteral(" avg 123ms "));  // 122.5 rounds away from zero
}

TEST(AboutPieces, LatencyPanelListsNewestHostsFirstAndHealthJudgesTheServiceHost)
{
    ApiLatencyPanel panel;
    ServiceHealthLine health(QStringLiteral("api.example"));
    EXPECT_EQ(panel.lines(), QStringList());
    // A fixed time in microseconds keeps the ages exact, whatever the clock says during the run.
    const UtcMicros now = 100'000'000'000'000;
    // One hour is 60 × 60 × 1,000,000 microseconds.
    const qint64 hour = 3'600'000'000;
    ApiLatencyStat old;
    old.count = 1;
    old.lastAt = now - 7 * hour;
    old.consecFail = 5;
    old.lastStatus = 503;
    // A copy of the old entry with only the time changed, so a different verdict can come from the
    // age alone.
    ApiLatencyStat recent = old;
    recent.lastAt = now - hour;
    // No call time is set here, and such a host has to come last in the list.
    ApiLatencyStat never;
    // The map walks its keys as a, api, b, so the expected order of b, api, a can't be plain map
    // order.
    QMap<QString, ApiLatencyStat> stats{{QStringLiteral("api.example"), old},
                                        {QStringLiteral("b.example"), recent},
                                        {QStringLiteral("a.example"), never}};
    panel.setStats(stats);
    QStringList hosts;
    for (const QString& line : panel.lines())
        hosts << line.section(QStringLiteral("  "), 0, 0);
    EXPECT_EQ(hosts,
              (QStringList{QStringLiteral("b.example"), QStringLiteral("api.example"), QStringLiteral("a.example")}));

    health.setStats(stats, now);  // failures, but more than six hours ago
    EXPECT_EQ(health.health(), ServiceHealth::noRecentData);
    // b.example already had recent failures during the check above and did not count. Only when
    // the service's own host gets the recent entry does the verdict change.
    stats[QStringLiteral("api.example")] = recent;
    health.setStats(stats, now);
    EXPECT_EQ(health.health(), ServiceHealth::degraded);
    EXPECT_EQ(health.text(), QStringLiteral("Online services may be having trouble right now. See the Service status "
                                            "link below for updates."));
    // Having no statistics at all replaces the earlier degraded verdict, so an old warning does
    // not stay on screen.
    health.setStats(std::nullopt, now);
    EXPECT_EQ(health.health(), ServiceHealth::noRecentData);
}

TEST(AboutPieces, SwitchingTheChannelStoresItAndTellsTheUpdaterOnce)
{
    RecordingUpdates updates;
    MemoryPreferences prefs;
    UpdateChannelPanel panel(updates, &prefs);
    // With nothing stored yet, the panel falls back to stable.
    EXPECT_EQ(panel.shownChannel(), UpdateChannel::stable);
    EXPECT_TRUE(panel.betaNote()->isHidden());

    panel.switchUpdateChannel(UpdateChannel::stable);  // the one shown: nothing
    test::drainPendingWork();
    EXPECT_TRUE(updates.channels.isEmpty());
    // The channel shown by default is not written to the preferences just because it was asked for
    // again.
    EXPECT_FALSE(TextPreference("update_channel").isSet(prefs));

    // Entry 1 of the box is beta. Choosing it there goes the way a user would, where the call
    // above went straight to the panel.
    panel.channelBox()->choose(1);
    test::drainPendingWork();
    EXPECT_EQ(panel.shownChannel(), UpdateChannel::beta);
    EXPECT_EQ(TextPreference("update_channel").stored(prefs), QStringLiteral("beta"));
    // Exactly one entry: the switch reached the updater once, and the request for stable left
    // nothing behind.
    EXPECT_EQ(updates.channels, QList<UpdateChannel>{UpdateChannel::beta});
    EXPECT_FALSE(panel.betaNote()->isHidden());

    // A panel opened later shows what was stored.
    UpdateChannelPanel reopened(updates, &prefs);
    EXPECT_EQ(reopened.shownChannel(), UpdateChannel::beta);

    // The channel and the check button are locked while a check runs, so a switch can't start in
    // the middle of it.
    updates.reach(stateOf(UpdateStatus::checking));
    EXPECT_FALSE(panel.channelBox()->isEnabled());
    EXPECT_FALSE(panel.checkButton()->isEnabled());
    // The end of the check unlocks the controls even when it failed, and the updater's own message
    // is shown in place of the general one.
    updates.reach(stateOf(UpdateStatus::error, {}, {}, QStringLiteral("Update is not signed")));
    EXPECT_TRUE(panel.channelBox()->isEnabled());
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Update is not signed"));
}

TEST(AboutPieces, TheInstallButtonSaysWhatInstallingWillDo)
{
    // The variable belongs to the whole process, so its value is read first and written back after
    // the loop.
    const QByteArray before = qgetenv("APPIMAGE");
    RecordingUpdates updates;
    updates.now = stateOf(UpdateStatus::readyToInstall, QStringLiteral("1.4.0"));
    // With an AppImage path in the variable the button promises a restart; without one it sends
    // the user to get the update.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray(), QStringLiteral("Get the update")},
        {QByteArray("/opt/Pelorin.AppImage"), QStringLiteral("Restart to update")},
    };
    for (const auto& [value, label] : cases) {
        qputenv("APPIMAGE", value);
        // Each case gets its own panel, built after the variable is set, so a label chosen at
        // construction is right too. The panel also has to work without preferences.
        UpdateChannelPanel panel(updates, nullptr);
        EXPECT_EQ(panel.installButton()->text(), label);
        EXPECT_FALSE(panel.installButton()->isHidden());
    }
    qputenv("APPIMAGE", before);
}

// The enclosure is complete, signature included, so the verdict is all that differs between
// offers. A test that needs a flawed one changes it afterwards.
DowngradeOffer offerOf(DowngradeSchemaVerdict verdict)
{
    return DowngradeOffer{QStringLiteral("1.1.0"),
                          AppcastEnclosure{QStringLiteral("https://example.invalid/1.1.0"), QStringLiteral("linux"),
                                           QStringLiteral("1.1.0"), QStringLiteral("c2ln")},
                          verdict};
}

// Shared by a test and the row's callbacks. The test sets the offer, the permission and the
// dialog's answer; the callbacks record the requests, questions and downloads.
struct RowScript {
    int fetches = 0;
    std::optional<DowngradeOffer> offer;
    bool mayOffer = true;
    std::optional<bool> answer = true;  // none: the dialog was closed
    QStringList asked;
    QStringList downloads;
};

// Each callback holds the shared script and reads it when called, so a test can change the offer
// or the answer between two clicks on the same row.
PreviousVersionRow::Deps rowDeps(std::shared_ptr<RowScript> script)
{
    PreviousVersionRow::Deps deps;
    deps.fetchOffer = [script]() -> QCoro::Task<std::optional<DowngradeOffer>> {
        ++script->fetches;
        co_return script->offer;
    };
    deps.mayOffer = [script] { return script->mayOffer; };
    deps.confirm = [script](QWidget*, QString title, QString text, QString accept) -> QCoro::Task<bool> {
        // The long text goes last, unlike in the parameter order, so a test can match the title
        // and button label with startsWith().
        script->asked << title + u'|' + accept + u'|' + text;
        // A closed dialog leaves no answer and counts as a refusal.
        co_return script->answer.value_or(false);
    };
    return deps;
}

// Records the version and address as one string, so a single comparison covers both. Nothing is
// fetched, and the middle argument is ignored.
PackageDownload rowDownload(std::shared_ptr<RowScript> script)
{
    return [script](QString url, std::optional<QString>, QString version) -> QCoro::Task<> {
        script->downloads << version + u' ' + url;
        co_return;
    };
}

TEST(AboutPieces, ThePreviousVersionRowOffersOnlyWhatCanBeInstalled)
{
    auto script = std::make_shared<RowScript>();
    script->mayOffer = false;
    PreviousVersionRow row(rowDeps(script), rowDownload(script));
    row.setSchemaVersion(54);  // not an AppImage or offline: no request
    test::drainPendingWork();
    EXPECT_EQ(script->fetches, 0);

    // The first row is still alive while permission turns on, so the zero below also shows that it
    // does not start a request by itself.
    script->mayOffer = true;
    PreviousVersionRow unknownSchema(rowDeps(script), rowDownload(script));
    test::drainPendingWork();
    EXPECT_EQ(script->fetches, 0);  // the schema version is not known yet
    EXPECT_TRUE(unknownSchema.isHidden());

    script->offer = offerOf(DowngradeSchemaVerdict::blocked);
    PreviousVersionRow blocked(rowDeps(script), rowDownload(script));
    blocked.setSchemaVersion(54);
    test::drainPendingWork();
    // The counter is shared by all three rows, so this is the only request of the whole test.
    EXPECT_EQ(script->fetches, 1);
    // A blocked release is still named, with the reason as text, but there is no button to install
    // it.
    EXPECT_EQ(blocked.sentence(), downgradeBlockedText(QStringLiteral("1.1.0")));
    EXPECT_TRUE(blocked.button()->isHidden());
}

TEST(AboutPieces, GoingBackAsksFirstAndHandsTheReleaseToTheUpdater)
{
    auto script = std::make_shared<RowScript>();
    // An unknown verdict does not stop the offer; it only adds a warning to the question, checked
    // below.
    script->offer = offerOf(DowngradeSchemaVerdict::unknown);
    PreviousVersionRow row(rowDeps(script), rowDownload(script));
    row.setSchemaVersion(54);
    test::drainPendingWork();
    EXPECT_EQ(row.sentence(), QStringLiteral("Having trouble with this version?"));
    EXPECT_EQ(row.button()->text(), QStringLiteral("Reinstall 1.1.0"));

    // Refusing and closing the dialog must come to the same thing: two questions asked and no
    // download.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        script->answer = answer;
        row.button()->click();
        test::drainPendingWork();
    }
    EXPECT_EQ(script->asked.size(), 2);
    EXPECT_TRUE(script->downloads.isEmpty());
    // This is the title|accept|text order put together in rowDeps().
    EXPECT_TRUE(script->asked.front().startsWith(QStringLiteral("Go back to version 1.1.0?|Install 1.1.0|")));
    EXPECT_TRUE(script->asked.front().contains(QStringLiteral("PEL has no record of running version 1.1.0")));

    script->answer = true;
    row.button()->click();
    test::drainPendingWork();
    EXPECT_EQ(script->downloads, QStringList{QStringLiteral("1.1.0 https://example.invalid/1.1.0")});
    // Once the download task ends, the row has to be free again and show no error.
    EXPECT_FALSE(row.busy());
    EXPECT_TRUE(row.errorText().isEmpty());
}

TEST(AboutPieces, AnUnsignedOfferShowsItsRefusalUnderTheRow)
{
    auto script = std::make_shared<RowScript>();
    // The verdict is safe and the scripted answer is yes, so the missing signature is the only
    // thing left to stop the download.
    script->offer = offerOf(DowngradeSchemaVerdict::safe);
    script->offer->enclosure.signature.reset();
    PreviousVersionRow row(rowDeps(script), rowDownload(script));
    row.setSchemaVersion(54);
    test::drainPendingWork();
    row.goBack();
    test::drainPendingWork();
    EXPECT_TRUE(script->downloads.isEmpty());
    EXPECT_EQ(row.errorText(), QStringLiteral("The previous version is not signed."));
    EXPECT_FALSE(row.button()->isHidden());  // offered again
}

TEST(AboutPieces, TheSelfTestPanelShowsTheRowsOrWhyItCouldNotRun)
{
    // Holds the first build open, so the test can look at the panel while it is running.
    auto gate = std::make_shared<QPromise<void>>();
    auto failBuild = std::make_shared<bool>(false);
    int builds = 0;
    ConnectivitySelfTestPanel panel([gate, failBuild, &builds]() -> QCoro::Task<SelfTestChecks> {
        ++builds;
        // Only the first run has to wait here. The gate stays finished afterwards, and later runs
        // go straight on.
        co_await gate->future();
        if (*failBuild)
            throw std::runtime_error("database is locked");
        co_return SelfTestChecks{{}, std::nullopt, false};
    });
    gate->start();
    panel.runButton()->click();
    test::drainPendingWork();
    EXPECT_TRUE(panel.running());
    // The button is hidden during a run, so the second attempt below has to call run() directly.
    EXPECT_TRUE(panel.runButton()->isHidden());
    panel.run();  // one at a time
    EXPECT_EQ(builds, 1);
    gate->finish();
    test::drainPendingWork();
    ASSERT_TRUE(panel.rows());
    // Even with nothing to probe, the panel gives two rows and not an empty list.
    EXPECT_EQ(panel.rows()->size(), 2);
    EXPECT_EQ(panel.rows()->at(0).label, QStringLiteral("Media servers"));
    // Counts the row widgets too, so the data and what is on screen can't drift apart.
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("selfTestRow")).size(), 2);
    EXPECT_FALSE(panel.running());

    *failBuild = true;
    // The gate is already finished, so this run reaches the throw without waiting.
    panel.run();
    test::drainPendingWork();
    ASSERT_TRUE(panel.rows());
    // The rows of the earlier run are replaced by a single failure row that carries the
    // exception's text.
    EXPECT_EQ(*panel.rows(), QList<SelfTestRow>{selfTestFailureRow(QStringLiteral("database is locked"))});
}

TEST(AboutPieces, AServerWithoutTokenOrClientFailsWithoutAsking)
{
    test::InMemorySecureStore store;
    // This is the only token in the store, so looking up removed_token finds nothing.
    test::await(store.write(QStringLiteral("server_token_1"), QStringLiteral("secret")));
    const auto row = [](QString type, std::optional<QString> tokenKey) {
        db::ServerConnectionRow r;
        r.serverType = std::move(type);
        r.name = QStringLiteral("Den");
        // A loopback address keeps a probe on this machine if it does send a request.
        r.url = QStringLiteral("http://127.0.0.2:1");
        r.tokenKey = std::move(tokenKey);
        return r;
    };
    // The first three rows have no usable token: no key, a blank key, and a key the store does not
    // hold. The last two have a stored token and differ in the server type, one of them only by
    // its capital letter.
    const db::ServerConnectionRow cases[] = {
        row(QStringLiteral("plex"), std::nullopt),
        row(QStringLiteral("plex"), QStringLiteral("")),
        row(QStringLiteral("plex"), QStringLiteral("removed_token")),
        row(QStringLiteral("Plex"), QStringLiteral("server_token_1")),
        row(QStringLiteral("tautulli"), QStringLiteral("server_token_1")),
    };
    for (const db::ServerConnectionRow& r : cases)
        EXPECT_FALSE(test::await(probeMediaServer(r, &store))) << r.serverType.toStdString();
    // A missing lookup object has to give a plain failure and must not be dereferenced.
    EXPECT_FALSE(test::await(probeOnlineLookup(nullptr)));
}

TEST(AboutPieces, TheAboutPagePlacesTheSelfTestAndTheOnlineServicesLine)
{
    RecordingUpdates updates;
    AboutSettingsPage::Deps deps;
    deps.updates = &updates;
    deps.selfTestChecks = []() -> QCoro::Task<SelfTestChecks> { co_return SelfTestChecks{{}, std::nullopt, false}; };
    // The host is set but no latency figures are supplied, so the health line exists and reports
    // no recent data.
    deps.serviceHost = QStringLiteral("api.example");
    AboutSettingsPage page(std::move(deps));
    ASSERT_TRUE(page.selfTestPanel());
    ASSERT_TRUE(page.healthLine());
    EXPECT_EQ(page.healthLine()->health(), ServiceHealth::noRecentData);
    EXPECT_EQ(page.previousVersionRow(), nullptr);  // nothing to fetch offers with
    QStringList sections;
    // The first label directly inside a section is taken as its title. Labels nested deeper belong
    // to the contents and are skipped.
    for (SettingsSection* section : page.findChildren<SettingsSection*>()) {
        if (auto* title = section->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            sections << title->text();
    }
    EXPECT_TRUE(sections.contains(QStringLiteral("Online services")));
    EXPECT_TRUE(sections.contains(QStringLiteral("API latency")));
    EXPECT_TRUE(sections.contains(QStringLiteral("Support + community")));
    EXPECT_NE(page.linkButton(QStringLiteral("Report a bug")), nullptr);
}

// An updater whose check ends when the test says, and fails when asked to.
class GatedUpdates final : public app::UpdateService {
public:
    // Null until a check starts, and replaced by each new check.
    std::unique_ptr<QPromise<void>> gate;
    bool fail = false;
    int checks = 0;
    Status status() const override { return Status::idle; }
    QString version() const override { return {}; }
    QCoro::Task<> checkForUpdates() override
    {
        ++checks;
        gate = std::make_unique<QPromise<void>>();
        gate->start();
        const QFuture<void> done = gate->future();
        co_await done;
        // Read only after the gate opens, so the check fails late, when the card is already in its
        // busy state.
        if (fail)
            throw std::runtime_error("feed unreachable");
    }
    QCoro::Task<> installUpdate() override { co_return; }
    // Needs a check that has already started, because the gate does not exist before then.
    void finish() { gate->finish(); }
};

TEST(AboutPieces, TheSkippedVersionCardShowsOnlyForASkippedVersionAndChecksAgain)
{
    const QString before = QCoreApplication::applicationVersion();
    // The page passes the running version to the lookup, so a fixed one makes the expected 2.3.0
    // possible. It is shared by the whole process and restored at the end.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.0"));
    {
        // The updater records no skipped version: no card.
        GatedUpdates updates;
        AboutSettingsPage::Deps deps;
        deps.updates = &updates;
        AboutSettingsPage page(std::move(deps));
        QCoreApplication::processEvents();
        EXPECT_EQ(page.skippedVersionCard(), nullptr);
    }
    for (const bool fail : {false, true}) {
        GatedUpdates updates;
        updates.fail = fail;
        AboutSettingsPage::Deps deps;
        deps.updates = &updates;
        // The lambda refers to this list, so it is declared before the window, which deletes the
        // page and everything in it first.
        QStringList askedFor;
        deps.skippedVersion = [&askedFor](QString running) -> QCoro::Task<std::optional<QString>> {
            askedFor.append(running);
            co_return QStringLiteral("2.4.0");
        };
        QWidget window;
        // The overlay must be there before the recovery ends, since its result is read from the
        // notices.
        NoticeOverlay::install(&window);
        auto* page = new AboutSettingsPage(std::move(deps), &window);
        window.show();
        // The skipped version arrives from a coroutine, so the card appears some time after the
        // page. A timeout ends the test here, before the null pointer could be used.
        QTRY_VERIFY_WITH_TIMEOUT(page->skippedVersionCard() != nullptr, 5000);
        EXPECT_EQ(askedFor, QStringList{QStringLiteral("2.3.0")});
        SkippedVersionCard* card = page->skippedVersionCard();
        EXPECT_EQ(card->title()->text(), QStringLiteral("Version 2.4.0 is available"));
        // Capture starts just before the click, so the log line found below comes from this
        // recovery.
        LogCapture log;
        card->installButton()->click();
        // Checked straight after the click, with no event loop in between: the card has to lock
        // itself before click() returns, or a second click could get through.
        EXPECT_TRUE(card->busy());
        EXPECT_EQ(card->installButton()->text(), QStringLiteral("Checking…"));
        EXPECT_FALSE(card->installButton()->isEnabled());
        EXPECT_FALSE(card->dismissButton()->isEnabled());
        card->installButton()->click();  // one recovery at a time
        EXPECT_EQ(updates.checks, 1);
        updates.finish();
        // A notice is the sign that the recovery has ended, in success and in failure alike.
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeOverlay::of(page)->bars().isEmpty(), 5000);
        const NoticeBar* notice = NoticeOverlay::of(page)->bars().first();
        if (fail) {
            EXPECT_EQ(notice->title(), QStringLiteral("Could not check for the update"));
            EXPECT_TRUE(log.contains(QStringLiteral("AboutPanel: skipped-update recovery failed: feed unreachable")));
            // The same card has to stay, not a new one. After success it has been taken off the
            // page, so the other branch leaves this pointer alone.
            ASSERT_EQ(page->skippedVersionCard(), card);  // offered again
            EXPECT_FALSE(card->busy());
            EXPECT_TRUE(card->dismissButton()->isEnabled());
            card->dismissButton()->click();
            EXPECT_EQ(page->skippedVersionCard(), nullptr);
        } else {
            EXPECT_EQ(notice->title(), QStringLiteral("Checking for version 2.4.0"));
            EXPECT_EQ(page->skippedVersionCard(), nullptr);
        }
    }
    QCoreApplication::setApplicationVersion(before);
}

}  // namespace

namespace {

// Creates the folders as well, since the kept version lies several levels down.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(AboutPieces, TheBundledToolsPanelSwitchesAfterAskingAndAuditsTheSwitch)
{
    test::TempDir dir;
    // The tool's folder holds the version in use, and .previous/bundled below it holds the one to
    // go back to.
    const QString tool = dir.filePath(QStringLiteral("app/ffmpeg"));
    writeFile(tool + QStringLiteral("/ffmpeg"), "ffmpeg 7.1");
    writeFile(tool + QStringLiteral("/.previous/bundled/ffmpeg"), "bundled ffmpeg");
    // The recorded SHA-256 is worked out from the same bytes that were written to the kept file
    // above. If one text changes, the other has to change with it.
    writeKeptVersionRecord(
        tool + QStringLiteral("/.previous/bundled"), kFfmpegToolKey, QStringLiteral("bundled"),
        {{QStringLiteral("ffmpeg"),
          QString::fromLatin1(QCryptographicHash::hash("bundled ffmpeg", QCryptographicHash::Sha256).toHex())}},
        QDateTime::currentDateTimeUtc());
    // Names 7.1 as the installed version, which later shows up as the audit's "from" value and in
    // the offer to go forward.
    BinaryUpdate::writeInstalledRecord(tool, {{kFfmpegToolKey, QStringLiteral("7.1")}});
    MemoryPreferences prefs;
    BinaryUpdateOptions options;
    // This is the parent of the tool's folder, not the ffmpeg folder itself.
    options.programFolder = dir.filePath(QStringLiteral("app"));
    BinaryUpdate updater(options);
    BundledTools tools(updater, &prefs);

    // The first question is refused and the second accepted. takeFirst() needs an entry to take,
    // so the test allows for exactly two questions.
    auto answers = std::make_shared<QList<bool>>(QList<bool>{false, true});
    QStringList asked;
    QList<Json> audited;
    BundledToolsPanel::Deps deps;
    deps.tools = &tools;
    deps.confirm = [answers, &asked](QWidget*, QString title, QString, QString accept) -> QCoro::Task<bool> {
        asked << title + u'|' + accept;
        co_return answers->takeFirst();
    };
    deps.audit = [&audited](Json details) -> QCoro::Task<> {
        audited.append(details);
        co_return;
    };
    BundledToolsPanel panel(deps);
    EXPECT_TRUE(panel.shownTexts().contains(QStringLiteral("Loading…")));
    QSignalSpy loaded(&panel, &BundledToolsPanel::loaded);
    panel.show();
    // A quick read can end inside show(): count, don't wait for a new one.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1, 5000);
    EXPECT_TRUE(panel.shownTexts().contains(QStringLiteral("Go back to the version that came with this build")));

    QSignalSpy switched(&panel, &BundledToolsPanel::switched);
    for (int i = 0; i < 2; ++i) {
        // The button is looked up again in each round, so a panel that rebuilds its contents does
        // not leave the test with an old pointer.
        auto* button = panel.findChild<KitButton*>(QStringLiteral("bundledToolSwitch"));
        ASSERT_TRUE(button);
        button->click();
        test::drainPendingWork();
    }
    QTRY_VERIFY_WITH_TIMEOUT(switched.count() > 0, 5000);
    // The wait above only needs one signal; this check makes sure the refused round did not send
    // another.
    ASSERT_EQ(switched.count(), 1);
    // The same question appears twice, because the refusal changed nothing that the panel shows.
    EXPECT_EQ(asked,
              QStringList(2, QStringLiteral("Go back to FFmpeg the version that came with this build?|Go back")));
    ASSERT_EQ(audited.size(), 1);  // the cancelled ask wrote nothing
    EXPECT_EQ(audited[0]["component"], "ffmpeg");
    EXPECT_EQ(audited[0]["from"], "7.1");
    EXPECT_EQ(audited[0]["to"], "bundled");
    EXPECT_EQ(audited[0]["direction"], "back");
    // A switch makes the panel load again: once when it was shown and once afterwards, two in all.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 2, 5000);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_TRUE(panel.shownTexts().contains(QStringLiteral("Go forward to 7.1")));
    // Going back also stores the version just left, 7.1, as the blocked one for this tool.
    EXPECT_EQ(blockedVersionKey(kFfmpegToolKey).stored(prefs), QStringLiteral("7.1"));
}

}  // namespace
