// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Dashboard's pages over a small library to PNG for a person to
// look at (PEL_SHOTS_DIR); compares nothing.

#include "naming/engine/ComplianceCache.h"
#include "tests/support/RenderShots.h"
#include "views/dashboard/ui/DashboardEditorDialog.h"
#include "tests/views/dashboard/DashboardFixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "views/explorer/ui/FileTableDialog.h"

#include <gtest/gtest.h>

namespace pel::dashboard {
namespace {

// Walks the dashboard over a sample library and saves its pages, scrolled views and file list as
// pictures; the checks only tell that loading ended and each picture was saved. The services the
// dashboard calls are replaced by coroutines that return at once. Stored pages and rows must be in
// place before a view is made, because the view reads them as it loads. The walk is repeated with
// a new view for each frame, and settleForShot runs before each picture is taken.
TEST(RenderShots, Dashboard)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    // A row marked missing, so the pages that report missing files have one to show.
    db::LibraryEpisode gone = dbtest::libraryEpisode(QStringLiteral("/tv/Gone/S01E01.mkv"));
    gone.isMissing = true;
    syncWait(fx.database->upsertLibraryEpisode(gone));
    ComplianceReport report;
    // 52 is the 40 episodes and 12 films of the sample library; 49 compliant and 3 deviating files
    // add up to it.
    report.totalFiles = 52;
    report.compliantFiles = 49;
    report.deviatingFiles = 3;
    for (int i = 0; i < 3; ++i) {
        ComplianceDeviation d;
        d.filePath = QStringLiteral("/tv/Show %1/show.%1.s01e0%1.mkv").arg(i);
        d.currentFileName = QStringLiteral("show.%1.s01e0%1.mkv").arg(i);
        d.expectedFileName = QStringLiteral("Show %1 - S01E0%1 - Pilot.mkv").arg(i);
        report.deviations << d;
    }
    ComplianceReportState held;
    // The links keep the address of this state, so it is declared outside the frame loop and
    // outlives every view.
    held.set(report);
    DashboardPage naming;
    naming.id = QStringLiteral("page_1");
    naming.name = QStringLiteral("Naming");
    naming.cards << sectionCard(QStringLiteral("compliance_detail"));
    DashboardPage timeline;
    timeline.id = QStringLiteral("page_2");
    timeline.name = QStringLiteral("Timeline");
    timeline.cards << sectionCard(QStringLiteral("content_timeline"));
    QList<DashboardPage> pages = builtInDashboardPages();
    pages << naming << timeline;
    DashboardPagesService service(fx.prefs);
    // Stored first, so that each view finds the two added pages among its tabs.
    syncWait(service.savePages(pages));
    DashboardLinks links = fx.links();
    links.complianceReport = &held;
    links.runComplianceCheck = []() -> QCoro::Task<ComplianceReport> { co_return ComplianceReport(); };
    links.sendToSortbay = [](QStringList) -> QCoro::Task<int> { co_return 0; };
    links.smartPurge = []() -> QCoro::Task<SmartPurgeResult> { co_return SmartPurgeResult(); };
    links.integrityScan = [](std::function<void(int, int)>, SkippedRootsTally*) -> QCoro::Task<int> { co_return 0; };
    QList<db::ServerConnectionRow> servers;
    for (const char* name : {"Den", "Attic"}) {
        db::ServerConnectionRow c;
        c.serverType = QStringLiteral("jellyfin");
        c.name = QString::fromLatin1(name);
        c.url = QStringLiteral("https://") + c.name.toLower() + QStringLiteral(".home:8920");
        c.mediaPathPrefix = QStringLiteral("/srv/media");
        servers << c;
    }
    // The second server differs on purpose: no path mapping, a self-signed certificate, and
    // unreachable in the health data below. Both looks of a server card are drawn.
    servers[1].mediaPathPrefix.reset();
    servers[1].allowSelfSignedCert = true;
    // Hands the list over once, as soon as the view asks to follow it. The capture is a copy made
    // after both edits above.
    links.followServers = [servers](QObject*,
                                    std::function<void(const std::optional<QList<db::ServerConnectionRow>>&)> changed) {
        changed(servers);
    };
    links.serverHealth = [] {
        ServerHealthView h;
        h.reachable = {{"Den", true}, {"Attic", false}};
        h.errors = {{"Attic", "The server did not answer in time."}};
        h.lastChecked = QDateTime::currentDateTime().addSecs(-300);
        return h;
    };
    links.checkServers = [] {};
    pel::test::forEachShotFrame([&](const pel::test::ShotFrame& frame) {
        auto* view = new StatsDashboardView(links);
        std::unique_ptr<QWidget> window(pel::test::showInShotWindow(view, frame.size));
        // The summary and the rows arrive separately, so both are waited for before a page is
        // picked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->loaded(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->episodes().isEmpty(); }, 5000));
        for (const char* page : {"overview", "page_1", "page_2", "quality", "activity", "servers"}) {
            view->selectPage(QString::fromLatin1(page));
            // What a page counts from the rows is counted on the pool, then drawn.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !view->rowValuesPending(); }, 5000));
            pel::test::settleForShot(window.get());
            EXPECT_TRUE(pel::test::saveShot(window.get(), QStringLiteral("dashboard_") + page, frame));
            if (QLatin1String(page) != QLatin1String("overview") && QLatin1String(page) != QLatin1String("page_1"))
                continue;
            // The rest of the long pages, a screen further down each time.
            for (int step = 1; step <= 2; ++step) {
                // The page drawn before stays, hidden, until deleted: its scroll area is not the shown one.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                auto* scroll = view->findChild<QScrollArea*>();
                ASSERT_TRUE(scroll);
                // Step 1 shows the second screenful and step 2 the third; the scroll bar holds a
                // value past its end at its maximum.
                scroll->verticalScrollBar()->setValue(step * scroll->viewport()->height());
                pel::test::settleForShot(window.get());
                EXPECT_TRUE(pel::test::saveShot(
                    window.get(), QStringLiteral("dashboard_%1_down%2").arg(QLatin1String(page)).arg(step), frame));
            }
        }
        // A chip's drill-down: the library browser's file list.
        view->showFilesWithValue(QStringLiteral("Resolution: 1080p"), QStringLiteral("resolution"),
                                 QStringLiteral("1080p"));
        auto* files = view->findChild<views::FileTableDialog*>(QStringLiteral("dashboard-file-list"));
        ASSERT_TRUE(files);
        // At most 1000 by 640, and never larger than the frame in either direction.
        files->resize(std::min(frame.size.width(), 1000), std::min(frame.size.height(), 640));
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->tableModel()->isLoaded(); }, 5000));
        pel::test::settleForShot(files);
        EXPECT_TRUE(pel::test::saveShot(files, QStringLiteral("dashboard_file_list"), frame));
        files->close();
    });
}

}  // namespace
}  // namespace pel::dashboard

namespace pel::dashboard {
namespace {

// The editor works on the pages it is given, so this needs no library and no dashboard behind it.
TEST(RenderShots, DashboardEditor)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    pel::test::forEachShotFrame([&](const pel::test::ShotFrame& frame) {
        DashboardEditorDialog dialog(builtInDashboardPages(), QStringLiteral("overview"));
        dialog.show();
        pel::test::settleForShot(&dialog);
        EXPECT_TRUE(pel::test::saveShot(&dialog, QStringLiteral("dashboard_editor"), frame));
    });
}

}  // namespace
}  // namespace pel::dashboard
