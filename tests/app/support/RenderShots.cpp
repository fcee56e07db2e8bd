// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/AboutPieces.h"
#include "app/support/ui/SupportScreen.h"
#include "core/settings/PreferencesAccess.h"
#include "support/cases/SupportService.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

using namespace pel;

namespace {

// Renders the support screen and the about panels with fixed sample data and saves them as images,
// once for each frame that forEachShotFrame hands out. Both tests take the same path: build the
// widget, put it in a shot window, drain pending work, let it settle, save. The sample cases reach
// the screen through the service's cache, so no support server is needed. Case times count back
// from the current time, which keeps ages such as ten minutes or nine days the same from run to
// run.
QList<SupportCase> sampleCases()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    SupportCase a;
    a.caseId = QStringLiteral("C-1");
    a.title = QStringLiteral("Scan stops at 40% on the film folder");
    a.status = QStringLiteral("answered");
    a.updatedAt = now.addSecs(-600);
    a.issues = {SupportCaseIssue{QStringLiteral("Scanner stalls on unreadable folders"), QStringLiteral("bug"),
                                 QStringLiteral("pointed-to-github"),
                                 QStringLiteral("https://github.com/pelorin/pelorin/issues/12")}};
    a.responses = {SupportCaseResponse{QStringLiteral("The scan stops at 40% every time."), QStringLiteral("user"),
                                       now.addSecs(-7200)},
                   SupportCaseResponse{QStringLiteral("Thanks — could you attach the diagnostics file?"),
                                       QStringLiteral("support"), now.addSecs(-600)}};
    SupportCase b;
    b.caseId = QStringLiteral("C-2");
    b.title = QStringLiteral("Question about naming rules");
    b.category = QStringLiteral("question");
    b.status = QStringLiteral("resolved");
    b.updatedAt = now.addDays(-9);
    return {a, b};
}

TEST(RenderShots, SupportScreen)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    auto prefs = std::make_shared<MemoryPreferences>();
    SupportServiceDeps deps;
    deps.preferences = prefs;
    // Offline, so the views show the cached cases instead of waiting on a server.
    deps.onlineMode = [] { return false; };
    SupportService service(deps);
    // The cache is filled before the first screen exists, because the ticket views read their
    // cases from it.
    service.writeCachedCases(sampleCases());
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Five named views, each with the steps that bring a fresh screen to it. The name is also
        // passed to saveShot, so two views must not share one.
        const std::pair<QString, std::function<void(SupportScreen&)>> views[] = {
            {QStringLiteral("support_help_form"), [](SupportScreen& s) { s.chooseHelp(QStringLiteral("private")); }},
            {QStringLiteral("support_help_public"), [](SupportScreen& s) { s.chooseHelp(QStringLiteral("public")); }},
            {QStringLiteral("support_tickets"), [](SupportScreen& s) { s.setTab(1); }},
            {QStringLiteral("support_thread"),
             [](SupportScreen& s) {
                 // The thread belongs to the tickets tab, so the tab is switched before the case
                 // is selected. C-1 is the sample case that has responses to show.
                 s.setTab(1);
                 s.selectCase(QStringLiteral("C-1"));
             }},
            {QStringLiteral("support_features"), [](SupportScreen& s) { s.setTab(2); }},
        };
        for (const auto& [name, show] : views) {
            SupportScreen::Deps screenDeps;
            screenDeps.service = &service;
            // A new screen for each view, so a tab or help card chosen for one image does not
            // carry over into the next. The unique_ptr below deletes the window at the end of the
            // round.
            auto* screen = new SupportScreen(screenDeps);
            std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
            // What the screen started while being built finishes first, so that it cannot
            // overwrite the view chosen on the next line.
            test::drainPendingWork();
            show(*screen);
            test::settleForShot(window.get());
            EXPECT_TRUE(test::saveShot(window.get(), name, frame));
        }
    });
}

TEST(RenderShots, AboutSelfTestAndLatency)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        auto* selfTest = new ConnectivitySelfTestPanel([]() -> QCoro::Task<SelfTestChecks> {
            SelfTestChecks checks;
            // One server that answers and one that does not, so a single image shows both results.
            checks.servers = {{QStringLiteral("Plex: Living room"), []() -> QCoro::Task<bool> { co_return true; }},
                              {QStringLiteral("Jellyfin: Attic"), []() -> QCoro::Task<bool> { co_return false; }}};
            checks.online = false;
            co_return checks;
        });
        column->addWidget(selfTest);
        auto* latency = new ApiLatencyPanel;
        ApiLatencyStat stat;
        // The numbers agree with each other: 100, 120 and 150 ms add up to 370, an average of
        // about 123 ms.
        stat.count = 3;
        stat.sumMs = 370;
        stat.minMs = 100;
        stat.maxMs = 150;
        stat.lastStatus = 200;
        stat.lastAt = 1;
        latency->setStats(QMap<QString, ApiLatencyStat>{{QStringLiteral("api.pelorin.app"), stat}});
        column->addWidget(latency);
        auto* health = new ServiceHealthLine(QStringLiteral("api.pelorin.app"));
        column->addWidget(health);
        column->addStretch(1);
        std::unique_ptr<QWidget> window(test::showInShotWindow(box, frame.size));
        // The self-test runs once its panel is in the window, and the drain after it lets the
        // checks finish before the image is taken.
        selfTest->run();
        test::drainPendingWork();
        test::settleForShot(window.get());
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("about_selftest_latency"), frame));
    });
}

}  // namespace
