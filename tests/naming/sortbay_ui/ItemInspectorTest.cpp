// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay item inspector offscreen, over a real database: what it shows
// for the selection, its tabs and tab requests, the shared boxes, and the
// actions behind its buttons.
#include "core/settings/PreferenceKey.h"
#include "core/ui/AppNotice.h"
#include "core/ui/NoticeBar.h"
#include "naming/sortbay/InspectorFacts.h"
#include "core/types/PelError.h"
#include "naming/sortbay/ui/AnalysisResultCard.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/RelatedFilesDialog.h"
#include "naming/sortbay/ui/ShowMappingSearchPane.h"
#include "tests/naming/sortbay_ui/SortbayUiSupport.h"
#include "tests/support/GTestWaits.h"

#include "library/identify/ManualSearch.h"

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QFontMetrics>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using namespace pel::sortbay_test;

namespace {

// Builds the whole screen over a prepared world and gives short access to its inspector. Rows have
// to be added to the world before this is constructed, as the constructor reloads the list once.
struct Inspected {
    std::unique_ptr<SortbayScreen> screen;
    explicit Inspected(ScreenWorld& w)
    {
        // Stored ahead of building the screen, so the screen starts with the welcome already
        // dismissed and with the rows from the reload.
        await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
        w.reload();
        screen = std::make_unique<SortbayScreen>(w.links(), w.player, w.authorizer, w.exits);
        screen->resize(1280, 720);
        screen->show();
        settle();
    }
    // The arrow goes to the inspector, while the dot reaches the helpers of this struct. The
    // inspector is asked for at each use and not kept.
    ItemInspector* operator->() const { return screen->inspector(); }
    // Finds a widget by object name inside one tab. Gives null when that tab has not been built or
    // holds no such widget, and tests rely on both answers. The pointer belongs to the tab's
    // present content, so tests ask again after a change that may rebuild it.
    template <class T>
    T* find(InspectorTab tab, const char* name) const
    {
        QWidget* content = screen->inspector()->tabContent(tab);
        return content ? content->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Matches the full button text and returns the first hit, or null. Used for buttons that are
    // told apart by their label.
    QPushButton* button(InspectorTab tab, const QString& text) const
    {
        QWidget* content = screen->inspector()->tabContent(tab);
        if (content)
            for (QPushButton* b : content->findChildren<QPushButton*>())
                if (b->text() == text)
                    return b;
        return nullptr;
    }
    // Collects the labels a user would see if the tab were on screen. Visibility is judged
    // relative to the tab's content, so labels hidden on purpose are left out even when the tab
    // itself is not showing.
    QStringList texts(InspectorTab tab) const
    {
        QStringList out;
        if (QWidget* content = screen->inspector()->tabContent(tab))
            for (QLabel* l : content->findChildren<QLabel*>())
                if (l->isVisibleTo(content))
                    out.append(l->text());
        return out;
    }
};

// Titles of the notices now open over the screen. The list is empty when there is no overlay, so a
// missing notice fails in the check that looks for its title and not here.
QStringList inspectorNotices(QWidget* screen)
{
    QStringList out;
    if (NoticeOverlay* o = NoticeOverlay::of(screen))
        for (NoticeBar* b : o->bars())
            out.append(b->title());
    return out;
}

}  // namespace

// Goes through the three things the inspector can show: nothing, the bar for several items, and
// one item on a tab chosen by its state.
TEST(ItemInspector, ShowsNothingSeveralOrOneItemOnItsFirstTab)
{
    ScreenWorld w;
    const qint64 ready = w.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Ready");
    const qint64 pending = w.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Pending");
    const qint64 error = w.addItem("c.mkv", std::nullopt, "Movie", "Error");
    const qint64 bare = w.addItem("d.mkv", std::nullopt, "Movie", "Pending");
    const qint64 dup = w.addItem("e.mkv", std::nullopt, "Movie", "Duplicate");
    const qint64 review = w.addItem("f.mkv", QStringLiteral("F.mkv"), "TV", "Review");
    const qint64 unknown = w.addItem("g.mkv", std::nullopt, "Unknown", "Review");
    Inspected s(w);
    EXPECT_EQ(s->shows(), ItemInspector::Shows::nothing);
    EXPECT_EQ(s->messageLabel()->text(), QStringLiteral("Select an item to view details"));

    // Three items are ticked but one can be marked. a.mkv is already Ready and c.mkv has no new
    // name, which leaves b.mkv, Pending with a name.
    w.state.setCheckedIds(QSet<qint64>{ready, pending, error});
    EXPECT_EQ(s->shows(), ItemInspector::Shows::several);
    BulkSelectionBar* bar = s->bulkBar();
    EXPECT_EQ(bar->heading()->text(), QStringLiteral("3 items selected"));
    EXPECT_FALSE(bar->markReadyButton()->isHidden());
    EXPECT_EQ(bar->markReadyButton()->text(), QStringLiteral("Mark selected as ready (1)"));
    EXPECT_EQ(bar->removeButton()->text(), QStringLiteral("Remove from Sortbay (3)"));
    // Neither item has a new name, so the button goes away instead of showing a count of 0,
    // although d.mkv is Pending like b.mkv above.
    w.state.setCheckedIds(QSet<qint64>{error, bare});
    EXPECT_TRUE(bar->markReadyButton()->isHidden());
    EXPECT_EQ(bar->removeButton()->text(), QStringLiteral("Remove from Sortbay (2)"));
    EXPECT_EQ(bar->rescanButton()->text(), QStringLiteral("Rescan selection"));

    struct Case {
        qint64 id;
        InspectorTab tab;
    };
    // The first tab depends on the item: Ready opens Rename, Duplicate opens Details, a TV item in
    // Review opens Match, and an item of Unknown type in Review opens Rename.
    for (const Case& c : {Case{ready, InspectorTab::rename}, Case{dup, InspectorTab::details},
                          Case{review, InspectorTab::match}, Case{unknown, InspectorTab::rename}}) {
        w.state.setCheckedIds(QSet<qint64>{c.id});
        EXPECT_EQ(s->shows(), ItemInspector::Shows::item);
        EXPECT_EQ(s->currentTab(), c.tab) << c.id;
        ASSERT_TRUE(s->tabContent(c.tab));
        // The object name carries the tab and the item's id, so content left over from the item
        // shown before would not pass.
        EXPECT_EQ(s->tabContent(c.tab)->objectName(), QStringLiteral("inspector-%1-%2")
                                                          .arg(c.tab == InspectorTab::rename    ? "rename"
                                                               : c.tab == InspectorTab::details ? "details"
                                                                                                : "match")
                                                          .arg(c.id));
        EXPECT_TRUE(s->tabButton(c.tab)->isChecked());
        // Tabs never opened are never built.
        EXPECT_FALSE(s->tabContent(InspectorTab::tracks));
    }

    // A tick the filter hides is no selection.
    w.state.setCheckedIds(QSet<qint64>{ready});
    // The tick itself stays. The search text "zzz" matches no row, so the inspector has to go by
    // what is both ticked and visible.
    SortbayFilter f = w.state.filter();
    f.search = QStringLiteral("zzz");
    w.state.setFilter(f);
    EXPECT_EQ(s->shows(), ItemInspector::Shows::nothing);
}

// A request names an item and a tab. It is carried out once and then cleared, so that it does not
// decide the tab of a later selection.
TEST(ItemInspector, TabRequestsForTheShownItemAndForTheNextOne)
{
    ScreenWorld w;
    const qint64 a = w.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Ready");
    const qint64 b = w.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Ready");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    EXPECT_EQ(s->currentTab(), InspectorTab::rename);
    // Kept to compare pointers after switching away and back: the same address shows that the tab
    // was not built again.
    QWidget* renameContent = s->tabContent(InspectorTab::rename);
    // The shown item: switched at once, the request cleared.
    w.state.setInspectorTabRequest(InspectorTabRequest{a, InspectorTab::match});
    EXPECT_EQ(s->currentTab(), InspectorTab::match);
    EXPECT_FALSE(w.state.inspectorTabRequest());
    // Switching back keeps the built tab.
    s->tabButton(InspectorTab::rename)->click();
    EXPECT_EQ(s->tabContent(InspectorTab::rename), renameContent);

    // The row menu's request for another item opens that tab instead of the default.
    w.state.openInspectorOn(b, InspectorTab::details);
    // Selection and tab come from the same call. A Ready film would open on Rename by itself, so
    // Details can only stem from the request.
    EXPECT_EQ(s->shownItemId(), b);
    EXPECT_EQ(s->currentTab(), InspectorTab::details);
    // For a newly shown item the request is cleared a little later, so the test lets the event
    // loop run first.
    settleUntil([&] { return !w.state.inspectorTabRequest(); });
    EXPECT_FALSE(w.state.inspectorTabRequest());
}

// Follows the name box through its states: unchanged, emptied, typed, saved, and then following
// proposals again. Text the user typed must survive a reload, while text nobody touched must not
// hold on to an old proposal.
TEST(ItemInspector, RenameTabTypedNamesApplyAndFollowProposals)
{
    ScreenWorld w;
    const qint64 a = w.addItem("a.mkv", QStringLiteral("Alpha (2001).mkv"), "Movie", "Review");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    s->showInspectorTab(InspectorTab::rename);
    auto* box = s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box");
    auto* apply = s.find<QPushButton>(InspectorTab::rename, "inspector-rename-apply");
    auto* now = s.find<QPushButton>(InspectorTab::rename, "inspector-rename-now");
    auto* note = s.find<QLabel>(InspectorTab::rename, "unchangedNote");
    auto* savedAs = s.find<QLabel>(InspectorTab::rename, "savedAs");
    ASSERT_TRUE(box && apply && now && note && savedAs);
    EXPECT_EQ(box->text(), QStringLiteral("Alpha (2001).mkv"));
    EXPECT_FALSE(apply->isEnabled());
    // Applying needs a changed name, but renaming now works with the proposal as it stands.
    EXPECT_TRUE(now->isEnabled());
    EXPECT_EQ(note->text(), QStringLiteral("Name unchanged"));
    EXPECT_FALSE(note->isHidden());

    box->clear();
    // Changing the text from code sends no textEdited signal, as Qt reserves it for the user's
    // edits. The key press makes a real edit, and the signal sent by hand after clearing reports
    // the empty text.
    QTest::keyClick(box, Qt::Key_Space);
    box->clear();
    emit box->textEdited(QString());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(now->isEnabled());
    EXPECT_EQ(note->text(), QStringLiteral("Type a name first"));

    QTest::keyClicks(box, QStringLiteral("Mine: Cut.mkv"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(note->isHidden());
    EXPECT_FALSE(savedAs->isHidden());
    // The colon makes the typed name differ from the one that can be saved, so the preview line
    // appears. The expected text comes from the same function and is not spelled out here.
    const QString saved = nameAsSaved(QStringLiteral("Mine: Cut.mkv"), QStringLiteral(".mkv"));
    EXPECT_EQ(savedAs->text(), QStringLiteral("Will be saved as: ") + saved);

    // A new proposal of the same item leaves the typed text alone.
    {
        // A changed copy of the row is stored and the list reloaded, as if a later pass had
        // proposed another name.
        MediaItem m = *w.item(a);
        m.newName = QStringLiteral("Alpha (2002).mkv");
        await(w.database->putMediaItem(m));
        w.reload();
    }
    // Looked up again, because the reload may have replaced the tab's widgets.
    box = s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box");
    EXPECT_EQ(box->text(), QStringLiteral("Mine: Cut.mkv"));

    apply = s.find<QPushButton>(InspectorTab::rename, "inspector-rename-apply");
    apply->click();
    // The click only starts the save; the row is checked once the event loop has finished it.
    settleUntil([&] { return w.item(a)->customNameApplied; });
    EXPECT_EQ(w.item(a)->newName, saved);
    EXPECT_TRUE(w.item(a)->customNameApplied);
    // Saving a name does not settle the item: it stays in Review.
    EXPECT_EQ(w.item(a)->status, QStringLiteral("Review"));
    // The row changes at once, not when the table watch comes round.
    settleUntil([&] { return w.state.visibleItems().first().newName == saved; });
    EXPECT_EQ(w.state.visibleItems().first().newName, saved);
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("Name saved")));
    EXPECT_EQ(s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box")->text(), saved);

    // Untouched, the box follows a new proposal.
    {
        // The save above made the box equal to the stored name, so it counts as untouched and may
        // take up the next proposal.
        MediaItem m = *w.item(a);
        m.newName = QStringLiteral("Alpha (2003).mkv");
        await(w.database->putMediaItem(m));
        w.reload();
    }
    EXPECT_EQ(s->nameText(), QStringLiteral("Alpha (2003).mkv"));
    s.button(InspectorTab::rename, QStringLiteral("Use proposed name"));
}

// The typed name is not applied beforehand: renaming from the editor has to save it first and then
// rename the file under it.
TEST(ItemInspector, RenameNowSavesAndRunsTheRenameOfTheItem)
{
    ScreenWorld w;
    // A real file is needed, since the result is read from the disk.
    w.file("a.mkv");
    const qint64 a = w.addItem("a.mkv", QStringLiteral("Alpha (2001).mkv"), "Movie", "Review");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    s->showInspectorTab(InspectorTab::rename);
    auto* box = s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box");
    // Selects the proposal so that the typed name replaces it and is not added to it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("Typed.mkv"));
    DialogAnswers answers;
    // Set up before the call, because the dialog opens while the call is being awaited and would
    // otherwise stay open without an answer.
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary);
    await(s->renameNowFromEditor());
    EXPECT_TRUE(answers.done());
    EXPECT_TRUE(w.disk().contains(QStringLiteral("Typed.mkv"))) << w.disk().join(u',').toStdString();
}

// Compares a film, where season and episode do not apply, with an episode that has no show yet.
// Both open on Details because of their status, Duplicate and Version Conflict. The version tag,
// name filling and removal are tried along the way.
TEST(ItemInspector, DetailsTabForFilmsAndShowsAndItsActions)
{
    ScreenWorld w;
    const qint64 film = w.addItem("film.mkv", QStringLiteral("Film.mkv"), "Movie", "Duplicate");
    const qint64 show = w.addItem("Example.Show.S02E03.mkv", std::nullopt, "TV", "Version Conflict");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{film});
    ASSERT_EQ(s->currentTab(), InspectorTab::details);
    EXPECT_FALSE(s.find<QLineEdit>(InspectorTab::details, "seasonBox"));
    QStringList texts = s.texts(InspectorTab::details);
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Season and episode apply to TV items only. Choose \"Treat as TV\" on "
                                      "the Match tab to use them.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Only TV items can be applied to related files.")));
    EXPECT_FALSE(s.find<QPushButton>(InspectorTab::details, "applyRelated")->isEnabled());
    EXPECT_FALSE(texts.contains(QStringLiteral("Version conflict")));
    EXPECT_FALSE(s.find<QWidget>(InspectorTab::details, "clearVersionTag"));

    // A tag of blanks stores none; a real one shows the clear icon.
    auto* tag = s.find<QLineEdit>(InspectorTab::details, "versionTagBox");
    QTest::keyClicks(tag, QStringLiteral("   "));
    // Awaited directly, so that a tag still missing afterwards means it was dropped and not that
    // the save was still running.
    await(s->saveVersionTag(s->versionTagText()));
    EXPECT_FALSE(w.item(film)->versionTag);
    tag->clear();
    // Blanks at both ends are cut off before storing, and the apostrophe stays.
    QTest::keyClicks(tag, QStringLiteral(" Director's Cut "));
    s.button(InspectorTab::details, QStringLiteral("Save tag"))->click();
    settleUntil([&] { return w.item(film)->versionTag.has_value(); });
    EXPECT_EQ(w.item(film)->versionTag, QStringLiteral("Director's Cut"));
    // The clear icon belongs to a stored tag, so it is looked up after the reload that brings the
    // saved row into the view.
    w.reload();
    auto* clear = s.find<QAbstractButton>(InspectorTab::details, "clearVersionTag");
    ASSERT_TRUE(clear);
    clear->click();
    settleUntil([&] { return !w.item(film)->versionTag.has_value(); });
    EXPECT_FALSE(w.item(film)->versionTag);

    // An episode without a show: boxes, and a letter in a box counts as 1.
    w.state.setCheckedIds(QSet<qint64>{show});
    ASSERT_EQ(s->currentTab(), InspectorTab::details);
    texts = s.texts(InspectorTab::details);
    EXPECT_TRUE(texts.contains(QStringLiteral("Version conflict")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Match this file to a show on the Match tab first.")));
    auto* season = s.find<QLineEdit>(InspectorTab::details, "seasonBox");
    ASSERT_TRUE(season);
    // The row has no season, and the box then shows 1. The 2 in the file name is not used for it.
    EXPECT_EQ(season->text(), QStringLiteral("1"));
    season->clear();
    QTest::keyClicks(season, QStringLiteral("x"));
    // The "x" cannot be read as a number and counts as 1, and the episode box was left alone. The
    // name therefore gets S01E01, although the file name says S02E03.
    s.button(InspectorTab::details, QStringLiteral("Fill name from S/E"))->click();
    EXPECT_EQ(s->currentTab(), InspectorTab::rename);
    const QString box = s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box")->text();
    EXPECT_TRUE(box.contains(QLatin1String("S01E01"))) << box.toStdString();
    // Nothing typed is stored.
    EXPECT_FALSE(w.item(show)->newName);
    EXPECT_FALSE(w.item(show)->season);
    // The boxes keep their text across tabs.
    s->showInspectorTab(InspectorTab::details);
    EXPECT_EQ(s.find<QLineEdit>(InspectorTab::details, "seasonBox")->text(), QStringLiteral("x"));

    // Removing asks first and leaves the file alone.
    DialogAnswers answers;
    // Closing the dialog refuses the removal, so the item must still be there.
    answers.expect(QStringLiteral("Remove from Sortbay?"), DialogAnswers::Close);
    await(s->confirmAndRemoveInspected());
    EXPECT_TRUE(w.item(show));
    // The callback looks at the open dialog before it is answered, the one moment at which its
    // button text can be read.
    answers.expect(QStringLiteral("Remove from Sortbay?"), DialogAnswers::Primary,
                   [](ContentDialog* d) { EXPECT_EQ(d->primaryButton()->text(), QStringLiteral("Remove")); });
    await(s->confirmAndRemoveInspected());
    EXPECT_FALSE(w.item(show));
    // The removed row was the selection, so the inspector falls back to its empty state.
    EXPECT_EQ(s->shows(), ItemInspector::Shows::nothing);
}

// Gives one episode an error, a match log, two ids and candidates, and checks how the Match tab
// presents them. The film shown last has none of these.
TEST(ItemInspector, MatchTabAndCommands)
{
    ScreenWorld w;
    const qint64 a = w.addItem("Example.Show.S01E02.mkv", QStringLiteral("X.mkv"), "TV", "Review");
    {
        MediaItem m = *w.item(a);
        m.tmdbId = 1399;
        m.tvdbId = 81189;
        m.errorLog = QStringLiteral("lookup failed");
        // The name after WINNER is the one the version list marks with a star, and it also decides
        // the heading of the log.
        m.matchDebugLog = QStringLiteral("scored\nWINNER: Example Show");
        m.candidatesJson = QStringLiteral(R"([{"id": 1, "name": "Other"}, {"id": 2, "name": "Example Show"}])");
        await(w.database->putMediaItem(m));
    }
    const qint64 film = w.addItem("film.mkv", QStringLiteral("Film.mkv"), "Movie", "Review");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    ASSERT_EQ(s->currentTab(), InspectorTab::match);
    const QStringList texts = s.texts(InspectorTab::match);
    auto* lastError = s.find<CopyableErrorText>(InspectorTab::match, "lastError");
    ASSERT_TRUE(lastError);
    EXPECT_EQ(lastError->text(), QStringLiteral("lookup failed"));
    // The list holds a line for the current match, then the winner, then the rest. Example Show is
    // second in the stored candidates and still comes ahead of Other.
    settle();  // the tab's widgets show once the loop turns
    lastError->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("lookup failed"));
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("Error copied")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Metadata from TheTVDB")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Turn on TheTVDB lookups in Settings → General to search for episodes.")));
    auto* versions = s.find<QComboBox>(InspectorTab::match, "versionList");
    ASSERT_TRUE(versions);
    QStringList candidates;
    for (int i = 0; i < versions->count(); ++i)
        candidates.append(versions->itemText(i));
    EXPECT_EQ(candidates, (QStringList{"Current match (ID: 81189)", "★ Example Show", "Other"}));
    // The TMDB id is the current match, and no candidate carries it.
    EXPECT_EQ(versions->currentIndex(), -1);
    EXPECT_EQ(versions->placeholderText(), QStringLiteral("Select version"));
    auto* header = s.find<QAbstractButton>(InspectorTab::match, "matchLogHeader");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), QStringLiteral("Match found (high score)"));
    auto* logic = s.find<QLabel>(InspectorTab::match, "matchLogicText");
    ASSERT_TRUE(logic);
    EXPECT_TRUE(logic->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Measured, not asked: fontconfig reports some monospace fonts (Noto Sans
    // Mono) as proportional.
    const QFontMetrics metrics(logic->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiiiii")), metrics.horizontalAdvance(QStringLiteral("MMMMMM")));

    // Commands: the compare label and the overflow entries follow the item.
    EXPECT_EQ(s->commandButtons()[2]->text(), QStringLiteral("Compare…"));
    EXPECT_EQ(s->moreEntries(), (QStringList{"View on TMDB", "Analyze content"}));
    s->commandButtons()[0]->click();
    EXPECT_EQ(w.player.previews, 1);
    w.state.setCheckedIds(QSet<qint64>{film});
    // Without ids or a show there is nothing to put in the overflow menu, so its button disappears
    // too.
    EXPECT_TRUE(s->moreEntries().isEmpty());
    EXPECT_TRUE(s->moreButton()->isHidden());
}

// A TV item without show candidates offers the show mapping search in place
// of the list; the show picked there is the one Find episode works with. A film
// without candidates says so instead.
TEST(ItemInspector, MatchTabWithoutCandidatesSearchesForTheShowToMap)
{
    ScreenWorld w;
    const qint64 show = w.addItem("Example.Show.S01E02.mkv", QStringLiteral("X.mkv"), "TV", "Review");
    const qint64 film = w.addItem("film.mkv", QStringLiteral("Film.mkv"), "Movie", "Review");
    // Shared between the test and the search callback, which is copied along with the links; every
    // copy adds to the same list.
    auto asked = std::make_shared<QStringList>();
    // The links are changed before the screen is built from them, which is why this test sets up
    // its own screen and does not use the helper above.
    SortbayScreenLinks links = w.links();
    // Answers with two shows, one with a first air date and one without, to cover both forms of
    // the row text.
    links.findEpisode.search = [asked](QString query, QString kind, std::optional<int>) -> QCoro::Task<QList<Json>> {
        asked->append(query + u'|' + kind);
        co_return QList<Json>{Json::parse(R"j({"id": 81189, "name": "Example Show", "first_air_date": "2011-04-17",
                                              "_tvdbOnly": true})j"),
                              Json::parse(R"j({"id": 7, "name": "Example Show (UK)"})j")};
    };
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.reload();
    SortbayScreen screen(links, w.player, w.authorizer, w.exits);
    screen.resize(1280, 720);
    screen.show();
    settle();
    w.state.setCheckedIds(QSet<qint64>{show});
    ASSERT_EQ(screen.inspector()->currentTab(), InspectorTab::match);
    QWidget* tab = screen.inspector()->tabContent(InspectorTab::match);
    ASSERT_TRUE(tab);
    auto* pane = tab->findChild<ShowMappingSearchPane*>();
    ASSERT_TRUE(pane) << "in place of the versions list";
    EXPECT_FALSE(tab->findChild<QComboBox*>(QStringLiteral("versionList")));
    EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("showMappingIntro"))->text(),
              QStringLiteral("No automated matches. Search for a show to map, then use Find episode below."));
    auto* find = tab->findChild<FindEpisodeSection*>();
    ASSERT_TRUE(find);
    // The pane and the Find episode section share one show name, so typing in either has to reach
    // the other.
    EXPECT_EQ(pane->searchBox()->text(), find->showNameBox()->text()) << "one show name box";
    EXPECT_TRUE(pane->resultList()->isHidden());

    pane->searchBox()->setText(QStringLiteral("  Example Show "));
    // The text is passed on exactly as typed, blanks included. They are removed only for the
    // query, which arrives below as "Example Show".
    EXPECT_EQ(find->showNameBox()->text(), QStringLiteral("  Example Show "));
    QTest::keyClick(pane->searchBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(pane->resultList()->count() == 2, 5000);
    // A list with one entry also proves that the Return key started a single search.
    EXPECT_EQ(*asked, QStringList{QStringLiteral("Example Show|TV")});
    EXPECT_FALSE(pane->resultsHeading()->isHidden());
    // The year is taken from the date: 2011-04-17 gives "(2011)". The second show has no date and
    // is listed by its name alone.
    EXPECT_EQ(pane->resultList()->item(0)->text(), QStringLiteral("Example Show (2011)"));
    EXPECT_EQ(pane->resultList()->item(0)->toolTip(), QStringLiteral("Example Show (2011)"));
    EXPECT_EQ(pane->resultList()->item(1)->text(), QStringLiteral("Example Show (UK)"));
    EXPECT_LE(pane->resultList()->maximumHeight(), 160);

    // Choosing a row passes the show on to Find episode and empties the list. The box then takes
    // the plain name, without the year or the typed blanks.
    pane->chooseRow(0);
    EXPECT_EQ(find->selectedShowId(), std::optional<qint64>(81189));
    EXPECT_EQ(pane->resultList()->count(), 0);
    EXPECT_TRUE(pane->resultList()->isHidden());
    EXPECT_EQ(pane->searchBox()->text(), QStringLiteral("Example Show"));

    w.state.setCheckedIds(QSet<qint64>{film});
    QWidget* filmTab = screen.inspector()->tabContent(InspectorTab::match);
    ASSERT_TRUE(filmTab);
    EXPECT_FALSE(filmTab->findChild<ShowMappingSearchPane*>());
    // The sentence is matched by its beginning among all labels of the tab, hidden ones included.
    bool said = false;
    for (QLabel* l : filmTab->findChildren<QLabel*>())
        said = said || l->text().startsWith(QStringLiteral("No matches were found for this title."));
    EXPECT_TRUE(said);
}

// The sentence the last manual search left stands in for an empty result
// list, and only while no search runs.
TEST(ItemInspector, ShowMappingSearchShowsTheLastSearchNoticeInPlaceOfNoResults)
{
    ScreenWorld w;
    const qint64 show = w.addItem("Example.Show.S01E02.mkv", QStringLiteral("X.mkv"), "TV", "Review");
    ManualSearchMessage message;
    message.set(QStringLiteral("Offline mode is on, so online search is unavailable."));
    // Holds the search open: the callback waits for this action, so the test decides when a search
    // ends and can look at the pane while it runs.
    QAction gate;
    // Holds what the next search returns. It is empty for the first search and gets one show
    // before the second.
    auto found = std::make_shared<QList<Json>>();
    SortbayScreenLinks links = w.links();
    links.findEpisode.searchMessage = &message;
    links.findEpisode.search = [&message, &gate, found](QString, QString,
                                                        std::optional<int>) -> QCoro::Task<QList<Json>> {
        // The search drops the old sentence as it starts and leaves a new one only if it found
        // nothing.
        message.set(std::nullopt);
        co_await qCoro(&gate, &QAction::triggered);
        if (found->isEmpty())
            message.set(QStringLiteral("Search failed. Check your connection and try again."));
        co_return *found;
    };
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.reload();
    SortbayScreen screen(links, w.player, w.authorizer, w.exits);
    screen.resize(1280, 720);
    screen.show();
    settle();
    w.state.setCheckedIds(QSet<qint64>{show});
    QWidget* tab = screen.inspector()->tabContent(InspectorTab::match);
    ASSERT_TRUE(tab);
    auto* pane = tab->findChild<ShowMappingSearchPane*>();
    ASSERT_TRUE(pane);
    QLabel* notice = pane->noticeLabel();
    EXPECT_FALSE(notice->isHidden()) << "the sentence an earlier search left";
    EXPECT_EQ(notice->text(), QStringLiteral("Offline mode is on, so online search is unavailable."));
    // Size 11 beside the intro's 12, whatever scale the inspector draws at.
    const QLabel* intro = tab->findChild<QLabel*>(QStringLiteral("showMappingIntro"));
    // Comparing the two sizes as a ratio cancels the drawing scale: 11 divided by 12 is about
    // 0.917 at any scale.
    EXPECT_NEAR(notice->font().pointSizeF() / intro->font().pointSizeF(), 11.0 / 12.0, 1e-6);

    pane->searchBox()->setText(QStringLiteral("Nothing Like It"));
    pane->search();
    // The gate may be opened only after the search has started. A signal sent before the callback
    // waits for it would be lost, and the search would not end.
    QTRY_VERIFY_WITH_TIMEOUT(pane->state().searching(), 5000);
    EXPECT_TRUE(notice->isHidden()) << "not while the search runs";
    gate.trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!pane->state().searching(), 5000);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), QStringLiteral("Search failed. Check your connection and try again."));
    EXPECT_TRUE(pane->resultList()->isHidden());

    *found = {Json::parse(R"j({"id": 7, "name": "Example Show"})j")};
    pane->search();
    QTRY_VERIFY_WITH_TIMEOUT(pane->state().searching(), 5000);
    // Set after the search has cleared the old sentence, and not cleared again since a show is
    // found. A sentence is therefore present when the results arrive, and only the filled list can
    // be what hides it.
    message.set(QStringLiteral("A sentence left while results are listed."));
    gate.trigger();
    QTRY_VERIFY_WITH_TIMEOUT(pane->resultList()->count() == 1, 5000);
    EXPECT_TRUE(notice->isHidden()) << "results take its place";

    pane->chooseRow(0);
    EXPECT_FALSE(notice->isHidden()) << "the list emptied by a choice shows the sentence again";
    // The pane follows the message itself: clearing it hides the label without another search.
    message.set(std::nullopt);
    EXPECT_TRUE(notice->isHidden());
}

// The button and its explanation depend on whether the item is in conflict with an existing file,
// the note on whether its content hash is known. Three items cover these combinations.
TEST(ItemInspector, TracksTabShowsTheFilesTracksAndTheComparisonThatFits)
{
    ScreenWorld w;
    QStringList listed;
    // Stands where the track view is built and notes each path it is asked for, which lets the
    // test count how often a file is read.
    w.trackList = [&listed](QString path) -> QWidget* {
        listed << path;
        return new QLabel(QStringLiteral("A1 AAC 2.0"));
    };
    const qint64 clash = w.addItem("Fargo.S01E01.mkv", QStringLiteral("Fargo - S01E01.mkv"), "TV", "Conflict");
    const qint64 hashed = w.addItem("Alpha.mkv", QStringLiteral("Alpha.mkv"), "Movie", "Ready");
    {
        // Only this row gets a hash, so it alone may show the note about known content.
        MediaItem m = *w.item(hashed);
        m.fileHash = QStringLiteral("abc");
        await(w.database->putMediaItem(m));
    }
    const qint64 plain = w.addItem("Beta.mkv", QStringLiteral("Beta.mkv"), "Movie", "Review");
    Inspected s(w);
    struct Case {
        qint64 id;
        const char* button;
        const char* explanation;
        const char* hashNote;
    };
    const Case cases[] = {
        {clash, "Compare existing",
         "A file already exists at the destination. See both side by side before deciding which to keep.",
         "The content hash has not been computed yet, so exact duplicates are found by name until it is."},
        {hashed, "Compare with…",
         "Side-by-side comparison with another file in the list to check quality or find duplicates.",
         "Content hash known — exact duplicates are listed first."},
        {plain, "Compare with…",
         "Side-by-side comparison with another file in the list to check quality or find duplicates.",
         "The content hash has not been computed yet, so exact duplicates are found by name until it is."},
    };
    for (const Case& c : cases) {
        w.state.setCheckedIds(QSet<qint64>{c.id});
        // Selecting another item goes back to that item's own first tab, so Tracks has to be
        // opened in every round.
        s->tabButton(InspectorTab::tracks)->click();
        ASSERT_EQ(s->currentTab(), InspectorTab::tracks);
        const QStringList texts = s.texts(InspectorTab::tracks);
        EXPECT_TRUE(texts.contains(QStringLiteral("Audio & subtitle tracks")));
        EXPECT_TRUE(texts.contains(QStringLiteral("A1 AAC 2.0"))) << c.id;
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.explanation))) << c.id;
        EXPECT_EQ(s.find<QLabel>(InspectorTab::tracks, "hashNote")->text(), QString::fromUtf8(c.hashNote));
        EXPECT_EQ(s.find<QPushButton>(InspectorTab::tracks, "compareButton")->text(), QString::fromUtf8(c.button));
        // The last path asked for belongs to the shown item, so the tracks are not those of the
        // item before.
        EXPECT_EQ(listed.last(), w.item(c.id)->originalPath);
    }
    // Opening the tab again for the shown item reads nothing anew.
    const qsizetype reads = listed.size();
    s->tabButton(InspectorTab::tracks)->click();
    EXPECT_EQ(listed.size(), reads);
    // The conflict's button reaches the screen's comparison with the destination, here missing.
    w.state.setCheckedIds(QSet<qint64>{clash});
    s->tabButton(InspectorTab::tracks)->click();
    s.find<QPushButton>(InspectorTab::tracks, "compareButton")->click();
    settle();
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("File not found")));
}

// Takes the card from its offer through a failed comparison, a successful one and its dismissal.
// The measuring function is replaced, so the outcome depends only on the path and the failing
// switch.
TEST(ItemInspector, VersionConflictCardComparesQualityAndDismisses)
{
    ScreenWorld w;
    int measured = 0;
    bool failing = true;
    w.quality.measure = [&](QString path) -> QCoro::Task<QualityAnalysisResult> {
        // Counted before the possible failure, so a measurement that throws is included in the
        // totals below.
        ++measured;
        if (failing)
            throw PelError(QStringLiteral("probe stopped"));
        QualityAnalysisResult r = QualityAnalysisResult::bare(path);
        // The queued file ends in 2160p.mkv and the name at its destination does not. That is how
        // the two sides get different heights.
        const bool mine = path.endsWith(QLatin1String("2160p.mkv"));
        r.height = mine ? 2160 : 1080;
        r.resolution = mine ? QStringLiteral("4K") : QStringLiteral("1080p");
        r.videoCodec = QStringLiteral("hevc");
        r.bitrateKbps = 2500;
        co_return r;
    };
    const qint64 named =
        w.addItem("in/Show.S01E01.2160p.mkv", QStringLiteral("Show - S01E01.mkv"), "TV", "Version Conflict");
    // Without a new name there is no destination path, and so no second file to measure.
    const qint64 unnamed = w.addItem("in/Show.S01E02.mkv", std::nullopt, "TV", "Version Conflict");
    Inspected s(w);

    // No name yet: nothing to compare against.
    w.state.setCheckedIds(QSet<qint64>{unnamed});
    auto* card = s.find<VersionConflictCard>(InspectorTab::details, "versionConflictCard");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->compareButton()->isEnabled());
    EXPECT_TRUE(s.texts(InspectorTab::details)
                    .contains(QStringLiteral("No destination path is known for this file yet, so there is nothing "
                                             "to compare against.")));

    w.state.setCheckedIds(QSet<qint64>{named});
    // The other item has a card of its own, so the earlier pointer is not used again.
    card = s.find<VersionConflictCard>(InspectorTab::details, "versionConflictCard");
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->compareButton()->isEnabled());
    card->compareButton()->click();
    settleUntil([&] { return !card->errorText().isEmpty(); });
    EXPECT_EQ(card->errorText(), QStringLiteral("Could not compare the two files: probe stopped"));
    auto* shownError = card->findChild<CopyableErrorText*>(QStringLiteral("compareError"));
    ASSERT_TRUE(shownError);
    EXPECT_EQ(shownError->text(), card->errorText());
    // A failure leaves the card on its offer, so the comparison can be started again.
    EXPECT_EQ(card->face(), VersionConflictCard::Face::offer);

    // A later success clears the error and shows both sides.
    failing = false;
    await(card->compareVersionQuality());
    EXPECT_TRUE(card->errorText().isEmpty());
    ASSERT_EQ(card->face(), VersionConflictCard::Face::result);
    QualityCompareCard* result = card->result();
    ASSERT_TRUE(result);
    // Codec and bitrate are equal on both sides, so the height of 2160 against 1080 decides in
    // favour of this file.
    EXPECT_EQ(result->lead(), QualityLead::thisFile);
    EXPECT_EQ(result->verdictLabel()->text(), QStringLiteral("This file is better quality"));
    EXPECT_EQ(result->value(QStringLiteral("Resolution"), 0), QStringLiteral("4K"));
    EXPECT_EQ(result->value(QStringLiteral("Resolution"), 1), QStringLiteral("1080p"));
    EXPECT_EQ(result->value(QStringLiteral("Bitrate"), 1), QStringLiteral("2500 kbps"));
    // No audio was measured, and an unknown value is shown as a question mark.
    EXPECT_EQ(result->value(QStringLiteral("Audio"), 0), QStringLiteral("?"));
    // Two files in the failed attempt and two in the successful one make 4. The second file is
    // thus measured even when the first fails.
    EXPECT_EQ(measured, 4);

    // Dismissed, and compared again: both files are measured anew.
    for (QPushButton* b : result->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Dismiss"))
            b->click();
    // The offer is built again after the dismissal, so the test waits until its button exists.
    settleUntil([&] { return card->compareButton() != nullptr; });
    EXPECT_EQ(card->face(), VersionConflictCard::Face::offer);
    card->compareButton()->click();
    settleUntil([&] { return card->face() == VersionConflictCard::Face::result; });
    // Two more than the 4 before: the earlier results are not reused.
    EXPECT_EQ(measured, 6);
}

// Covers the two choices that settle an item by hand: picking a version for an Ambiguous episode,
// and saying what an Unknown file is. Both must set manualOverride.
TEST(ItemInspector, MatchTabChoicesSettleTheItem)
{
    ScreenWorld w;
    const qint64 show = w.addItem("Example.Show.S01E02.mkv", std::nullopt, "TV", "Ambiguous");
    {
        MediaItem m = *w.item(show);
        m.tvdbId = 81189;
        // One candidate, with an id other than the stored TheTVDB id, so that choosing it visibly
        // changes the match.
        m.candidatesJson = QStringLiteral(R"([{"id": 2, "name": "Example Show", "first_air_date": "2011-04-17"}])");
        await(w.database->putMediaItem(m));
    }
    const qint64 unknown = w.addItem("mystery.mkv", std::nullopt, "Unknown", "Review");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{show});
    ASSERT_EQ(s->currentTab(), InspectorTab::match);
    auto* versions = s.find<QComboBox>(InspectorTab::match, "versionList");
    ASSERT_TRUE(versions);
    // The TheTVDB id is the current match when there is no TMDB id.
    EXPECT_EQ(versions->currentIndex(), 0);
    EXPECT_EQ(versions->itemText(1), QStringLiteral("★ Example Show (2011)"));
    // Typed numbers go with the chosen show.
    s->showInspectorTab(InspectorTab::details);
    auto* episode = s.find<QLineEdit>(InspectorTab::details, "episodeBox");
    episode->clear();
    // Typed on another tab and not saved. It has to travel with the show chosen afterwards.
    QTest::keyClicks(episode, QStringLiteral("7"));
    s->showInspectorTab(InspectorTab::match);
    // Looked up again after the change of tab, in case its content was rebuilt.
    versions = s.find<QComboBox>(InspectorTab::match, "versionList");
    versions->setCurrentIndex(1);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the test sends it itself.
    emit versions->activated(1);
    // The row may be written before the inspector is done with the match, so the wait covers both.
    settleUntil([&] {
        const std::optional<MediaItem> now = w.item(show);
        return now->tmdbId == 2 && now->status == QLatin1String("Pending") && !s->matchBusy();
    });
    const MediaItem matched = *w.item(show);
    EXPECT_EQ(matched.tmdbId, 2);
    // The new match replaces the old one: candidate 2 is stored as the TMDB id, and the earlier
    // TheTVDB id must not stay beside it.
    EXPECT_FALSE(matched.tvdbId);
    // Season 1 comes from the untouched box and episode 7 from the typed one, not from the E02 in
    // the file name.
    EXPECT_EQ(matched.season, 1);
    EXPECT_EQ(matched.episode, 7);
    EXPECT_TRUE(matched.manualOverride);
    // Nothing looks items up in this world: the item waits for the next pass.
    EXPECT_EQ(matched.status, QStringLiteral("Pending"));

    w.state.setCheckedIds(QSet<qint64>{unknown});
    s->showInspectorTab(InspectorTab::match);
    EXPECT_TRUE(s.texts(InspectorTab::match).contains(QStringLiteral("Could not tell if this is TV or a movie")));
    // An item of unknown type is first asked for its type, so no version list is built yet.
    EXPECT_FALSE(s.find<QComboBox>(InspectorTab::match, "versionList"));
    s.button(InspectorTab::match, QStringLiteral("Treat as movie"))->click();
    settleUntil([&] { return w.item(unknown)->type == QLatin1String("Movie"); });
    EXPECT_EQ(w.item(unknown)->type, QStringLiteral("Movie"));
    EXPECT_TRUE(w.item(unknown)->manualOverride);
}

// Passes one item's show on to other files of its folder. The dialog's ticks alone decide which
// rows change: a file of the same show that was unticked stays as it was, and a file of another
// series that was ticked is changed.
TEST(ItemInspector, ShowAppliedToRelatedFilesOfTheFolder)
{
    ScreenWorld w;
    const qint64 item =
        w.addItem("dl/Example.Show.S01E01.mkv", QStringLiteral("Example Show - S01E01.mkv"), "TV", "Ready");
    {
        MediaItem m = *w.item(item);
        m.tvdbId = 81189;
        m.candidatesJson = QStringLiteral(R"([{"id": 81189, "name": "Example Show"}])");
        await(w.database->putMediaItem(m));
    }
    const qint64 second = w.addItem("dl/Example.Show.S01E02.mkv", std::nullopt, "TV", "Review");
    const qint64 third = w.addItem("dl/Example.Show.S01E03.mkv", std::nullopt, "TV", "Review");
    const qint64 stranger = w.addItem("dl/Other.Series.S03E01.mkv", std::nullopt, "TV", "Review");
    // Real files of their own content: a related file is checked for being a copy.
    QDir().mkpath(w.library + QStringLiteral("/dl"));
    // Each file contains its own name, so no two have the same content and none is taken for a
    // copy of another.
    for (qint64 id : {item, second, third, stranger}) {
        QFile f(w.item(id)->originalPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(w.item(id)->fileName.toUtf8());
    }
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{item});
    s->showInspectorTab(InspectorTab::details);
    auto* apply = s.find<QPushButton>(InspectorTab::details, "applyRelated");
    ASSERT_TRUE(apply);
    ASSERT_TRUE(apply->isEnabled());

    DialogAnswers answers;
    // The callback runs while the dialog is open, before the primary button answers it, so the
    // ticks it changes are the ones applied.
    answers.expect(QStringLiteral("Apply to related files?"), DialogAnswers::Primary, [&](ContentDialog* d) {
        auto* dialog = qobject_cast<RelatedFilesDialog*>(d);
        ASSERT_TRUE(dialog);
        // The item's own show is ticked at first; the other series is offered unticked.
        EXPECT_EQ(dialog->ticked(), (QSet<qint64>{second, third}));
        EXPECT_EQ(d->primaryButton()->text(), QStringLiteral("Apply to selected (2)"));
        // The first group is the item's own show with two files, both ticked, so one click clears
        // both. With nothing ticked, the button loses its number and cannot be pressed.
        dialog->groupToggles()[0]->click();
        EXPECT_TRUE(dialog->ticked().isEmpty());
        EXPECT_EQ(d->primaryButton()->text(), QStringLiteral("Apply to selected"));
        EXPECT_FALSE(d->primaryButton()->isEnabled());
        // One file from each group makes two in all. The second group holds only this file, so it
        // is now fully ticked and its toggle offers to deselect.
        dialog->tickOf(stranger)->click();
        dialog->tickOf(third)->click();
        EXPECT_EQ(dialog->groupToggles()[1]->text(), QStringLiteral("Deselect all"));
        EXPECT_EQ(d->primaryButton()->text(), QStringLiteral("Apply to selected (2)"));
    });
    apply->click();
    // The busy state is set during the click itself, before the event loop runs again.
    EXPECT_TRUE(s->applyingRelated());
    // Waiting for the third file alone would not do, as the other ticked file may still be
    // unwritten. The end of the busy state covers both.
    settleUntil([&] { return w.item(third)->tvdbId == 81189 && !s->applyingRelated(); });
    for (qint64 id : {third, stranger}) {
        EXPECT_EQ(w.item(id)->tvdbId, 81189) << id;
        EXPECT_TRUE(w.item(id)->manualOverride) << id;
    }
    // Only the show is passed on; season 3 fits this file's own name, S03E01.
    EXPECT_EQ(w.item(stranger)->season, 3);
    // Belongs to the same show, but was unticked in the dialog and so keeps having no match.
    EXPECT_FALSE(w.item(second)->tvdbId);
    EXPECT_EQ(w.item(item)->tvdbId, 81189);
    EXPECT_FALSE(w.item(item)->tmdbId);

    // "Only this file" changes nothing and says so.
    w.state.setCheckedIds(QSet<qint64>{item});
    answers.expect(QStringLiteral("Apply to related files?"), DialogAnswers::Close);
    await(s->applyShowToRelatedFiles());
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("No related files")));
    EXPECT_FALSE(w.item(second)->tvdbId);
    // The busy state has to end on the refused path as well.
    EXPECT_FALSE(s->applyingRelated());
}

// Both items have a new name, and neither is Ready, so one click has to change the two of them.
TEST(ItemInspector, BulkBarMarksReady)
{
    ScreenWorld w;
    const qint64 a = w.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Review");
    const qint64 b = w.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Pending");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a, b});
    s->bulkBar()->markReadyButton()->click();
    // Each file is written on its own; a loaded machine may have saved one only.
    settleUntil(
        [&] { return w.item(a)->status == QLatin1String("Ready") && w.item(b)->status == QLatin1String("Ready"); });
    EXPECT_EQ(w.item(a)->status, QStringLiteral("Ready"));
    EXPECT_EQ(w.item(b)->status, QStringLiteral("Ready"));
    // The notice is waited for separately, because the rows can be Ready before it appears.
    settleUntil([&] { return inspectorNotices(s.screen.get()).contains(QStringLiteral("Marked as ready")); });
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("Marked as ready")));
}

namespace {

// Answers every content analysis with the one result it holds, and counts the asks.
struct FixedContentAnalyser final : QueueContentAnalyser {
    // Left empty, this stands for an analysis that gives no answer.
    std::optional<ContentAnalysisResult> answer;
    int asked = 0;
    // Ignores the item, the settings and the progress callback, so a test controls the outcome
    // through the held answer alone.
    QCoro::Task<std::optional<ContentAnalysisResult>> analyseQueueItemByContent(
        db::MediaItem, ContentAnalysisSettings, std::function<void(const QString&)>) override
    {
        ++asked;
        const std::optional<ContentAnalysisResult> given = answer;
        co_return given;
    }
};

// Always season 2, episode 4. The confidence is the one thing callers vary, as it decides whether
// the answer is believed.
ContentAnalysisResult foundEpisode(double confidence)
{
    ContentAnalysisResult r;
    r.season = 2;
    r.episode = 4;
    r.confidence = confidence;
    r.source = QStringLiteral("subtitle text");
    r.debugLog = QStringLiteral("matched the opening lines");
    return r;
}

}  // namespace

// Runs the analysis three times with different ends: an answer too weak to show, one that is
// rejected and one that is accepted. Only the last may change the stored item.
TEST(ItemInspector, AnalyzeContentShowsTheAnswerAndAcceptsOrDropsIt)
{
    ScreenWorld w;
    FixedContentAnalyser analyser;
    SortbayQueueServices services;
    w.noContent.answer = &analyser;
    w.queue->setServices(services);
    const qint64 a = w.addItem("Example Show/episode.mkv", std::nullopt, "TV", "Review");
    {
        MediaItem m = *w.item(a);
        m.tvdbId = 81189;
        m.candidatesJson = QStringLiteral(R"([{"id": 81189, "name": "Example Show", "_tvdbOnly": true}])");
        await(w.database->putMediaItem(m));
    }
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    ASSERT_EQ(s->shows(), ItemInspector::Shows::item);
    EXPECT_TRUE(s->moreEntries().contains(QStringLiteral("Analyze content")));

    // An answer below the default bar of 0.4 is not believed.
    analyser.answer = foundEpisode(0.3);
    // A confidence of 0.3 lies below the bar of 0.4, so the analyser is asked but no result is
    // kept and no card is built; a notice tells the user instead.
    await(s->identifyEpisodeByContentForItem());
    EXPECT_EQ(analyser.asked, 1);
    EXPECT_FALSE(s->analysing());
    EXPECT_FALSE(s->analysisResult());
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("Could not identify this episode")));
    EXPECT_FALSE(s.find<AnalysisResultCard>(InspectorTab::match, "analysisResultCard"));

    // A believed answer opens the Match tab with the card; Reject only drops it.
    s->showInspectorTab(InspectorTab::details);
    analyser.answer = foundEpisode(0.85);
    await(s->identifyEpisodeByContentForItem());
    EXPECT_EQ(s->currentTab(), InspectorTab::match);
    ASSERT_TRUE(s->analysisResult());
    auto* card = s.find<AnalysisResultCard>(InspectorTab::match, "analysisResultCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->heading()->text(), QStringLiteral("Episode match found"));
    EXPECT_TRUE(s.texts(InspectorTab::match).contains(QStringLiteral("S2E4 \u2014 Confidence: 85%")));
    ASSERT_TRUE(card->acceptButton());
    EXPECT_EQ(card->dropButton()->text(), QStringLiteral("Reject"));
    card->dropButton()->click();
    EXPECT_FALSE(s->analysisResult());
    // The result is dropped at once, but the card widget goes only when the event loop runs, so
    // its absence is waited for.
    ASSERT_TRUE(settleUntil([&] { return !s.find<AnalysisResultCard>(InspectorTab::match, "analysisResultCard"); }));
    EXPECT_EQ(w.item(a)->status, QStringLiteral("Review"));

    // Accepted, the item takes the episode and the card goes.
    await(s->identifyEpisodeByContentForItem());
    card = s.find<AnalysisResultCard>(InspectorTab::match, "analysisResultCard");
    ASSERT_TRUE(card && card->acceptButton());
    card->acceptButton()->click();
    // The episode is stored after the click returns. Season 2 and the Ready status are read once
    // it is there.
    ASSERT_TRUE(settleUntil([&] { return w.item(a)->episode == 4; }));
    EXPECT_EQ(w.item(a)->season, 2);
    EXPECT_EQ(w.item(a)->status, QStringLiteral("Ready"));
    // The row can be written before the inspector lets go of the result, so this is a wait of its
    // own.
    ASSERT_TRUE(settleUntil([&] { return !s->analysisResult(); }));
}

// A high confidence is not enough. With 0.9 but no season or episode, the card has nothing to
// accept and offers only to dismiss it.
TEST(ItemInspector, AnalysisCardWithoutAnEpisodeOnlyDismisses)
{
    ContentAnalysisResult none;
    none.confidence = 0.9;
    none.source = QStringLiteral("audio");
    none.extractedText = QStringLiteral("some words");
    int dropped = 0;
    // The first callback is the accept action. It fails the test if it is ever called.
    AnalysisResultCard card(
        none, [] { FAIL() << "nothing to accept"; }, [&dropped] { ++dropped; });
    EXPECT_EQ(card.heading()->text(), QStringLiteral("No confident match"));
    EXPECT_FALSE(card.acceptButton());
    EXPECT_EQ(card.dropButton()->text(), QStringLiteral("Dismiss"));
    // Each foldable part appears only when there is text for it: extracted words were given, a log
    // was not.
    EXPECT_TRUE(card.findChild<QAbstractButton*>(QStringLiteral("analysisExtractedText")));
    EXPECT_FALSE(card.findChild<QAbstractButton*>(QStringLiteral("analysisLog")));
    card.dropButton()->click();
    EXPECT_EQ(dropped, 1);
    // The percentage is rounded, so 0.456 becomes 46%, and the season that was removed is shown as
    // a question mark.
    ContentAnalysisResult noSeason = foundEpisode(0.456);
    noSeason.season.reset();
    EXPECT_EQ(analysisMatchLine(noSeason), QStringLiteral("S?E4 \u2014 Confidence: 46%"));
}

// Both items name the same destination, but only here.mkv exists at its original place. The folder
// command has to prefer the original path while the file is there and turn to the destination when
// it is not.
TEST(ItemInspector, OpenFolderLooksWhereAMovedFileWent)
{
    ScreenWorld w;
    const QString moved = w.library + QStringLiteral("/Moved/Film.mkv");
    const qint64 gone = w.addItem("gone.mkv", QStringLiteral("Film.mkv"), "Movie", "Ready", moved);
    const qint64 here = w.addItem("here.mkv", QStringLiteral("Here.mkv"), "Movie", "Ready", moved);
    w.file("here.mkv", "video");
    await(BoolPreference("sortbay_welcome_dismissed").store(w.prefs, true));
    w.reload();
    QStringList revealed;
    SortbayScreenLinks links = w.links();
    // Notes the path and answers false, which means that the file manager could not open it. That
    // leads to the notice checked at the end.
    links.revealInFileManager = [&revealed](QString path) -> QCoro::Task<bool> {
        revealed.append(path);
        co_return false;
    };
    SortbayScreen screen(links, w.player, w.authorizer, w.exits);
    screen.resize(1280, 720);
    screen.show();
    settle();
    for (qint64 id : {gone, here}) {
        w.state.setCheckedIds(QSet<qint64>{id});
        screen.inspector()->commandButtons()[1]->click();
        // Each click adds one path. Waiting for 1 and then 2 keeps the calls in order and the
        // selection unchanged until its own call has been made.
        ASSERT_TRUE(settleUntil([&] { return revealed.size() == (id == gone ? 1 : 2); }));
    }
    EXPECT_EQ(revealed, (QStringList{moved, w.library + QStringLiteral("/here.mkv")}));
    // The path that was tried is named when the file manager could not open it.
    EXPECT_TRUE(inspectorNotices(&screen).contains(QStringLiteral("Folder no longer exists")));
}

// Each row but one differs from the case that is named again. One waits as Pending, one has a name
// typed by the user, and the film keeps the name it has.
TEST(ItemInspector, ARuleChangeNamesAgainOnlyTheRuleBuiltNamesWaitingToRename)
{
    ScreenWorld w;
    const qint64 stale = w.addItem("notes.txt", QStringLiteral("Stale.txt"), "Unknown", "Ready");
    const qint64 waiting = w.addItem("other.txt", QStringLiteral("Waiting.txt"), "Unknown", "Pending");
    const qint64 typed = w.addItem("typed.txt", QStringLiteral("Mine.txt"), "Unknown", "Ready");
    {
        MediaItem m = *w.item(typed);
        // Marks the name as the user's own. Its type and status equal those of the stale row, so
        // this flag is what protects it.
        m.customNameApplied = true;
        await(w.database->putMediaItem(m));
    }
    const qint64 video = w.addItem("film.mkv", QStringLiteral("Film.mkv"), "Movie", "Ready");
    // One row changed, the stale one. It loses its proposed name and goes to No Action, while the
    // other three stay as they were.
    EXPECT_EQ(await(w.queue->reapplyNamingRulesToQueue()), 1);
    EXPECT_EQ(w.item(stale)->status, QStringLiteral("No Action"));
    EXPECT_FALSE(w.item(stale)->newName);
    EXPECT_EQ(w.item(waiting)->newName, QStringLiteral("Waiting.txt"));
    EXPECT_EQ(w.item(waiting)->status, QStringLiteral("Pending"));
    EXPECT_EQ(w.item(typed)->newName, QStringLiteral("Mine.txt"));
    EXPECT_EQ(w.item(video)->newName, QStringLiteral("Film.mkv"));
    // Nothing left to change: a second pass saves nothing.
    EXPECT_EQ(await(w.queue->reapplyNamingRulesToQueue()), 0);
}
