// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Organise page and the folder map to PNG for a person to look
// at (PEL_SHOTS_DIR); compares nothing.
#include "core/theme/ThemeCatalog.h"
#include "core/theme/ThemeState.h"
#include "core/ui/KitTheme.h"
#include "naming/organise/ui/FolderMapView.h"
#include "naming/organise/ui/OrganisePage.h"
#include "naming/organise/ui/OrganizationPage.h"
#include "naming/organise/ui/OrganizationTabs.h"
#include "naming/engine/ComplianceCache.h"
#include "tests/support/RenderShots.h"
#include "tests/naming/organise/OrganiseTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::orgtest;

TEST(RenderShots, OrganisePageAndFolderMap)
{
    // The macro declares dir, the folder that the file names of the shots below start with.
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Tree t;
    // The library already has a season folder for Lost and a file for Alien, so the plan for the
    // items below meets existing content and not an empty library.
    t.folder(QStringLiteral("Lost/S01"));
    t.file(QStringLiteral("Alien (1979)/alien.mkv"));
    // The mix covers two episodes of one season, films with and without a genre, and an episode
    // with no title, which the page has to show beside the ones it can place.
    QList<NamedOrganiseItem> items = {
        episode(t.file(QStringLiteral("in/lost.s01e01.mkv")), QStringLiteral("Lost"), 1, QStringLiteral("Drama")),
        episode(t.file(QStringLiteral("in/lost.s01e02.mkv")), QStringLiteral("Lost"), 1, QStringLiteral("Drama")),
        film(t.file(QStringLiteral("in/alien.mkv")), QStringLiteral("Alien"), QStringLiteral("1979")),
        film(t.file(QStringLiteral("in/heat.mkv")), QStringLiteral("Heat"), QStringLiteral("1995"),
             QStringLiteral("Crime")),
        episode(t.file(QStringLiteral("in/unknown.mkv")), QString()),
    };
    test::TempDir data;
    OrganiseChoicesStore store(data.path());
    // The third folder, "/mnt/old/", lies outside t.lib, the one library root passed at the end,
    // so the map has to draw a folder that belongs to no root.
    FolderMapModel model = groupFolders(
        {{t.lib + QStringLiteral("/TV/Lost/Season 1/"), {12, 1}},
         {t.lib + QStringLiteral("/Films/"), {40, 0}},
         {QStringLiteral("/mnt/old/"), {3, 0}}},
        {t.lib + QStringLiteral("/TV/Lost/Season 1/lost.1x01.mkv"), t.lib + QStringLiteral("/Films/heat.mkv")},
        {t.lib});
    // The lambda captures by reference and takes everything built above as shared input. The
    // widgets are made anew for each frame, so no size or layout carries over from the frame
    // before.
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        const QSize size = frame.size;
        const QString suffix = frame.suffix();
        {
            OrganisePageInputs in;
            in.items = items;
            in.kindText = QStringLiteral("TV");
            in.libraryFolders = {t.lib};
            in.defaultFolder = t.lib;
            in.choicesStore = &store;
            // The window has no parent and is owned by this block. Adding the page to its layout
            // makes the page a child, so deleting the window at the end frees the page too.
            auto* window = new QWidget;
            window->setAutoFillBackground(true);
            auto* l = new QVBoxLayout(window);
            auto* page = new OrganisePage(in);
            l->addWidget(page);
            window->resize(size);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            // The page works out its plan in the background; a grab before checking() turns false
            // would show the unfinished state. These are EXPECTs and not ASSERTs, so a timeout
            // still reaches the delete below.
            EXPECT_TRUE(QTest::qWaitFor([page] { return !page->checking(); }, 5000));
            test::settleForShot(window);
            // No image format is passed, so Qt takes it from the extension of the file name, which
            // suffix has to supply.
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/organise_page_") + suffix));
            delete window;
        }
        {
            // Films under a genre layout, following the genre folders already there.
            Tree g;
            // Heat lies in the Comedy folder while its main genre is Crime. Comedy is second in
            // its genre list, so the folder it is in still agrees with one of its genres.
            NamedOrganiseItem heat = film(g.file(QStringLiteral("Comedy/Heat (1995)/heat.mkv")), QStringLiteral("Heat"),
                                          QStringLiteral("1995"), QStringLiteral("Crime"));
            heat.genres = {QStringLiteral("Crime"), QStringLiteral("Comedy")};
            // Up starts outside any genre folder. Its second genre, Comedy, has a folder in this
            // tree, and its first, Animation, has none.
            NamedOrganiseItem up = film(g.file(QStringLiteral("in/up.mkv")), QStringLiteral("Up"),
                                        QStringLiteral("2009"), QStringLiteral("Animation"));
            up.genres = {QStringLiteral("Animation"), QStringLiteral("Comedy")};
            // Alien and Aliens share a collection folder under Action, yet Alien has Horror as its
            // genre, so the genre of a single film and the place of its collection disagree.
            NamedOrganiseItem alien = film(g.file(QStringLiteral("Action/Alien Collection/Alien (1979)/alien.mkv")),
                                           QStringLiteral("Alien"), QStringLiteral("1979"), QStringLiteral("Horror"));
            NamedOrganiseItem aliens = film(g.file(QStringLiteral("Action/Alien Collection/Aliens (1986)/aliens.mkv")),
                                            QStringLiteral("Aliens"), QStringLiteral("1986"), QStringLiteral("Action"));
            OrganisePageInputs in;
            in.items = {heat, up, alien, aliens};
            in.kindText = QStringLiteral("Movie");
            in.libraryFolders = {g.lib};
            in.defaultFolder = g.lib;
            in.choicesStore = &store;
            auto* window = new QWidget;
            window->setAutoFillBackground(true);
            auto* l = new QVBoxLayout(window);
            auto* page = new OrganisePage(in);
            l->addWidget(page);
            window->resize(size);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            // The layout is changed before the wait, so the shot shows the finished plan for the
            // genre layout and not the one for the layout the page opened with.
            page->chooseLayout(OrganiseLayout::genre);
            EXPECT_TRUE(QTest::qWaitFor([page] { return !page->checking(); }, 5000));
            // The box is found by object name. A renamed widget makes findChild return null, and
            // the test then crashes here instead of failing with a message.
            page->findChild<QCheckBox*>(QStringLiteral("organize-show-placed"))->setChecked(true);
            test::settleForShot(window);
            EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/organise_page_genres_") + suffix));
            delete window;
        }
        {
            FolderMapSources s;
            // The captures of a lambda coroutine live in the closure and not in the coroutine
            // frame, so the stored callable must stay alive until the task has finished. Each call
            // returns its own copy of the model.
            s.model = [model]() -> QCoro::Task<FolderMapModel> { co_return FolderMapModel(model); };
            s.reportHeld = [] { return false; };
            OrganizationPageParts parts;
            parts.folderMap = [s]() -> QWidget* { return new FolderMapView(s); };
            // The page is put together from parts here, so the count on its Naming tab is this
            // fixed 2 and needs no report.
            parts.namingCount = [] { return 2; };
            auto* page = new OrganizationPage(parts);
            page->setAutoFillBackground(true);
            page->resize(size);
            page->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
            test::settleForShot(page);
            EXPECT_TRUE(page->grab().save(dir + QStringLiteral("/folder_map_") + suffix));
            delete page;
        }
    });
}

TEST(RenderShots, OrganizationNamingAndOrganizeByTabs)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::TempDir data;
    ComplianceReportState report;
    ComplianceReport r;
    // Thirty rows give the list enough length to show how it fills the frame. Numbers are padded
    // to two digits: i = 7 gives "lost.s01e07.mkv" and "Lost - S01E07.mkv".
    for (int i = 1; i <= 30; ++i) {
        ComplianceDeviation d;
        d.filePath = QStringLiteral("/lib/TV/Lost/lost.s01e%1.mkv").arg(i, 2, 10, QChar(u'0'));
        d.currentFileName = d.filePath.section(u'/', -1);
        d.expectedFileName = QStringLiteral("Lost - S01E%1.mkv").arg(i, 2, 10, QChar(u'0'));
        r.deviations << d;
    }
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (int tab : {1, 3}) {
            // The report is set before the page is built. Tab 1 gets the thirty deviations, tab 3
            // is drawn with none held.
            report.set(tab == 1 ? std::optional<ComplianceReport>(r) : std::nullopt);
            OrganizationSources sources;
            sources.report = &report;
            OrganizationPage* page = makeOrganizationPage(sources);
            page->findChild<QPushButton*>(QStringLiteral("organization-tab-") + QString::number(tab))->click();
            // The page goes into the window returned here, and from then on the test deletes the
            // window alone.
            QWidget* window = test::showInShotWindow(page, frame.size);
            test::settleForShot(window);
            EXPECT_TRUE(window->grab().save(
                dir +
                (tab == 1 ? QStringLiteral("/organization_naming_") : QStringLiteral("/organization_organize_by_")) +
                frame.suffix()));
            delete window;
        }
        // The empty Naming tab.
        report.set(std::nullopt);
        // Tab 3 ran last in the loop and left no report either; clearing it again keeps this shot
        // independent of the order of the tabs.
        OrganizationSources sources;
        sources.report = &report;
        OrganizationPage* page = makeOrganizationPage(sources);
        page->findChild<QPushButton*>(QStringLiteral("organization-tab-1"))->click();
        QWidget* window = test::showInShotWindow(page, frame.size);
        test::settleForShot(window);
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/organization_naming_empty_") + frame.suffix()));
        delete window;
    });
}
