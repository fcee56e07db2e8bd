// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Cleanup page on its "File names" view, as the Dashboard's
// naming count opens it, to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include "core/ui/UiScaleScope.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/compliance/FileNamesActions.h"
#include "naming/compliance/ui/FileNamesPage.h"
#include "naming/engine/ComplianceCache.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "views/browser/ui/CleanupPage.h"

#include <QLabel>

#include <memory>

#include <gtest/gtest.h>

using namespace pel;

// Draws the file names view from a hand-made compliance report and saves one picture per shot
// frame. The report, ignore store and actions are built once and shared by the frames, while the
// tab state, page and window are made anew for each. Pending work is drained after showing the
// page and again after changing it, so the picture shows the settled page.
TEST(RenderShots, CleanupFileNamesView)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::TempDir appData;
    IgnoredFileNames ignored(appData.path());
    ComplianceReportState report;
    ComplianceReport held;
    const auto add = [&held](const QString& path, const QString& expected, const QString& type) {
        ComplianceDeviation d;
        d.filePath = path;
        d.currentFileName = QFileInfo(path).fileName();
        d.expectedFileName = expected;
        d.mediaType = type;
        held.deviations << d;
    };
    add(QStringLiteral("/tv/Harbour Lights/Season 1/harbour.lights.s01e01.720p.mkv"),
        QStringLiteral("Harbour Lights - S01E01 - Arrival.mkv"), QStringLiteral("episode"));
    add(QStringLiteral("/tv/Harbour Lights/Season 1/Harbour Lights 1x02.mkv"),
        QStringLiteral("Harbour Lights - S01E02 - Low Tide.mkv"), QStringLiteral("episode"));
    add(QStringLiteral("/films/The Long Voyage/the_long_voyage.mkv"), QStringLiteral("The Long Voyage (1940).mkv"),
        QStringLiteral("movie"));
    // Set by hand to agree with the entries above: three deviations and nine compliant files make
    // twelve.
    held.totalFiles = 12;
    held.deviatingFiles = 3;
    held.compliantFiles = 9;
    held.checkedAt = QDateTime::currentDateTime().addSecs(-2 * 3600);
    report.set(held);
    FileNamesServices services;
    services.ignored = &ignored;
    services.report = &report;
    services.appDataFolder = appData.path();
    // Stands in for the real intake: it reports every path as taken and queues nothing.
    FileNamesActions actions(services, [](QStringList paths) -> QCoro::Task<int> { co_return int(paths.size()); });
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Declared before the window so that it is destroyed after it: the page holds a pointer to
        // this state.
        CleanupTabState state;
        state.set(CleanupTabState::FileNames);
        CleanupPageFactories factories;
        factories.insert(CleanupTabState::FileNames, [&actions]() -> QWidget* {
            FileNamesPageLinks links;
            links.actions = &actions;
            return new FileNamesPage(links);
        });
        auto* page = new CleanupPage(&state, factories);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        test::drainPendingWork();
        auto* names = qobject_cast<FileNamesPage*>(page->currentPage());
        // A failed ASSERT returns from this lambda only, which keeps the null page from being used
        // below.
        ASSERT_NE(names, nullptr);
        names->toggleGroupOpen(QStringLiteral("Harbour Lights"));
        // The path is read from the report itself, so it names a row in the group just opened.
        names->rowBox(held.deviations[0].filePath, false);
        test::drainPendingWork();
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("cleanup_file_names"), frame));
    });
}
