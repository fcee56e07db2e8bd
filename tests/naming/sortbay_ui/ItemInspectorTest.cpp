// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay item inspector offscreen, over a real database: what it shows
// for the selection, its tabs and tab requests, the shared boxes, and the
// actions behind its buttons.
#include "core/ui/NoticeBar.h"
#include "naming/sortbay/InspectorFacts.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "tests/naming/sortbay_ui/SortbayUiSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;
using namespace pel::sortbay_test;

namespace {

struct Inspected {
    std::unique_ptr<SortbayScreen> screen;
    explicit Inspected(ScreenWorld& w)
    {
        await(w.prefs.setBool(QStringLiteral("sortbay_welcome_dismissed"), true));
        w.reload();
        screen = std::make_unique<SortbayScreen>(w.links(), w.player, w.authorizer);
        screen->resize(1280, 720);
        screen->show();
        settle();
    }
    ItemInspector* operator->() const { return screen->inspector(); }
    template <class T>
    T* find(InspectorTab tab, const char* name) const
    {
        QWidget* content = screen->inspector()->tabContent(tab);
        return content ? content->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QPushButton* button(InspectorTab tab, const QString& text) const
    {
        QWidget* content = screen->inspector()->tabContent(tab);
        if (content)
            for (QPushButton* b : content->findChildren<QPushButton*>())
                if (b->text() == text)
                    return b;
        return nullptr;
    }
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

QStringList inspectorNotices(QWidget* screen)
{
    QStringList out;
    if (NoticeOverlay* o = NoticeOverlay::of(screen))
        for (NoticeBar* b : o->bars())
            out.append(b->title());
    return out;
}

}  // namespace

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

    w.state.setCheckedIds(QSet<qint64>{ready, pending, error});
    EXPECT_EQ(s->shows(), ItemInspector::Shows::several);
    BulkSelectionBar* bar = s->bulkBar();
    EXPECT_EQ(bar->heading()->text(), QStringLiteral("3 items selected"));
    EXPECT_FALSE(bar->markReadyButton()->isHidden());
    EXPECT_EQ(bar->markReadyButton()->text(), QStringLiteral("Mark selected as ready (1)"));
    EXPECT_EQ(bar->removeButton()->text(), QStringLiteral("Remove from Sortbay (3)"));
    w.state.setCheckedIds(QSet<qint64>{error, bare});
    EXPECT_TRUE(bar->markReadyButton()->isHidden());
    EXPECT_EQ(bar->removeButton()->text(), QStringLiteral("Remove from Sortbay (2)"));
    EXPECT_EQ(bar->rescanButton()->text(), QStringLiteral("Rescan selection"));

    struct Case {
        qint64 id;
        InspectorTab tab;
    };
    for (const Case& c : {Case{ready, InspectorTab::rename}, Case{dup, InspectorTab::details},
                          Case{review, InspectorTab::match}, Case{unknown, InspectorTab::rename}}) {
        w.state.setCheckedIds(QSet<qint64>{c.id});
        EXPECT_EQ(s->shows(), ItemInspector::Shows::item);
        EXPECT_EQ(s->currentTab(), c.tab) << c.id;
        ASSERT_TRUE(s->tabContent(c.tab));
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
    SortbayFilter f = w.state.filter();
    f.search = QStringLiteral("zzz");
    w.state.setFilter(f);
    EXPECT_EQ(s->shows(), ItemInspector::Shows::nothing);
}

TEST(ItemInspector, TabRequestsForTheShownItemAndForTheNextOne)
{
    ScreenWorld w;
    const qint64 a = w.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Ready");
    const qint64 b = w.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Ready");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    EXPECT_EQ(s->currentTab(), InspectorTab::rename);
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
    EXPECT_EQ(s->shownItemId(), b);
    EXPECT_EQ(s->currentTab(), InspectorTab::details);
    settleUntil([&] { return !w.state.inspectorTabRequest(); });
    EXPECT_FALSE(w.state.inspectorTabRequest());
}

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
    EXPECT_TRUE(now->isEnabled());
    EXPECT_EQ(note->text(), QStringLiteral("Name unchanged"));
    EXPECT_FALSE(note->isHidden());

    box->clear();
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
    const QString saved = nameAsSaved(QStringLiteral("Mine: Cut.mkv"), QStringLiteral(".mkv"));
    EXPECT_EQ(savedAs->text(), QStringLiteral("Will be saved as: ") + saved);

    // A new proposal of the same item leaves the typed text alone.
    {
        MediaItem m = *w.item(a);
        m.newName = QStringLiteral("Alpha (2002).mkv");
        await(w.database->putMediaItem(m));
        w.reload();
    }
    box = s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box");
    EXPECT_EQ(box->text(), QStringLiteral("Mine: Cut.mkv"));

    apply = s.find<QPushButton>(InspectorTab::rename, "inspector-rename-apply");
    apply->click();
    settleUntil([&] { return w.item(a)->customNameApplied; });
    EXPECT_EQ(w.item(a)->newName, saved);
    EXPECT_TRUE(w.item(a)->customNameApplied);
    EXPECT_EQ(w.item(a)->status, QStringLiteral("Review"));
    // The row changes at once, not when the table watch comes round.
    settleUntil([&] { return w.state.visibleItems().first().newName == saved; });
    EXPECT_EQ(w.state.visibleItems().first().newName, saved);
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("Name saved")));
    EXPECT_EQ(s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box")->text(), saved);

    // Untouched, the box follows a new proposal.
    {
        MediaItem m = *w.item(a);
        m.newName = QStringLiteral("Alpha (2003).mkv");
        await(w.database->putMediaItem(m));
        w.reload();
    }
    EXPECT_EQ(s->nameText(), QStringLiteral("Alpha (2003).mkv"));
    s.button(InspectorTab::rename, QStringLiteral("Use proposed name"));
}

TEST(ItemInspector, RenameNowSavesAndRunsTheRenameOfTheItem)
{
    ScreenWorld w;
    w.file("a.mkv");
    const qint64 a = w.addItem("a.mkv", QStringLiteral("Alpha (2001).mkv"), "Movie", "Review");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    s->showInspectorTab(InspectorTab::rename);
    auto* box = s.find<QLineEdit>(InspectorTab::rename, "inspector-rename-box");
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("Typed.mkv"));
    DialogAnswers answers;
    answers.expect(QStringLiteral("Rename files"), DialogAnswers::Primary);
    await(s->renameNowFromEditor());
    EXPECT_TRUE(answers.done());
    EXPECT_TRUE(w.disk().contains(QStringLiteral("Typed.mkv"))) << w.disk().join(u',').toStdString();
}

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
    await(s->saveVersionTag(s->versionTagText()));
    EXPECT_FALSE(w.item(film)->versionTag);
    tag->clear();
    QTest::keyClicks(tag, QStringLiteral(" Director's Cut "));
    s.button(InspectorTab::details, QStringLiteral("Save tag"))->click();
    settleUntil([&] { return w.item(film)->versionTag.has_value(); });
    EXPECT_EQ(w.item(film)->versionTag, QStringLiteral("Director's Cut"));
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
    EXPECT_EQ(season->text(), QStringLiteral("1"));
    season->clear();
    QTest::keyClicks(season, QStringLiteral("x"));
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
    answers.expect(QStringLiteral("Remove from Sortbay?"), DialogAnswers::Close);
    await(s->confirmAndRemoveInspected());
    EXPECT_TRUE(w.item(show));
    answers.expect(QStringLiteral("Remove from Sortbay?"), DialogAnswers::Primary,
                   [](ContentDialog* d) { EXPECT_EQ(d->primaryButton()->text(), QStringLiteral("Remove")); });
    await(s->confirmAndRemoveInspected());
    EXPECT_FALSE(w.item(show));
    EXPECT_EQ(s->shows(), ItemInspector::Shows::nothing);
}

TEST(ItemInspector, MatchTabAndCommands)
{
    ScreenWorld w;
    const qint64 a = w.addItem("Example.Show.S01E02.mkv", QStringLiteral("X.mkv"), "TV", "Review");
    {
        MediaItem m = *w.item(a);
        m.tmdbId = 1399;
        m.tvdbId = 81189;
        m.errorLog = QStringLiteral("lookup failed");
        m.matchDebugLog = QStringLiteral("scored\nWINNER: Example Show");
        m.candidatesJson = QStringLiteral(R"([{"id": 1, "name": "Other"}, {"id": 2, "name": "Example Show"}])");
        await(w.database->putMediaItem(m));
    }
    const qint64 film = w.addItem("film.mkv", QStringLiteral("Film.mkv"), "Movie", "Review");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a});
    ASSERT_EQ(s->currentTab(), InspectorTab::match);
    const QStringList texts = s.texts(InspectorTab::match);
    EXPECT_TRUE(texts.contains(QStringLiteral("lookup failed")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Metadata from TheTVDB")));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Turn on TheTVDB lookups in Settings → General to search for episodes.")));
    QStringList candidates;
    for (QLabel* l : s->tabContent(InspectorTab::match)->findChildren<QLabel*>(QStringLiteral("candidate")))
        candidates.append(l->text());
    EXPECT_EQ(candidates, (QStringList{"Current match (ID: 81189)", "Example Show", "Other"}));
    auto* header = s.find<QAbstractButton>(InspectorTab::match, "matchLogHeader");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), QStringLiteral("Match found (high score)"));

    // Commands: the compare label and the overflow entries follow the item.
    EXPECT_EQ(s->commandButtons()[2]->text(), QStringLiteral("Compare…"));
    EXPECT_EQ(s->moreEntries(), QStringList{"View on TMDB"});
    s->commandButtons()[0]->click();
    EXPECT_EQ(w.player.previews, 1);
    w.state.setCheckedIds(QSet<qint64>{film});
    EXPECT_TRUE(s->moreEntries().isEmpty());
    EXPECT_TRUE(s->moreButton()->isHidden());
}

TEST(ItemInspector, BulkBarMarksReady)
{
    ScreenWorld w;
    const qint64 a = w.addItem("a.mkv", QStringLiteral("A.mkv"), "Movie", "Review");
    const qint64 b = w.addItem("b.mkv", QStringLiteral("B.mkv"), "Movie", "Pending");
    Inspected s(w);
    w.state.setCheckedIds(QSet<qint64>{a, b});
    s->bulkBar()->markReadyButton()->click();
    settleUntil([&] { return w.item(a)->status == QLatin1String("Ready"); });
    EXPECT_EQ(w.item(a)->status, QStringLiteral("Ready"));
    EXPECT_EQ(w.item(b)->status, QStringLiteral("Ready"));
    settleUntil([&] { return inspectorNotices(s.screen.get()).contains(QStringLiteral("Marked as ready")); });
    EXPECT_TRUE(inspectorNotices(s.screen.get()).contains(QStringLiteral("Marked as ready")));
}
