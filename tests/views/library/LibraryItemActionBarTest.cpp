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

TEST(LibraryItemActions, DisabledReasonsFollowTheFileAndTheTrackList)
{
    struct Case {
        bool missing;
        bool tracks;
        QStringList captions;
    };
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
    EXPECT_FALSE(hasTrackList(std::nullopt));
    EXPECT_FALSE(hasTrackList(QStringLiteral("not json")));
}

TEST(LibraryItemActionBar, ButtonsMenuAndRunning)
{
    QList<LibraryItemAction> ran;
    LibraryItemActionBar bar(true, false, [&](LibraryItemAction a) { ran << a; });
    ASSERT_TRUE(bar.button(LibraryItemAction::Rename));
    EXPECT_FALSE(bar.button(LibraryItemAction::Play)->isEnabled());
    EXPECT_EQ(bar.button(LibraryItemAction::Play)->text(), "Play — the file is missing");
    EXPECT_EQ(bar.button(LibraryItemAction::Tracks), nullptr);
    ASSERT_TRUE(bar.moreMenu());
    QStringList menu;
    for (QAction* a : bar.moreMenu()->actions())
        menu << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(menu, (QStringList{"Tracks — no track list has been read yet (off)", "Fix match", "Add to playlist",
                                 "Remove or delete…"}));
    QTest::mouseClick(bar.button(LibraryItemAction::Rename), Qt::LeftButton);
    bar.moreMenu()->actions().last()->trigger();
    EXPECT_EQ(ran, (QList<LibraryItemAction>{LibraryItemAction::Rename, LibraryItemAction::Delete}));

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

TEST(LibraryItemActionBar, RunsTheItemsCallbacksAndOffersOnlyWhatCanRun)
{
    QStringList ran;
    QStringList pages;
    LibraryRowCallbacks c;
    c.rename = [&] { ran << "rename"; };
    c.remove = [&] { ran << "remove"; };
    c.showPage = [&](const QString& page) { pages << page; };
    c.reveal = [&](QString path) -> QCoro::Task<bool> {
        ran << "reveal " + path;
        co_return false;
    };
    QWidget screen;
    auto* bar = new LibraryItemActionBar(false, true, QStringLiteral("/lib/Movies/Heat.mkv"), c, &screen);
    screen.show();
    // No way to play, subtitle, shrink, fix or add from this host: shown, not runnable.
    for (LibraryItemAction a :
         {LibraryItemAction::Play, LibraryItemAction::Subtitles, LibraryItemAction::ShrinkConvert})
        EXPECT_EQ(bar->button(a)->text().endsWith(QStringLiteral(" — not available yet")),
                  !bar->button(a)->isEnabled());
    EXPECT_FALSE(bar->button(LibraryItemAction::Play)->isEnabled());
    EXPECT_TRUE(bar->button(LibraryItemAction::OpenFolder)->isEnabled());
    // The "&" is shown, not taken as a shortcut mark.
    EXPECT_EQ(bar->button(LibraryItemAction::ShrinkConvert)->text(),
              QStringLiteral("Shrink && Convert — not available yet"));
    QStringList menu;
    for (QAction* a : bar->moreMenu()->actions())
        menu << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(menu, (QStringList{"Tracks", "Fix match — not available yet (off)",
                                 "Add to playlist — not available yet (off)", "Remove or delete…"}));
    // The item's own reason wins over the host's.
    for (const LibraryItemActionEntry& e : libraryItemActionsFor(true, false, c)) {
        if (e.action == LibraryItemAction::Play) {
            EXPECT_EQ(e.disabledReason, QStringLiteral("the file is missing"));
        }
    }

    QTest::mouseClick(bar->button(LibraryItemAction::Rename), Qt::LeftButton);
    QTest::mouseClick(bar->button(LibraryItemAction::OpenFolder), Qt::LeftButton);
    bar->moreMenu()->actions().first()->trigger();
    bar->moreMenu()->actions().last()->trigger();
    EXPECT_EQ(ran, (QStringList{"rename", "reveal /lib/Movies/Heat.mkv", "remove"}));
    EXPECT_EQ(pages, QStringList{"Shrink & Convert"});
    // A folder that could not be opened, and the way to the track list, are said.
    QStringList titles;
    if (NoticeOverlay* overlay = NoticeOverlay::of(&screen))
        for (NoticeBar* b : overlay->bars())
            titles << b->title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Could not open the folder", "Tracks"}));
}

TEST(LibraryItemActionBar, TracksOpensShrinkAndConvertOnItsTracksTab)
{
    shrinkConvertTab() = 0;
    QWidget screen;
    QStringList shown;
    LibraryRowCallbacks callbacks;
    callbacks.showPage = [&shown](const QString& page) {
        // The page reads the tab when it is made, which is now.
        shown << page + u'/' + QString::number(shrinkConvertTab());
    };
    runLibraryRowAction(&screen, LibraryItemAction::Tracks, QStringLiteral("/lib/Film.mkv"), callbacks);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Shrink & Convert/4")});
    shrinkConvertTab() = 0;
}
