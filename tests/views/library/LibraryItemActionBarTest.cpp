// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/LibraryItemActions.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "media/transcode/ShrinkConvertTabChoice.h"

#include "core/ui/NoticeBar.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace pel;
using namespace pel::library_view;

namespace {

// Checks which captions, reasons and callbacks belong to the actions on a library item, from the
// plain list up to the clickable bar. libraryItemActions turns two flags, file missing and track
// list present, into entries. LibraryItemActionBar spreads these over buttons and a further menu,
// and reports to a single function or to a set of LibraryRowCallbacks. The tests record each call
// in a string list and compare the whole list, so a wrong, extra or misplaced call fails. The tab
// index behind shrinkConvertTab() is shared between tests.
TEST(LibraryItemActions, DisabledReasonsFollowTheFileAndTheTrackList)
{
    struct Case {
        bool missing;
        bool tracks;
        QStringList captions;
    };
    // A missing file adds a reason to the four entries that need the file itself, while a missing
    // track list affects "Tracks" alone. Renaming, matching, playlists and removal keep their
    // plain captions in all three cases.
    const QList<Case> cases{
        {false,
         true,
         {"Play", "Open folder", "Rename", "Subtitles", "Shrink & Convert", "Tracks", "Fix match", "Add to playlist",
          "Remove or delete…"}},
        {true,
         true,
         {"Play — the file is missing", "Open folder — the file is missing", "Rename",
          "Subtitles — the file is missing", "Shrink & Convert — the file is missing", "Tracks", "Fix match",
          "Add to playlist", "Remove or delete…"}},
        {false,
         false,
         {"Play", "Open folder", "Rename", "Subtitles", "Shrink & Convert", "Tracks — no track list has been read yet",
          "Fix match", "Add to playlist", "Remove or delete…"}},
    };
    for (const Case& c : cases) {
        QStringList captions;
        for (const LibraryItemActionEntry& e : libraryItemActions(c.missing, c.tracks))
            captions << e.caption();
        EXPECT_EQ(captions, c.captions);
    }
    // An absent track list and text that is not JSON both count as having none.
    EXPECT_FALSE(hasTrackList(std::nullopt));
    EXPECT_FALSE(hasTrackList(QStringLiteral("not json")));
}

TEST(LibraryItemActionBar, ButtonsMenuAndRunning)
{
    QList<LibraryItemAction> ran;
    // The flags come in the same order as in the list function: the file is missing and there is
    // no track list.
    LibraryItemActionBar bar(true, false, [&](LibraryItemAction a) { ran << a; });
    ASSERT_TRUE(bar.button(LibraryItemAction::Rename));
    EXPECT_FALSE(bar.button(LibraryItemAction::Play)->isEnabled());
    EXPECT_EQ(bar.button(LibraryItemAction::Play)->text(), "Play — the file is missing");
    // button() gives a null pointer for an action that sits in the menu, which is how the test
    // tells the two places apart.
    EXPECT_EQ(bar.button(LibraryItemAction::Tracks), nullptr);
    ASSERT_TRUE(bar.moreMenu());
    QStringList menu;
    for (QAction* a : bar.moreMenu()->actions())
        menu << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(menu, (QStringList{"Tracks — no track list has been read yet (off)", "Fix match", "Add to playlist",
                                 "Remove or delete…"}));
    // Renaming stays enabled for a missing file, so this click gets through; a disabled button
    // would ignore it and leave the list short.
    QTest::mouseClick(bar.button(LibraryItemAction::Rename), Qt::LeftButton);
    bar.moreMenu()->actions().last()->trigger();
    EXPECT_EQ(ran, (QList<LibraryItemAction>{LibraryItemAction::Rename, LibraryItemAction::Delete}));

    // Flips both flags on the existing bar. Events are processed before anything is read, so an
    // update that was queued has run by then.
    bar.setItemState(false, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.button(LibraryItemAction::Play)->isEnabled());
    EXPECT_TRUE(bar.moreMenu()->actions().first()->isEnabled());

    // "Remove or delete…" is drawn in red; the other entries in the menu's ink.
    const QList<QAction*> entries = bar.moreMenu()->actions();
    const QColor ink = bar.moreMenu()->styleOptionOf(entries.first()).palette.color(QPalette::Text);
    const QColor deleteInk = bar.moreMenu()->styleOptionOf(entries.last()).palette.color(QPalette::Text);
    EXPECT_TRUE(deleteInk == QColor(0xFF, 0xB0, 0xA6) || deleteInk == QColor(0x96, 0x12, 0x12))
        << deleteInk.name().toStdString();
    EXPECT_NE(ink, deleteInk);
}

// Callbacks that note which one ran, with the optional ones left empty.
LibraryRowCallbacks noting(QStringList& ran)
{
    // Builds one recorder per name. The inner lambda refers to the caller's list and so must not
    // outlive it, while the name is a pointer to a string literal, which lasts for the whole run.
    const auto note = [&ran](const char* what) { return [&ran, what] { ran << QString::fromLatin1(what); }; };
    return LibraryRowCallbacks(note("play"), note("rename"), note("subtitles"), note("shrinkConvert"), note("fixMatch"),
                               note("addToPlaylist"), note("remove"));
}

TEST(LibraryItemActionBar, EachControlRunsItsOwnCallback)
{
    QStringList ran;
    QStringList pages;
    LibraryRowCallbacks c = noting(ran);
    // Pages go to a list of their own, so opening a page can be told apart from the callbacks
    // noted in ran.
    c.showPage = [&](const QString& page) { pages << page; };
    // Returning false plays a folder that could not be opened, which is what produces the notice
    // checked at the end. The path is taken by value, so the coroutine keeps its own copy.
    c.reveal = [&](QString path) -> QCoro::Task<bool> {
        ran << "reveal " + path;
        co_return false;
    };
    QWidget screen;
    // The bar is a child of screen, which deletes it when the test ends.
    auto* bar = new LibraryItemActionBar(false, true, QStringLiteral("/lib/Movies/Heat.mkv"), c, &screen);
    screen.show();
    // The "&" is shown, not taken as a shortcut mark.
    EXPECT_EQ(bar->button(LibraryItemAction::ShrinkConvert)->text(), QStringLiteral("Shrink && Convert"));
    QStringList menu;
    for (QAction* a : bar->moreMenu()->actions())
        menu << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(menu, (QStringList{"Tracks", "Fix match", "Add to playlist", "Remove or delete…"}));

    // Opening the folder must hand over the path given to the bar's constructor; the other three
    // pass nothing.
    const struct {
        LibraryItemAction action;
        QString ran;
    } buttons[] = {
        {LibraryItemAction::Play, "play"},
        {LibraryItemAction::Rename, "rename"},
        {LibraryItemAction::ShrinkConvert, "shrinkConvert"},
        {LibraryItemAction::OpenFolder, "reveal /lib/Movies/Heat.mkv"},
    };
    for (const auto& b : buttons) {
        // Clearing before each click makes the comparison exact, so a button that ran two
        // callbacks would fail.
        ran.clear();
        QTest::mouseClick(bar->button(b.action), Qt::LeftButton);
        EXPECT_EQ(ran, QStringList{b.ran}) << b.ran.toStdString();
    }
    // "Subtitles" opens the file's subtitle entries; generating runs its callback.
    QPushButton* subtitles = bar->button(LibraryItemAction::Subtitles);
    // Without its menu the next lines would dereference a null pointer, so the test stops here if
    // there is none.
    ASSERT_TRUE(subtitles->menu());
    ran.clear();
    subtitles->menu()->actions().first()->trigger();
    EXPECT_EQ(ran, QStringList{"subtitles"});
    ran.clear();
    // Four entries are triggered but only three names appear in ran, because "Tracks" goes through
    // showPage and lands in pages.
    for (QAction* a : bar->moreMenu()->actions())
        a->trigger();
    EXPECT_EQ(ran, (QStringList{"fixMatch", "addToPlaylist", "remove"}));
    EXPECT_EQ(pages, QStringList{"Shrink & Convert"});
    // A folder that could not be opened, and the way to the track list, are said.
    QStringList titles;
    if (NoticeOverlay* overlay = NoticeOverlay::of(&screen))
        for (NoticeBar* b : overlay->bars())
            titles << b->title();
    // Sorted because the order in which the notices are stacked is not under test. With no overlay
    // the list stays empty and the comparison fails.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Could not open the folder", "Tracks"}));
}

TEST(LibraryItemActionBar, AHostWithoutPagesOffersNoTracksAndTheItemsOwnReasonsStay)
{
    QStringList ran;
    const LibraryRowCallbacks c = noting(ran);
    QStringList captions;
    // With showPage empty, "Tracks" is left out altogether, not shown with a reason, so eight
    // entries remain although the track list is missing as well.
    for (const LibraryItemActionEntry& e : libraryItemActionsFor(true, false, c))
        captions << e.caption();
    EXPECT_EQ(captions, (QStringList{"Play — the file is missing", "Open folder — the file is missing", "Rename",
                                     "Subtitles — the file is missing", "Shrink & Convert — the file is missing",
                                     "Fix match", "Add to playlist", "Remove or delete…"}));
    // The subtitle entries hold neither alignment nor the manager without their slots.
    QMenu entries;
    QWidget screen;
    addSubtitleEntries(&entries, &screen, QStringLiteral("/lib/Film.mkv"), c);
    QStringList texts;
    for (QAction* a : entries.actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList{"Generate with AI…"});
}

TEST(LibraryItemActionBar, TracksOpensShrinkAndConvertOnItsTracksTab)
{
    // Start from a known tab. A value left by an earlier test could otherwise make the check pass
    // without the action choosing a tab.
    shrinkConvertTab() = 0;
    QWidget screen;
    QStringList shown;
    QStringList ran;
    LibraryRowCallbacks callbacks = noting(ran);
    callbacks.showPage = [&shown](const QString& page) {
        // The page reads the tab when it is made, which is now.
        shown << page + u'/' + QString::number(shrinkConvertTab());
    };
    // The callback notes the page name and the tab index at the moment it is called, so the result
    // ends in 4 only if the index was set before the page was asked for. Setting it afterwards
    // would give "Shrink & Convert/0".
    runLibraryRowAction(&screen, LibraryItemAction::Tracks, QStringLiteral("/lib/Film.mkv"), callbacks);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Shrink & Convert/4")});
    // Puts the shared index back, so later tests do not inherit it.
    shrinkConvertTab() = 0;
}

}  // namespace
