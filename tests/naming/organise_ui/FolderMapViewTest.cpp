// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "core/ui/KitControls.h"
#include "core/ui/ToggleSwitch.h"
#include "naming/organise/ui/FolderMapView.h"
#include "tests/support/TestSupport.h"

using namespace pel;

namespace folder_map_view_test {

// Drives the folder map and the tabbed page around it as live widgets, with made-up data in place
// of a library. A MapWorld supplies that data through callbacks that point back to it, so a view
// reads its current values, clicks leave their traces in its lists, and it must outlive every view
// made from it. Loading runs in coroutines, so the map tests show the view and wait for loaded()
// before they look up widgets by object name. The page test needs no world and puts a counting
// label in place of the map.
struct MapWorld {
    FolderMapModel model;
    QList<ComplianceDeviation> issues;
    bool held = true;
    QList<int> tabs;
    QStringList organised;
    int reads = 0;

    FolderMapSources sources()
    {
        FolderMapSources s;
        s.model = [this]() -> QCoro::Task<FolderMapModel> {
            // Counting the reads lets a test see that the view loaded its model again.
            ++reads;
            co_return FolderMapModel(model);
        };
        s.damaged = [this]() -> QCoro::Task<QList<DamagedFile>> {
            // The last field is only spaces, to check that a blank detail adds nothing to the line
            // shown, which must read "bad.mkv: HashMismatch".
            co_return QList<DamagedFile>{{QStringLiteral("/lib/TV/Show/bad.mkv"), QStringLiteral("bad.mkv"),
                                          QStringLiteral("HashMismatch"), QStringLiteral("  ")}};
        };
        s.nameIssues = [this] { return issues; };
        s.reportHeld = [this] { return held; };
        s.selectTab = [this](int tab) { tabs << tab; };
        // Notes the folder and finishes at once, so the view goes straight on to what follows an
        // organise run.
        s.organiseFolder = [this](QWidget*, QString folder) -> QCoro::Task<> {
            organised << folder;
            co_return;
        };
        return s;
    }
};

ComplianceDeviation issue(const QString& path)
{
    ComplianceDeviation d;
    d.filePath = path;
    // Takes what follows the last slash, so /lib/TV/Show/f0.mkv gives f0.mkv.
    d.currentFileName = path.section(u'/', -1);
    d.expectedFileName = QStringLiteral("Right.mkv");
    return d;
}

TEST(FolderMapView, RowsBadgesAndOrganize)
{
    MapWorld w;
    QStringList issuePaths;
    // One more than the 20 names an open folder lists, which forces the "and 1 more" line.
    for (int i = 0; i < 21; ++i) {
        w.issues << issue(QStringLiteral("/lib/TV/Show/f%1.mkv").arg(i));
        issuePaths << w.issues.last().filePath;
    }
    w.issues << issue(QStringLiteral("/gone/x.mkv"));
    issuePaths << QStringLiteral("/gone/x.mkv");
    // The name issues are 21 in Show and 1 in /gone, which makes the 22 in the header; the 2
    // damaged files come from the second number given for Show.
    w.model = groupFolders({{QStringLiteral("/lib/TV/Show/"), {30, 2}}, {QStringLiteral("/lib/Films/"), {3, 0}}},
                           issuePaths, {QStringLiteral("/lib")});
    FolderMapView view(w.sources());
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.loaded(); }, 5000));
    EXPECT_EQ(view.headerText(), QStringLiteral("22 name issues · 2 damaged files"));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("folder-map-not-checked"))->isVisible());
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("folder-map-folder-/lib/Films")), nullptr);  // no issues

    auto* names = view.findChild<KitButton*>(QStringLiteral("folder-map-names-/lib/TV/Show"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->text(), QStringLiteral("21 names"));
    names->click();
    view.findChild<KitButton*>(QStringLiteral("folder-map-damaged-/lib/TV/Show"))->click();
    // The numbers match the tab order of the organization page, where 1 is Naming and 2 is File
    // integrity.
    EXPECT_EQ(w.tabs, (QList<int>{1, 2}));

    // Known only from the name list: no files, so nothing to organise.
    EXPECT_FALSE(view.findChild<KitButton*>(QStringLiteral("folder-map-organize-/gone"))->isEnabled());
    // The title is looked for inside the row itself; a folder outside the given roots must show
    // its full path.
    QLabel* goneTitle = nullptr;
    for (QLabel* l : view.findChild<QWidget*>(QStringLiteral("folder-map-folder-/gone"))->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("/gone"))
            goneTitle = l;
    ASSERT_NE(goneTitle, nullptr);

    view.toggleFolder(QStringLiteral("/lib/TV/Show"));
    QStringList lines;
    for (QLabel* l : view.findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("  →  ")) || l->text().startsWith(QStringLiteral("and ")) ||
            l->text().startsWith(QStringLiteral("bad.mkv")))
            lines << l->text();
    EXPECT_EQ(lines.count(QStringLiteral("and 1 more in Naming")), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("bad.mkv: HashMismatch")));
    EXPECT_TRUE(lines.contains(QStringLiteral("and 1 more in File integrity")));
    // The 20 name lines, one "and 1 more" for the names, the line for bad.mkv and one "and 1 more"
    // for damage make 23. The last is there because the model counts 2 damaged files and the list
    // holds one.
    EXPECT_EQ(lines.size(), 20 + 3);

    // Remembered before the click, so that a higher count can only come from a reload after
    // organising.
    const int reads = w.reads;
    view.findChild<KitButton*>(QStringLiteral("folder-map-organize-/lib/TV/Show"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.reads > reads; }, 5000));
    EXPECT_EQ(w.organised, QStringList{QStringLiteral("/lib/TV/Show")});

    view.toggleRoot(0);
    // A folded root has no rows at all; a row that was merely hidden would still be found here.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("folder-map-folder-/lib/TV/Show")), nullptr);

    // A map that cannot organise offers no Organize….
    FolderMapSources cannot = w.sources();
    cannot.organiseFolder = nullptr;
    FolderMapView plain(cannot);
    plain.show();
    ASSERT_TRUE(QTest::qWaitFor([&plain] { return plain.loaded(); }, 5000));
    auto* hidden = plain.findChild<KitButton*>(QStringLiteral("folder-map-organize-/lib/TV/Show"));
    // The button is still created without the callback, so the test checks that it is hidden, not
    // that it is missing.
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible());
}

TEST(FolderMapView, EmptyStatesAndTheUncheckedBar)
{
    MapWorld w;
    // No report is held, so the bar saying so must show, even beside an empty map.
    w.held = false;
    {
        FolderMapView view(w.sources());
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&view] { return view.loaded(); }, 5000));
        EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("folder-map-empty")), nullptr);
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("folder-map-not-checked"))->isVisible());
        EXPECT_EQ(view.headerText(), QStringLiteral("0 name issues · 0 damaged files"));
    }
    w.model = groupFolders({{QStringLiteral("/lib/a/"), {1, 1}}, {QStringLiteral("/lib/b/"), {2, 0}}}, {},
                           {QStringLiteral("/lib")});
    // Clearing the count leaves folders with no issue of either kind, a different state from the
    // map without folders above.
    w.model.groups[0].folders[0].damagedCount = 0;
    FolderMapView view(w.sources());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.loaded(); }, 5000));
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("folder-map-no-issues")), nullptr);
    view.findChild<KitButton*>(QStringLiteral("folder-map-show-all"))->click();
    EXPECT_FALSE(view.viewState().issuesOnly);
    // The button and the switch control the same filter, so pressing one must also move the other.
    EXPECT_FALSE(view.findChild<ToggleSwitch*>(QStringLiteral("folder-map-issues-only"))->isChecked());
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("folder-map-folder-/lib/b")), nullptr);
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("folder-map-root-0")), nullptr);
}

}  // namespace folder_map_view_test

#include "naming/organise/ui/OrganizationPage.h"

namespace folder_map_view_test {

TEST(OrganizationPage, TabsFollowTheSharedValue)
{
    // Declared before the page, which is given a pointer to it, so it is destroyed after the page.
    OrganizationTab tab;
    int maps = 0;
    OrganizationPageParts parts;
    parts.tab = &tab;
    parts.folderMap = [&maps]() -> QWidget* {
        ++maps;
        return new QLabel(QStringLiteral("map"));
    };
    parts.namingCount = [] { return 4; };
    OrganizationPage page(parts);
    EXPECT_EQ(page.tabTexts(), (QStringList{QStringLiteral("Folder map"), QStringLiteral("Naming (4)"),
                                            QStringLiteral("File integrity"), QStringLiteral("Organize by")}));
    EXPECT_EQ(page.currentTab(), 0);
    EXPECT_EQ(maps, 1);
    page.findChild<KitButton*>(QStringLiteral("organization-tab-2"))->click();
    // A click writes the new tab into the shared value, and further down setting that value moves
    // the page, so the link works both ways.
    EXPECT_EQ(tab.value(), 2);
    EXPECT_EQ(page.currentTab(), 2);
    tab.set(7);  // any other value shows the folder map, built anew
    EXPECT_EQ(page.currentTab(), 0);
    EXPECT_EQ(maps, 2);
}

}  // namespace folder_map_view_test
