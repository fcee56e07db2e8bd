// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/types/PelError.h"
#include "tests/support/GTestWaits.h"
#include "core/ui/ContentDialog.h"
#include "core/theme/AppPalette.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "naming/organise/ui/OrganisePage.h"
#include "tests/naming/organise/OrganiseTestSupport.h"

using namespace pel;
using namespace pel::orgtest;

namespace organise_page_test {

struct PageWorld {
    Tree t;
    test::TempDir data;
    OrganiseChoicesStore store{data.path()};
    std::optional<QString> answer;
    bool chooserFails = false;

    OrganisePageInputs inputs(QList<NamedOrganiseItem> items, const QString& kind = QStringLiteral("Movie"))
    {
        OrganisePageInputs in;
        in.items = std::move(items);
        in.kindText = kind;
        in.libraryFolders = {t.lib};
        in.defaultFolder = t.lib;
        in.choicesStore = &store;
        in.chooser = [this](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
            if (chooserFails)
                throw PelError(QStringLiteral("no portal"));
            co_return answer;
        };
        return in;
    }
};

bool settled(OrganisePage& page)
{
    return QTest::qWaitFor([&page] { return !page.checking(); }, 10000);
}

KitButton* card(OrganisePage& page, OrganiseLayout layout)
{
    return page.findChild<KitButton*>(QStringLiteral("organize-layout-") + enumName(layout));
}

TEST(OrganisePage, FilmsOnlyOpenFlatWithTheEpisodeCardDisabled)
{
    PageWorld w;
    OrganisePage page(
        w.inputs({film(w.t.file(QStringLiteral("in/heat.mkv")), QStringLiteral("Heat"), QStringLiteral("1995")),
                  film(w.t.file(QStringLiteral("in/up.mkv")), QStringLiteral("Up"))}));
    EXPECT_EQ(page.layout(), OrganiseLayout::flat);
    EXPECT_FALSE(page.inPlace());
    EXPECT_EQ(page.mainButtonText(), QStringLiteral("Checking…"));
    EXPECT_FALSE(page.mainButtonEnabled());
    EXPECT_EQ(page.mainButtonTooltip(), QStringLiteral("Still checking the destination folders."));
    KitButton* season = card(page, OrganiseLayout::showSeason);
    ASSERT_NE(season, nullptr);
    EXPECT_FALSE(season->isEnabled());
    EXPECT_EQ(season->text(), QStringLiteral("By show and season\nno episodes in this selection"));
    EXPECT_FALSE(card(page, OrganiseLayout::genre)->isEnabled());  // no film has a genre
    EXPECT_EQ(card(page, OrganiseLayout::year)->text(), QStringLiteral("By year\nYear / Title (Year) / file"));
    EXPECT_EQ(page.destinationChoices(), QStringList{w.t.lib});

    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.mainButtonText(), QStringLiteral("Move 2 files"));
    EXPECT_TRUE(page.mainButtonEnabled());
    EXPECT_EQ(page.mainButtonTooltip(), QStringLiteral("Start moving; progress is under Processing."));
    EXPECT_EQ(page.displayPath(w.t.at(QStringLiteral("Heat (1995)"))), QStringLiteral("lib/Heat (1995)"));
}

TEST(OrganisePage, EpisodesInTheirShowFolderOpenInPlace)
{
    PageWorld w;
    OrganisePage page(w.inputs({episode(w.t.file(QStringLiteral("TV/Lost/Season 1/e1.mkv")), QStringLiteral("Lost"), 1),
                                episode(w.t.file(QStringLiteral("TV/Lost/e2.mkv")), QStringLiteral("Lost"), 2)},
                               QStringLiteral("TV")));
    EXPECT_EQ(page.layout(), OrganiseLayout::showSeason);
    EXPECT_TRUE(page.inPlace());
    for (OrganiseLayout l : {OrganiseLayout::noFolders, OrganiseLayout::genreFiles, OrganiseLayout::yearFiles})
        EXPECT_EQ(card(page, l)->property("reason").toString(), QStringLiteral("no films in this selection"));
    EXPECT_EQ(page.destinationChoices(),
              (QStringList{QStringLiteral("Where it already lives: ") + w.t.at(QStringLiteral("TV")), w.t.lib}));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.mainButtonText(), QStringLiteral("Move 1 file"));
    EXPECT_EQ(w.t.rel(page.plan()->entries[1]), QStringLiteral("TV/Lost/Season 02/e2.mkv"));

    // To the library folder itself: each would start a second show folder.
    page.pickDestination(1);
    EXPECT_FALSE(page.inPlace());
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.mainButtonText(), QStringLiteral("Nothing to move"));
    EXPECT_FALSE(page.mainButtonEnabled());
    EXPECT_EQ(page.plan()->countOf(OrganiseReason::secondFolder), 2);
}

TEST(OrganisePage, ChooserErrorsLeaveThePlanAndAFolderInsideReplans)
{
    PageWorld w;
    OrganisePage page(w.inputs({film(w.t.file(QStringLiteral("in/heat.mkv")), QStringLiteral("Heat"))}));
    ASSERT_TRUE(settled(page));
    const QString before = page.plan()->entries[0].destination;

    w.chooserFails = true;
    page.chooseDestinationFolder();
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.destinationError().has_value(); }, 5000));
    EXPECT_EQ(page.destinationError(),
              QStringLiteral("The folder picker could not open. Pick a library folder from the list instead."));

    w.chooserFails = false;
    test::TempDir outside;
    w.answer = outside.path();
    page.chooseDestinationFolder();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.destinationError() != std::nullopt && page.destinationError()->startsWith(outside.path()); },
        5000));
    EXPECT_EQ(page.destinationError(), outside.path() + QStringLiteral(" is not inside one of your library folders for "
                                                                       "movies, so nothing can move there."));
    EXPECT_EQ(page.plan()->entries[0].destination, before);

    w.answer = w.t.folder(QStringLiteral("Films"));
    page.chooseDestinationFolder();
    ASSERT_TRUE(QTest::qWaitFor([&page] { return !page.destinationError(); }, 5000));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(w.t.rel(page.plan()->entries[0]), QStringLiteral("Films/Heat/heat.mkv"));
    EXPECT_EQ(page.destinationChoices().last(), w.t.at(QStringLiteral("Films")));
}

TEST(OrganisePage, IgnoringSavesAtOnceAndOnlyTheNewestPlanShows)
{
    PageWorld w;
    const QString heat = w.t.file(QStringLiteral("in/heat.mkv"));
    {
        OrganisePage page(
            w.inputs({film(heat, QStringLiteral("Heat"), QStringLiteral("1995"), QStringLiteral("Crime"))}));
        ASSERT_TRUE(settled(page));
        page.chooseLayout(OrganiseLayout::genre);
        page.chooseLayout(OrganiseLayout::year);
        ASSERT_TRUE(settled(page));
        EXPECT_EQ(page.plan()->layout, OrganiseLayout::year);
        EXPECT_EQ(w.t.rel(page.plan()->entries[0]), QStringLiteral("1995/Heat (1995)/heat.mkv"));

        page.toggleIgnored(heat, true);
        ASSERT_TRUE(settled(page));
        EXPECT_EQ(page.plan()->entries[0].reason, OrganiseReason::ignored);
        EXPECT_EQ(page.mainButtonText(), QStringLiteral("Nothing to move"));
        EXPECT_EQ(page.mainButtonTooltip(), QStringLiteral("You told Organize to leave every one of these alone; "
                                                           "\"Show the … ignored\" lists them."));
        page.close();  // cancelled: the choice stays saved
    }
    OrganiseChoicesStore again(w.data.path());
    EXPECT_TRUE(again.load().ignored.contains(heat));
    OrganisePage page(w.inputs({film(heat, QStringLiteral("Heat"))}));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.plan()->entries[0].reason, OrganiseReason::ignored);
    page.toggleIgnored(heat, false);
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.plan()->entries[0].reason, OrganiseReason::ok);
}

TEST(OrganisePage, TheRowMenuButtonIgnoresAndTheStatusLineCounts)
{
    PageWorld w;
    const QString heat = w.t.file(QStringLiteral("in/heat.mkv"));
    OrganisePage page(w.inputs({film(heat, QStringLiteral("Heat"), QStringLiteral("1995")),
                                film(w.t.file(QStringLiteral("in/up.mkv")), QStringLiteral("Up"))}));
    page.show();
    ASSERT_TRUE(settled(page));
    auto* status = page.findChild<QLabel*>(QStringLiteral("organize-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Showing all 2"));
    page.findChild<QLineEdit*>(QStringLiteral("organize-search"))->setText(QStringLiteral("heat"));
    EXPECT_EQ(status->text(), QStringLiteral("Showing all 2")) << "the search waits for a pause in typing";
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("1 match"), 5000);
    page.findChild<QLineEdit*>(QStringLiteral("organize-search"))->clear();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Showing all 2"), 5000);

    auto* more = page.findChild<QToolButton*>(QStringLiteral("organize-row-menu-") + heat);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->toolTip(), QStringLiteral("Ignore, or choose its genre"));
    more->click();
    QMenu* menu = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
    QAction* ignore = menu->findChild<QAction*>(QStringLiteral("organize-row-ignore"));
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->text(), QStringLiteral("Ignore this file in Organize"));
    ignore->trigger();
    menu->close();
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.plan()->entries[0].reason, OrganiseReason::ignored);
    EXPECT_EQ(status->text(), QStringLiteral("Showing all 1")) << "the ignored group is hidden";
    EXPECT_TRUE(page.findChild<QCheckBox*>(QStringLiteral("organize-show-ignored"))->isVisible());
}

// The rows say why a file stays (refused ones in the warning ink of the
// theme), an empty list says so, and the list can be made taller.
TEST(OrganisePage, RowsCarryTheirReasonsAndAnEmptyListSaysWhy)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    PageWorld w;
    const QString heat = w.t.file(QStringLiteral("in/heat.mkv"));
    w.t.file(QStringLiteral("Heat (1995)/heat.mkv"));  // the destination is taken
    const QString up = w.t.file(QStringLiteral("in/up.mkv"));
    OrganisePage page(w.inputs({film(heat, QStringLiteral("Heat"), QStringLiteral("1995")),
                                film(up, QStringLiteral("Up"), QStringLiteral("2009"))}));
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(settled(page));
    auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("organise-plan-list"));
    ASSERT_NE(tree, nullptr);
    const auto rowOf = [tree](const QString& name) {
        const auto found = tree->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    };
    QTreeWidgetItem* taken = rowOf(QStringLiteral("heat.mkv"));
    QTreeWidgetItem* moving = rowOf(QStringLiteral("up.mkv"));
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(taken->text(2), QStringLiteral("another file is already at the destination"));
    EXPECT_EQ(taken->foreground(2).color(), warningTextColor(true));
    EXPECT_EQ(taken->toolTip(0), heat) << "the File cell shows the whole source path";
    EXPECT_TRUE(taken->toolTip(2).startsWith(QStringLiteral("another file is already at the destination\n")));
    EXPECT_FALSE(moving->text(2).endsWith(QStringLiteral("up.mkv"))) << "the To cell names the folder";
    EXPECT_TRUE(moving->text(2).endsWith(QStringLiteral("Up (2009)")));
    EXPECT_EQ(moving->toolTip(2), w.t.at(QStringLiteral("Up (2009)/up.mkv")));
    EXPECT_NE(moving->foreground(2).color(), warningTextColor(true));
    EXPECT_FALSE(page.emptyListLabel()->isVisible());

    auto* search = page.findChild<QLineEdit*>(QStringLiteral("organize-search"));
    search->setText(QStringLiteral("nothing like it"));
    QTRY_VERIFY_WITH_TIMEOUT(page.emptyListLabel()->isVisible(), 5000);
    EXPECT_EQ(page.emptyListLabel()->text(), QStringLiteral("Nothing here matches the search."));
    search->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!page.emptyListLabel()->isVisible(), 5000);
    page.toggleIgnored(heat, true);
    ASSERT_TRUE(settled(page));
    page.toggleIgnored(up, true);
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(page.emptyListLabel()->isVisible());
    EXPECT_EQ(page.emptyListLabel()->text(), QStringLiteral("Nothing to list."));

    QToolButton* taller = nullptr;
    for (auto* b : page.findChildren<QToolButton*>(QStringLiteral("organize-list-size")))
        if (b->isVisible())
            taller = b;
    ASSERT_NE(taller, nullptr);
    EXPECT_EQ(taller->toolTip(), QStringLiteral("Make the list taller"));
    taller->click();
    EXPECT_TRUE(page.listTaller());
    EXPECT_FALSE(taller->isVisible());
    for (auto* b : page.findChildren<QToolButton*>(QStringLiteral("organize-list-size"))) {
        if (b->isVisible()) {
            EXPECT_EQ(b->toolTip(), QStringLiteral("Make the list shorter"));
        }
    }
}

TEST(OrganisePage, TheDialogAnswersWithThePlanOnMove)
{
    PageWorld w;
    auto* page = new OrganisePage(w.inputs({film(w.t.file(QStringLiteral("in/heat.mkv")), QStringLiteral("Heat"))}));
    auto press = std::make_shared<std::function<void()>>();
    *press = [press] {
        auto* dialog = qobject_cast<ContentDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->primaryButton()->isEnabled())
            dialog->primaryButton()->click();
        else
            QTimer::singleShot(20, *press);
    };
    QTimer::singleShot(0, *press);
    const std::optional<OrganisePlan> plan = test::await(askOrganise(nullptr, page, 300));
    *press = [] {};  // the timer chain ends
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->movedCount(), 1);
}

QMenu* openMenuOf(OrganisePage& page, const QString& path)
{
    auto* more = page.findChild<QToolButton*>(QStringLiteral("organize-row-menu-") + path);
    if (!more)
        return nullptr;
    more->click();
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000))
        return nullptr;
    return menu;
}

QString toTextOf(OrganisePage& page, const QString& fileName)
{
    auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("organise-plan-list"));
    const auto found = tree->findItems(fileName, Qt::MatchExactly, 0);
    return found.isEmpty() ? QString() : found.first()->text(2);
}

TEST(OrganisePage, AGenreLayoutFollowsTheLibrarysGenreFoldersAndTakesTheUsersGenre)
{
    PageWorld w;
    const QString heat = w.t.file(QStringLiteral("Comedy/Heat (1995)/heat.mkv"));
    const QString up = w.t.file(QStringLiteral("in/up.mkv"));
    NamedOrganiseItem heatItem = film(heat, QStringLiteral("Heat"), QStringLiteral("1995"), QStringLiteral("Crime"));
    heatItem.genres = {QStringLiteral("Crime"), QStringLiteral("Comedy")};
    NamedOrganiseItem upItem = film(up, QStringLiteral("Up"), QStringLiteral("2009"), QStringLiteral("Animation"));
    upItem.genres = {QStringLiteral("Animation")};
    OrganisePage page(w.inputs({heatItem, upItem}));
    page.show();
    ASSERT_TRUE(settled(page));
    auto* summary = page.findChild<QLabel*>(QStringLiteral("organize-match-summary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->isVisible()) << "only a genre layout follows the genre folders";

    page.chooseLayout(OrganiseLayout::genre);
    ASSERT_TRUE(settled(page));
    ASSERT_TRUE(page.genreScan());
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(
        summary->text().startsWith(QStringLiteral("Found 1 genre folder, with films in a folder of their own.")));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("organize-genre-order-line"))->text(),
              QStringLiteral("Genre order: the order each film's record lists, preferring a genre that already has a "
                             "folder."));
    EXPECT_NE(page.findChild<KitButton*>(QStringLiteral("organize-genre-order")), nullptr);
    EXPECT_EQ(page.plan()->entries[0].reason, OrganiseReason::alreadyThere) << "Comedy is one of its genres";
    EXPECT_EQ(w.t.rel(page.plan()->entries[1]), QStringLiteral("Animation/Up (2009)/up.mkv"));

    // "Put in genre" offers the film's genres, then the folders found; picking one re-plans.
    QMenu* menu = openMenuOf(page, up);
    ASSERT_NE(menu, nullptr);
    auto* genres = menu->findChild<QMenu*>(QStringLiteral("organize-row-genres"));
    ASSERT_NE(genres, nullptr);
    EXPECT_EQ(genres->title(), QStringLiteral("Put in genre"));
    QStringList offered;
    for (QAction* a : genres->actions())
        offered << a->text();
    EXPECT_EQ(offered, QStringList({"Animation", "Comedy"})) << "no reset entry without a choice";
    genres->findChild<QAction*>(QStringLiteral("organize-row-genre-Comedy"))->trigger();
    menu->close();
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(w.t.rel(page.plan()->entries[1]), QStringLiteral("Comedy/Up (2009)/up.mkv"));
    EXPECT_TRUE(toTextOf(page, QStringLiteral("up.mkv")).endsWith(QStringLiteral(" (your choice)")));
    EXPECT_EQ(OrganiseChoicesStore(w.data.path()).load().genreOverrides.value(up), QStringLiteral("Comedy"));

    menu = openMenuOf(page, up);
    ASSERT_NE(menu, nullptr);
    genres = menu->findChild<QMenu*>(QStringLiteral("organize-row-genres"));
    QAction* reset = genres->findChild<QAction*>(QStringLiteral("organize-row-genre-order"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Use my genre order again"));
    reset->trigger();
    menu->close();
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(w.t.rel(page.plan()->entries[1]), QStringLiteral("Animation/Up (2009)/up.mkv"));
    EXPECT_FALSE(toTextOf(page, QStringLiteral("up.mkv")).endsWith(QStringLiteral(" (your choice)")));

    // "Genre order…" asks for the order; a film goes under the first of its genres the user listed.
    page.findChild<KitButton*>(QStringLiteral("organize-genre-order"))->click();
    ContentDialog* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&ask] { return (ask = qobject_cast<ContentDialog*>(QApplication::activeModalWidget())) != nullptr; }, 5000));
    auto* orderText = ask->findChild<QLineEdit*>(QStringLiteral("organize-genre-order-text"));
    ASSERT_NE(orderText, nullptr);
    EXPECT_TRUE(orderText->text().isEmpty());
    orderText->setText(QStringLiteral(" Crime, , crime "));
    ask->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.choices().genreOrder == QStringList{QStringLiteral("Crime")} &&
                                 OrganiseChoicesStore(w.data.path()).load().genreOrder.size() == 1,
                             5000);
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("organize-genre-order-line"))->text(),
              QStringLiteral("Genre order: Crime."));
    EXPECT_EQ(page.plan()->entries[0].reason, OrganiseReason::alreadyThere) << "a film in one of its genres stays";

    // An ignored row offers no genres.
    page.toggleIgnored(up, true);
    ASSERT_TRUE(settled(page));
    page.findChild<QCheckBox*>(QStringLiteral("organize-show-ignored"))->setChecked(true);
    menu = openMenuOf(page, up);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QMenu*>(QStringLiteral("organize-row-genres")), nullptr);
    menu->close();
}

}  // namespace organise_page_test
