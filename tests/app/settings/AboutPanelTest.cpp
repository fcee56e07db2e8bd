// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/ShellServices.h"
#include "app/settings/ui/AboutSettingsPage.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace pel;

namespace {

// Drives the About settings page through fakes and reads back its labels, buttons, clipboard
// report and notices. Each test fills a Deps struct, moves it into the page and finds the child
// widgets by object name. With this updater a test sets the status, the change signal makes the
// page refresh, and button clicks come back as counters. Clicks can start coroutines, so most
// tests drain pending work or wait before checking the outcome. The page reaches its fakes through
// pointers or shared state, so they are declared before it and outlive it.
class ScriptedUpdates final : public app::UpdateService {
public:
    Status now = Status::idle;
    QString offered;
    int checks = 0;
    int installs = 0;
    Status status() const override { return now; }
    QString version() const override { return offered; }
    QCoro::Task<> checkForUpdates() override
    {
        ++checks;
        co_return;
    }
    QCoro::Task<> installUpdate() override
    {
        ++installs;
        co_return;
    }
    // Leaving out the version clears the one offered before: after 1.3.0 was ready, reach(error)
    // leaves an empty string.
    void reach(Status status, QString version = {})
    {
        // Both fields change before the signal goes out, because listeners read status() and
        // version() while it is being emitted.
        now = status;
        offered = std::move(version);
        emit statusChanged();
    }
};

TEST(AboutPanel, FollowsTheUpdaterAndOffersInstallOnlyWhenAnUpdateIsReady)
{
    ScriptedUpdates updates;
    AboutSettingsPage::Deps deps;
    deps.updates = &updates;
    AboutSettingsPage page(std::move(deps));
    auto* status = page.findChild<QLabel*>(QStringLiteral("aboutUpdateStatus"));
    auto* check = page.findChild<KitButton*>(QStringLiteral("aboutCheckUpdates"));
    auto* install = page.findChild<KitButton*>(QStringLiteral("aboutInstallUpdate"));
    // The pointers are used without further checks below, so a renamed object name has to end the
    // test here.
    ASSERT_TRUE(status && check && install);
    page.show();

    EXPECT_TRUE(install->isHidden());
    check->click();
    test::drainPendingWork();
    EXPECT_EQ(updates.checks, 1);

    // No progress figure comes with this status, so the text reads 0%. The checks follow at once
    // without draining, so the page has to refresh inside the signal.
    updates.reach(app::UpdateService::Status::downloading);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Downloading update… 0%"));
    updates.reach(app::UpdateService::Status::readyToInstall, QStringLiteral("1.3.0"));
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Version 1.3.0 is ready."));
    ASSERT_FALSE(install->isHidden());
    install->click();
    test::drainPendingWork();
    EXPECT_EQ(updates.installs, 1);
    // An error takes the install button away again, even though an update was ready a moment ago.
    updates.reach(app::UpdateService::Status::error);
    EXPECT_TRUE(install->isHidden());
}

TEST(AboutPanel, AFailedCheckKnownWhenThePageOpensReadsInTheErrorColour)
{
    ScriptedUpdates updates;
    // The status is set before the page exists and no signal is sent, so the page has to read it
    // while it is being built.
    updates.now = app::UpdateService::Status::error;
    AboutSettingsPage::Deps deps;
    deps.updates = &updates;
    AboutSettingsPage page(std::move(deps));
    page.resize(900, 1600);
    page.show();
    auto* status = page.findChild<QLabel*>(QStringLiteral("aboutUpdateStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(),
              QStringLiteral("Update check failed. Try again later, or use the download page on the website."));
    // Renders the label and counts the pixels that match the colour exactly. Smoothed glyph edges
    // blend with the background and don't match, so the checks ask for some or none, not for a
    // fixed number. RGB32 has no transparency, which matches the opaque value of QColor::rgb().
    const auto inkedPixels = [status](const QColor& ink) {
        const QImage image = status->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).rgb() == ink.rgb() ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkedPixels(toneColor(TextTone::Error)), 0);
    // The colour has to follow the status as it changes, so the error tone must be gone completely
    // and not just joined by the new one.
    updates.reach(app::UpdateService::Status::upToDate);
    EXPECT_EQ(inkedPixels(toneColor(TextTone::Error)), 0);
    EXPECT_GT(inkedPixels(toneColor(TextTone::Secondary)), 0);
}

TEST(AboutPanel, CopiesTheReportOfWhatItKnows)
{
    const QString before = QCoreApplication::applicationVersion();
    // The application version is shared by the whole process. It is changed only while the page is
    // built and put back before the first check, so the 2.1.0 in the report also shows that the
    // page took the version at construction.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    test::TempDir dir;
    AboutSettingsPage::Deps deps;
    // The file holds 2048 bytes, which the report gives as 2048 / 1024 = 2.0 KB. They are not a
    // SQLite database, so the schema version in the report can't have been read from them.
    deps.databasePath = dir.write(QStringLiteral("pelorin.sqlite"), QByteArray(2048, 'x'));
    AboutSettingsPage page(std::move(deps));
    QCoreApplication::setApplicationVersion(before);
    EXPECT_EQ(page.findChild<KitButton*>(QStringLiteral("aboutCheckUpdates")), nullptr);  // no updater given

    auto* copy = page.findChild<KitButton*>(QStringLiteral("aboutCopyDiagnostics"));
    ASSERT_NE(copy, nullptr);
    copy->click();
    // Nothing is drained after the click, so the copy has to reach the clipboard before click()
    // returns.
    const QString report = QApplication::clipboard()->text();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Application: ")));
    // Without a build number the version ends in +0.
    EXPECT_TRUE(report.contains(QStringLiteral("\nVersion: 2.1.0+0\nPlatform: Linux\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nDB schema version: 54\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nDB file size: 2.0 KB\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("  Online services health: noRecentData")));

    // The build's number, when the program gives one, follows the version on the page and in the report.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    AboutSettingsPage::Deps numbered;
    numbered.buildNumber = QStringLiteral("7");
    AboutSettingsPage withBuild(std::move(numbered));
    QCoreApplication::setApplicationVersion(before);
    EXPECT_TRUE(withBuild.diagnosticsReport().contains(QStringLiteral("\nVersion: 2.1.0+7\n")));
    bool shown = false;
    for (QLabel* label : withBuild.findChildren<QLabel*>())
        shown = shown || label->text() == QStringLiteral("2.1.0+7");
    EXPECT_TRUE(shown);
}

TEST(AboutPanel, LoadsTheLibraryCountsAndTheGpuEncodersItOpensWith)
{
    test::TempDir dir;
    test::InMemorySecureStore keys;
    // The store must hold the key before the first statement uses the database, which gets the
    // store through config.store.
    syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
    db::DatabaseOpenConfig config;
    config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                        dir.filePath(QStringLiteral("old"))};
    // The store is handed over as a plain pointer, so it has to outlive the database. Being
    // declared earlier, it is destroyed later.
    config.store = &keys;
    auto database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    for (const char* name : {"A.mkv", "B.mkv"}) {
        const db::Values args{db::Value(dir.filePath(QString::fromLatin1(name))), db::Value(QString::fromLatin1(name))};
        syncWait(database->runStatement(
            QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension) VALUES (?, ?, '.mkv')"),
            args));
    }

    // Builds a new page over the same database for each encoder detection and returns the report
    // and the encoder label as copies, since the page is gone when the lambda ends. The page is
    // never shown, so loading can't depend on show().
    const auto reportOf = [&](std::function<QCoro::Task<QStringList>()> encoders) {
        AboutSettingsPage::Deps deps;
        deps.database = database;
        deps.verifiedEncoders = std::move(encoders);
        AboutSettingsPage page(std::move(deps));
        // ASSERT_TRUE returns without a value and would not compile in a lambda that returns a
        // pair.
        EXPECT_TRUE(QTest::qWaitFor([&page] { return page.statsLoaded(); }, 5000));
        return std::pair{page.diagnosticsReport(), page.gpuEncodersValue()->text()};
    };

    // Software encoders are not the card's; the hardware ones read sorted.
    const auto [report, gpu] = reportOf([]() -> QCoro::Task<QStringList> {
        co_return QStringList{QStringLiteral("libx265"), QStringLiteral("hevc_vaapi"), QStringLiteral("h264_nvenc")};
    });
    EXPECT_EQ(gpu, QStringLiteral("h264_nvenc, hevc_vaapi"));
    // The line breaks on both sides pin down the whole line: a count of 20 movies would not pass
    // for 2.
    for (const char* line :
         {"\nGPU encoders verified: h264_nvenc, hevc_vaapi\n", "\n  Sortbay items pending: 0\n",
          "\n  Library episodes: 0\n", "\n  Library movies: 2\n", "\n  Track Record entries: 0 (0 reverted)\n",
          "\n  Transcode queue rows: 0\n", "\n  Audit log rows: 0\n"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(line))) << line << "\n" << report.toStdString();

    // A detection that answers nothing verified says so; one that fails stays unknown.
    EXPECT_EQ(reportOf([]() -> QCoro::Task<QStringList> { co_return QStringList{QStringLiteral("libx264")}; }).second,
              QStringLiteral("none verified"));
    const auto [failedReport, failedGpu] = reportOf([]() -> QCoro::Task<QStringList> {
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception comes out when the task is awaited and not at the call.
        throw std::runtime_error("no detection");
        co_return QStringList{};
    });
    EXPECT_EQ(failedGpu, QStringLiteral("Loading…"));
    EXPECT_TRUE(failedReport.contains(QStringLiteral("\nGPU encoders verified: (loading)\n")));
    // A failed detection must not take the library counts down with it.
    EXPECT_TRUE(failedReport.contains(QStringLiteral("\n  Library movies: 2\n")));
}

}  // namespace

namespace {

// The save step as the test lets it end: the next answer, or a failure.
struct ScriptedCollect {
    // Null until the first collect call, then replaced by each new one.
    std::shared_ptr<QPromise<std::optional<QString>>> pending;
    // Read only after the promise finishes; a set flag stays set until the test changes it.
    bool failNext = false;
    int calls = 0;
};

// Comparing the whole list checks the number of notices as well as their titles.
QStringList noticeTitles(NoticeOverlay* overlay)
{
    QStringList out;
    for (NoticeBar* bar : overlay->bars())
        out << bar->title();
    return out;
}

TEST(AboutPanel, CollectsTheDiagnosticsFileOneAtATimeAndSaysHowItWent)
{
    auto script = std::make_shared<ScriptedCollect>();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    AboutSettingsPage::Deps deps;
    // After the await the coroutine still reads script through the lambda's capture, so the lambda
    // object has to live until the coroutine ends.
    deps.collectDiagnostics = [script](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++script->calls;
        script->pending = std::make_shared<QPromise<std::optional<QString>>>();
        script->pending->start();
        const QFuture<std::optional<QString>> future = script->pending->future();
        const std::optional<QString> path = co_await future;
        if (script->failNext)
            throw std::runtime_error("read-only folder");
        co_return path;
    };
    auto* page = new AboutSettingsPage(std::move(deps));
    // Adding the page to the layout makes host its parent, and host deletes it.
    layout->addWidget(page);
    NoticeOverlay* overlay = NoticeOverlay::install(&host);
    host.show();
    auto* collect = page->findChild<KitButton*>(QStringLiteral("aboutCollectDiagnostics"));
    ASSERT_TRUE(collect);

    // Call this only after a click has run the lambda as far as its await, because it uses the
    // current promise at once. With failNext set the path is dropped, since the throw comes before
    // the return.
    const auto finish = [&](std::optional<QString> path) {
        script->pending->addResult(path);
        script->pending->finish();
        test::drainPendingWork();
        QCoreApplication::processEvents();
    };

    collect->click();
    test::drainPendingWork();
    EXPECT_FALSE(collect->isEnabled());
    page->collectDiagnostics();  // a second ask while one runs starts nothing
    EXPECT_EQ(script->calls, 1);
    finish(QStringLiteral("/tmp/pel-diagnostics-20260101-000000.zip"));
    EXPECT_TRUE(collect->isEnabled());
    EXPECT_EQ(noticeTitles(overlay), QStringList{QStringLiteral("Diagnostics saved")});
    ASSERT_EQ(overlay->bars().size(), 1);
    auto* savedText = qobject_cast<QLabel*>(overlay->bars().first()->content());
    ASSERT_TRUE(savedText);
    EXPECT_EQ(
        savedText->text(),
        QStringLiteral("Saved to /tmp/pel-diagnostics-20260101-000000.zip — attach it to a support ticket or email."));

    // Old notices are cleared so that the next titles can only come from the next run.
    for (NoticeBar* bar : overlay->bars())
        overlay->removeBar(bar);
    collect->click();
    // No path and no failure means that nothing was saved, so the page stays silent.
    finish(std::nullopt);
    EXPECT_TRUE(noticeTitles(overlay).isEmpty());

    script->failNext = true;
    collect->click();
    finish(std::nullopt);
    EXPECT_EQ(noticeTitles(overlay), QStringList{QStringLiteral("Could not save diagnostics")});
    // A failure must also end the running state, or the page would refuse later requests.
    EXPECT_FALSE(page->collectingDiagnostics());
}

}  // namespace
