// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/DashboardEditing.h"
#include "views/dashboard/ui/DashboardEditorDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dashboard;

namespace dashedit {

// Checks dashboard editing twice: on the editor state alone, then through the dialog that works on
// such a state. The state holds a working copy of the pages and a selected page, and adding,
// renaming, moving and deleting act on that selection. The tests therefore run as one sequence of
// edits, where each expectation depends on the steps before it. The dialog tests check that its
// lists and buttons keep up with the state and that the buttons fit.
QStringList pageIds(const QList<DashboardPage>& pages)
{
    QStringList out;
    for (const DashboardPage& p : pages)
        out << p.id;
    return out;
}

}  // namespace dashedit

using namespace dashedit;

TEST(DashboardEditing, PagesAreAddedNamedDeletedAndMovedOnTheWorkingCopy)
{
    DashboardEditorState s(builtInDashboardPages(), QStringLiteral("overview"));
    s.addPage();
    EXPECT_EQ(s.current().id, "page_1");
    // The name counts the pages, five built-in ones plus this one, while the id takes the lowest
    // free number. The two need not match.
    EXPECT_EQ(s.current().name, "New page 6");
    s.addPage();
    EXPECT_EQ(s.current().name, "New page 7");
    EXPECT_EQ(s.current().id, "page_2");
    s.select(QStringLiteral("page_1"));
    s.renameCurrent(QStringLiteral("  Mine  "));
    EXPECT_EQ(s.current().name, "Mine");
    // A name of only spaces is ignored, so the page keeps its old one.
    s.renameCurrent(QStringLiteral("   "));
    EXPECT_EQ(s.current().name, "Mine");
    EXPECT_EQ(s.deleteQuestion(), "Remove the page \"Mine\" from your dashboard?");
    // With a card on the page, the question also says what would be lost with it.
    s.addSection(QStringLiteral("media_quality"));
    EXPECT_EQ(s.deleteQuestion(),
              "Remove the page \"Mine\" and its 1 card from your dashboard? Built-in pages are not affected.");
    s.deleteCurrent();
    EXPECT_EQ(s.current().id, "overview");  // the first page
    // page_2 still exists, but deleting page_1 freed its number, so the new page takes it and
    // lands after page_2 in the list.
    s.addPage();
    EXPECT_EQ(s.current().id, "page_1");  // the freed number again

    // Built-in pages stay; moves stop at either end.
    s.select(QStringLiteral("overview"));
    // Does nothing, as the selected page is built in.
    s.deleteCurrent();
    EXPECT_EQ(pageIds(s.pages()).first(), "overview");
    s.moveCurrent(-1);
    EXPECT_EQ(pageIds(s.pages()).first(), "overview");
    s.moveCurrent(1);
    EXPECT_EQ(pageIds(s.pages()).mid(0, 2), (QStringList{"quality", "overview"}));
    // The selection follows the page by its id, so it stays on overview after the move changes its
    // position.
    EXPECT_EQ(s.selectedId(), "overview");
    s.select(QStringLiteral("page_1"));
    // page_1 is already last, so this move has no effect.
    s.moveCurrent(1);
    EXPECT_EQ(pageIds(s.pages()).last(), "page_1");

    // A selection that names no page falls back to the first one.
    DashboardEditorState none({}, QString());
    // With no pages there is no first one to fall back to, and adding a section reports NoPage
    // instead of changing anything.
    EXPECT_FALSE(none.hasSelection());
    EXPECT_EQ(none.addSection(QStringLiteral("media_quality")), DashboardEditorState::SectionAdd::NoPage);
}

TEST(DashboardEditing, SectionsGoOnceOnAPageAndCardsReorderByTheDropRule)
{
    DashboardEditorState s(builtInDashboardPages(), QStringLiteral("overview"));
    QStringList available;
    // Sections already on the page are left out, which is why next_actions is missing for
    // overview.
    for (const DashboardSectionInfo& i : s.availableSections())
        available << i.id;
    EXPECT_FALSE(available.contains("next_actions"));
    EXPECT_TRUE(available.contains("media_quality"));
    EXPECT_EQ(s.addSection(QStringLiteral("media_quality")), DashboardEditorState::SectionAdd::Added);
    EXPECT_EQ(s.addSection(QStringLiteral("media_quality")), DashboardEditorState::SectionAdd::AlreadyThere);
    EXPECT_EQ(s.current().sectionIds().last(), "media_quality");

    // Overview: next_actions, maintenance, library_stats, library_health, audio_issues, media_quality.
    s.moveCard(0, 2);  // dropped before the third row: lands second
    EXPECT_EQ(s.current().sectionIds().mid(0, 3), (QStringList{"maintenance", "next_actions", "library_stats"}));
    // Moving up needs no such shift, because the rows above the card stay where they are.
    s.moveCard(5, 0);
    EXPECT_EQ(s.current().sectionIds().first(), "media_quality");
    s.moveCard(9, 0);  // outside: nothing
    EXPECT_EQ(s.current().sectionIds().size(), 6);
    // Cards are removed by card id, which is the section id with "section_" in front.
    s.removeCard(QStringLiteral("section_media_quality"));
    EXPECT_FALSE(s.current().sectionIds().contains("media_quality"));

    // Sections the page already has are refused as AlreadyThere, so this only fills the gaps.
    for (const DashboardSectionInfo& i : dashboardSections())
        s.addSection(i.id);
    EXPECT_TRUE(s.availableSections().isEmpty());

    EXPECT_EQ(dashboardCardTitle(sectionCard(QStringLiteral("library_health"))), "Issues & compliance");
    EXPECT_EQ(dashboardCardTitle(sectionCard(QStringLiteral("gone_section"))), "gone_section");
    // A section card whose config names no section: its title falls back to the card id.
    DashboardCard noId;
    noId.id = QStringLiteral("section_x");
    noId.cardType = QStringLiteral("sectionWidget");
    EXPECT_EQ(dashboardCardTitle(noId), "section_x");
    EXPECT_EQ(dashboardSections().size(), 13);
}

TEST(DashboardEditing, TheDialogListsThePagesAndPutsAChosenSectionOnThePage)
{
    DashboardEditorDialog dialog(builtInDashboardPages(), QStringLiteral("quality"));
    EXPECT_EQ(dialog.pageList()->count(), 5);
    EXPECT_EQ(dialog.pageList()->currentRow(), 1);
    // A built-in page offers no delete.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("editor-delete-page")->isVisibleTo(&dialog));
    dialog.findChild<QPushButton*>("editor-add-page")->click();
    EXPECT_EQ(dialog.pageList()->count(), 6);
    EXPECT_EQ(dialog.state().current().name, "New page 6");
    // The dialog is not shown in this test, so isVisible() would be false for every button.
    // isVisibleTo() tells whether the button would appear along with the dialog.
    EXPECT_TRUE(dialog.findChild<QPushButton*>("editor-delete-page")->isVisibleTo(&dialog));
    // The new page is empty, so all 13 sections are on offer. Adding one below leaves 12.
    EXPECT_EQ(dialog.sectionList()->count(), 13);
    dialog.sectionList()->setCurrentRow(6);  // Media quality
    dialog.addChosenSection();
    EXPECT_EQ(dialog.state().current().sectionIds(), QStringList{"media_quality"});
    EXPECT_EQ(dialog.sectionList()->count(), 12);
    EXPECT_EQ(dialog.cardList()->count(), 1);
}

TEST(DashboardEditing, EveryButtonOfTheDialogFitsInsideIt)
{
    QWidget window;
    window.resize(1280, 720);
    window.show();
    DashboardEditorDialog dialog(builtInDashboardPages(), QStringLiteral("overview"), &window);
    dialog.show();
    // Buttons have no real visible region until the dialog is on screen, so the checks wait for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.pageList()->setCurrentRow(1);
    EXPECT_LE(dialog.width(), 720);
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        // A hidden button has an empty visible region and would fail the comparison for no good
        // reason.
        if (!b->isVisibleTo(&dialog))
            continue;
        // Nothing cuts it off: not the dialog, nor the content area around it.
        EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << b->text().toStdString();
    }
}
